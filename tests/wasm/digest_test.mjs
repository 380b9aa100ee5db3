// The module's results digest against that of a native x86-64 build: the
// digest over every block digest of velmar verify's input set, export by
// export (tests/digest.cpp), which velmar_digest prints for each rounding
// mode. WebAssembly rounds to nearest only, so only that line is compared,
// and the native one also against the digests stored in tests/data.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { packageModule, sourceDir, wasmBytes } from "./common.mjs";

const nativeDigest = process.env.VELMAR_NATIVE_DIGEST;
assert.ok(nativeDigest, "VELMAR_NATIVE_DIGEST must name the native velmar_digest");

const { load } = await packageModule("velmar.mjs");
const { blockDigests, exportNames } = await packageModule("velmar-verify.mjs");

// 64-bit FNV-1a over 64-bit words, byte by byte from the lowest.
function fnv1a(words) {
  const mask = (1n << 64n) - 1n;
  let state = 0xcbf29ce484222325n;
  for (const word of words) {
    for (let shift = 0n; shift < 64n; shift += 8n) {
      state = ((state ^ ((word >> shift) & 0xffn)) * 0x100000001b3n) & mask;
    }
  }
  return state;
}

test("the to-nearest digest equals the x86-64 Linux build's", async () => {
  // The native program loads the library of its own build.
  const { VELMAR_LIBRARY, ...environment } = process.env;
  const output = execFileSync(nativeDigest, { encoding: "utf8", env: environment });
  const line = output.split("\n").find((text) => text.startsWith("to-nearest "));
  assert.match(line ?? "", /^to-nearest [0-9a-f]{16}$/, `velmar_digest printed ${output}`);
  const stored = readFileSync(join(sourceDir, "tests", "data", "digests.txt"), "utf8")
    .split("\n")
    .find((text) => text.startsWith("to-nearest "));
  assert.equal(line, stored, "the x86-64 Linux digest differs from the stored one");
  const velmar = await load(wasmBytes);
  const words = exportNames.flatMap((name, index) => blockDigests(velmar, index));
  const digest = fnv1a(words).toString(16).padStart(16, "0");
  assert.equal(`to-nearest ${digest}`, line);
});
