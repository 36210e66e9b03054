"""Mutations of every field of RAR 4, RAR 5 and ARJ headers, for detector_variants.py: each field at 0, at its limits,
at values of its own kind and with its bits flipped, with the header's CRC made right and left wrong, at the offset
classes that the readers scan, in plain files and in files that start as an executable."""
import random
import struct
import zlib

import room_matrix

PAYLOAD_NAME, PAYLOAD = room_matrix.PAYLOAD_NAME, room_matrix.PAYLOAD
import make_rar  # noqa: E402  (the guard's own writer of RAR blocks, on the path that room_matrix laid)

# A value drawn at random from those of the field's width, seeded.
RANDOM = "random"


def values_of(width, values, rng):
    """A field's values, with RANDOM drawn."""
    return [rng.randrange(1 << 8 * width) if value == RANDOM else value for value in values]


def field_mutations(data, fields, fix, seed):
    """(name, data) for each field of (name, offset, format, values) at each value, with the CRC of the header that
    holds it made right by `fix`."""
    rng = random.Random(seed)
    made = set()
    for field, offset, form, values in fields:
        own, = struct.unpack_from(form, data, offset)
        for value in dict.fromkeys(values_of(struct.calcsize(form), values, rng)):
            if value == own or (field, value) in made:
                continue
            made.add((field, value))
            changed = bytearray(data)
            struct.pack_into(form, changed, offset, value)
            yield f"{field}-{value:#x}", fix(bytes(changed), offset)


# ---------------------------------------------------------------------------------------------------------- RAR 4
RAR4_MARKER = 7
RAR4_MAIN = 13


def rar4_fix(data, offset):
    """The CRC of the RAR 4 block that holds `offset` made right over the size that the block states."""
    changed = bytearray(data)
    at = RAR4_MARKER
    while at + 7 <= len(data):
        size, = struct.unpack_from("<H", data, at + 5)
        if size < 7:
            return bytes(changed)
        if at <= offset < at + size and offset >= at + 2 and at + size <= len(data):
            struct.pack_into("<H", changed, at, zlib.crc32(bytes(changed[at + 2:at + size])) & 0xFFFF)
            return bytes(changed)
        flags, = struct.unpack_from("<H", data, at + 3)
        added = struct.unpack_from("<I", data, at + 7)[0] if flags & 0x8000 and at + 11 <= len(data) else 0
        at += size + added
    return bytes(changed)


def rar4_archive(with_main=True):
    return make_rar.rar4(PAYLOAD_NAME.encode(), PAYLOAD, with_main)


def rar4_fields(file_at, with_main):
    """The main header's fields (behind the marker) and the file block's, at `file_at`."""
    main = [("main-type", 9, "<B", [0x72, 0x74, 0x7A, 0x7B, 0x00, 0xFF]),
            ("main-flags", 10, "<H", [1 << bit for bit in range(16)]),
            ("main-size", 12, "<H", [0, 7, 12, 14, 0xFFFF]),
            ("main-reserved", 14, "<H", [1, 0xFFFF]), ("main-reserved2", 16, "<I", [1, 0xFFFFFFFF, RANDOM])]
    entry = [("file-type", file_at + 2, "<B", [0x73, 0x7A, 0x00]),
             ("file-flags", file_at + 3, "<H", [1 << bit for bit in range(15)]),
             ("file-size", file_at + 5, "<H", [0, 7, 31, 32, 43, 45, 0xFFFF]),
             ("packed", file_at + 7, "<I", [0, 28, 0xFFFFFFFF, RANDOM]),
             ("unpacked", file_at + 11, "<I", [0, 28, 0xFFFFFFFF]),
             ("host", file_at + 15, "<B", [3, 6, 0xFF]),
             ("data-crc", file_at + 16, "<I", [0]),
             ("time", file_at + 20, "<I", [0xFFFFFFFF, RANDOM]),
             ("version", file_at + 24, "<B", [0, 36, 0xFF]),
             ("method", file_at + 25, "<B", [0x2F, 0x35, 0xFF]),
             ("name-size", file_at + 26, "<H", [0, 1, 10, 12, 0xFFFF]),
             ("attributes", file_at + 28, "<I", [0xFFFFFFFF])]
    return (main if with_main else []) + entry


def rar4_mutations(with_main):
    """(name, data) of every field of the main header (when there is one) and of the file block, each with its block's
    CRC made right, and the CRCs wrong."""
    data = rar4_archive(with_main)
    file_at = RAR4_MARKER + (RAR4_MAIN if with_main else 0)
    yield "as-made", data
    yield from field_mutations(data, rar4_fields(file_at, with_main), rar4_fix, 4)
    for name, at in (("main-crc", RAR4_MARKER), ("file-crc", file_at)) if with_main else (("file-crc", file_at),):
        wrong = bytearray(data)
        wrong[at] ^= 1
        yield f"{name}-wrong", bytes(wrong)
    for index in (0, 4, 6):
        for value in (0x00, 0x01, 0xFF):
            if data[index] != value:
                yield f"marker-{index}-{value:#x}", data[:index] + bytes([value]) + data[index + 1:]


# ---------------------------------------------------------------------------------------------------------- RAR 5
RAR5_SIGNATURE = 8


def read_vint(data, at):
    value, shift = 0, 0
    while at < len(data):
        byte = data[at]
        value |= (byte & 0x7F) << shift
        at += 1
        shift += 7
        if not byte & 0x80:
            return value, at
    return None, at


def rar5_header_at(data, offset):
    """The start of the RAR 5 header that holds `offset`, walking the headers from the signature."""
    at = RAR5_SIGNATURE
    while at + 5 <= len(data):
        size, fields = read_vint(data, at + 4)
        if size is None:
            return None
        end = fields + size
        if at <= offset < end:
            return at
        flags_at = read_vint(data, fields)[1]
        flags, after = read_vint(data, flags_at)
        if flags is None:
            return None
        if flags & 1:
            after = read_vint(data, after)[1]
        added = read_vint(data, after)[0] if flags & 2 else 0
        at = end + (added or 0)
    return None


def rar5_fix(data, offset):
    at = rar5_header_at(data, offset)
    if at is None or offset < at + 4:
        return data
    size, fields = read_vint(data, at + 4)
    if size is None or fields + size > len(data):
        return data
    changed = bytearray(data)
    struct.pack_into("<I", changed, at, zlib.crc32(bytes(changed[at + 4:fields + size])))
    return bytes(changed)


def rar5_archive(with_main=True):
    return make_rar.rar5(PAYLOAD_NAME.encode(), PAYLOAD, with_main)


def rar5_mutations(with_main):
    """(name, data) of every field of the main header (when there is one) and of the file header, each with its CRC
    made right, and the CRCs wrong. Each field is one byte of a variable-length integer, as the writer makes them."""
    data = rar5_archive(with_main)
    main = 0
    if with_main:
        main = 4 + 1 + data[RAR5_SIGNATURE + 4]
    file_at = RAR5_SIGNATURE + main
    fields = []
    if with_main:
        # CRC (4), size, type 1, flags, archive flags.
        fields += [("main-size", 12, "<B", [0, 1, 2, 0x80]),
                   ("main-type", 13, "<B", [0, 2, 3, 4, 0x81]),
                   ("main-flags", 14, "<B", [1, 2, 4, 0x80]),
                   ("main-archive-flags", 15, "<B", [1, 2, 0x10, 0x80])]
    size = data[file_at + 4]
    fields += [("file-size", file_at + 4, "<B", [0, 1, 2, size - 1, size + 1, 0x80]),
               ("file-type", file_at + 5, "<B", [0, 1, 3, 4, 5]),
               ("file-flags", file_at + 6, "<B", [0, 1, 3, 0x80]),
               ("data-size", file_at + 7, "<B", [0, len(PAYLOAD) - 1, len(PAYLOAD) + 1, 0x80]),
               ("file-own-flags", file_at + 8, "<B", [0, 2, 4, 0x80]),
               ("unpacked", file_at + 9, "<B", [0, len(PAYLOAD) + 1]),
               ("attributes", file_at + 10, "<B", [0]),
               ("attributes-high", file_at + 11, "<B", [0, 0x83]),
               ("time", file_at + 12, "<I", [0, RANDOM]),
               ("data-crc", file_at + 16, "<I", [0]),
               ("compression", file_at + 20, "<B", [1, 3, 0x40, 0x80]),
               ("host", file_at + 21, "<B", [0, 2, 0x7F]),
               ("name-size", file_at + 22, "<B", [0, 1, 0x7F])]
    yield "as-made", data
    yield from field_mutations(data, fields, rar5_fix, 5)
    for name, at in (("main-crc", RAR5_SIGNATURE), ("file-crc", file_at)) if with_main else (("file-crc", file_at),):
        wrong = bytearray(data)
        wrong[at] ^= 1
        yield f"{name}-wrong", bytes(wrong)
    for index, value in ((6, 0x02), (7, 0x01), (7, 0xFF)):
        yield f"signature-{index}-{value:#x}", data[:index] + bytes([value]) + data[index + 1:]


# ------------------------------------------------------------------------------------------------------------ ARJ
ARJ_BASIC = 4


def arj_fixer(file_at):
    def fix(data, offset):
        """The CRC-32 of the ARJ header that holds `offset` (the main header, or the file header at `file_at`) made
        right over the basic header size that it states."""
        at = 0 if offset < file_at else file_at
        size, = struct.unpack_from("<H", data, at + 2)
        end = at + ARJ_BASIC + size
        if size == 0 or end + 4 > len(data):
            return data
        changed = bytearray(data)
        struct.pack_into("<I", changed, end, zlib.crc32(bytes(changed[at + ARJ_BASIC:end])))
        return bytes(changed)
    return fix


def arj_mutations(data):
    """(name, data) of every field of the main header and of the file header, each with its CRC made right, and the
    CRCs wrong."""
    main_size, = struct.unpack_from("<H", data, 2)
    file_at = ARJ_BASIC + main_size + 4 + 2
    basic = file_at + ARJ_BASIC
    file_size, = struct.unpack_from("<H", data, file_at + 2)
    fields = [("main-basic-size", 2, "<H", [0, 1, 29, 30, 33, 34, main_size - 1, main_size + 1, 2600, 2601, 0xFFFF]),
              ("main-first-size", 4, "<B", [0, 1, 29, 30, 34, 35, 0xFF]),
              ("main-version", 5, "<B", [0, 0xFF]), ("main-min-version", 6, "<B", [0, 0xFF]),
              ("main-host", 7, "<B", [0, 11, 0xFF]),
              ("main-flags", 8, "<B", [1 << bit for bit in range(8)]),
              ("main-security-version", 9, "<B", [0xFF]),
              ("main-file-type", 10, "<B", [0, 1, 3, 4, 0xFF]),
              ("main-reserved", 11, "<B", [0xFF]),
              ("main-archive-size", 20, "<I", [1, 0xFFFFFFFF, RANDOM]),
              ("main-name", 38, "<B", [0, 0xFF]),
              ("file-basic-size", file_at + 2, "<H", [0, 1, 24, 29, 30, 31, 32, 0xFFFF]),
              # Where the name starts: in the fixed fields, at a NUL of them, behind them, at the basic header's last
              # two bytes, in its CRC, at the first extended header's size, in the data and past the file's end.
              ("file-first-size", basic, "<B", [0, 1, 5, 29, 30, file_size - 2, file_size - 1, file_size,
                                                 file_size + 3, file_size + 4, file_size + 6, 0xFF]),
              ("file-version", basic + 1, "<B", [0xFF]), ("file-min-version", basic + 2, "<B", [50, 0xFF]),
              ("file-host", basic + 3, "<B", [11, 0xFF]),
              ("file-flags", basic + 4, "<B", [1 << bit for bit in range(8)]),
              ("file-method", basic + 5, "<B", [1, 4, 0xFF]),
              ("file-type", basic + 6, "<B", [1, 2, 3, 4, 0xFF]),
              ("file-packed", basic + 12, "<I", [0, 0xFFFFFFFF, RANDOM]),
              ("file-original", basic + 16, "<I", [0, 0xFFFFFFFF])]
    yield "as-made", data
    yield from field_mutations(data, fields, arj_fixer(file_at), 6)
    for name, at in (("main-crc", ARJ_BASIC + main_size), ("file-crc", basic + struct.unpack_from("<H", data,
                                                                                                   file_at + 2)[0])):
        wrong = bytearray(data)
        wrong[at] ^= 1
        yield f"{name}-wrong", bytes(wrong)
    yield "magic-60-eb", b"\x60\xeb" + data[2:]


# ------------------------------------------------------------------------------------------------------ variants
# Where the readers look: at the start of a part (all of it room); at an odd place in a plain file, where 7z and unar
# look and bsdtar and unrar-free do not; at 64 KiB into a file that starts as an executable, where bsdtar and
# unrar-free look for a self-extractor's archive (unar does not look for RAR 5 past the start of a file).
START, PLAIN, SFX = "start", (0x1003, False), (0x10000, True)
# bsdtar and unrar-free take a file that starts as an ELF image for a self-extractor too.
ELF = (0x10000, "elf")
# From a pipe bsdtar takes at the start of a file what it takes from the file, in every mutation.
RAR_READERS = {START: ["7z", "7z-typed", "unrar", "unar", "lsar", "bsdtar"],
               PLAIN: ["7z", "7z-typed", "unar", "lsar"], SFX: ["7z", "7z-typed", "unrar", "unar", "lsar", "bsdtar",
                                                                 "bsdtar-pipe"]}
RAR5_READERS = {START: RAR_READERS[START], PLAIN: ["7z", "7z-typed"],
                SFX: ["7z", "7z-typed", "unrar", "bsdtar", "bsdtar-pipe"]}
RAR_READERS[ELF] = RAR5_READERS[ELF] = RAR5_READERS[SFX]
ARJ_READERS = ["7z", "7z-typed", "arj", "unar", "lsar"]


def arj_file_header(basic, crc_right=True, behind=b"\0\0", data=None):
    """The committed archive's main header, then a file header of the basic header `basic` with its CRC-32 right or
    wrong, `behind` (its extended headers) and the member's data."""
    archive = room_matrix.committed("payload.arj")(None)
    main_size, = struct.unpack_from("<H", archive, 2)
    file_at = ARJ_BASIC + main_size + 4 + 2
    size, = struct.unpack_from("<H", archive, file_at + 2)
    member = archive[file_at + ARJ_BASIC + size + 4 + 2:] if data is None else data
    crc = zlib.crc32(basic) ^ (0 if crc_right else 1)
    return archive[:file_at] + b"\x60\xea" + struct.pack("<H", len(basic)) + basic + struct.pack("<I", crc) + behind + \
        member


def arj_name_variants():
    """(name, data, place, exact): where readers find a file header's name. arj reads it from its buffer of headers,
    which past the basic header holds what it read before (at the start of a file the main header, whose name's bytes
    it then writes under; further in any header in front whose CRC did not hold); unar reads it from the file wherever
    it starts, through the CRC-32, the extended headers and the data, with the comment behind it and six bytes more; 7z
    takes an empty name where the name and the comment end within the basic header and its CRC holds. A name past the
    basic header further into a file, where nothing that arj read in front says what its buffer holds, is judged one
    way."""
    archive = room_matrix.committed("payload.arj")(None)
    file_at = ARJ_BASIC + struct.unpack_from("<H", archive, 2)[0] + 4 + 2
    basic = archive[file_at + ARJ_BASIC:file_at + ARJ_BASIC + struct.unpack_from("<H", archive, file_at + 2)[0]]
    size = len(basic)

    def first(value, header=basic):
        return bytes([value]) + header[1:]
    extension = struct.pack("<H", 4) + b"ABCD" + struct.pack("<I", zlib.crc32(b"ABCD")) + b"\0\0"
    member = archive[file_at + ARJ_BASIC + size + 4 + 2:]
    yield "name-in-the-main-header", arj_file_header(first(34)[:24]), START, True
    yield "name-at-the-main-header-nul", arj_file_header(first(45)[:24]), START, True
    yield "name-in-the-main-header-crc-wrong", arj_file_header(first(34)[:24], False), START, True
    yield "name-in-an-extended-header", arj_file_header(first(size + 6), behind=extension), START, True
    yield "name-in-the-data", arj_file_header(first(size + 6), data=member + bytes(6)), START, True
    for behind in (5, 6):
        yield f"name-in-the-crc-{behind}-bytes-behind", arj_file_header(first(size), data=bytes(behind)), START, True
    empty = bytearray(first(size - 2))
    yield "empty-name", arj_file_header(bytes(empty)), START, True
    yield "empty-name-crc-wrong", arj_file_header(bytes(empty), False), START, True
    failed = b"\x60\xea" + struct.pack("<H", 300) + b"B" * 300 + bytes(4)
    far = arj_file_header(first(100))
    yield "name-past-the-header-behind-a-header-whose-crc-fails", failed + far, PLAIN, True
    yield "name-past-the-header", far, PLAIN, False
    # A first header of an empty name and no comment, its CRC right: no reader writes anything of it, but arj reads on
    # by its packed size to the header behind it and writes that one's file.
    skipped = bytearray(basic[:basic[0]] + b"\0")
    struct.pack_into("<II", skipped, 12, 6, 6)
    behind = arj_file_header(bytes(skipped), data=b"FIRST\n" + archive[file_at:])
    for place in (START, (30002, True)):
        yield "empty-name-then-a-member", behind, place, True


# A reader takes a variant where it writes anything from it (detector_variants.WRITES_ANYTHING): a name's length or
# place that leaves another name, a data area's or a file's size that cuts the payload short, a method that it does not
# decode, each still writes a file of the header's. Judged one way: in RAR 5, a main header read as a service header by
# bsdtar.
ONE_WAY = {
    "rar4": lambda name, place: False,
    "rar5": lambda name, place: place == SFX and name.startswith("main-type-0x3-"),
    "arj": lambda name, place: False,
}


def at_places(kind, family, mutations, places, readers, seven_zip_type, variant, placed, covered):
    for name, data in mutations:
        for place in places:
            if place == START:
                label, made, part = f"{name}-at-start", data, True
            elif place == ELF:
                at = place[0]
                label, made, part = f"{name}-elf-at-{at:#x}", b"\x7fELF" + bytes(at - 4) + data, False
            else:
                at, executable = place
                label = f"{name}-{'sfx' if executable else 'plain'}-at-{at:#x}"
                made, part = placed(data, at, executable), at < covered
            exact = not ONE_WAY[family](label, place)
            yield variant(kind, label, made, seven_zip_type, part, exact, readers[place] if isinstance(readers, dict)
                          else readers)


def variants(kind, variant, placed, covered):
    """The variants of one kind (rar4, rar4-without-main-header, rar5, rar5-without-main-header, arj), each given the
    readers that look where it lies."""
    if kind in ("rar4", "rar4-without-main-header"):
        with_main = kind == "rar4"
        mutations = list(rar4_mutations(with_main))
        # Every field at the start of a part; where the others look, those that change what the first block is.
        if not with_main:
            # The file block's own fields are those of RAR 4 behind a main header; what changes is the first block.
            mutations = [(name, data) for name, data in mutations if not name.startswith(
                ("packed", "unpacked", "host", "data-crc", "time", "version", "method", "attributes", "file-flags"))]
        everywhere = [(name, data) for name, data in mutations
                      if name == "as-made" or name.startswith(("main-type", "main-size", "main-flags-0x80-", "main-crc",
                                                               "file-crc", "marker-6")) or
                      (not with_main and name.startswith(("file-type", "file-size")))]
        yield from at_places(kind, "rar4", mutations, [START], RAR_READERS, "rar", variant, placed, covered)
        yield from at_places(kind, "rar4", everywhere, [PLAIN, SFX], RAR_READERS, "rar", variant, placed, covered)
        yield from at_places(kind, "rar4", mutations[:1], [ELF], RAR_READERS, "rar", variant, placed, covered)
    elif kind in ("rar5", "rar5-without-main-header"):
        # Each reader walks RAR 5 otherwise, so every field is put where each looks.
        mutations = list(rar5_mutations(kind == "rar5"))
        if kind != "rar5":
            # The file header's own fields are those of RAR 5 behind a main header; what changes is the first header.
            mutations = [(name, data) for name, data in mutations if name == "as-made" or name.startswith(
                ("file-size", "file-type", "file-flags", "file-crc", "signature", "compression", "host"))]
        yield from at_places(kind, "rar5", mutations, [START, PLAIN, SFX], RAR5_READERS, "rar5", variant, placed,
                             covered)
        yield from at_places(kind, "rar5", [(name, data) for name, data in mutations
                                            if name in ("as-made", "file-crc-wrong")], [ELF], RAR5_READERS, "rar5",
                             variant, placed, covered)
    elif kind == "arj":
        mutations = list(arj_mutations(room_matrix.committed("payload.arj")(None)))
        # arj, 7z and unar look for it at any byte of any file alike.
        everywhere = [(name, data) for name, data in mutations if name.startswith(("as-made", "main-crc", "magic"))]
        yield from at_places(kind, "arj", mutations, [START], ARJ_READERS, "arj", variant, placed, covered)
        yield from at_places(kind, "arj", everywhere, [PLAIN, SFX], ARJ_READERS, "arj", variant, placed, covered)
        for name, data, place, exact in arj_name_variants():
            made = data if place == START else placed(data, place[0], place[1])
            label = f"{name}-at-start" if place == START else \
                f"{name}-{'sfx' if place[1] else 'plain'}-at-{place[0]:#x}"
            yield variant(kind, label, made, "arj", place == START, exact, ARJ_READERS)


KINDS = ("rar4", "rar4-without-main-header", "rar5", "rar5-without-main-header", "arj")
