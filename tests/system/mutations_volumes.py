"""The file systems and archives that 7z, told no type, finds anywhere in a part that readers write out as a file of
its own (squashfs, cramfs, WIM, XAR, ext2 and ext4, UEFI firmware volumes), each made by its own tool (mksquashfs,
mkfs.cramfs, wimcapture, bsdtar, mke2fs; a firmware volume by signature_fields.py, as no tool at hand writes one), and
mutated field by field: each field of the header at 0, at its limits, at random values and with its bits flipped,
checksums made right and left wrong. Each mutation lies at the start of a part and behind an executable's start in one,
given 7z (told no type, and told the type) and, for XAR at a part's start, bsdtar and unar; the header as made lies at
an odd place too. A bit flipped lies behind the executable's start alone, given 7z told no type alone.

Each generator gives (name, data, exact, readers): `exact` where the guard must find nothing that no reader takes, False
where what a reader takes of the mutation depends on the content that the field names (a table's offset, a length that
cuts a compressed table short), which the guard does not read."""
import os
import pathlib
import random
import shutil
import struct
import subprocess
import zlib

import make_volumes
import room_matrix
import signature_fields

PAYLOAD_NAME, PAYLOAD = room_matrix.PAYLOAD_NAME, room_matrix.PAYLOAD
RANDOM_VALUES = 1
# Zeros behind each volume, so that a length may run a little past it and still lie within the file.
BEHIND = 512


def places(name, data, exact, readers, as_made=False, flipped=False):
    """The mutation at the start of a part and 0x1003 bytes into one that starts as an executable; the header as made
    at 0x1003 bytes into a plain part too. A field's bit flipped, and a mutation judged one way, lies at the second
    place alone, given the first of `readers` alone (7z told no type): the runs stay few."""
    flipped = flipped or not exact
    spots = [(0x1003, True)] if flipped else [(0, False), (0x1003, True)] + ([(0x1003, False)] if as_made else [])
    for at, executable in spots:
        start = bytearray(at)
        if executable:
            start[:2] = b"MZ"
        given = readers(at) if callable(readers) else readers
        yield (f"{name}-{'sfx' if executable else 'plain'}-at-{at:#x}", bytes(start) + data + bytes(BEHIND), exact,
               given[:1] if flipped else given)


# 7z finds a volume's signature where it starts in the first 8 MiB of a file, and none behind.
SEARCH_END = 0x800000


def at_search_end(name, data, signature_at, readers):
    """The header as made where its signature starts at the last byte that 7z looks at, and at the next, in a part that
    starts as an executable."""
    for at in (SEARCH_END, SEARCH_END + 1):
        start = bytearray(at - signature_at)
        start[:2] = b"MZ"
        yield f"{name}-signature-at-{at:#x}", bytes(start) + data + bytes(BEHIND), True, readers


def values_of(own, bits, rng, extra=(), flips=True):
    """A field's values, each with whether it is its own with one bit flipped: zero, the largest, half of it, random
    ones, `extra`, and its own with each bit flipped."""
    top = (1 << bits) - 1
    chosen = {value: False for value in [0, top, top >> 1] + [rng.randrange(top + 1) for _ in range(RANDOM_VALUES)] +
              list(extra)}
    for bit in range(bits if flips else 0):
        chosen.setdefault(own ^ (1 << bit), True)
    return [(value, flipped) for value, flipped in chosen.items() if value != own]


def mutations(data, fields, rng, fix=None):
    """(name, data, exact, flipped) for each (name, offset, format, values, exact); `values` a list, or (extra, flips)
    to take values_of's. `fix` makes the checksums right again after each change."""
    for field, offset, form, values, exact in fields:
        own = struct.unpack_from(form, data, offset)[0]
        if isinstance(values, tuple):
            values = values_of(own, 8 * struct.calcsize(form), rng, *values)
        else:
            values = [(value, False) for value in dict.fromkeys(values) if value != own]
        for value, flipped in values:
            changed = bytearray(data)
            struct.pack_into(form, changed, offset, value)
            exact_here = exact(value) if callable(exact) else exact
            yield f"{field}-{value:#x}", fix(bytes(changed)) if fix else bytes(changed), exact_here, flipped


def placed_mutations(data, fields, rng, readers, fix=None, prefix=""):
    for name, changed, exact, flipped in mutations(data, fields, rng, fix):
        yield from places(prefix + name, changed, exact, readers, flipped=flipped)


def tree(folder):
    folder = pathlib.Path(folder) / "tree"
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    (folder / PAYLOAD_NAME).write_bytes(PAYLOAD)
    os.utime(folder / PAYLOAD_NAME, (1672531200, 1672531200))
    return folder


def made(folder, *command):
    subprocess.run(command, cwd=folder, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env=dict(os.environ, TZ="UTC", E2FSPROGS_FAKE_TIME="1672531200"))


# ---------------------------------------------------------------------------------------------------------- squashfs
SQUASHFS_READERS = ["7z", "7z-typed"]


def squashfs_mutations(folder):
    """Every field of a version 4 superblock that mksquashfs writes, its files stored, and block sizes with their logs.
    7z wants the bytes used to reach the start of the ids' table, wherever that lies: judged both ways, with the
    table's index moved behind the image too. It reads the counts of inodes, fragments and ids, the root inode and the
    other tables' starts against what the tables hold, and refuses a table moved with its content; majors 1 to 3 lay
    the rest out otherwise, which no tool here writes: those are judged one way."""
    made(tree(folder).parent, "mksquashfs", "tree", "out.sqfs", "-noappend", "-all-root", "-mkfs-time", "1672531200",
         "-no-progress", "-quiet", "-noI", "-noD", "-noF", "-noX")
    data = (pathlib.Path(folder) / "out.sqfs").read_bytes()
    rng = random.Random(46)
    used, last_table = struct.unpack_from("<QQ", data, 40)
    fields = [("inodes", 4, "<I", [0, 3], False), ("time", 8, "<I", [0, 0xFFFFFFFF], True),
              ("block-size", 12, "<I", ([1 << 12, 1 << 18], False), True),
              ("fragments", 16, "<I", [0, 2], False),
              ("compression", 20, "<H", (list(range(8)), False), True),
              ("block-log", 22, "<H", ([11, 12, 16, 18, 23, 24], True), True),
              ("flags", 24, "<H", ([], True), True), ("ids", 26, "<H", [2], False),
              ("major", 28, "<H", ([1, 2, 3, 5], True), lambda major: not 1 <= major <= 3),
              ("minor", 30, "<H", ([1], False), True),
              ("root-inode", 32, "<Q", [0, 1 << 16], False),
              ("bytes-used", 40, "<Q", [last_table, used + 1, used + BEHIND + 1, 0xFFFFFFFF000, 0xFFFFFFFF001,
                                         (1 << 63) - 1, 1 << 63, 0xFFFFFFFFFFFFFFFF], True),
              ("bytes-used", 40, "<Q", [0, last_table - 1], True),
              ("id-table", 48, "<Q", [used + 1], True)]
    for name, at in (("id-table", 48), ("xattr-table", 56), ("inode-table", 64), ("directory-table", 72),
                     ("fragment-table", 80), ("lookup-table", 88)):
        own = struct.unpack_from("<Q", data, at)[0]
        fields.append((name, at, "<Q", [(own + 1) & 0xFFFFFFFFFFFFFFFF] + ([] if name == "id-table" else [used + 1]),
                       False))
    made_forms = [("as-made", data, True)]
    # The ids' table's index moved behind the image, with bytes used that reach its start and one short of it.
    for size in (used + 64, used + 63):
        moved = bytearray(data)
        moved[used + 64:used + 72] = data[last_table:last_table + 8]
        struct.pack_into("<QQ", moved, 40, size, used + 64)
        made_forms.append((f"id-table-moved-bytes-used-{size:#x}", bytes(moved), True))
    for magic in (b"shsq", b"sqsh", b"qshs", b"hsqt"):
        made_forms.append((f"magic-{magic.decode()}", magic + data[4:], True))
    # Blocks of each size that 7z takes, and around them, with the log that matches.
    for log in (11, 12, 20, 23, 24):
        changed = bytearray(data)
        struct.pack_into("<I", changed, 12, 1 << log)
        struct.pack_into("<H", changed, 22, log)
        made_forms.append((f"blocks-of-2-to-the-{log}", bytes(changed), True))
    for name, changed, exact in made_forms:
        yield from places(name, changed, exact, SQUASHFS_READERS, as_made=name == "as-made")
    yield from at_search_end("as-made", data, 0, SQUASHFS_READERS)
    yield from placed_mutations(data, fields, rng, SQUASHFS_READERS)


# ------------------------------------------------------------------------------------------------------------ cramfs
CRAMFS_READERS = ["7z", "7z-typed"]


def cramfs_crc(image, order="<"):
    """The image with the CRC-32 of its `size` bytes, the field itself taken as zero, at 32."""
    size = struct.unpack_from(order + "I", image, 4)[0]
    fixed = bytearray(image)
    fixed[32:36] = bytes(4)
    struct.pack_into(order + "I", fixed, 32, zlib.crc32(bytes(fixed[:size])))
    return bytes(fixed)


def cramfs_mutations(folder):
    """Every field of the superblock that mkfs.cramfs writes, in either byte order, with its CRC made right, and left
    wrong; and the fields that 7z checks of the second version (flag 1), in an image of the first. A size short of the
    root and the entries, which 7z reads against it, is judged one way."""
    rng = random.Random(46)
    for order, endian in (("<", "little"), (">", "big")):
        made(tree(folder).parent, "mkfs.cramfs", "-N", endian, "tree", "out.cramfs")
        data = (pathlib.Path(folder) / "out.cramfs").read_bytes()
        size, flags = struct.unpack_from(order + "II", data, 4)
        sizes = [0, size - 1, size + 1, size + BEHIND + 1, (256 + 16) << 20, ((256 + 16) << 20) + 1, 0xFFFFFFFF]
        fields = [("size", 4, order + "I", sizes, True), ("size", 4, order + "I", [1, 64, 76], False),
                  ("flags", 8, order + "I", ([0x100, 0x200, 0x400, 0x800, 0x8002], True), True),
                  ("future", 12, order + "I", [1, 0xFFFFFFFF], True),
                  ("edition", 36, order + "I", [1, 0xFFFFFFFF], True),
                  ("blocks", 40, order + "I", [0, 0xFFFFFFFF], True),
                  ("files", 44, order + "I", [0, 1 << 19, (1 << 19) + 1, 0xFFFFFFFF], True),
                  ("name", 48, order + "I", [0], True)]
        prefix = f"{endian}-endian-"
        forms = [("as-made", data, True), ("crc-wrong", data[:32] + bytes([data[32] ^ 1]) + data[33:], True),
                 ("signature-wrong", data[:16] + b"c" + data[17:], True),
                 ("magic-wrong", bytes([data[0] ^ 1]) + data[1:], True)]
        for name, changed, exact in forms:
            yield from places(prefix + name, changed, exact, CRAMFS_READERS, as_made=name == "as-made")
        if endian == "little":
            yield from at_search_end(prefix + "as-made", data, 16, CRAMFS_READERS)
        yield from placed_mutations(data, fields, rng, CRAMFS_READERS, lambda image: cramfs_crc(image, order), prefix)
        first = bytearray(data)
        struct.pack_into(order + "I", first, 8, flags & ~1)
        version1 = [("size", 4, order + "I", [0, 0xFFFFFFFF], True), ("flags", 8, order + "I", [0x8000], True),
                    ("files", 44, order + "I", [0xFFFFFFFF], True)]
        yield from places(f"{prefix}version-1", bytes(first), True, CRAMFS_READERS)
        for name, changed, exact, _ in mutations(bytes(first), version1, rng):
            yield from places(f"{prefix}version-1-{name}", changed, exact, CRAMFS_READERS)
        for name, changed, exact, _ in mutations(data, fields[:3] if endian == "little" else [], rng):
            if not name.startswith("flags-0x") or name in ("flags-0x2", "flags-0x8003"):
                yield from places(f"{prefix}crc-wrong-{name}", changed, exact, CRAMFS_READERS[:1])


# --------------------------------------------------------------------------------------------------------------- WIM
WIM_READERS = ["7z", "7z-typed"]


def wim_mutations(folder):
    """Every field of the header that wimcapture writes, its files stored. The resource headers' sizes, flags and
    offsets move what 7z reads, and versions from 1.09 to 1.12 lay the header out otherwise, which no tool here
    writes: those are judged one way."""
    made(tree(folder).parent, "wimcapture", "tree", "out.wim", "--compress=none")
    data = (pathlib.Path(folder) / "out.wim").read_bytes()
    rng = random.Random(46)
    fields = [("header-size", 8, "<I", ([0, 0x60, 0x74, 207, 209, 0x1000], True), True),
              ("version", 12, "<I",
               ([0x10900, 0x10A00, 0x10B00, 0x10C00, 0x10CFF, 0x10E00, 0xE00, 0xE01, 0x20D00], True),
               lambda version: not 0x10900 <= version < 0x10D00),
              ("flags", 16, "<I", ([0x2, 0x20002, 0x40002, 0x80002, 0x200002, 0x100002], True), True),
              ("chunk-size", 20, "<I", ([1, 0x800, 0x1000, 0x1001, 0x3000, 0x200000, 1 << 31], False), True),
              ("guid", 24, "<I", [0, 0xFFFFFFFF], True), ("part", 40, "<H", ([2], True), True),
              ("parts", 42, "<H", ([2], True), True), ("images", 44, "<I", ([0, 2, 0xFFFF], False), True),
              ("boot-index", 120, "<I", [1, 2, 0xFFFFFFFF], True)]
    for name, at in (("lookup-table", 48), ("xml", 72), ("boot-metadata", 96), ("integrity", 124)):
        size = struct.unpack_from("<I", data, at)[0]
        fields += [(f"{name}-size", at, "<I", [0, size + 1, max(size - 1, 0)], False),
                   (f"{name}-flags", at + 7, "<B", [0, 2, 4, 0xFF], False),
                   (f"{name}-offset", at + 8, "<Q", [0, 1 << 40], False),
                   (f"{name}-original-size", at + 16, "<Q", [0, 1 << 40], False)]
    for name, changed, exact in [("as-made", data, True), ("magic-wrong", b"MSWIN" + data[5:], True),
                                 ("parts-0", data[:40] + b"\0\0\0\0" + data[44:], True),
                                 ("part-2-of-2", data[:40] + b"\2\0\2\0" + data[44:], True)]:
        yield from places(name, changed, exact, WIM_READERS, as_made=name == "as-made")
    yield from at_search_end("as-made", data, 0, WIM_READERS)
    yield from placed_mutations(data, fields, rng, WIM_READERS)


# --------------------------------------------------------------------------------------------------------------- XAR
def xar_readers(at):
    """7z, told the type or not, finds an archive anywhere in a part; bsdtar and unar only at a file's start."""
    return ["7z", "7z-typed"] + (["bsdtar", "unar", "lsar"] if at == 0 else [])


def xar_mutations(folder):
    """Every field of the header that bsdtar writes, the table's checksum left wrong, and a longer header with the
    table behind it. Lengths of the compressed table other than its own cut it short or run into the heap, and a
    checksum algorithm other than its own reads the table's checksum otherwise: which of those a reader takes depends
    on the table and the heap, so they are judged one way but where the guard reads them."""
    tree(folder)
    made(folder, "bsdtar", "--format", "xar", "-cf", "out.xar", "-C", "tree", PAYLOAD_NAME)
    data = (pathlib.Path(folder) / "out.xar").read_bytes()
    rng = random.Random(46)
    header, _, packed, whole, _ = struct.unpack_from(">HHQQI", data, 4)
    fields = [("header-size", 4, ">H", ([27, 29, 64], True), lambda size: size < header),
              ("version", 6, ">H", ([2], True), True),
              ("toc-length", 8, ">Q", [0, 1 << 63, 0xFFFFFFFFFFFFFFFF], True),
              ("toc-length", 8, ">Q", [packed - 1, packed + 1, len(data) + BEHIND], False),
              ("toc-whole-length", 16, ">Q", [0, 1 << 32, 0xFFFFFFFFFFFFFFFF], True),
              ("toc-whole-length", 16, ">Q", [1, whole - 1, whole + 1], False),
              ("checksum", 24, ">I", [0, 2, 3, 4, 0xFFFFFFFF], False)]
    forms = [("as-made", data, True), ("magic-wrong", b"xas!" + data[4:], True)]
    # Longer headers, the table behind them: 7z takes up to 64 bytes, unar any.
    for size in (64, 65, 255, 0xFFFF):
        longer = bytearray(data[:header] + bytes(size - header) + data[header:])
        struct.pack_into(">H", longer, 4, size)
        forms.append((f"header-of-{size}", bytes(longer), True))
    heap = header + packed
    wrong = bytearray(data)
    wrong[heap] ^= 1
    forms.append(("toc-checksum-wrong", bytes(wrong), True))
    for name, changed, exact in forms:
        yield from places(name, changed, exact, xar_readers, as_made=name == "as-made")
    yield from at_search_end("as-made", data, 0, xar_readers(1))
    yield from placed_mutations(data, fields, rng, xar_readers)


# --------------------------------------------------------------------------------------------------------------- ext
EXT_READERS = ["7z", "7z-typed"]
SUPERBLOCK = 1024
CRC32C_TABLE = [0] * 256
for _byte in range(256):
    _value = _byte
    for _ in range(8):
        _value = _value >> 1 ^ (0x82F63B78 if _value & 1 else 0)
    CRC32C_TABLE[_byte] = _value


def crc32c(data, value=0xFFFFFFFF):
    for byte in data:
        value = CRC32C_TABLE[(value ^ byte) & 0xFF] ^ value >> 8
    return value


def ext_checksum(image):
    """The image with its superblock's CRC-32C (of the 1020 bytes in front of it, not inverted, as ext4 keeps it), where
    its metadata has checksums (read-only compatible feature 0x400)."""
    if not struct.unpack_from("<I", image, SUPERBLOCK + 100)[0] & 0x400:
        return image
    fixed = bytearray(image)
    struct.pack_into("<I", fixed, SUPERBLOCK + 0x3FC, crc32c(fixed[SUPERBLOCK:SUPERBLOCK + 0x3FC]))
    return bytes(fixed)


def ext_mutations(folder):
    """Every field of the superblock that mke2fs writes for ext2 with blocks of 1 KiB and of 4 KiB, and for ext4 with
    checksums of its metadata (its superblock's checksum made right, and left wrong); the feature flags bit by bit.
    7z counts the groups by the blocks and by the inodes, each over its count in a group, and wants the first data block
    that holds the superblock: those it reads from the superblock alone, and so are judged both ways, as in an image of
    three groups, where inodes that leave the last group part empty are taken. The sizes that place the inode table and
    the root, the incompatible features, and counts that leave the groups as they are but disagree with the groups'
    descriptors and bitmaps move what 7z reads, and so are judged one way."""
    rng = random.Random(46)
    tree(folder)
    at = SUPERBLOCK
    for name, options, size in (("ext2", ["-t", "ext2", "-b", "1024"], "128K"),
                                ("ext2-4k", ["-t", "ext2", "-b", "4096"], "256K"),
                                ("ext4", ["-t", "ext4", "-O", "^has_journal", "-b", "1024"], "256K")):
        image = pathlib.Path(folder) / f"out.{name}"
        image.unlink(missing_ok=True)
        subprocess.run(["truncate", "-s", size, image], check=True)
        made(folder, "mke2fs", "-q", "-F", *options, "-N", "16", "-U", "46464646-4646-4646-4646-464646464646",
             "-E", "hash_seed=46464646-4646-4646-4646-464646464646,root_owner=0:0", "-d", "tree", str(image))
        data = image.read_bytes()
        blocks, free_blocks, log_block, per_group = (struct.unpack_from("<I", data, at + field)[0]
                                                     for field in (4, 12, 24, 32))
        inodes = struct.unpack_from("<I", data, at)[0]
        flips = name == "ext2"
        fields = [("inodes", at + 0, "<I", [0, inodes + 1], True),
                  ("blocks", at + 4, "<I", [0, 1 << 16, free_blocks - 1], True),
                  ("reserved-blocks", at + 8, "<I", [0, 0xFFFFFFFF], True),
                  ("free-blocks", at + 12, "<I", [0, blocks, blocks + 1, 0xFFFFFFFF], True),
                  ("free-inodes", at + 16, "<I", [0, inodes - 1, inodes, 0xFFFFFFFF], True),
                  ("first-data-block", at + 20, "<I", [0, 1, 2], True),
                  ("log-block-size", at + 24, "<I", [log_block + 1, 6], False),
                  ("log-block-size", at + 24, "<I", [7, 0xFFFFFFFF], True),
                  ("log-cluster-size", at + 28, "<I", [0, max(log_block - 1, 0), log_block + 1, 0xFFFFFFFF], True),
                  ("blocks-per-group", at + 32, "<I", [0, per_group // 2, per_group * 2], True),
                  ("clusters-per-group", at + 36, "<I", [0, per_group // 2, 0xFFFFFFFF], True),
                  ("inodes-per-group", at + 40, "<I", [0, 8], True),
                  ("mount-time", at + 44, "<I", [0xFFFFFFFF], True),
                  ("magic", at + 56, "<H", [0xEF52, 0xEF51], True),
                  ("state", at + 58, "<H", [0, 0xFFFF], True), ("errors", at + 60, "<H", [0, 4, 0xFFFF], True),
                  ("minor-revision", at + 62, "<H", [0xFFFF], True), ("creator", at + 72, "<I", [4, 0xFFFFFFFF], True),
                  ("revision", at + 76, "<I", [0], False), ("revision", at + 76, "<I", [2, 0xFFFFFFFF], True),
                  ("first-inode", at + 84, "<I", [0, 10, 11, 12, 0xFFFFFFFF], True),
                  # The group whose backup of the superblock this is: 7z opens group 0's alone.
                  ("block-group", at + 90, "<H", [1, 3, 0x100, 0xFFFF], True),
                  ("inode-size", at + 88, "<H", [0, 128, 129, 512], False),
                  ("compatible", at + 92, "<I", ([], flips) if flips else [0, 0xFFFFFFFF], True),
                  ("incompatible", at + 96, "<I", ([], flips) if flips else [0, 0xFFFFFFFF], False),
                  ("read-only-compatible", at + 100, "<I", ([], flips) if flips else [0, 0xFFFFFFFF],
                   lambda value: value & 0x10 == 0 or name == "ext4"),
                  ("descriptor-size", at + 254, "<H", [0, 32, 128], name != "ext4"),
                  # The high half of the count of blocks, which 7z reads where 64-bit counts are set (ext4's).
                  ("blocks-high", at + 0x150, "<I", [1], True)]
        # Blocks of 4 KiB move the fields that name blocks; ext4's checksums and features, those that it adds.
        kept = {"ext2": None, "ext2-4k": ("first-data-block", "log-block-size", "log-cluster-size", "first-inode"),
                "ext4": ("blocks-high", "block-group", "free-blocks", "free-inodes", "log-cluster-size", "clusters-per-group",
                         "first-inode", "compatible", "incompatible", "read-only-compatible", "descriptor-size",
                         "inode-size")}[name]
        fields = [field for field in fields if kept is None or field[0] in kept]
        forms = [("as-made", data, True)]
        if name == "ext4":
            wrong = bytearray(data)
            wrong[at + 0x3FC] ^= 1
            forms.append(("checksum-wrong", bytes(wrong), True))
        for form, changed, exact in forms:
            yield from places(f"{name}-{form}", changed, exact, EXT_READERS, as_made=form == "as-made")
        if name == "ext2":
            yield from at_search_end(f"{name}-as-made", data, SUPERBLOCK + 56, EXT_READERS)
        yield from placed_mutations(data, fields, rng, EXT_READERS, ext_checksum, f"{name}-")
    yield from ext_group_mutations(folder)
    yield from ext_backup_mutations(folder)


def ext_backup_mutations(folder):
    """The backup of the superblock in the second group of an ext2 image of 4 KiB blocks, as mke2fs writes it at that
    group's first block, with the image's bytes from 1 KiB in front of it on: 7z opens nothing there, and the guard must
    find nothing; with the backup's group made 0, which 7z reads the descriptors 3 KiB short of, it counts one way."""
    image = pathlib.Path(folder) / "out.ext2-backup"
    image.unlink(missing_ok=True)
    subprocess.run(["truncate", "-s", "3M", image], check=True)
    made(folder, "mke2fs", "-q", "-F", "-t", "ext2", "-b", "4096", "-g", "256", "-N", "16", "-U",
         "46464646-4646-4646-4646-464646464646", "-E", "hash_seed=46464646-4646-4646-4646-464646464646,root_owner=0:0",
         "-d", "tree", str(image))
    data = image.read_bytes()
    backup = 256 * 4096
    assert data[backup + 56:backup + 58] == b"\x53\xef" and struct.unpack_from("<H", data, backup + 90)[0] == 1
    cut = data[backup - SUPERBLOCK:]
    group_0 = bytearray(cut)
    struct.pack_into("<H", group_0, SUPERBLOCK + 90, 0)
    yield from places("ext2-backup-of-group-1", cut, True, EXT_READERS, flipped=True)
    yield from places("ext2-backup-of-group-1-named-0", bytes(group_0), False, EXT_READERS, flipped=True)


def ext_group_mutations(folder):
    """The counts of an ext2 image of three groups of 256 blocks and 8 inodes, and no backup superblocks (which stand
    for images of their own further in): inodes that fill the last group or part of it, or that leave it out or call
    for a fourth; blocks that end the third group or start a fourth; and the first data block moved with the
    descriptors behind it, where a reader that followed it would find them."""
    image = pathlib.Path(folder) / "out.ext2-groups"
    image.unlink(missing_ok=True)
    subprocess.run(["truncate", "-s", "600K", image], check=True)
    made(folder, "mke2fs", "-q", "-F", "-t", "ext2", "-b", "1024", "-g", "256", "-N", "24", "-O", "sparse_super2",
         "-U", "46464646-4646-4646-4646-464646464646", "-E",
         "num_backup_sb=0,hash_seed=46464646-4646-4646-4646-464646464646,root_owner=0:0", "-d", "tree", str(image))
    data = image.read_bytes()
    at = SUPERBLOCK
    per_group, inodes_per_group = (struct.unpack_from("<I", data, at + field)[0] for field in (32, 40))
    forms = []
    for field, offset, values in (("inodes", 0, [2 * inodes_per_group, 2 * inodes_per_group + 1,
                                                  3 * inodes_per_group, 3 * inodes_per_group + 1]),
                                  ("blocks", 4, [3 * per_group, 3 * per_group + 1])):
        for value in values:
            changed = bytearray(data)
            struct.pack_into("<I", changed, at + offset, value)
            forms.append((f"{field}-{value:#x}", bytes(changed)))
    # The descriptors, in the block behind the superblock's, moved one block on with the first data block.
    moved = bytearray(data)
    struct.pack_into("<I", moved, at + 20, 2)
    moved[3 * 1024:4 * 1024] = data[2 * 1024:3 * 1024]
    forms.append(("first-data-block-0x2-descriptors-moved", bytes(moved)))
    for name, changed in forms:
        yield from places(f"ext2-groups-{name}", changed, True, EXT_READERS, flipped=True)


# --------------------------------------------------------------------------------------------------- firmware volume
FIRMWARE_VOLUME_READERS = ["7z-image", "7z-typed"]
FIRMWARE_FILE_SYSTEM_1 = bytes.fromhex("D954937A68044A4481CE0BF617D890DF")


def volume_checksum(volume):
    """The volume with its header's 16-bit checksum at 50 made so that the header's words sum to zero, where the header
    length is even and lies within the volume."""
    length = struct.unpack_from("<H", volume, 48)[0]
    if length % 2 or not 52 <= length <= len(volume):
        return volume
    fixed = bytearray(volume)
    fixed[50:52] = bytes(2)
    struct.pack_into("<H", fixed, 50, -sum(struct.unpack_from(f"<{length // 2}H", fixed)) & 0xFFFF)
    return bytes(fixed)


def firmware_volume_mutations(folder):
    """Every field of the header of a firmware volume of one file whose raw section holds the payload, with its
    checksum made right, and left wrong; 7z writes the section out."""
    data = signature_fields.firmware_volume(pathlib.Path(folder))
    rng = random.Random(46)
    length = struct.unpack_from("<Q", data, 32)[0]
    attributes = struct.unpack_from("<I", data, 44)[0]
    fields = [("zero-vector", 0, "<I", [1, 0xFFFFFFFF], True),
              ("length", 32, "<Q", [0, 56, 72, length - 8, length + 8, length + BEHIND, length + BEHIND + 8,
                                    1 << 32, 0xFFFFFFFFFFFFFFFF], True),
              # The erase polarity (0x800) tells how the files' states read.
              ("attributes", 44, "<I", ([], True), lambda value: (value ^ attributes) & 0x800 == 0),
              # The files start where the header ends.
              ("header-length", 48, "<H", ([55, 56, 57, 71, 73, 74, 80, 0x1000], True),
               lambda value: value < 56 or value > len(data) + BEHIND),
              ("extended-header", 52, "<H", [0x48, 0x60, 0xFFFF], True),
              ("reserved", 54, "<B", [1, 0xFF], True), ("revision", 55, "<B", [0, 1, 3, 0xFF], True),
              ("blocks", 56, "<I", [0, 2, 0xFFFFFFFF], True), ("block-length", 60, "<I", [0, 1, 0x1000], True),
              ("map-end", 64, "<I", [1], False)]
    wrong = bytearray(data)
    wrong[50] ^= 1
    forms = [("as-made", data, True), ("checksum-wrong", bytes(wrong), True),
             ("file-system-1", volume_checksum(data[:16] + FIRMWARE_FILE_SYSTEM_1 + data[32:]), True),
             ("signature-_FVI", volume_checksum(data[:43] + b"I" + data[44:]), True)]
    for name, changed, exact in forms:
        yield from places(name, changed, exact, FIRMWARE_VOLUME_READERS, as_made=name == "as-made")
    yield from at_search_end("as-made", data, 16, FIRMWARE_VOLUME_READERS)
    # A capsule, whose body 7z writes out, is found as far.
    capsule = make_volumes.uefi_capsule(PAYLOAD)
    yield from at_search_end("capsule", capsule, 0, FIRMWARE_VOLUME_READERS[:1])
    yield from placed_mutations(data, fields, rng, FIRMWARE_VOLUME_READERS, volume_checksum)
    for name, changed, exact, flipped in mutations(data, fields[1:4], rng):
        if not flipped and not name.startswith("attributes"):
            yield from places(f"checksum-wrong-{name}", changed, exact, FIRMWARE_VOLUME_READERS[:1])


# kind: (its generator, 7z's name of its type)
KINDS = {"squashfs": (squashfs_mutations, "squashfs"), "cramfs": (cramfs_mutations, "cramfs"),
         "wim": (wim_mutations, "wim"), "xar": (xar_mutations, "xar"),
         "ext": (ext_mutations, "ext"), "uefi-volume": (firmware_volume_mutations, "uefif")}
KIND_READERS = {"squashfs": SQUASHFS_READERS, "cramfs": CRAMFS_READERS, "wim": WIM_READERS,
                "xar": ["7z", "7z-typed", "bsdtar", "unar", "lsar"], "ext": EXT_READERS,
                "uefi-volume": FIRMWARE_VOLUME_READERS}
