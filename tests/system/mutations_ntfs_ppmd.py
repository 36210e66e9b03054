"""Mutations of an NTFS volume's boot sector and of a PPMd header, which 7z, told no type, finds anywhere in the first
8 MiB of a file that it does not recognise, and told -tntfs or -tppmd in any file; unar takes a PPMd header where it
starts the file.

The NTFS volume is made by mkntfs (with the payload copied in by ntfscp), each field of its boot sector at 0, at its
limits and at values around its own; volumes of other sector and cluster sizes as mkntfs makes them too, and one whose
sector size the header alone says otherwise. The PPMd header, which no tool at hand writes, is built as 7z's format
lays it out (it names the file that 7z writes, empty where the stream behind does not decode), each field at values
on either side of what 7z takes, and at a part's start on either side of what unar and 7z take there. Each variant is
taken where a reader writes anything from it.

variants(kind, folder, make) gives make(kind, name, data, part, exact[, room_from]) for each: in a part that readers
write out (its room from room_from, the bytes in front covered) at its start and 0x1003 bytes into one, with an
executable's start in front or not, in a signed file's room, and where 7z's search for the signature ends. A field
that moves where 7z reads the volume's file records (the size of a cluster or of a record, the table's cluster, a
count of sectors short of the volume) is judged one way: what 7z makes of it is what the records there hold, which a
forger writes to match.
"""
import functools
import pathlib
import random
import struct

import room_matrix
import search_end

PAYLOAD_NAME, PAYLOAD = room_matrix.PAYLOAD_NAME, room_matrix.PAYLOAD
KINDS = {"ntfs": "ntfs", "ppmd": "ppmd"}
# unar takes a PPMd header only where it starts the file.
READERS = {"ntfs": ["7z", "7z-typed"], "ppmd": ["7z", "7z-typed", "unar"]}
# 7z writes a volume's system files and a PPMd header's name whatever the data behind holds.
WRITES_ANYTHING = set(KINDS)
# Zeros behind each volume in its file.
BEHIND = 512
SEARCH_END = search_end.SEARCH_END
SPARSE_BLOCK = 4096


def with_field(data, offset, form, value):
    changed = bytearray(data)
    struct.pack_into(form, changed, offset, value)
    return bytes(changed)


def in_file(data, at, executable, behind=BEHIND):
    """`data` `at` bytes into a file of zeros, or of an executable's "MZ" and zeros, with `behind` zeros behind it, as
    a sparse file: a volume is mostly zeros, and some lie megabytes in."""
    pieces = [(0, b"MZ")] if executable else []
    pieces += [(at + block, data[block:block + SPARSE_BLOCK]) for block in range(0, len(data), SPARSE_BLOCK)
               if any(data[block:block + SPARSE_BLOCK])]
    return search_end.Sparse(at + len(data) + behind, pieces)


# -------------------------------------------------------------------------------------------------------------- NTFS
@functools.lru_cache(maxsize=None)
def ntfs_volume(folder, sector=512, cluster=4096, size=1536 << 10):
    (pathlib.Path(folder) / PAYLOAD_NAME).write_bytes(PAYLOAD)
    return room_matrix.ntfs_volume(folder, sector, cluster, size)


def ntfs_fields(data):
    """(name, offset, form, values, exact) of each field of the boot sector, `exact` a function of the value where it
    depends on it."""
    room = len(data) + BEHIND
    sectors, mft = struct.unpack_from("<QQ", data, 40)
    cluster = struct.unpack_from("<H", data, 11)[0] * data[13]
    fit = room // cluster * (cluster // 512)
    zeros = [("reserved", 14, "<H", [1, 0x100]), ("fats", 16, "<B", [1]), ("root-entries", 17, "<H", [1, 0x100]),
             ("sectors-16", 19, "<H", [1, 0x100]), ("fat-sectors", 22, "<H", [1, 0x100]),
             ("sectors-32", 32, "<I", [1, 1 << 24]), ("byte-37", 37, "<B", [1]),
             ("byte-39", 39, "<B", [0x80]),
             *((f"byte-{offset}", offset, "<B", [1]) for offset in (65, 66, 67, 69, 70, 71))]
    return [("jump", 0, "<B", [0, 0xE9, 0xEA, 0xFF], True), ("jump-displacement", 1, "<B", [0xFF], True),
            ("jump-nop", 2, "<B", [0, 0x91, 0xFF], True), ("oem-first", 3, "<B", [ord("n")], True),
            ("oem-last", 10, "<B", [ord("!")], True),
            ("bytes-per-sector", 11, "<H", [0, 256, 513, 1024, 4096], True),
            # A cluster of no sectors puts the table at the boot sector; one of 2^127 or 2^64 sectors or of 32 MiB
            # puts it past the file.
            ("sectors-per-cluster", 13, "<B", [0, 0x81, 0xC0, 0xF0], True),
            ("sectors-per-cluster", 13, "<B", [1, 16, 0xF8], False),
            *((name, offset, form, values, True) for name, offset, form, values in zeros),
            ("media", 21, "<B", [0, 0xF0, 0xFF], True),
            ("sectors-per-track", 24, "<H", [0xFFFF], True), ("heads", 26, "<H", [0xFFFF], True),
            ("hidden-sectors", 28, "<I", [0xFFFFFFFF], True), ("drive", 36, "<B", [0, 0xFF], True),
            ("drive-flags", 38, "<B", [0x80, 0x01, 0xFF], True),
            # Clusters within the file are taken, and none further; fewer sectors than the volume's leave its table or
            # its mirror outside it, which the records decide.
            ("sectors", 40, "<Q", [0, 1, sectors - 1, sectors + 1, fit - 1, fit + cluster // 512 - 1,
                                   fit + cluster // 512, 1 << 40, (1 << 64) - 1], lambda value: value >= sectors),
            # The table at the boot sector, or past the file, is taken nowhere.
            ("mft-cluster", 48, "<Q", [0, 1, 2, mft + 1, room // cluster, 1 << 40, (1 << 64) - 1],
             lambda value: value == 0 or value * cluster >= room),
            ("mirror-cluster", 56, "<Q", [0, (1 << 64) - 1], True),
            ("record-size", 64, "<B", [0, 0xF5, 0xFF], False), ("index-size", 68, "<B", [0, 0xF7, 0xFF], True),
            ("serial", 72, "<Q", [0], True), ("checksum", 80, "<I", [0xFFFFFFFF], True),
            ("magic", 510, ">H", [0, 0x55AB, 0xAA55], True)]


def ntfs_variants(folder, make):
    data = ntfs_volume(folder)
    places = [(0, False, True), (0x1003, False, True), (0x1003, True, True), (0x1003, False, False),
              (0x1003, True, False)]
    for at, executable, part in places:
        where = f"{'sfx' if executable else 'plain'}-at-{at:#x}-{'part' if part else 'room'}"
        yield make("ntfs", f"as-made-{where}", in_file(data, at, executable), part, True)
    for field, offset, form, values, exact in ntfs_fields(data):
        for value in values:
            judged = exact(value) if callable(exact) else exact
            yield make("ntfs", f"{field}-{value:#x}", in_file(with_field(data, offset, form, value), 0x1003, True),
                       True, judged)
    yield make("ntfs", "near-jump-nop-0", in_file(with_field(with_field(data, 0, "<B", 0xE9), 2, "<B", 0), 0x1003,
                                                  True), True, True)
    # Volumes of other sizes as mkntfs makes them: 7z takes those whose header says 512 bytes a sector, whatever the
    # volume's own, and only those.
    for sector, cluster in ((512, 512), (512, 65536), (512, 131072), (4096, 4096)):
        made = ntfs_volume(folder, sector, cluster, 4 << 20)
        yield make("ntfs", f"made-{sector}-{cluster}", in_file(made, 0x1003, True), True, True)
        if sector != 512:
            said = with_field(with_field(with_field(made, 11, "<H", 512), 13, "<B", made[13] * sector // 512), 40,
                              "<Q", struct.unpack_from("<Q", made, 40)[0] * sector // 512)
            yield make("ntfs", f"made-{sector}-{cluster}-said-512", in_file(said, 0x1003, True), True, True)
    # The OEM name 3 bytes into the volume starts at the last byte that 7z looks at, and at the next.
    for signature in (SEARCH_END, SEARCH_END + 1):
        yield make("ntfs", f"signature-at-{signature:#x}", in_file(data, signature - 3, True), True, True)


# -------------------------------------------------------------------------------------------------------------- PPMd
PPMD_SIGNATURE = 0x84ACAF8F


def ppmd_header(variant=8, order=6, memory=16, name=PAYLOAD_NAME.encode(), length=None, attributes=0, time=0,
                date=0):
    """The header as 7z's format lays it out: signature, attributes, the model's order less one, its memory in MiB
    less one and the variant in one word, the name's length, a DOS time and date, the name."""
    info = (order - 1) | ((memory - 1) << 4) | (variant << 12)
    return struct.pack("<IIHHHH", PPMD_SIGNATURE, attributes, info, len(name) if length is None else length, time,
                       date) + name


# Bytes of a stream behind the name: enough for the longest name that 7z takes, read on into them.
STREAM = bytes(0x300)


def ppmd_variants(folder, make):
    data = ppmd_header() + STREAM
    for at, executable, part in ((0, False, True), (0x1003, False, True), (0x1003, True, True),
                                 (0x1003, False, False), (0x1003, True, False)):
        where = f"{'sfx' if executable else 'plain'}-at-{at:#x}-{'part' if part else 'room'}"
        yield make("ppmd", f"as-made-{where}", in_file(data, at, executable, 0), part, True)
    length = len(PAYLOAD_NAME)
    headers = {f"signature-byte-{index}": data[:index] + bytes([data[index] ^ 1]) + data[index + 1:]
               for index in range(4)}
    for variant in (0, 6, 9):
        headers[f"variant-{variant}"] = ppmd_header(variant=variant) + STREAM
    for variant in (7, 8):
        for order in (1, 2, 16):
            headers[f"variant-{variant}-order-{order}"] = ppmd_header(variant=variant, order=order) + STREAM
        for memory in (1, 256):
            headers[f"variant-{variant}-memory-{memory}"] = ppmd_header(variant=variant, memory=memory) + STREAM
        # The name's length, whose top two bits are variant I's restore method.
        stated_lengths = (0, 1, length - 1, length + 1, 0x200, 0x201, 0x3FFF, 0x4000 | length, 0x8000 | length,
                          0xC000 | length) if variant == 8 else (0, length + 1, 0x200, 0x201, 0x4000 | length,
                                                                  0x8000 | length)
        for stated in stated_lengths:
            headers[f"variant-{variant}-name-length-{stated:#x}"] = ppmd_header(variant, length=stated) + STREAM
    headers["attributes-0xffffffff"] = ppmd_header(attributes=0xFFFFFFFF) + STREAM
    headers["time-0xffff"] = ppmd_header(time=0xFFFF) + STREAM
    headers["date-0xffff"] = ppmd_header(date=0xFFFF) + STREAM
    headers["name-with-nuls"] = ppmd_header(name=b"a\0b\0") + STREAM
    # Bytes in the file behind the name: 7z wants four.
    for behind in (0, 3, 4):
        headers[f"name-then-{behind}-bytes-ending-the-file"] = ppmd_header() + bytes(behind)
    headers["name-past-the-file"] = ppmd_header(length=length + 8) + bytes(4)
    for name, changed in headers.items():
        yield make("ppmd", name, in_file(changed, 0x1003, True, 0), True, True)
    for signature in (SEARCH_END, SEARCH_END + 1):
        yield make("ppmd", f"signature-at-{signature:#x}", in_file(data, signature, True, 0), True, True)
    yield from ppmd_at_start(make)
    yield from ppmd_in_front(make)


def ppmd_at_start(make):
    """A header that starts a part, where unar opens the file by it (any variant, order and restore method, a name of a
    byte or more within the file) and 7z too (variants G to 11, a name of up to 512 bytes or none, a restore method
    of 0 to 2 from variant I on)."""
    length = len(PAYLOAD_NAME)
    starts = {f"variant-{variant}": ppmd_header(variant=variant) + STREAM for variant in (0, 5, 6, 9, 12, 15)}
    starts.update({f"variant-{variant}-no-name": ppmd_header(variant=variant, name=b"") + STREAM
                   for variant in (5, 6, 9, 12)})
    for variant in (8, 9):
        for method in (2, 3):
            starts[f"variant-{variant}-restore-method-{method}"] = \
                ppmd_header(variant=variant, length=method << 14 | length) + STREAM
            starts[f"variant-{variant}-restore-method-{method}-no-name"] = \
                ppmd_header(variant=variant, name=b"", length=method << 14) + STREAM
    starts["variant-7-order-1"] = ppmd_header(variant=7, order=1) + STREAM
    starts["name-ending-the-file"] = ppmd_header()
    starts["name-past-the-file"] = ppmd_header(length=length + 8) + bytes(4)
    for name, data in starts.items():
        yield make("ppmd", f"{name}-at-start", in_file(data, 0, False, 0), True, True)


def ppmd_in_front(make):
    """A header whose fixed part and name lie in covered bytes in front of the room: 7z decodes the stream behind the
    name on over the covered bytes into the room, as no field says where it ends, and writes what it decodes. In a
    part whose room starts behind the name or behind some of the stream, in one that does not start as an executable,
    as far in front as 7z's search for the signature goes and a byte further, and in a signed file's own room; a
    header that 7z does not take (of variant 6) counts nowhere."""
    stream = random.Random(46).randbytes(300000)
    header = ppmd_header()
    for covered in (0, 1000, len(stream)):
        for executable in (True, False):
            where = f"{covered}-stream-bytes-covered-{'sfx' if executable else 'plain'}"
            data = in_file(header + stream, 0x1003, executable)
            yield make("ppmd", f"in-front-{where}", data, True, True, 0x1003 + len(header) + covered)
    data = ppmd_header(variant=6) + stream[:1000]
    yield make("ppmd", "in-front-variant-6", in_file(data, 0x1003, True), True, True, 0x1003 + len(data))
    for signature in (SEARCH_END, SEARCH_END + 1):
        data = in_file(header + stream[:1000], signature, True)
        yield make("ppmd", f"in-front-signature-at-{signature:#x}", data, True, True, signature + len(header) + 1000)
    # A run of zeros, which the model decodes on without an end, so that what 7z writes turns on the room's bytes.
    for executable in (True, False):
        data = in_file(header + bytes(1000), 0x1003, executable)
        yield make("ppmd", f"in-front-1000-zeros-covered-{'sfx' if executable else 'plain'}", data, True, True,
                   0x1003 + len(header) + 1000)
    # The header starting the file, where unar decodes variants G, H and I on into the room too, and 7z H and I; one of
    # variant 5 without a name, which neither takes there, counts nowhere.
    for variant, name in ((6, PAYLOAD_NAME.encode()), (7, PAYLOAD_NAME.encode()), (8, PAYLOAD_NAME.encode()), (5, b"")):
        data = ppmd_header(variant=variant, name=name) + bytes(1000)
        yield make("ppmd", f"in-front-variant-{variant}{'' if name else '-no-name'}-starting-the-file",
                   in_file(data, 0, False), True, True, len(data))
    # The first 64 bytes of a file covered: the header at 16 and 27 bytes of its stream.
    yield make("ppmd", "in-front-in-a-files-room", in_file(header + stream[:1000], 16, False), False, True)


GENERATORS = {"ntfs": ntfs_variants, "ppmd": ppmd_variants}


def variants(kind, folder, make):
    """make(kind, name, data, part, exact) for each variant of `kind`, made in `folder`."""
    work = pathlib.Path(folder) / f"mutations-{kind}"
    work.mkdir(exist_ok=True)
    yield from GENERATORS[kind](str(work), make)
