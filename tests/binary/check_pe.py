"""check_pe.py DLL VERSION

Checks the image of velmar.dll: machine, characteristics and security
flags, subsystem version, sections, the export table (exactly the six names
at ordinals 1..6), no imports at all, no TLS, and the two resources: the
version block (fixed part and strings) and the manifest. A release image
also carries no build time, no COFF symbols or debug sections, and at most
a PDB reference without a directory. Prints every problem found and exits
non-zero if there is any.
"""

import sys
import xml.etree.ElementTree as ElementTree

import pefile

EXPORTS = [b"mcafunc%d" % n for n in range(1, 7)]
LANGUAGE = 0x0409
RT_VERSION, RT_MANIFEST = 16, 24
IMAGE_DEBUG_TYPE_REPRO = 16
SYMBOL_SIZE = 18
STRING_KEYS = ["CompanyName", "FileDescription", "FileVersion", "InternalName",
               "LegalCopyright", "OriginalFilename", "ProductName", "ProductVersion"]
VOS_NT_WINDOWS32, VFT_DLL = 0x40004, 2
ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
ASM_V3 = "urn:schemas-microsoft-com:asm.v3"
MANIFEST_PATH = ["trustInfo", "security", "requestedPrivileges", "requestedExecutionLevel"]

problems = []


def check(condition, message):
    if not condition:
        problems.append(message)
    return condition


def section_of(pe, rva):
    for section in pe.sections:
        if section.contains_rva(rva):
            return section
    return None


def check_headers(pe):
    file_header, optional = pe.FILE_HEADER, pe.OPTIONAL_HEADER
    check(file_header.Machine == pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"],
          "machine is 0x%x, not AMD64" % file_header.Machine)
    check(optional.Magic == pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS, "not PE32+")
    flags = pefile.IMAGE_CHARACTERISTICS
    for name in ["IMAGE_FILE_DLL", "IMAGE_FILE_EXECUTABLE_IMAGE",
                 "IMAGE_FILE_LARGE_ADDRESS_AWARE"]:
        check(file_header.Characteristics & flags[name], "characteristics lack " + name)
    check(not file_header.Characteristics & flags["IMAGE_FILE_RELOCS_STRIPPED"],
          "relocations are stripped")
    dll_flags = pefile.DLL_CHARACTERISTICS
    for name in ["IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE",
                 "IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA",
                 "IMAGE_DLLCHARACTERISTICS_NX_COMPAT"]:
        check(optional.DllCharacteristics & dll_flags[name],
              "DLL characteristics lack " + name)
    check(optional.Subsystem == pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"],
          "subsystem is %d, not Windows GUI" % optional.Subsystem)
    entry = section_of(pe, optional.AddressOfEntryPoint)
    check(entry is not None and entry.IMAGE_SCN_MEM_EXECUTE,
          "entry point 0x%x is not in an executable section" % optional.AddressOfEntryPoint)
    exceptions = optional.DATA_DIRECTORY[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_EXCEPTION"]]
    check(exceptions.VirtualAddress != 0 and exceptions.Size > 0,
          "no unwind data (exception directory)")
    check((optional.MajorSubsystemVersion, optional.MinorSubsystemVersion) == (6, 0),
          "subsystem version is %d.%d, not 6.0"
          % (optional.MajorSubsystemVersion, optional.MinorSubsystemVersion))
    check((optional.MajorOperatingSystemVersion, optional.MinorOperatingSystemVersion) == (6, 0),
          "operating system version is %d.%d, not 6.0"
          % (optional.MajorOperatingSystemVersion, optional.MinorOperatingSystemVersion))
    check(optional.CheckSum in (0, pe.generate_checksum()),
          "checksum 0x%x is neither 0 nor the image's" % optional.CheckSum)
    for section in pe.sections:
        check(not (section.IMAGE_SCN_MEM_WRITE and section.IMAGE_SCN_MEM_EXECUTE),
              "section %r is writable and executable" % section_name(pe, section))
    resource_directory = optional.DATA_DIRECTORY[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]]
    resource_section = section_of(pe, resource_directory.VirtualAddress)
    check(resource_section is not None and not resource_section.IMAGE_SCN_MEM_WRITE,
          "the resources' section is writable")


def section_name(pe, section):
    """The section's name, looked up in the COFF string table for "/N"."""
    name = section.Name.rstrip(b"\0")
    if not name.startswith(b"/"):
        return name.decode(errors="replace")
    strings = pe.FILE_HEADER.PointerToSymbolTable \
        + SYMBOL_SIZE * pe.FILE_HEADER.NumberOfSymbols
    start = strings + int(name[1:])
    return pe.__data__[start:pe.__data__.find(b"\0", start)].decode(errors="replace")


def check_release(pe):
    """No build time, symbols or debug information in the shipped image."""
    file_header = pe.FILE_HEADER
    check(file_header.NumberOfSymbols == 0,
          "%d COFF symbols" % file_header.NumberOfSymbols)
    for section in pe.sections:
        check(not section_name(pe, section).startswith(".debug"),
              "debug section %r" % section_name(pe, section))
    debug = [entry.struct for entry in getattr(pe, "DIRECTORY_ENTRY_DEBUG", [])]
    # The header's time stamp is zero, or a hash of the image that the
    # linker marks as such with a reproducible-build entry.
    reproducible = any(entry.Type == IMAGE_DEBUG_TYPE_REPRO for entry in debug)
    check(file_header.TimeDateStamp == 0 or reproducible,
          "header time stamp 0x%x is not zero and not marked as a hash"
          % file_header.TimeDateStamp)
    for entry in debug:
        check(entry.TimeDateStamp == file_header.TimeDateStamp,
              "debug entry of type %d has its own time stamp 0x%x"
              % (entry.Type, entry.TimeDateStamp))
    for entry in getattr(pe, "DIRECTORY_ENTRY_DEBUG", []):
        pdb = getattr(entry.entry, "PdbFileName", None)
        if pdb is not None:
            pdb = pdb.rstrip(b"\0")
            check(pdb == b"velmar.pdb", "the image names its PDB %r" % pdb)
    if hasattr(pe, "DIRECTORY_ENTRY_EXPORT"):
        check(pe.DIRECTORY_ENTRY_EXPORT.struct.TimeDateStamp == 0,
              "export directory time stamp 0x%x"
              % pe.DIRECTORY_ENTRY_EXPORT.struct.TimeDateStamp)
    if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        check(pe.DIRECTORY_ENTRY_RESOURCE.struct.TimeDateStamp == 0,
              "resource directory time stamp 0x%x"
              % pe.DIRECTORY_ENTRY_RESOURCE.struct.TimeDateStamp)


def check_exports(pe):
    if not check(hasattr(pe, "DIRECTORY_ENTRY_EXPORT"), "no export directory"):
        return
    directory = pe.DIRECTORY_ENTRY_EXPORT
    table = directory.struct
    check(pe.get_string_at_rva(table.Name) == b"velmar.dll",
          "export module name is %r" % pe.get_string_at_rva(table.Name))
    check(table.Base == 1, "ordinal base is %d" % table.Base)
    check(table.NumberOfFunctions == 6, "%d exported functions" % table.NumberOfFunctions)
    check(table.NumberOfNames == 6, "%d exported names" % table.NumberOfNames)
    names = [symbol.name for symbol in directory.symbols if symbol.name is not None]
    check(names == sorted(names), "export names are not sorted: %r" % names)
    by_ordinal = sorted(directory.symbols, key=lambda symbol: symbol.ordinal)
    check([(symbol.ordinal, symbol.name) for symbol in by_ordinal]
          == list(zip(range(1, 7), EXPORTS)),
          "exports are %r" % [(symbol.ordinal, symbol.name) for symbol in by_ordinal])
    for symbol in directory.symbols:
        check(symbol.forwarder is None, "%r is forwarded" % symbol.name)
        section = section_of(pe, symbol.address)
        check(section is not None and section.IMAGE_SCN_MEM_EXECUTE,
              "%r at 0x%x is not in an executable section" % (symbol.name, symbol.address))


def check_imports_and_tls(pe):
    # The library calls nothing outside itself: there is no import
    # directory, not even an empty one, and no import section.
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        check(False, "imports from %r" % entry.dll)
    imports = pe.OPTIONAL_HEADER.DATA_DIRECTORY[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"]]
    check(imports.VirtualAddress == 0 and imports.Size == 0,
          "import directory at 0x%x, %d bytes" % (imports.VirtualAddress, imports.Size))
    for section in pe.sections:
        check(section_name(pe, section) != ".idata",
              "has an import section (%s)"
              % ("writable" if section.IMAGE_SCN_MEM_WRITE else "read-only"))
    check(not hasattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT"), "has delay-load imports")
    check(not hasattr(pe, "DIRECTORY_ENTRY_TLS"), "has a TLS directory")


def resources(pe):
    """(type, id, language, bytes) of every resource."""
    found = []
    for type_entry in getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None).entries \
            if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE") else []:
        for id_entry in type_entry.directory.entries:
            for language_entry in id_entry.directory.entries:
                data = language_entry.data.struct
                found.append((type_entry.id, id_entry.id, language_entry.id,
                              pe.get_data(data.OffsetToData, data.Size)))
    return found


def check_version(pe, version):
    fixed = pe.VS_FIXEDFILEINFO[0] if getattr(pe, "VS_FIXEDFILEINFO", None) else None
    if not check(fixed is not None, "no version block"):
        return
    major, minor, patch = (int(part) for part in version.split("."))
    packed = ((major << 16 | minor), (patch << 16))
    check((fixed.FileVersionMS, fixed.FileVersionLS) == packed,
          "FILEVERSION is 0x%08x 0x%08x" % (fixed.FileVersionMS, fixed.FileVersionLS))
    check((fixed.ProductVersionMS, fixed.ProductVersionLS) == packed,
          "PRODUCTVERSION is 0x%08x 0x%08x"
          % (fixed.ProductVersionMS, fixed.ProductVersionLS))
    check(fixed.FileFlagsMask == 0x3F, "FILEFLAGSMASK is 0x%x" % fixed.FileFlagsMask)
    check(fixed.FileFlags == 0, "FILEFLAGS is 0x%x" % fixed.FileFlags)
    check(fixed.FileOS == VOS_NT_WINDOWS32, "FILEOS is 0x%x" % fixed.FileOS)
    check(fixed.FileType == VFT_DLL, "FILETYPE is %d" % fixed.FileType)

    tables, translations = [], []
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            tables.extend(info.StringTable)
        elif info.Key == b"VarFileInfo":
            for var in info.Var:
                translations.append(var.entry)
    if check(len(tables) == 1, "%d string tables" % len(tables)):
        table = tables[0]
        check(table.LangID == b"040904B0" or table.LangID == b"040904b0",
              "string table is %r" % table.LangID)
        keys = [key.decode() for key in table.entries]
        check(keys == STRING_KEYS, "string keys are %r" % keys)
        values = {key.decode(): value.decode() for key, value in table.entries.items()}
        for key in ["InternalName", "OriginalFilename"]:
            check(values.get(key) == "VELMAR.DLL", "%s is %r" % (key, values.get(key)))
        for key in ["FileVersion", "ProductVersion"]:
            check(values.get(key) == version, "%s is %r" % (key, values.get(key)))
        for key in ["CompanyName", "FileDescription", "LegalCopyright", "ProductName"]:
            check(values.get(key, "") != "", "%s is empty" % key)
    check(translations == [{b"Translation": "0x0409 0x04b0"}],
          "translations are %r" % translations)


def check_manifest(data):
    try:
        root = ElementTree.fromstring(data)
    except ElementTree.ParseError as error:
        check(False, "manifest is not XML: %s" % error)
        return
    check(root.tag == "{%s}assembly" % ASM_V1, "manifest root is %s" % root.tag)
    check(root.attrib == {"manifestVersion": "1.0"},
          "assembly attributes are %r" % root.attrib)
    element = root
    for name in MANIFEST_PATH:
        children = list(element)
        if not check(len(children) == 1 and children[0].tag == "{%s}%s" % (ASM_V3, name),
                     "expected only %s under %s, found %r"
                     % (name, element.tag, [child.tag for child in children])):
            return
        element = children[0]
        check((element.text or "").strip() == "" and (element.tail or "").strip() == "",
              "text around %s" % name)
        if name != MANIFEST_PATH[-1]:
            check(element.attrib == {}, "%s has attributes %r" % (name, element.attrib))
    check(element.attrib == {"level": "asInvoker", "uiAccess": "false"},
          "requestedExecutionLevel attributes are %r" % element.attrib)
    check(list(element) == [], "requestedExecutionLevel has children")


def check_resources(pe, version):
    found = resources(pe)
    check(sorted((type_id, name_id, language) for type_id, name_id, language, _ in found)
          == [(RT_VERSION, 1, LANGUAGE), (RT_MANIFEST, 2, LANGUAGE)],
          "resources are %r (type, id, language)"
          % [(type_id, name_id, hex(language or 0)) for type_id, name_id, language, _ in found])
    check_version(pe, version)
    manifests = [data for type_id, _, _, data in found if type_id == RT_MANIFEST]
    if manifests:
        check_manifest(manifests[0])


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    path, version = sys.argv[1], sys.argv[2]
    pe = pefile.PE(path)
    check_headers(pe)
    check_release(pe)
    check_exports(pe)
    check_imports_and_tls(pe)
    check_resources(pe, version)
    for problem in problems:
        print("FAIL: %s: %s" % (path, problem))
    if problems:
        sys.exit(1)
    print("ok: %s" % path)


if __name__ == "__main__":
    main()
