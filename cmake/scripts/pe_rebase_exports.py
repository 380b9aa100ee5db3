"""pe_rebase_exports.py DLL

lld-link 14 writes every export table with ordinal base 0 and an empty
address slot for ordinal 0, whatever ordinals the module-definition file
gives. This rewrites such a table in place to start at ordinal 1: the base
becomes 1, the address table starts one slot later, and every name's
address-table index moves down by one. The ordinals of all exports stay as
they were. A table that does not start with an empty slot 0 is an error.
"""

import sys

from pe_image import image_from_command_line, write_image


def main():
    path, pe = image_from_command_line(__doc__)
    table = pe.DIRECTORY_ENTRY_EXPORT.struct
    if table.Base == 1:
        return
    if table.Base != 0 or table.NumberOfFunctions < 2 \
            or pe.get_dword_at_rva(table.AddressOfFunctions) != 0:
        sys.exit("%s: export table with base %d does not start with an empty ordinal 0"
                 % (path, table.Base))
    for index in range(table.NumberOfNames):
        rva = table.AddressOfNameOrdinals + 2 * index
        slot = pe.get_word_at_rva(rva)
        if slot == 0:
            sys.exit("%s: a name refers to the empty ordinal 0" % path)
        pe.set_word_at_rva(rva, slot - 1)
    table.Base = 1
    table.NumberOfFunctions -= 1
    table.AddressOfFunctions += 4
    write_image(pe, path)


if __name__ == "__main__":
    main()
