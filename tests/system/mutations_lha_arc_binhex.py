"""Mutations of every field of an LHA header of each level, of an ARC header and of a BinHex file's header, for
detector_variants.py: each generator takes that module (for Variant, placed, mutated and mutated_at) and yields its
kind's variants, seeded and the same on every run."""
import random
import struct

import binhex_files
import room_matrix

lha_headers = room_matrix.lha_headers
PAYLOAD_NAME, PAYLOAD = room_matrix.PAYLOAD_NAME, room_matrix.PAYLOAD

# ------------------------------------------------------------------------------------------------------------- LHA
# A reader takes an LHA header where it writes anything from it (detector_variants.WRITES_ANYTHING): a size, a name's
# length or a level that moves the name, the extended headers or the data still writes a member of the header's.
WRITES_ANYTHING = {f"lha{level}" for level in range(4)}
# Method ids of stored data ("-lz4-", "-pm0-"), whose member is written out as it stands.
LHA_STORED = [b"-lz4-", b"-pm0-"]
# Method ids as each reader opens them, whether it unpacks the member or not: unar and lsar "-lh0-" to "-lh7-", "-lhd-",
# "-lz0-", "-lz4-", "-lz5-" and "-pm0-" to "-pm2-" at the start of a file; lhasa "-lh" and "-pm" with any byte but
# "-lhd-" and "-pms-", and "-lz4-", "-lz5-", "-lzs-"; 7z "-l" with any two bytes at the start of a file and "-lh0-" to
# "-lh7-" and "-lhd-" further in. One of each set, and a neighbour of each that none or fewer open, at every level; more
# at levels 0 and 3, which 7z does not read.
LHA_OPENED_METHODS = [b"-lh3-", b"-lhd-", b"-lh8-", b"-lz1-", b"-pm3-", b"-pms-", b"-lab-"]
LHA_MORE_OPENED_METHODS = [b"-lh0-", b"-lhx-", b"-lh\xff-", b"-lz0-", b"-lzs-", b"-pm0-", b"-lh0="]
# Where lhasa stops looking for a first header (it reads on to a header behind it wherever that lies), and where a
# header opened there is placed: its member behind it lies further in, where no reader looks for one of "-lz4-".
LHASA_LAST_START = 0x10007
LHA_OPENED_AT = 0x10000
# The CRC extended header's place in the headers of levels 1 to 3 that the archivers write.
LHA_CRC_FIELD = {1: 39, 2: 27, 3: 33}
# Level 1's extended header of the CRC: its type, the CRC and the next one's size.
LHA_CRC_EXTENSION = 5
# Where each reader looks, from the start of a file: every one at its start; lhasa, 7z and bsdtar (in an executable)
# further in, where unar and lsar do not look (the as-made header's places below show it).
LHA_FURTHER_IN = ["lhasa", "7z", "7z-typed", "bsdtar", "bsdtar-pipe"]


def lha_base(level):
    """The header of `level` as jlha writes it (levels 0 to 2), as the fixtures write it (level 3), with the member and
    the zero that ends the archive."""
    room_matrix.make_archives()
    return room_matrix.KINDS[f"lha{level}"].data


def lha_header_size(header, level):
    if level < 2:
        return header[0] + 2
    if level == 2:
        return struct.unpack_from("<H", header, 0)[0]
    return struct.unpack_from("<I", header, 24)[0]


def lha_fixed(level):
    """The function that makes a header's checksum (levels 0 and 1) or its CRC-16 (levels 2 and 3, in the extended
    header where the archivers put it) right again over the bytes that its size states."""
    def fix(header):
        header = bytearray(header)
        size = lha_header_size(header, level)
        if level < 2:
            header[1] = sum(header[2:size]) & 0xFF
        if level == 1:
            # The CRC-16 of the header with its one extended header, behind the checksum.
            field = LHA_CRC_FIELD[level]
            header[field:field + 2] = bytes(2)
            struct.pack_into("<H", header, field, lha_headers.crc16(bytes(header[:size + LHA_CRC_EXTENSION])))
        elif level > 1:
            field = LHA_CRC_FIELD[level]
            header[field:field + 2] = bytes(2)
            struct.pack_into("<H", header, field, lha_headers.crc16(bytes(header[:size])))
        return bytes(header)
    return fix


def lha_wrong(level):
    """The header with its checksum or CRC-16 made right and then wrong by one bit."""
    right = lha_fixed(level)

    def wrong(header):
        header = bytearray(right(header))
        header[1 if level < 2 else LHA_CRC_FIELD[level]] ^= 1
        if level == 1:
            # The extended header's CRC made right over the wrong checksum, as a forger would.
            field = LHA_CRC_FIELD[level]
            header[field:field + 2] = bytes(2)
            struct.pack_into("<H", header, field,
                             lha_headers.crc16(bytes(header[:lha_header_size(header, 1) + LHA_CRC_EXTENSION])))
        return bytes(header)
    return wrong


def lha_fields(level, data):
    """The fields of the level's header: (name, offset, format, values, exact). A header size, a name's length and the
    sizes of extended headers move where the name, the extended headers behind it and the member lie, another level
    that readers know reads the header's bytes as that level's fields, a packed size below the member's cuts it and an
    original size of 0 makes readers write an empty file: each is judged both ways by whether a reader writes anything.
    The header of level 0 ends with the name or a byte behind it (bsdtar takes the first, none the second), its name is
    empty (7z writes the member under the archive's name, the others nothing), and the extended header of the name in
    levels 2 and 3 is one of a folder or of another type."""
    rng = random.Random(level)
    packed = struct.unpack_from("<I", data, 7)[0]
    fields = [("packed-size", 7, "<I", [packed - 1, 0xFFFFFFFF], True),
              ("original-size", 11, "<I", [0, 0xFFFFFFFF], True),
              ("time", 15, "<I", [rng.randrange(1 << 32)], True),
              ("attribute", 19, "<B", [0xFF], True),
              ("level", 20, "<B", sorted({level ^ 1, level ^ 2}) + [4, 0xFF], True)]
    if level < 2:
        size = data[0]
        fields += [("header-size", 0, "<B", [0, 20, size + 1, 0xFF] + ([size - 2, size - 1] if level == 0 else []),
                    True),
                   ("name-length", 21, "<B", [data[21] + 1, 0], True),
                   ("data-crc", 22 + data[21], "<H", [struct.unpack_from("<H", data, 22 + data[21])[0] ^ 1], True)]
    else:
        fields += [("data-crc", 21, "<H", [struct.unpack_from("<H", data, 21)[0] ^ 1], True),
                   ("os-id", 23, "<B", [0xFF], True)]
    if level == 1:
        fields += [("os-id", 24 + data[21], "<B", [0xFF], True),
                   ("first-extension-size", 25 + data[21], "<H", [0, 0xFFFF], True)]
    if level == 2:
        size = struct.unpack_from("<H", data, 0)[0]
        fields += [("header-size", 0, "<H", [0, 13, 23, 24, 0xFFFF], True),
                   ("first-extension-size", 24, "<H", [0, 0xFFFF], True),
                   ("crc-extension-type", 26, "<B", [1, 0xFF], True),
                   ("name-extension-type", 31, "<B", [2, 0x40], True)]
    if level == 3:
        size = struct.unpack_from("<I", data, 24)[0]
        fields += [("word-size", 0, "<H", [0, 5], True),
                   ("header-size", 24, "<I", [0, 31, size + 1, 0xFFFFFFFF], True),
                   ("first-extension-size", 28, "<I", [0, 0xFFFFFFFF], True),
                   ("crc-extension-type", 32, "<B", [1, 0xFF], True),
                   ("name-extension-type", 39, "<B", [2, 0x40], True)]
    return fields


def lha_crc16(data):
    """LHA's CRC-16 by a table, for members of 64 KiB."""
    crc = 0
    for byte in data:
        crc = (crc >> 8) ^ LHA_CRC_TABLE[(crc ^ byte) & 0xFF]
    return crc


LHA_CRC_TABLE = [lha_headers.crc16(bytes([value])) for value in range(256)]


def lha_member(level, method, name, data, checksum_right=True):
    """A member of `level` as the fixtures write it (level 1 without extended headers), of `method`, with its checksum
    or CRC-16 right or wrong."""
    header = bytearray(lha_headers.lha(level, name, b""))
    header[2:7] = method
    struct.pack_into("<II", header, 7, len(data), len(data))
    struct.pack_into("<H", header, 22 + len(name) if level < 2 else 21, lha_crc16(data))
    size = lha_header_size(header, level)
    if level < 2:
        header[1] = (sum(header[2:size]) + (not checksum_right)) & 0xFF
    else:
        field = 27 if level == 2 else 33
        header[field:field + 2] = bytes(2)
        struct.pack_into("<H", header, field, lha_headers.crc16(bytes(header[:size])) ^ (not checksum_right))
    return bytes(header) + data


def lha_opened(kit, kind, name, first, exact=True, executable=False):
    """`first(data)`, a header whose member holds `data`, given the readers as the first header of an archive whose
    second member, a stored "-lz4-" one of the payload, lies further in than any reader looks for a first header of that
    method: a reader writes the payload only where it opens the first header and reads on from it. At the start of a
    file, given every reader, in a plain file where lhasa looks last, given lhasa and 7z -tlzh, and where `executable`
    says so in a self-extracting executable, given lhasa and bsdtar (for a level that 7z does not read)."""
    second = lha_member(0, b"-lz4-", PAYLOAD_NAME.encode(), PAYLOAD) + b"\0"
    yield kit.Variant(kind, f"opened-{name}-at-start", first(bytes(LHASA_LAST_START + 9)) + second, "lzh", True, exact,
                      kit.KIND_READERS[kind])
    yield kit.Variant(kind, f"opened-{name}-plain-at-{LHA_OPENED_AT:#x}",
                      kit.placed(first(b"junk") + second, LHA_OPENED_AT, False), "lzh", False, exact,
                      ["lhasa", "7z-typed"])
    if executable:
        yield kit.Variant(kind, f"opened-{name}-sfx-at-0x1003", kit.placed(first(bytes(0x10000)) + second, 0x1003, True),
                          "lzh", False, exact, ["lhasa", "bsdtar", "bsdtar-pipe"])


def lha1_extensions(records, first=None, packed=None, body=PAYLOAD):
    """A member of level 1 with extended headers of `records` (each its type and data) behind its fixed part, each
    linked by the size in front of it: the first one's size `first` where given, and the packed size `packed`."""
    sizes = [len(record) + 2 for record in records] + [0]
    if first is not None:
        sizes[0] = first
    extensions = b"".join(record + struct.pack("<H", sizes[index + 1]) for index, record in enumerate(records))
    name = PAYLOAD_NAME.encode()
    fields = b"-lh0-" + struct.pack("<III", len(body) + len(extensions) if packed is None else packed, len(body),
                                    lha_headers.DOS_TIME) + bytes([0x20, 1, len(name)]) + name + \
        struct.pack("<H", lha_headers.crc16(body)) + b"U" + struct.pack("<H", sizes[0])
    return bytes([len(fields), sum(fields) & 0xFF]) + fields + extensions + body


def lha1_extension_variants(kit):
    """Level 1's extended headers: of a size below 3 (the least that holds a type and the next one's size), a chain
    that runs past the file's end, first or second, and one of 100 records, of a type that none knows, a name's; the
    sizes added up within or past the packed size, which counts them (unar and lsar, at the start of a file, take them
    past it, the others not), one that reaches the file's end or a byte short of it. At the start of a file and in a
    self-extracting executable."""
    attribute, other = b"\x40\0\0", b"\x41\0\0\0\0"
    size = len(PAYLOAD)
    made = {"first-size-1": lha1_extensions([attribute], first=1),
            "first-size-2": lha1_extensions([attribute], first=2),
            "first-size-3": lha1_extensions([attribute], first=3),
            "first-past-the-end": lha1_extensions([attribute], first=size + 6),
            "first-0xffff": lha1_extensions([attribute], first=0xFFFF),
            "of-an-unknown-type": lha1_extensions([b"\x7f" + b"abc"]),
            "of-a-type-alone": lha1_extensions([b"\x40"] * 5),
            "chain-of-100": lha1_extensions([attribute] * 100),
            "one-past-the-packed-size": lha1_extensions([b"\x40" + bytes(40)], packed=42)}
    made = {label: (data + b"\0", True) for label, data in made.items()}
    second = bytearray(lha1_extensions([attribute, other]) + b"\0")
    link = second[0] + 2 + len(attribute)
    for value in (1, 2, 0xFFFF):
        struct.pack_into("<H", second, link, value)
        made[f"second-size-{value:#x}"] = (bytes(second), True)
    # Records that end the file, with no data behind them (readers write an empty file), and one cut a byte short.
    ending = lha1_extensions([attribute], body=b"")
    made["ending-the-file"] = (ending, True)
    made["a-byte-short-of-its-end"] = (ending[:-1], True)
    for label, (data, exact) in made.items():
        for place, readers in (("start", kit.KIND_READERS["lha1"]), ((0x1003, True), LHA_FURTHER_IN)):
            for variant in kit.mutated_at("lha1", f"extensions-{label}", data, [place], "lzh", exact):
                variant.readers = readers
                yield variant
    # The sizes added up to the packed size, with no data: lhasa and 7z open it and read on to the header behind it.
    filled = lha1_extensions([b"\x40" + bytes(40)], body=b"")
    second = lha_member(0, b"-lz4-", PAYLOAD_NAME.encode(), PAYLOAD) + b"\0"
    yield kit.Variant("lha1", f"opened-extensions-filling-the-packed-size-plain-at-{LHA_OPENED_AT:#x}",
                      kit.placed(filled + second, LHA_OPENED_AT, False), "lzh", False, True, ["lhasa", "7z-typed"])


# Mutations of level 3 that leave no extended header naming a file.
LHA3_NAMING_NOTHING = {"first-extension-size-0x0", "name-extension-type-0x40"}


def lha_unar_read_on(kit, level):
    """Headers that unar takes at the start of a file with no name in the base header: of level 1 its name in a
    filename extended header, with the packed size short of the extended headers or the checksum wrong (which the
    others check); of level 0 with an empty name and of level 3 with no extended headers, stored ("-pm0-", which 7z
    does not open), whose packed size jumps 128 KiB to a header of a name, which unar reads on to. The guard counts such
    headers whatever lies behind them, so these are judged one way."""
    kind = f"lha{level}"
    filler = bytes(0x20000)
    second = lha_member(0, b"-pm0-", PAYLOAD_NAME.encode(), PAYLOAD) + b"\0"
    if level == 0:
        made = {"empty-name-read-on": lha_member(0, b"-pm0-", b"", filler) + second}
    elif level == 3:
        header = bytearray(b"\x04\0-pm0-" + struct.pack("<IIIBBHB", len(filler), len(filler), 0x5F000000, 0x20, 3,
                                                         lha_crc16(filler), ord("U")) + struct.pack("<II", 32, 0))
        made = {"no-extensions-read-on": bytes(header) + filler + second}
    elif level == 1:
        extension = b"\x01" + PAYLOAD_NAME.encode() + b"\0\0"
        body = bytearray(b"-lh0-" + struct.pack("<IIIBB", len(PAYLOAD) + len(extension) - 20, len(PAYLOAD), 0x5000,
                                               0x20, 1) + b"\0" + struct.pack("<H", lha_crc16(PAYLOAD)) + b"U" +
                         struct.pack("<H", len(extension)))
        short = bytes([len(body), sum(body) & 0xFF]) + body + extension + PAYLOAD
        struct.pack_into("<I", body, 5, len(PAYLOAD) + len(extension))
        wrong = bytes([len(body), (sum(body) + 1) & 0xFF]) + body + extension + PAYLOAD
        made = {"name-in-an-extension-packed-short": short, "name-in-an-extension-checksum-wrong": wrong}
    else:
        made = {}
    for label, data in made.items():
        yield kit.Variant(kind, f"{label}-at-start", data, "lzh", True, False, kit.KIND_READERS[kind])


def lha_mutations(kit, level):
    """Every field of the level's header with its checksum or CRC-16 made right, the header with it wrong (and its
    level changed too), each stored method, the CRC of level 1's extended header wrong: at the start of a file, where
    every reader of the kind looks, and in a self-extracting executable, where those that look further in do; and the
    as-made header around the places where each reader stops looking. Each method as readers open it, first in an
    archive whose second member only a reader that opened the first one comes to (lha_opened), and level 1's extended
    headers (lha1_extension_variants)."""
    kind = f"lha{level}"
    data = lha_base(level)
    fix, wrong = lha_fixed(level), lha_wrong(level)

    def at_places(name, changed, exact=True):
        for place, readers in (("start", kit.KIND_READERS[kind]), ((0x1003, True), LHA_FURTHER_IN)):
            # unar reads on from a header of level 3 that names nothing at the start of a file by its packed size, to
            # wherever a header behind it may lie: the guard counts it, so it is judged one way there.
            reads_on = level == 3 and place == "start" and name in LHA3_NAMING_NOTHING
            for variant in kit.mutated_at(kind, name, changed, [place], "lzh", exact and not reads_on):
                variant.readers = readers
                yield variant
    for name, changed, exact in [("as-made", data, True)] + list(kit.field_mutations(data, lha_fields(level, data))):
        yield from at_places(name, fix(changed), exact)
    yield from at_places("checksum-wrong", wrong(data))
    for value in (level ^ 1, 4):
        changed = bytearray(data)
        changed[20] = value
        yield from at_places(f"checksum-wrong-level-{value:#x}", wrong(bytes(changed)))
    for method in LHA_STORED:
        yield from at_places(f"method{method.decode()}", fix(data[:2] + method + data[7:]))
    # Each method as readers open it, and two that only lhasa or 7z opens at the start of a file, with the checksum
    # wrong, which they check there.
    for method in LHA_OPENED_METHODS + (LHA_MORE_OPENED_METHODS if level in (0, 3) else []):
        label = method.decode("latin-1").replace("\xff", "0xff")
        yield from lha_opened(kit, kind, f"method{label}",
                              lambda body, method=method: lha_member(level, method, b"another.bin", body),
                              executable=level == 3)
    if level < 2:
        for method in (b"-lh8-", b"-lab-"):
            yield from (variant for variant in lha_opened(
                kit, kind, f"method{method.decode()}-checksum-wrong",
                lambda body, method=method: lha_member(level, method, b"another.bin", body, False))
                if variant.part)
    if level == 1:
        yield from lha1_extension_variants(kit)
    yield from lha_unar_read_on(kit, level)
    if level == 1:
        broken = bytearray(data)
        broken[LHA_CRC_FIELD[1]] ^= 1
        yield from at_places("extension-crc-wrong", fix(bytes(broken)))
    # Where the readers stop looking: lhasa and bsdtar 64 KiB in, 7z 8 MiB in; and the first bytes of a file.
    for at, executable in ((0x10007, False), (0x10008, False), (0x10007, True), (0x10008, True), (1, False),
                           (2, True), (3, True)):
        yield kit.Variant(kind, f"as-made-{'sfx' if executable else 'plain'}-at-{at:#x}",
                          kit.placed(data, at, executable), "lzh", at < kit.COVERED, True, kit.KIND_READERS[kind])


# ------------------------------------------------------------------------------------------------------------- ARC
# The methods: the end of an archive (0), stored (1, 2), each compressed one, the informational and folder entries
# around 20 to 31, and the others up to 255. lsar lists a member of any method that it takes, so each is judged both
# ways by what it lists, whatever the data behind the header.
ARC_METHODS = [0, 1, 3, 4, 8, 9, 10, 11, 12, 0x13, 0x14, 0x1D, 0x1E, 0x1F, 0x20, 0x40, 0x7F, 0x80, 0x81, 0xFE, 0xFF]
ARC_READERS = ["unar", "lsar"]


def arc_mutations(kit):
    """Every field of the header as the guard's fixtures lay it out (no archiver that writes ARC is at hand): the
    marker bit by bit, each method, names of every form that its 13 bytes take (unar lists 12 of them, so each name
    holds the payload's within 12), the packed and original sizes, the date,
    the time, the CRC and what follows the member; at the start of a file and in a self-extracting executable, where
    unar looks; and the as-made header around the places where it stops looking. A packed size below the member's cuts
    it, so what unar writes then depends on the bytes behind it: that one is judged one way."""
    arc = room_matrix.arc
    name = PAYLOAD_NAME.encode()
    data = arc(name=name)
    packed = len(PAYLOAD)
    fields = [("marker", 0, "<B", [0x1A ^ (1 << bit) for bit in range(8)], True),
              ("method", 1, "<B", ARC_METHODS, True),
              ("packed-size", 15, "<I", [packed - 1], False),
              ("packed-size", 15, "<I", [0, packed + 1, packed + 2, 0x10000, 0xFFFFFFFF], True),
              ("date", 19, "<H", [0, 0xFFFF], True), ("time", 21, "<H", [0xFFFF], True),
              ("crc", 23, "<H", [struct.unpack_from("<H", data, 23)[0] ^ 1, 0], True),
              ("original-size", 25, "<I", [0, packed - 1, packed + 1, 1 << 24, (1 << 24) + 1, 0xFFFFFFFF], True)]
    forms = [(f, changed, exact) for f, changed, exact in kit.field_mutations(data, fields)]
    names = {"name-of-13-bytes": b"PAYLOAD.TXTXX", "name-of-12-bytes": b"PAYLOAD.TXTX", "empty-name": b"",
             "name-from-a-space": b" payload.txt", "name-from-a-control-character": b"\x01payload.txt",
             "name-with-a-control-character": b"pay\x1fload.txt", "name-with-a-tab": b"pay\tload.txt",
             "name-from-0x80": b"\x80payload.txt", "name-from-0xff": b"\xffpayload.txt",
             "name-with-a-slash": b"/payload.txt"}
    for label, other in names.items():
        forms.append((label, arc(name=other), True))
    behind = bytearray(data)
    behind[2 + len(name) + 1] = 1
    forms.append(("name-with-bytes-behind-its-nul", bytes(behind), True))
    for label, end in (("nothing-behind", b""), ("marker-alone-behind", b"\x1a"), ("end-of-method-0x01", b"\x1a\x01"),
                       ("zero-behind", b"\x00"), ("another-byte-behind", b"\x55\x55"),
                       ("another-marker-behind", b"\x1b\x00")):
        forms.append((label, arc(name=name, end=end), True))
    forms.append(("old-method", arc(method=1, name=name), True))
    forms.append(("old-method-nothing-behind", arc(method=1, name=name, end=b""), True))
    places = ["start", (0x1003, True)]
    for label, changed, exact in [("as-made", data, True)] + forms:
        for variant in kit.mutated_at("arc", label, changed, places, None, exact):
            variant.readers = ARC_READERS
            yield variant
    # unar takes an archive at the start of a file, and one whose first header lies whole in an executable's first
    # 512 KiB: not in a plain file further in.
    for at, executable in ((1, False), (0x1003, False), (2, True), (0x80000 - 29, True), (0x80000 - 28, True),
                           (0x80000 - 25, True)):
        for label, changed in (("as-made", data), ("old-method", arc(method=1, name=name))):
            yield kit.Variant("arc", f"{label}-{'sfx' if executable else 'plain'}-at-{at:#x}",
                              kit.placed(changed, at, executable), None, at < kit.COVERED, True, ARC_READERS)


# ---------------------------------------------------------------------------------------------------------- BinHex
BINHEX_READERS = ["unar", "lsar"]


def binhex_stream(name=PAYLOAD_NAME.encode(), length=None, version=0, kind=b"TEXT", creator=b"ttxt", flags=0,
                  data_length=None, resource_length=0, crc_change=0, data=PAYLOAD):
    """The encoded header (its name's length, the name, a version byte, type, creator, flags and the forks' lengths,
    with its CRC), the data fork and an empty resource fork, each with its CRC, between colons, in lines of 64."""
    header = bytes([len(name) if length is None else length]) + name + bytes([version]) + kind + creator + \
        struct.pack(">HII", flags, len(data) if data_length is None else data_length, resource_length)
    stream = header + struct.pack(">H", binhex_files.crc(header) ^ crc_change) + data + \
        struct.pack(">H", binhex_files.crc(data)) + struct.pack(">H", binhex_files.crc(b""))
    bits = "".join(f"{byte:08b}" for byte in stream.replace(b"\x90", b"\x90\x00"))
    bits += "0" * (-len(bits) % 6)
    text = bytes(binhex_files.ALPHABET[int(bits[at:at + 6], 2)] for at in range(0, len(bits), 6))
    return b"\r".join(text[at:at + 64] for at in range(0, len(text), 64))


def binhex_mutations(kit):
    """Every field of the encoded header (the name's length and the name, the version byte, type, creator, flags, the
    forks' lengths, the CRC) and the lines around it (the text's line, what lies between it and the colon, the colon
    and the line endings): at the start of a part, in a plain file and in a self-extracting executable, where unar
    looks. A name that does not end with the payload's, and a data length below the payload's, change what unar
    writes, so they are judged one way."""
    line = binhex_files.HEADER_LINE
    name = PAYLOAD_NAME.encode()
    made = {"as-made": (line + b"\r\r:" + binhex_stream() + b":\r", True)}
    for length, exact in ((0, False), (1, False), (10, False), (12, True), (63, True), (64, True), (200, True),
                          (255, True)):
        named = name if length < len(name) else b"x" * (length - len(name)) + name
        made[f"name-length-{length}"] = (line + b"\r\r:" + binhex_stream(named[-length:] if length else b"") + b":\r",
                                         exact)
    made["name-length-above-the-name"] = (line + b"\r\r:" + binhex_stream(length=len(name) + 1) + b":\r", False)
    fields = {"version-1": {"version": 1}, "version-0xff": {"version": 0xFF}, "type-zeros": {"kind": bytes(4)},
              "type-ones": {"kind": b"\xff" * 4}, "creator-zeros": {"creator": bytes(4)},
              "flags-0xffff": {"flags": 0xFFFF}, "flags-0x0001": {"flags": 1}, "flags-0x8000": {"flags": 0x8000},
              "data-length-above": {"data_length": len(PAYLOAD) + 1},
              "data-length-0xffffffff": {"data_length": 0xFFFFFFFF},
              "resource-length-1": {"resource_length": 1},
              "resource-length-0xffffffff": {"resource_length": 0xFFFFFFFF},
              "crc-bit-0": {"crc_change": 1}, "crc-bit-15": {"crc_change": 0x8000}}
    for label, given in fields.items():
        made[label] = (line + b"\r\r:" + binhex_stream(**given) + b":\r", True)
    for label, given in (("data-length-below", {"data_length": len(PAYLOAD) - 1}),
                         ("data-length-0", {"data_length": 0})):
        made[label] = (line + b"\r\r:" + binhex_stream(**given) + b":\r", False)
    stream = binhex_stream()
    for label, between in (("colon-right-behind", b"\r"), ("no-blank-line", b"\r"), ("lines-of-lf", None),
                           ("lines-of-crlf", None), ("blank-lines", b"\r\r\r\r"), ("spaces-in-front", b"\r\r  "),
                           ("tab-in-front", b"\r\r\t"), ("text-in-front", b"\r\rsome text\r"),
                           ("text-in-front-on-its-line", b"\r\rtext "), ("semicolon", b"\r\r;"),
                           ("no-colon", b"\r\r"), ("colon-on-the-text-line", b" ")):
        if label == "lines-of-lf":
            data = (line + b"\n\n:" + stream + b":\n").replace(b"\r", b"\n")
        elif label == "lines-of-crlf":
            data = (line + b"\r\n\r\n:" + stream.replace(b"\r", b"\r\n") + b":\r\n")
        elif label in ("semicolon", "no-colon"):
            data = line + between + stream + b":\r"
        else:
            data = line + between + b":" + stream + b":\r"
        made[label] = (data, True)
    made["no-closing-colon"] = (line + b"\r\r:" + stream + b"\r", True)
    # Bytes that are not of the alphabet among the header's characters, which unar passes over, but a colon; and
    # around the colon's line.
    for label, among in (("space", b" "), ("tab", b"\t"), ("nul", b"\0"), ("byte-0x7f", b"\x7f"), ("byte-0xc8", b"\xc8"),
                         ("letter-o", b"o"), ("digit-7", b"7"), ("many-spaces", b" " * 5000), ("colon", b":")):
        made[f"{label}-among-the-characters"] = (line + b"\r\r:" + stream[:10] + among + stream[10:] + b":\r", True)
    for label, between in (("nul", b"\r\r\0"), ("vertical-tab", b"\r\r\x0b")):
        made[f"{label}-in-front-of-the-colon"] = (line + between + b":" + stream + b":\r", True)
    places = ["start", (kit.COVERED + 1, False), (0x1003, True)]
    # Where unar stops: the last character of the header's CRC at the last byte of the first 512 KiB, and one further.
    last = len(line) + 2 + -(-(len(name) + 22) * 8 // 6)
    for at in (0x80000 - 1 - last, 0x80000 - last):
        for executable in (False, True):
            yield kit.Variant("binhex", f"field-as-made-{'sfx' if executable else 'plain'}-at-{at:#x}",
                              kit.placed(made["as-made"][0], at, executable, at + 4096), None, False, True,
                              BINHEX_READERS)
    for label, (data, exact) in made.items():
        for place in places:
            at, executable = (0, False) if place == "start" else place
            where = "part" if place == "start" else "sfx" if executable else "plain"
            yield kit.Variant("binhex", f"field-{label}-{where}-at-{at:#x}", kit.placed(data, at, executable, at + 4096),
                              None, place == "start", exact, BINHEX_READERS)
