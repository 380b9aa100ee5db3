"""Decodes the PNG files the chart command writes (8-bit RGB, not
interlaced) with nothing but the standard library, so that the test does
not read the pictures back through the tool's own PNG code (zlib inflates
the data; framing, checksums and filters are undone here)."""

import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


class PngError(Exception):
    pass


def _chunks(data):
    if not data.startswith(SIGNATURE):
        raise PngError("no PNG signature")
    pos = len(SIGNATURE)
    while pos < len(data):
        if pos + 8 > len(data):
            raise PngError("truncated chunk header")
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc_bytes = data[pos + 8 + length:pos + 12 + length]
        if len(body) != length or len(crc_bytes) != 4:
            raise PngError("truncated chunk " + kind.decode("latin-1"))
        if zlib.crc32(kind + body) != struct.unpack(">I", crc_bytes)[0]:
            raise PngError("bad CRC in chunk " + kind.decode("latin-1"))
        yield kind, body
        pos += 12 + length


def ancillary(data):
    """The chunks before the image data other than IHDR, in order: a list
    of (type, data), tEXt chunks as (b"tEXt", (keyword, text))."""
    found = []
    for kind, body in _chunks(data):
        if kind in (b"IDAT", b"IEND"):
            break
        if kind == b"tEXt":
            keyword, _, text = body.partition(b"\0")
            found.append((kind, (keyword.decode("latin-1"), text.decode("latin-1"))))
        elif kind != b"IHDR":
            found.append((kind, body))
    return found


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode_rgb(data):
    """Returns (width, height, rows), each row a bytes of R, G, B triples."""
    header = None
    compressed = bytearray()
    ended = False
    for kind, body in _chunks(data):
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        elif kind == b"IEND":
            ended = True
    if header is None or not ended:
        raise PngError("missing IHDR or IEND")
    width, height, depth, colour, compression, filtering, interlace = header
    if (depth, colour, compression, filtering, interlace) != (8, 2, 0, 0, 0):
        raise PngError("not 8-bit RGB without interlacing: %r" % (header,))

    raw = zlib.decompress(bytes(compressed))
    stride = 3 * width
    if len(raw) != height * (stride + 1):
        raise PngError("image data has %d bytes, want %d" % (len(raw), height * (stride + 1)))
    rows = []
    previous = bytearray(stride)
    for r in range(height):
        start = r * (stride + 1)
        kind = raw[start]
        row = bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = row[i - 3] if i >= 3 else 0
            up = previous[i]
            upper_left = previous[i - 3] if i >= 3 else 0
            if kind == 0:
                predictor = 0
            elif kind == 1:
                predictor = left
            elif kind == 2:
                predictor = up
            elif kind == 3:
                predictor = (left + up) // 2
            elif kind == 4:
                predictor = _paeth(left, up, upper_left)
            else:
                raise PngError("unknown filter type %d in row %d" % (kind, r))
            row[i] = (row[i] + predictor) & 0xFF
        rows.append(bytes(row))
        previous = row
    return width, height, rows
