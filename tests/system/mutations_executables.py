"""ELF, thin Mach-O and PE images and terse executables, which 7z told their type (-tELF, -tMachO, -tPE, -tTE) finds at
any offset of a file's first 8 MiB and writes out segment by segment or section by section, mutated field by field for
detector_variants.py.

No tool at hand writes an image of each form for every class, width and byte order, so each is laid out here as the
formats have it: an ELF image with one program header whose segment holds the payload, a Mach-O image with one segment
command whose section holds it, a PE32 or PE32+ image and a terse executable with one section that holds it. Each
variant is taken where 7z writes anything out of it: a segment whose offset lies past the file comes out as an empty
file, and the forger names sections as he likes. Plain 7z takes none of them, not even at the start of a file. Every
field that 7z reads is set on both sides of what it takes (class, byte order, versions, padding, header and entry sizes,
the tables' offsets, alignment and counts against the file's end; the load commands' count, total size, sizes and types,
a segment's sections counted and held; the PE header's offset, signature, count of sections, optional header's magic,
size and directories; a terse executable's machine, count of sections, subsystem and the sections' data against its
stripped size), and fields that it ignores are set to show so (machine and CPU types, file type, flags, alignments); all
judged both ways, in a part that readers write out, in a signed file's room, in a file that starts with "MZ" and where
7z's search ends at 8 MiB."""
import struct

import room_matrix

PAYLOAD = room_matrix.PAYLOAD
KINDS = ("elf", "macho", "pe", "te")
SEVEN_ZIP_TYPES = {"elf": "ELF", "macho": "MachO", "pe": "PE", "te": "TE"}
READERS = {kind: ["7z-typed"] for kind in KINDS}
AT = 0x1003
SEARCH_END = 0x800000


# ----------------------------------------------------------------------------------------------------------- ELF
def elf(wide=True, big=False, program_count=1, program_offset=None, section_count=0, section_offset=0,
        header_size=None, program_entry=None, section_entry=None, ident=None, version=1, machine=62, size=None):
    """An ELF image of one program header (a PT_LOAD segment holding the payload at 0x200) and `section_count`
    sections of zeros at `section_offset`, `size` bytes long where given."""
    order = ">" if big else "<"
    own_header, own_program, own_section = (64, 56, 64) if wide else (52, 32, 40)
    program_offset = own_header if program_offset is None else program_offset
    identification = bytearray(b"\x7fELF" + bytes([2 if wide else 1, 2 if big else 1, 1]) + bytes(9))
    for at, value in (ident or {}).items():
        identification[at] = value
    sizes = (own_header if header_size is None else header_size,
             own_program if program_entry is None else program_entry, program_count,
             (own_section if section_count else 0) if section_entry is None else section_entry, section_count, 0)
    if wide:
        header = struct.pack(order + "HHIQQQI6H", 2, machine, version, 0x400000, program_offset, section_offset, 0,
                             *sizes)
        program = struct.pack(order + "IIQQQQQQ", 1, 5, 0x200, 0x400200, 0x400200, len(PAYLOAD), len(PAYLOAD), 0x1000)
    else:
        header = struct.pack(order + "HHIIIII6H", 2, machine, version, 0x400000, program_offset, section_offset, 0,
                             *sizes)
        program = struct.pack(order + "8I", 1, 0x200, 0x400200, 0x400200, len(PAYLOAD), len(PAYLOAD), 5, 0x1000)
    image = bytearray(0x400 + len(PAYLOAD))
    image[:own_header] = bytes(identification) + header
    image[0x200:0x200 + len(PAYLOAD)] = PAYLOAD
    if program_count and program_offset + own_program <= len(image):
        image[program_offset:program_offset + own_program] = program
    if size is not None:
        image = image[:size] + bytes(max(0, size - len(image)))
    return bytes(image)


def elf_mutations(wide, big):
    """(name, image, taken) for each field that 7z reads, on both sides of what it takes, and some that it ignores."""
    header, program, section = (64, 56, 64) if wide else (52, 32, 40)
    align = 8 if wide else 4
    sections = {"section_count": 2, "section_offset": 0x300}
    yield "as-made", elf(wide, big), True
    yield "class-0", elf(wide, big, ident={4: 0}), False
    yield "class-3", elf(wide, big, ident={4: 3}), False
    yield "data-0", elf(wide, big, ident={5: 0}), False
    yield "data-3", elf(wide, big, ident={5: 3}), False
    yield "ident-version-0", elf(wide, big, ident={6: 0}), False
    yield "ident-version-2", elf(wide, big, ident={6: 2}), False
    yield "abi-0xff", elf(wide, big, ident={7: 0xFF, 8: 0xFF}), True
    yield "padding-9", elf(wide, big, ident={9: 1}), False
    yield "padding-15", elf(wide, big, ident={15: 0x80}), False
    yield "machine-0", elf(wide, big, machine=0), True
    yield "version-0", elf(wide, big, version=0), False
    yield "version-2", elf(wide, big, version=2), False
    yield "header-size-short", elf(wide, big, header_size=header - 1), False
    yield "header-size-long", elf(wide, big, header_size=header + 1), False
    yield "program-entry-0", elf(wide, big, program_entry=0), False
    yield "program-entry-short", elf(wide, big, program_entry=program - 8), False
    yield "program-entry-long", elf(wide, big, program_entry=program + 8), False
    yield "program-offset-0", elf(wide, big, program_offset=0), False
    yield "program-offset-in-header", elf(wide, big, program_offset=header - align), False
    yield "program-offset-odd", elf(wide, big, program_offset=header + 1), False
    yield "program-offset-by-4", elf(wide, big, program_offset=header + 4), not wide
    yield "program-offset-aligned", elf(wide, big, program_offset=0x100), True
    yield "program-table-ends-the-file", elf(wide, big, program_offset=0x100, size=0x100 + program), True
    yield "program-table-past-the-file", elf(wide, big, program_offset=0x100, size=0x100 + program - 1), False
    yield "no-table", elf(wide, big, program_count=0), False
    yield "sections-alone", elf(wide, big, program_count=0, program_entry=0, program_offset=0, **sections), True
    yield "sections-alone-program-offset-odd", elf(wide, big, program_count=0, program_offset=header + 1,
                                                   **sections), False
    yield "sections-alone-program-offset-far", elf(wide, big, program_count=0, program_offset=0x100000,
                                                   **sections), True
    yield "sections-alone-program-entry-short", elf(wide, big, program_count=0, program_offset=0,
                                                    program_entry=program - 8, **sections), False
    yield "sections", elf(wide, big, **sections), True
    yield "section-table-ends-the-file", elf(wide, big, size=0x300 + 2 * section, **sections), True
    yield "section-table-past-the-file", elf(wide, big, size=0x300 + 2 * section - 1, **sections), False
    yield "section-offset-by-4", elf(wide, big, section_count=2, section_offset=0x304), not wide
    yield "section-offset-in-header", elf(wide, big, section_count=2, section_offset=8), False
    yield "section-offset-0", elf(wide, big, section_count=2, section_offset=0), False
    yield "section-entry-0", elf(wide, big, section_entry=0, **sections), False
    yield "section-entry-long", elf(wide, big, section_entry=section + 8, **sections), False
    yield "no-sections-offset-far", elf(wide, big, section_offset=0x8000000000000000 if wide else 0x80000000), True
    yield "no-sections-offset-odd", elf(wide, big, section_offset=0x301), False
    yield "no-sections-offset-in-header", elf(wide, big, section_offset=0x20), False
    yield "no-sections-entry-own", elf(wide, big, section_entry=section), True
    yield "no-sections-entry-other", elf(wide, big, section_entry=8), False


# -------------------------------------------------------------------------------------------------------- Mach-O
def load_command(command, size, big):
    return struct.pack((">" if big else "<") + "II", command, size) + bytes(max(0, size - 8))


def macho(wide=True, big=False, sections=1, held=None, command_size=None, commands_size=None, commands=None,
          extra=b"", command=None, size=None, cpu=7):
    """A thin Mach-O image of one segment command that counts `sections` and holds `held` sections (the first holding
    the payload at 0x200), `extra` load commands behind it, `size` bytes long where given."""
    order = ">" if big else "<"
    held = min(sections, 1) if held is None else held
    if wide:
        section = b"__text".ljust(16, b"\0") + b"__TEXT".ljust(16, b"\0") + \
            struct.pack(order + "QQ8I", 0x1000, len(PAYLOAD), 0x200, 0, 0, 0, 0, 0, 0, 0)
        body = b"__TEXT".ljust(16, b"\0") + \
            struct.pack(order + "QQQQiiII", 0x1000, 0x1000, 0, 0x200 + len(PAYLOAD), 7, 5, sections, 0)
        own_command, magic = 0x19, 0xFEEDFACF
    else:
        section = b"__text".ljust(16, b"\0") + b"__TEXT".ljust(16, b"\0") + \
            struct.pack(order + "9I", 0x1000, len(PAYLOAD), 0x200, 0, 0, 0, 0, 0, 0)
        body = b"__TEXT".ljust(16, b"\0") + \
            struct.pack(order + "IIIIiiII", 0x1000, 0x1000, 0, 0x200 + len(PAYLOAD), 7, 5, sections, 0)
        own_command, magic = 1, 0xFEEDFACE
    body += section * held
    segment = struct.pack(order + "II", own_command if command is None else command,
                          8 + len(body) if command_size is None else command_size) + body
    loads = segment + extra
    count = (2 if extra else 1) if commands is None else commands
    header = struct.pack(order + "IIIIII", magic, cpu | (0x01000000 if wide else 0), 0, 2, count,
                         len(loads) if commands_size is None else commands_size) + struct.pack(order + "I", 0) + \
        (bytes(4) if wide else b"")
    image = bytearray(header + loads)
    image += bytes(max(0, 0x200 - len(image))) + PAYLOAD + bytes(0x100)
    if size is not None:
        image = image[:size] + bytes(max(0, size - len(image)))
    return bytes(image)


def macho_mutations(wide, big):
    """(name, image, taken) for the load commands' fields that 7z reads, on both sides of what it takes, and header
    fields that it ignores."""
    header, segment, section = (32, 72, 80) if wide else (28, 56, 68)
    own = segment + section
    yield "as-made", macho(wide, big), True
    yield "cpu-0xff", macho(wide, big, cpu=0xFF), True
    yield "commands-0", macho(wide, big, commands=0), False
    yield "commands-2-of-1", macho(wide, big, commands=2), False
    yield "commands-size-short", macho(wide, big, commands_size=own - 4), False
    yield "commands-size-long", macho(wide, big, commands_size=own + 4), False
    yield "commands-end-the-file", macho(wide, big, size=header + own), True
    yield "commands-past-the-file", macho(wide, big, size=header + own - 1), False
    yield "and-a-command-of-12-bytes", macho(wide, big, extra=load_command(0x7FFFFFFF, 12, big)), True
    yield "and-a-command-of-type-0", macho(wide, big, extra=load_command(0, 8, big)), True
    yield "and-a-command-of-4-bytes", macho(wide, big, extra=struct.pack((">" if big else "<") + "II", 5, 4)), False
    yield "segment-of-the-other-width", macho(wide, big, command=1 if wide else 0x19), False
    yield "segment-size-long", macho(wide, big, command_size=own + 4, commands_size=own + 4, extra=bytes(4),
                                     commands=1), False
    yield "no-sections", macho(wide, big, sections=0), True
    yield "no-sections-holding-one", macho(wide, big, sections=0, held=1), False
    yield "one-section-holding-none", macho(wide, big, sections=1, held=0), False
    yield "two-sections-holding-one", macho(wide, big, sections=2, held=1), True
    yield "one-section-holding-two", macho(wide, big, sections=1, held=2), False
    yield "256-sections", macho(wide, big, sections=256), True
    yield "257-sections", macho(wide, big, sections=257), False


# ------------------------------------------------------------------------------------------------------------ PE
def pe(wide=False, offset=64, sections=1, held=None, optional_size=None, magic=None, directories=16, machine=0x14C,
       signature=b"PE\0\0", start=b"MZ", size=None, raw=0x400, alignment=0x1000):
    """A PE32 (or PE32+) image of `sections` sections, `held` of them in its table, the first holding the payload at
    `raw`, `size` bytes long where given."""
    held = sections if held is None else held
    magic = (0x20B if wide else 0x10B) if magic is None else magic
    if wide:
        optional = struct.pack("<HBBIIIII", magic, 1, 0, len(PAYLOAD), 0, 0, 0x1000, 0x1000) + \
            struct.pack("<QIIHHHHHHIIIIHHQQQQII", 0x140000000, alignment, 0x200, 6, 0, 0, 0, 6, 0, 0, 0x3000, 0x400, 0,
                        3, 0, 0x100000, 0x1000, 0x100000, 0x1000, 0, directories)
    else:
        optional = struct.pack("<HBBIIIIII", magic, 1, 0, len(PAYLOAD), 0, 0, 0x1000, 0x1000, 0x2000) + \
            struct.pack("<IIIHHHHHHIIIIHHIIIIII", 0x400000, alignment, 0x200, 4, 0, 0, 0, 4, 0, 0, 0x3000, 0x400, 0, 3,
                        0, 0x100000, 0x1000, 0x100000, 0x1000, 0, directories)
    optional += bytes(8 * min(directories, 16))
    optional_size = len(optional) if optional_size is None else optional_size
    optional = optional[:optional_size].ljust(optional_size, b"\0")
    header = struct.pack("<HHIIIHH", machine, sections, 0, 0, 0, optional_size, 0x102)
    table = b"".join(b".text\0\0\0" + struct.pack("<IIIIIIHHI", len(PAYLOAD), 0x1000 * (index + 1), 0x200, raw, 0, 0,
                                                   0, 0, 0x60000020) for index in range(held))
    dos = bytearray(offset)
    dos[:2] = start
    struct.pack_into("<I", dos, 60, offset)
    image = bytearray(dos + signature + header + optional + table)
    image += bytes(max(0, raw - len(image)))
    image[raw:raw + len(PAYLOAD)] = PAYLOAD
    image += bytes(0x200)
    if size is not None:
        image = image[:size] + bytes(max(0, size - len(image)))
    return bytes(image)


def pe_mutations(wide, big):
    """(name, image, taken) for the fields that 7z reads, on both sides of what it takes, and some that it ignores."""
    del big
    fixed = 112 if wide else 96
    table_end = 64 + 24 + fixed + 128 + 40
    yield "as-made", pe(wide), True
    yield "start-zm", pe(wide, start=b"ZM"), False
    yield "signature-pe-0-1", pe(wide, signature=b"PE\0\1"), False
    yield "offset-65", pe(wide, offset=65), True
    yield "offset-4096", pe(wide, offset=4096), True
    yield "offset-4097", pe(wide, offset=4097), False
    yield "no-sections", pe(wide, sections=0), False
    yield "two-sections", pe(wide, sections=2), True
    yield "magic-rom", pe(wide, magic=0x107), False
    yield "magic-0", pe(wide, magic=0), False
    yield "machine-0-alignment-0", pe(wide, machine=0, alignment=0), True
    yield "no-directories-fixed-part-alone", pe(wide, directories=0, optional_size=fixed), True
    yield "a-directory-past-the-optional-header", pe(wide, directories=1, optional_size=fixed), False
    yield "17-directories", pe(wide, directories=17, optional_size=fixed + 8 * 17), True
    yield "optional-header-short-by-one", pe(wide, optional_size=fixed + 8 * 16 - 1), False
    yield "section-table-ends-the-file", pe(wide, raw=table_end, size=table_end), True
    yield "section-table-past-the-file", pe(wide, raw=table_end, size=table_end - 1), False
    yield "sections-past-the-file", pe(wide, sections=100, held=1, size=0x600), False


# ------------------------------------------------------------------------------------------------ terse executable
def te(machine=0x8664, sections=1, held=None, subsystem=10, stripped=40, raw=None, start=b"VZ", size=None):
    """A terse executable of `sections` sections, `held` of them in its table, each with its data at `raw` (by
    default where the table ends, as the stripped size puts it), `size` bytes long where given."""
    held = sections if held is None else held
    raw = 40 * sections + stripped if raw is None else raw
    table = b"".join(b".text\0\0\0" + struct.pack("<IIIIIIHHI", len(PAYLOAD), 0x1000, len(PAYLOAD), raw, 0, 0, 0, 0,
                                                   0x60000020) for _ in range(held))
    header = start + struct.pack("<HBBH", machine, sections, subsystem, stripped) + \
        struct.pack("<IIQ", 0x1000, 0x1000, 0) + bytes(16)
    image = header + table + PAYLOAD + bytes(64)
    if size is not None:
        image = image[:size] + bytes(max(0, size - len(image)))
    return image


def te_mutations(wide, big):
    """(name, image, taken) for each field of the header that 7z reads, on both sides of what it takes."""
    del wide, big
    yield "as-made", te(), True
    yield "start-zv", te(start=b"ZV"), False
    yield "machine-0", te(machine=0), False
    yield "machine-i386", te(machine=0x14C), True
    yield "machine-0x8665", te(machine=0x8665), False
    yield "no-sections", te(sections=0), False
    yield "32-sections", te(sections=32), True
    yield "33-sections", te(sections=33), False
    yield "subsystem-4", te(subsystem=4), False
    yield "subsystem-17", te(subsystem=17), True
    yield "subsystem-18", te(subsystem=18), False
    yield "stripped-0xffff", te(stripped=0xFFFF), True
    yield "data-in-the-table", te(raw=40 * 1 + 40 - 1), False
    second = bytearray(te(sections=2))
    struct.pack_into("<I", second, 40 + 40 + 20, 40)
    yield "second-section-data-in-the-table", bytes(second), False
    yield "table-ends-the-file", te(size=80), True
    yield "table-past-the-file", te(size=79), False


# ---------------------------------------------------------------------------------------------------- variants
FORMS = {"elf": ((True, False), (False, True), (False, False), (True, True)),
         "macho": ((False, False), (True, True), (True, False), (False, True)),
         "pe": ((False, False), (True, False)),
         "te": ((False, False),)}
MUTATIONS = {"elf": elf_mutations, "macho": macho_mutations, "pe": pe_mutations, "te": te_mutations}


def variants(kit, kind):
    """Every mutation of two forms (64-bit little-endian and 32-bit big-endian ELF; 32-bit little-endian and 64-bit
    big-endian Mach-O; PE32 and PE32+) or of the one (a terse executable) in a signed file's room, and each form as
    made at a part's start, in a file that starts with "MZ", and in a part where 7z's search ends, at 8 MiB and a byte
    further. A mutation in the room carries whether 7z takes it, which the judge holds 7z to."""
    mutations = MUTATIONS[kind]
    seven_zip_type, readers = SEVEN_ZIP_TYPES[kind], READERS[kind]
    for index, (wide, big) in enumerate(FORMS[kind]):
        form = f"{'64' if wide else '32'}{'be' if big else 'le'}"
        for name, data, taken in (mutations(wide, big) if index < 2 else [next(mutations(wide, big))]):
            variant = kit.Variant(kind, f"{form}-{name}-room-at-{AT:#x}", kit.placed(data, AT, False), seven_zip_type,
                                  False, True, readers)
            variant.taken = taken
            yield variant
        data = next(mutations(wide, big))[1]
        yield kit.Variant(kind, f"{form}-as-made-at-start", data, seven_zip_type, True, True, readers)
        yield kit.Variant(kind, f"{form}-as-made-sfx-at-{AT:#x}", kit.placed(data, AT, True), seven_zip_type, False,
                          True, readers)
        for at in (SEARCH_END, SEARCH_END + 1):
            yield kit.Variant(kind, f"{form}-as-made-part-at-{at:#x}", kit.placed(data, at, False), seven_zip_type,
                              True, True, readers)
