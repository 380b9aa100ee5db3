"""pe_readonly_resources.py DLL

GNU ld (and objcopy, which rewrites the image after it) marks the .rsrc
section of every PE image writable, whatever the flags of its input
sections: BFD adds IMAGE_SCN_MEM_WRITE to sections of that name. Nothing
writes resources at run time, and no base relocation may land there; this
clears the flag in place and updates the image checksum. It is an error if
.rsrc is not the one section holding the resource directory, if its flags
are other than initialised data, readable and writable, or if a base
relocation lands in it.
"""

import sys

import pefile

from pe_image import image_from_command_line, write_image

RESOURCE_FLAGS = (pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_CNT_INITIALIZED_DATA"]
                  | pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_READ"])
WRITE = pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_WRITE"]


def main():
    path, pe = image_from_command_line(__doc__)
    sections = [s for s in pe.sections if s.Name.rstrip(b"\0") == b".rsrc"]
    directory = pe.OPTIONAL_HEADER.DATA_DIRECTORY[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]]
    if len(sections) != 1 or not sections[0].contains_rva(directory.VirtualAddress) \
            or directory.VirtualAddress + directory.Size \
            > sections[0].VirtualAddress + sections[0].Misc_VirtualSize:
        sys.exit("%s: no single .rsrc section holding the resource directory" % path)
    rsrc = sections[0]
    if rsrc.Characteristics == RESOURCE_FLAGS:
        return
    if rsrc.Characteristics != RESOURCE_FLAGS | WRITE:
        sys.exit("%s: .rsrc has flags 0x%08x" % (path, rsrc.Characteristics))
    for block in getattr(pe, "DIRECTORY_ENTRY_BASERELOC", []):
        for entry in block.entries:
            if entry.type != pefile.RELOCATION_TYPE["IMAGE_REL_BASED_ABSOLUTE"] \
                    and rsrc.contains_rva(entry.rva):
                sys.exit("%s: a base relocation at 0x%x lands in .rsrc" % (path, entry.rva))
    rsrc.Characteristics = RESOURCE_FLAGS
    write_image(pe, path)


if __name__ == "__main__":
    main()
