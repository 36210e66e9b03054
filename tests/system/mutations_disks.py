"""Mutations of the headers of the disks and containers that 7z finds anywhere in a file that it does not recognise: FAT
file systems, UDF volumes, GPT disks, Android sparse images, virtual disks (VHD, VHDX, VDI, VMDK, QCOW2) and compound
files, each made by its own tool (mformat, genisoimage, sgdisk, img2simg, qemu-img, msibuild) as signature_fields.py
makes them, with each field of its header at 0, at its limits, at values around its own and with bits of its own value
flipped, and its checksums made right and left wrong.

mutations(kind, folder) gives (name, data, exact) for one kind: `exact` where what the readers take of the variant is
decided by the header alone, so that the guard must find it where a reader takes it and only there; a mutation that
moves what the reader reads behind the header (where a FAT's directory or a disk's tables lie, which the forger would
write to match) is judged one way.
"""
import functools
import os
import pathlib
import struct
import subprocess
import zlib

import signature_fields
from fixed_clock import clock_fixed_at  # on the path that room_matrix laid

# The kinds, each with its readers (7z told no type and told the kind's type, writing out the payload's bytes under any
# name; unar, which opens a compound file at a file's start alone), 7z's type and the places it is put in a part: at its
# start, at an odd place, and there in a part that starts as an executable. A large image is put at the odd places
# alone, and its mutations at one of them.
SEVEN_ZIP = ["7z-image", "7z-typed"]
# The kinds that 7z takes where it writes an image of any size, an empty one too: a disk's tables that 7z reads no
# entry from still leave an image of the forger's.
WRITES_ANY_FILE = {"vhd", "vhd-dynamic", "vdi", "vmdk", "qcow", "fat"}
KINDS = {"fat": "fat", "udf": "udf", "gpt": "gpt", "android-sparse": "sparse", "vhd": "vhd", "vhd-dynamic": "vhd",
         "vhdx": "vhdx", "vdi": "vdi", "vmdk": "vmdk", "qcow": "qcow", "compound": "compound"}
READERS = {kind: SEVEN_ZIP + (["unar-image"] if kind == "compound" else []) + (["qemu-img"] if kind == "vhd" else [])
           for kind in KINDS}
ALL_PLACES = [(0, False), (0x1003, False), (0x1003, True)]
ODD_PLACES = [(0x1003, False), (0x1003, True)]
LARGE = 1 << 20


def places(kind, data, as_made):
    """Where a variant is put: the image as made at every place, a mutation at the start of a part and at an odd place
    of one that starts as an executable; an image of a MiB or more at the odd places alone, its mutations at one."""
    if len(data) >= LARGE:
        return ODD_PLACES if as_made else [(0x1003, True)]
    return ALL_PLACES if as_made else [(0, False), (0x1003, True)]





def with_fields(data, changes):
    changed = bytearray(data)
    for offset, form, value in changes:
        struct.pack_into(form, changed, offset, value)
    return bytes(changed)


def values_of(own, bits, extra=()):
    """A field's values: zero, the largest, its own one off either way, and its own with its low, middle and top bits
    flipped, and those given."""
    top = (1 << bits) - 1
    flips = [own ^ (1 << bit) for bit in sorted({0, 1, bits // 2, bits - 1})]
    return list(dict.fromkeys([0, top, (own + 1) & top, (own - 1) & top] + flips + list(extra)))


def each_field(data, fields, fix=None, prefix=""):
    """(name, data, exact) for each (name, offset, form, values, exact) field at each value, through `fix` (a checksum
    made right) where it is given; `exact` may be a function of the value and the mutated header."""
    for field, offset, form, values, exact in fields:
        own = struct.unpack_from(form, data, offset)[0]
        if values is None:
            values = values_of(own, 8 * struct.calcsize(form))
        for value in values:
            if value == own:
                continue
            changed = with_fields(data, [(offset, form, value)])
            changed = fix(changed) if fix else changed
            judged = tuple(exact_at(value, changed) if callable(exact_at) else exact_at for exact_at in exact) \
                if isinstance(exact, tuple) else exact(value, changed) if callable(exact) else exact
            yield f"{prefix}{field}-{value:#x}", changed, judged


@functools.lru_cache(maxsize=None)
def base(kind, folder):
    work = pathlib.Path(folder)
    (work / signature_fields.matrix.PAYLOAD_NAME).write_bytes(signature_fields.matrix.PAYLOAD)
    made = {"vhd": "vhd-fixed", "qcow": "qcow2", "android-sparse": "android-sparse"}.get(kind, kind)
    if made == "udf":
        (work / "tree").mkdir(exist_ok=True)
        (work / "tree" / signature_fields.matrix.PAYLOAD_NAME).write_bytes(signature_fields.matrix.PAYLOAD)
    if made == "android-sparse":
        (work / "tree").mkdir(exist_ok=True)
        (work / "tree" / signature_fields.matrix.PAYLOAD_NAME).write_bytes(signature_fields.matrix.PAYLOAD)
    return signature_fields.KINDS[made](work)


# --------------------------------------------------------------------------------------------------------------- FAT
def fat32_volume(folder):
    work = pathlib.Path(folder)
    path = work / "fat32.img"
    path.write_bytes(bytes(34 << 20))
    subprocess.run(["mformat", "-F", "-c", "1", "-i", str(path), "::"], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    subprocess.run(["mcopy", "-m", "-i", str(path), str(work / signature_fields.matrix.PAYLOAD_NAME), "::"],
                   check=True, env=dict(os.environ, TZ="UTC", MTOOLS_SKIP_CHECK="1"))
    return path.read_bytes()[:768 << 10]


def fat_mutations(folder):
    """The boot sector's fields, of a FAT12 volume of 128 sectors that mformat made: the jump, the BPB's counts, the
    extended boot signature and the magic at 510. The sector size, the sectors per cluster, the reserved sectors, the
    FATs, the root directory's entries and the counts of sectors move where the FAT and the directory lie, which 7z
    reads, and the layout's end against the count of sectors; the jump's displacement is mutated over all its
    values."""
    data = base("fat", folder)
    fields = [("jump", 0, "<B", [0, 0xE9, 0xEA, 0xFF], True), ("nop", 2, "<B", [0, 0x91, 0xFF], True),
              ("oem", 3, "<Q", [0, 0xFFFFFFFFFFFFFFFF], True),
              ("bytes-per-sector", 11, "<H", [0, 1, 128, 256, 511, 513, 1024, 2048, 4096, 8192, 0x8000, 0xFFFF], True),
              ("sectors-per-cluster", 13, "<B", [0, 2, 3, 4, 64, 128, 255], True),
              ("reserved-sectors", 14, "<H", [0, 2, 0xFFFF], True),
              ("fats", 16, "<B", [0, 1, 3, 255], True), ("root-entries", 17, "<H", [0, 16, 63, 65, 0xFFFF], True),
              ("total-sectors", 19, "<H", [0, 1, 127, 129, 0xFFFF], True),
              ("media", 21, "<B", [0, 0xEF, 0xF8, 0xFF], True), ("fat-sectors", 22, "<H", [0, 2, 0xFFFF], True),
              ("sectors-per-track", 24, "<H", [0, 0xFFFF], True), ("heads", 26, "<H", [0, 0xFFFF], True),
              ("hidden-sectors", 28, "<I", [1, 0xFFFFFFFF], True),
              ("total-sectors-32", 32, "<I", [1, 128, 0xFFFFFFFF], True),
              ("drive", 36, "<B", [0, 0xFF], True), ("boot-signature", 38, "<B", [0, 0x28, 0xFF], True),
              ("file-system-type", 54, "<Q", [0, 0x2020203631544146], True),
              ("magic", 510, ">H", [0x55AB, 0xAA55, 0], True)]
    yield "as-made", data, True
    yield from each_field(data, fields)
    # The sector count in 32 bits alone, as larger volumes give it.
    yield "total-sectors-in-32-bits", with_fields(data, [(19, "<H", 0), (32, "<I", 128)]), True
    yield "no-sector-count", with_fields(data, [(19, "<H", 0), (32, "<I", 0)]), True
    # The count of sectors around the end of the FATs and the root directory (7 sectors) and around the most clusters
    # of a FAT whose size is in 16 bits; the media byte at the FAT's start; the root directory's first entry ended.
    for total in (6, 7, 65531, 65532):
        yield f"total-sectors-{total}", with_fields(data, [(19, "<H", total)]), True
    for media in (0xEF, 0xF0):
        yield f"fat-media-{media:#x}", with_fields(data, [(512, "<B", media)]), True
    yield "root-ended", with_fields(data, [(1536, "<B", 0)]), True
    # A short jump's displacements on each side of where the parameter block ends, with the extended boot signature and
    # without (each of the 256 was measured so), and a near jump's.
    for signature in (0x29, 0):
        for displacement in (0, 1, 0x23, 0x24, 0x25, 0x3B, 0x3C, 0x3D, 0x7F, 0x80, 0xFD, 0xFE, 0xFF):
            if displacement != data[1] or signature != 0x29:
                yield f"short-jump-{displacement:#x}-signature-{signature:#x}", \
                    with_fields(data, [(1, "<B", displacement), (38, "<B", signature)]), True
    for displacement in (0, 1, 0x22, 0x23, 0x24, 0x3A, 0x3B, 0x3C, 0x7FFF, 0x8000, 0xFFFD, 0xFFFE, 0xFFFF):
        yield f"near-jump-{displacement:#x}", with_fields(data, [(0, "<B", 0xE9), (1, "<H", displacement)]), True
    # A FAT32 volume of 34 MiB, whose first 768 KiB hold its FATs and the payload's cluster, with its jump behind and in
    # front of the end of its parameter block, in the boot sector and in its copy at sector 6 (which the guard finds as
    # a volume of its own).
    fat32 = fat32_volume(folder)
    yield "fat32", fat32, True
    for displacement in (0x24, 0x3C, 0x40, 0x57, 0x59, 0xFE):
        yield f"fat32-short-jump-{displacement:#x}", \
            with_fields(fat32, [(1, "<B", displacement), (6 * 512 + 1, "<B", displacement)]), True
    # Its count of sectors at the FATs' end and a sector behind, in the boot sector and its copy.
    metadata = struct.unpack_from("<H", fat32, 14)[0] + fat32[16] * struct.unpack_from("<I", fat32, 36)[0]
    for total in (metadata, metadata + 1):
        yield f"fat32-total-sectors-{total}", with_fields(fat32, [(32, "<I", total), (6 * 512 + 32, "<I", total)]), True


# --------------------------------------------------------------------------------------------------------------- UDF
UDF_SECTOR = 2048
UDF_ANCHOR = 256 * UDF_SECTOR


def udf_tag_fixed(data, at):
    """The descriptor tag at `at` with its checksum (the sum of its other 15 bytes) made right."""
    changed = bytearray(data)
    changed[at + 4] = sum(changed[at:at + 4] + changed[at + 5:at + 16]) & 0xFF
    return bytes(changed)


def udf_mutations(folder):
    """The volume recognition sequence's descriptors (type, identifier, version), the anchor's tag at sector 256 (its
    identifier, version, checksum, serial, CRC and location), and volumes of each block size that mkudffs makes."""
    data = base("udf", folder)
    recognition = data.find(b"\0BEA01\1")
    nsr, tea = recognition + UDF_SECTOR, recognition + 2 * UDF_SECTOR
    yield "as-made", data, True
    for name, at in (("bea", recognition), ("nsr", nsr), ("tea", tea)):
        yield from each_field(data, [(f"{name}-type", at, "<B", [1, 0xFF], True),
                                     (f"{name}-version", at + 6, "<B", [0, 2, 0xFF], True),
                                     (f"{name}-byte-7", at + 7, "<B", [1, 0xFF], True)])
        yield f"{name}-gone", data[:at] + bytes(UDF_SECTOR) + data[at + UDF_SECTOR:], True
    for name, identifier in (("nsr-03", b"NSR03"), ("nsr-04", b"NSR04"), ("nsr-XX", b"NSRXX"), ("nsr-bea", b"BEA01")):
        yield name, data[:nsr + 1] + identifier + data[nsr + 6:], True
    yield "bea-BEA02", data[:recognition + 1] + b"BEA02" + data[recognition + 6:], True
    yield "tea-TEA02", data[:tea + 1] + b"TEA02" + data[tea + 6:], True
    fields = [("anchor-identifier", UDF_ANCHOR, "<H", [0, 1, 3, 0xFFFF], True),
              ("anchor-version", UDF_ANCHOR + 2, "<H", [0, 1, 3, 4, 0xFFFF], True),
              ("anchor-reserved", UDF_ANCHOR + 5, "<B", [1, 0xFF], True),
              ("anchor-serial", UDF_ANCHOR + 6, "<H", [0, 0xFFFF], True),
              ("anchor-crc-length", UDF_ANCHOR + 10, "<H", [0, 1, 0xFFFF], lambda value, changed: value < 4096 - 16),
              ("anchor-location", UDF_ANCHOR + 12, "<I", [0, 255, 257, 0xFFFFFFFF], True)]
    yield from each_field(data, fields, lambda changed: udf_tag_fixed(changed, UDF_ANCHOR))
    yield from each_field(data, [(name, offset, form, values, exact) for name, offset, form, values, exact in fields
                                 if name != "anchor-reserved"], prefix="checksum-wrong-")
    wrong = bytearray(data)
    wrong[UDF_ANCHOR + 4] ^= 1
    yield "anchor-checksum-wrong", bytes(wrong), True
    wrong = bytearray(data)
    wrong[UDF_ANCHOR + 8] ^= 1
    yield "anchor-crc-wrong", bytes(wrong), True
    yield "anchor-gone", data[:UDF_ANCHOR] + bytes(UDF_SECTOR) + data[UDF_ANCHOR + UDF_SECTOR:], True
    # The image as genisoimage writes it, the ISO 9660 descriptors in front of the sequence: 7z starts a UDF volume by
    # the primary descriptor's type and identifier 16 sectors in as well, so with a field there that ISO 9660's readers
    # refuse it opens the volume by its anchor still, with the recognition sequence behind or without it.
    bridge = udf_bridge(folder)
    primary, recognition = 16 * UDF_SECTOR, bridge.find(b"\0BEA01\1")
    without_sequence = bridge[:recognition] + bytes(3 * UDF_SECTOR) + bridge[recognition + 3 * UDF_SECTOR:]
    yield "bridge-as-made", bridge, True
    for name, changes in (("version-9", [(primary + 6, "<B", 9)]),
                          ("block-size-0", [(primary + 128, "<H", 0), (primary + 130, ">H", 0)]),
                          ("identifier-CD002", [(primary + 5, "<B", ord("2"))]),
                          ("type-2", [(primary, "<B", 2)])):
        yield f"bridge-primary-{name}", with_fields(bridge, changes), True
        yield f"bridge-primary-{name}-without-sequence", with_fields(without_sequence, changes), True
    yield "bridge-terminator-gone-without-sequence", (without_sequence[:primary + UDF_SECTOR] + bytes(UDF_SECTOR) +
                                                      without_sequence[primary + 2 * UDF_SECTOR:]), True
    # A volume of 512-byte blocks, which 7z opens by its anchor at sector 256 of them, at the start of a part without
    # its sequence too; volumes of 1024-byte and of 4096-byte blocks it does not open, whatever they hold.
    small = udf_of_blocks(folder, 512)
    anchor = 256 * 512
    yield "blocks-512", small, True
    moved = udf_tag_fixed(with_fields(small, [(anchor + 12, "<I", 0x101)]), anchor)
    yield "blocks-512-anchor-location-0x101", moved, True
    yield "blocks-512-anchor-gone", small[:anchor] + bytes(512) + small[anchor + 512:], True
    recognition = small.find(b"\0BEA01\1")
    sequence_end = recognition + 3 * UDF_SECTOR
    yield "blocks-512-without-sequence", small[:recognition] + bytes(3 * UDF_SECTOR) + small[sequence_end:], True
    for block in (1024, 4096):
        yield f"blocks-{block}", udf_of_blocks(folder, block), True


def udf_tag_sealed(data, at, length):
    """The descriptor tag at `at` with its CRC over the `length` bytes behind it and its checksum made right."""
    crc = 0
    for byte in data[at + 16:at + 16 + length]:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021 if crc & 0x8000 else crc << 1) & 0xFFFF
    struct.pack_into("<HH", data, at + 8, crc, length)
    data[at + 4] = sum(data[at:at + 4] + data[at + 5:at + 16]) & 0xFF


@functools.lru_cache(maxsize=None)
def udf_of_blocks(folder, block):
    """A volume of `block`-byte blocks as mkudffs makes one for a disk, with the payload written into its root directory
    (mkudffs writes no files): an extended file entry that holds the payload's bytes, in a free block, and a file
    identifier descriptor for it behind the root's parent entry, in the root's entry. The clock is fixed and so is the
    volume's identifier, so the image is the same each time."""
    path = pathlib.Path(folder) / f"blocks-{block}.udf"
    path.write_bytes(bytes(1024 * block))
    subprocess.run(["mkudffs", f"--blocksize={block}", "--media-type=hd", "--uuid=0123456789abcdef",
                    "--label=payload", str(path)], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env=clock_fixed_at("2020-01-01 00:00:00"))
    image = bytearray(path.read_bytes())
    # The anchor at sector 256 names the main descriptor sequence (ECMA-167 3/10.2); in it the partition descriptor
    # (tag 5) gives where the partition starts, and the logical volume descriptor behind the first one names the file
    # set descriptor, whose root's entry (4/14.1) has its directory in the entry itself, as mkudffs writes it.
    sequence_length, sequence = struct.unpack_from("<II", image, 256 * block + 16)
    partition = next(struct.unpack_from("<I", image, at * block + 188)[0]
                     for at in range(sequence, sequence + sequence_length // block)
                     if struct.unpack_from("<H", image, at * block)[0] == 5)
    file_set = (partition + struct.unpack_from("<I", image, (sequence + 1) * block + 252)[0]) * block
    root_block = struct.unpack_from("<I", image, file_set + 404)[0]
    root = (partition + root_block) * block
    entry_block = root_block + 16
    entry = (partition + entry_block) * block
    # The payload's entry: the root's, made a regular file (type 5) whose bytes lie in the entry itself.
    payload = signature_fields.matrix.PAYLOAD
    image[entry:entry + 216] = image[root:root + 216]
    image[entry + 16 + 11] = 5
    struct.pack_into("<QQQ", image, entry + 56, len(payload), len(payload), 0)
    struct.pack_into("<Q", image, entry + 200, 16)
    struct.pack_into("<II", image, entry + 208, 0, len(payload))
    struct.pack_into("<I", image, entry + 12, entry_block)
    image[entry + 216:entry + 216 + len(payload)] = payload
    udf_tag_sealed(image, entry, 216 + len(payload) - 16)
    # Its identifier, behind the parent's in the root's entry: characteristics 0, the name in 8-bit characters.
    name = b"\x08" + signature_fields.matrix.PAYLOAD_NAME.encode()
    used = struct.unpack_from("<I", image, root + 212)[0]
    identifier = bytearray(image[root + 216:root + 232])
    identifier += struct.pack("<HBBIIH6sH", 1, 0, len(name), block, entry_block, 0, bytes(2) + struct.pack("<I", 16), 0)
    identifier += name + bytes(-(38 + len(name)) % 4)
    struct.pack_into("<I", identifier, 12, root_block)
    udf_tag_sealed(identifier, 0, len(identifier) - 16)
    at = root + 216 + used
    image[at:at + len(identifier)] = identifier
    size = used + len(identifier)
    struct.pack_into("<QQ", image, root + 56, size, size)
    struct.pack_into("<I", image, root + 212, size)
    udf_tag_sealed(image, root, 216 + size - 16)
    return bytes(image)


def udf_bridge(folder):
    """The image of the payload as genisoimage -udf writes it."""
    base("udf", folder)
    work = pathlib.Path(folder)
    subprocess.run(["genisoimage", "-quiet", "-udf", "-o", "bridge.udf", "tree"], cwd=work, check=True)
    return (work / "bridge.udf").read_bytes()


# --------------------------------------------------------------------------------------------------------------- GPT
GPT_HEADER = 512


def gpt_header_crc(data):
    """The header's CRC-32, taken over its stated size with its own field zeroed, made right."""
    changed = bytearray(data)
    size = struct.unpack_from("<I", changed, GPT_HEADER + 12)[0]
    changed[GPT_HEADER + 16:GPT_HEADER + 20] = bytes(4)
    if GPT_HEADER + size <= len(changed) and size <= 0x10000:
        struct.pack_into("<I", changed, GPT_HEADER + 16, zlib.crc32(changed[GPT_HEADER:GPT_HEADER + size]))
    return bytes(changed)


def entries_checked(value, changed):
    """The guard checks the entries' CRC up to a MiB of them: larger ones, which no reader reads whole from a part,
    count unchecked, so their mutations are judged one way."""
    count, size = struct.unpack_from("<II", changed, GPT_HEADER + 80)
    return count * size <= 1 << 20


def gpt_mutations(folder):
    """The header's fields at 512, with its CRC made right and left wrong, the entries' CRC wrong, and the protective MBR
    in front of it gone or holding nothing but its magic."""
    data = base("gpt", folder)
    fields = [("signature", GPT_HEADER, "<Q", [0, 0x5452415020494646], True),
              ("revision", GPT_HEADER + 8, "<I", [0, 0x00010001, 0x00020000, 0x00000100, 0xFFFFFFFF], True),
              ("header-size", GPT_HEADER + 12, "<I", [0, 91, 93, 96, 511, 512, 513, 4096, 0xFFFFFFFF], True),
              ("reserved", GPT_HEADER + 20, "<I", [1, 0xFFFFFFFF], True),
              ("current-lba", GPT_HEADER + 24, "<Q", [0, 2, 0xFFFFFFFFFFFFFFFF], True),
              ("backup-lba", GPT_HEADER + 32, "<Q", [0, 1, 0x1FFF, 0x2000, 0xFFFFFFFFFFFFFFFF],
               lambda value, changed: value < 1 << 40),
              ("first-usable", GPT_HEADER + 40, "<Q", [0, 1, 0x800, 0x801, 0x2000, 0xFFFFFFFFFFFFFFFF], True),
              ("last-usable", GPT_HEADER + 48, "<Q", [0, 0x800, 0xFFF, 0x2000, 0xFFFFFFFFFFFFFFFF], True),
              ("entries-lba", GPT_HEADER + 72, "<Q", [0, 1, 3, 0x1000, 0xFFFFFFFFFFFFFFFF], True),
              ("entries", GPT_HEADER + 80, "<I", [0, 1, 127, 129, 0x10000, 0xFFFFFFFF], entries_checked),
              ("entry-size", GPT_HEADER + 84, "<I", [0, 64, 127, 129, 256, 0xFFFFFFFF], entries_checked)]
    yield "as-made", data, True
    yield from each_field(data, fields, gpt_header_crc)
    wrong = bytearray(data)
    wrong[GPT_HEADER + 16] ^= 1
    yield "header-crc-wrong", bytes(wrong), True
    yield from each_field(data, [field for field in fields if field[0] in ("signature", "revision", "header-size")],
                          prefix="header-crc-wrong-")
    wrong = bytearray(data)
    wrong[GPT_HEADER + 88] ^= 1
    yield "entries-crc-wrong", gpt_header_crc(wrong), True
    yield "no-protective-mbr", bytes(GPT_HEADER) + data[GPT_HEADER:], True
    yield "protective-mbr-magic-alone", bytes(GPT_HEADER - 2) + b"\x55\xaa" + data[GPT_HEADER:], True


# ----------------------------------------------------------------------------------------------- Android sparse image
def sparse_mutations(folder):
    """The file header's fields and the first chunk's header, of the image that img2simg made: one raw chunk of one
    block that holds the payload."""
    data = base("android-sparse", folder)
    power_of_two = lambda value, changed: value < 4 or value & (value - 1) != 0  # noqa: E731
    fields = [("magic", 0, "<I", [0xED26FF3B], True), ("major", 4, "<H", [0, 2, 0xFFFF], True),
              ("minor", 6, "<H", [1, 0xFFFF], True), ("header-size", 8, "<H", [0, 27, 29, 32, 0xFFFF], True),
              ("chunk-header-size", 10, "<H", [0, 11, 13, 16, 0xFFFF], True),
              ("block-size", 12, "<I", [0, 1, 4, 512, 1024, 4092, 4095, 4097, 8192, 0xFFFFFFFF], power_of_two),
              ("blocks", 16, "<I", [0, 2, 0xFFFFFFFF], True), ("chunks", 20, "<I", [0, 2, 0xFFFFFFFF], False),
              ("checksum", 24, "<I", [1, 0xFFFFFFFF], True),
              ("chunk-type", 28, "<H", [0, 0xCAC2, 0xCAC3, 0xCAC4, 0xCAC5, 0xFFFF], False),
              ("chunk-reserved", 30, "<H", [1, 0xFFFF], False), ("chunk-blocks", 32, "<I", [0, 2, 0xFFFFFFFF], False),
              ("chunk-size", 36, "<I", [0, 12, 4107, 4109, 0xFFFFFFFF], False)]
    yield "as-made", data, True
    yield from each_field(data, fields)
    # Blocks of each size with the chunk's count of blocks to match (img2simg writes 1 KiB and more), and of sizes
    # other than powers of two with a chunk of one block that holds the payload.
    for size in (1, 2, 4, 64, 512, 1024, 8192):
        count = 4096 // size
        yield f"blocks-of-{size}", with_fields(data, [(12, "<I", size), (16, "<I", count), (32, "<I", count)]), True
    for size in (12, 4100, 6144):
        count = max(1, 4096 // size)
        changed = with_fields(data, [(12, "<I", size), (16, "<I", count), (32, "<I", count),
                                     (36, "<I", 12 + size * count)])
        yield f"blocks-of-{size}", changed[:40] + (changed[40:] + bytes(size * count))[:size * count], True


# ---------------------------------------------------------------------------------------------------- virtual disks
def vhd_checksum(data, at):
    """The footer at `at` with its checksum (the ones' complement of the sum of its other bytes) made right."""
    changed = bytearray(data)
    changed[at + 64:at + 68] = bytes(4)
    struct.pack_into(">I", changed, at + 64, ~sum(changed[at:at + 512]) & 0xFFFFFFFF)
    return bytes(changed)


def vhd_footer_fields(at):
    return [("cookie", at, ">Q", [0, 0x636F6E6563746979], True), ("features", at + 8, ">I", [0, 1, 0xFFFFFFFF], True),
            ("version", at + 12, ">I", [0, 0x00010001, 0x00020000, 0x00000001, 0xFFFFFFFF], True),
            ("data-offset", at + 16, ">Q", [0, 512, 0xFFFFFFFFFFFFFFFE], True),
            ("original-size", at + 40, ">Q", [0, 1, 0xFFFFFFFFFFFFFFFF], True),
            ("current-size", at + 48, ">Q", [0, 512, 0x10000, 0x10200, 0xFFFFFFFFFFFFFFFF], True),
            # A dynamic disk's copy at its start that says fixed, of a size past it.
            ("disk-type", at + 60, ">I", [0, 1, 2, 3, 4, 5, 0xFFFFFFFF], True),
            ("saved-state", at + 84, ">B", [1, 0xFF], True)]


def vhd_mutations(folder):
    """A fixed disk's footer at its end, each field with the checksum made right and left wrong; sizes that reach the
    footer's place from the file's start, a byte further and far past it, at a part's start and 0x1003 bytes into
    one."""
    data = base("vhd", folder)
    at = len(data) - 512
    fields = vhd_footer_fields(at)
    # Sizes around the bytes in front of the footer, at a part's start and 0x1003 bytes into one: 7z takes a disk that
    # those bytes hold, an image of the bytes in front of the disk's own too.
    fields.append(("current-size", at + 48, ">Q", [at + 1, at + 0x1003, at + 0x1004, 1 << 40], True))
    yield "as-made", data, True
    yield from each_field(data, fields, lambda changed: vhd_checksum(changed, at))
    for bit in (0, 31):
        wrong = bytearray(data)
        wrong[at + 64 + 3 - bit // 8] ^= 1 << bit % 8
        yield f"checksum-bit-{bit}", bytes(wrong), True
    yield from each_field(data, [field for field in fields if field[0] in ("version", "disk-type")],
                          prefix="checksum-wrong-")


def vhd_dynamic_mutations(folder):
    """A dynamic disk's copy of the footer at its start and its dynamic header behind it: the header's cookie, table
    offset, version, count of entries and block size, with the header's checksum made right."""
    data = base("vhd-dynamic", folder)
    yield "as-made", data, True
    # A dynamic disk's footer that says fixed names a disk whose sectors are the header and the table, and one that says
    # differencing a disk whose parent 7z looks for beside it.
    footer = [field for field in vhd_footer_fields(0) if field[0] in ("version", "data-offset", "disk-type",
                                                                       "current-size")]
    yield from each_field(data, footer, lambda changed: vhd_checksum(changed, 0), "footer-")

    def header_fixed(changed):
        changed = bytearray(changed)
        changed[512 + 36:512 + 40] = bytes(4)
        struct.pack_into(">I", changed, 512 + 36, ~sum(changed[512:512 + 1024]) & 0xFFFFFFFF)
        return bytes(changed)
    header = [("cookie", 512, ">Q", [0, 0x6378737061727366], True),
              ("table-offset", 512 + 16, ">Q", [0, 0x601, 0xFFFFFFFFFFFFFFFF], True),
              ("version", 512 + 24, ">I", [0, 0x00010001, 0x00020000, 0xFFFFFFFF], True),
              ("table-entries", 512 + 28, ">I", [0, 2, 0xFFFFFFFF], True),
              ("block-size", 512 + 32, ">I", [0, 512, 0x1000, 0x100000, 0x1FFFFF, 0x400000, 0xFFFFFFFF], True)]
    yield from each_field(data, header, header_fixed, "header-")
    wrong = bytearray(data)
    wrong[512 + 39] ^= 1
    yield "header-checksum-wrong", bytes(wrong), True
    # Blocks of a power of two from 512 bytes on, each with the count of entries that the size takes and one more,
    # and sizes that take one block more; the footer at the end alone, its copy at the start zeroed, of a dynamic and
    # of a differencing disk.
    size = struct.unpack_from(">Q", data, 48)[0]
    for block in (0x100, 0x200, 0x1000, 0x80000, 0x80000000):
        entries = -(-size // block)
        for count in (entries, entries + 1):
            yield f"header-blocks-of-{block:#x}-entries-{count:#x}", header_fixed(
                with_fields(data, [(512 + 32, ">I", block), (512 + 28, ">I", count)])), True
    for grown in (0x200000, 0x200001):
        yield f"footer-current-size-{grown:#x}-both", vhd_checksum(vhd_checksum(
            with_fields(data, [(48, ">Q", grown), (len(data) - 512 + 48, ">Q", grown)]), 0), len(data) - 512), True
    for kind in (3, 4):
        changed = vhd_checksum(vhd_checksum(with_fields(data, [(60, ">I", kind), (len(data) - 512 + 60, ">I", kind)]),
                                            0), len(data) - 512)
        yield f"end-footer-alone-disk-type-{kind}", bytes(512) + changed[512:], True


def vhd_cut_footer(footer, size, cut, checksum_over_zeros=True):
    """A fixed disk's footer of a disk of `size` bytes, cut `cut` bytes in, its checksum taken over zeros in place of
    the bytes cut, as qemu-img reads them, or over the bytes cut (its identifier's of no zero byte). Where the
    checksum's last bytes are cut, the timestamp is chosen so that they are zeros."""
    changed = bytearray(with_fields(footer, [(40, ">Q", size), (48, ">Q", size),
                                             (56, ">H", min(max(size // 512 // (16 * 63), 1), 0xFFFF))]))
    changed[68:84] = bytes(range(1, 17))
    for stamp in range(1 << 16):
        struct.pack_into(">I", changed, 24, stamp)
        summed = bytes(changed[:cut]) + bytes(512 - cut) if checksum_over_zeros else bytes(changed)
        kept = bytes(changed[:64]) + vhd_checksum(summed, 0)[64:68] + bytes(changed[68:])
        if kept[cut:68] == bytes(max(0, 68 - cut)):
            return kept[:cut]
    raise RuntimeError("no timestamp leaves the checksum's cut bytes zeros")


def vhd_footer_ends(folder):
    """(name, offset, footer, taken by qemu-img) of footers of a fixed disk at `offset`, each ending the file, that
    qemu-img -f vpc reads from the start of the file's last sector, zeros behind the file's end: cut at lengths around
    the checksum's field (67 bytes, where a checksum whose last byte is zero holds) and further on, the checksum taken
    over the zeros and over the bytes cut (which holds where the bytes up to the saved state are there); off the last
    sector's start; a dynamic disk's; a whole footer, and one with bytes behind it; and one cut past 8 MiB. Each is of
    a disk larger than the file, which 7z does not open."""
    footer = base("vhd", folder)[-512:]
    sector = 0x2000
    for cut in (67, 68, 85, 256, 511):
        yield f"end-cut-{cut}", sector, vhd_cut_footer(footer, LARGE, cut), True
    for cut, taken in ((68, False), (83, False), (84, True), (100, True)):
        yield f"end-cut-{cut}-checksum-over-the-bytes-cut", sector, vhd_cut_footer(footer, LARGE, cut, False), taken
    yield "end-cut-100-off-the-last-sector", sector + 5, vhd_cut_footer(footer, LARGE, 100), False
    yield "end-cut-100-of-a-disk-of-no-bytes", sector, vhd_cut_footer(footer, 0, 100), True
    dynamic = vhd_checksum(with_fields(footer, [(60, ">I", 3)]), 0)
    yield "end-cut-100-of-a-dynamic-disk", sector, vhd_cut_footer(dynamic, LARGE, 100), False
    wrong = bytearray(vhd_cut_footer(footer, LARGE, 100))
    wrong[67] ^= 1
    yield "end-cut-100-checksum-wrong", sector, bytes(wrong), False
    whole = vhd_cut_footer(footer, LARGE, 512)
    yield "end-whole", sector, whole, True
    for behind in (1, 100):
        yield f"end-whole-{behind}-bytes-behind", sector, whole + bytes(behind), False
    yield "end-cut-88-past-8-mib", 0x802000, vhd_cut_footer(footer, 16 << 20, 88), True

def crc32c(data):
    table = crc32c_table()
    crc = 0xFFFFFFFF
    for byte in data:
        crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8)
    return crc ^ 0xFFFFFFFF


@functools.lru_cache(maxsize=None)
def crc32c_table():
    table = []
    for index in range(256):
        crc = index
        for _ in range(8):
            crc = (crc >> 1) ^ (0x82F63B78 if crc & 1 else 0)
        table.append(crc)
    return table


VHDX_HEADERS = (0x10000, 0x20000)
VHDX_HEADER_SIZE = 4096


def vhdx_header_fixed(data, at):
    changed = bytearray(data)
    changed[at + 4:at + 8] = bytes(4)
    struct.pack_into("<I", changed, at + 4, crc32c(changed[at:at + VHDX_HEADER_SIZE]))
    return bytes(changed)


def vhdx_mutations(folder):
    """The file identifier and both headers: each header's signature, checksum (CRC-32C), sequence number, versions and
    log's place and length (of whole MiB or not, past the file's end), in one header and in both; the region tables'
    CRC-32C."""
    data = base("vhdx", folder)
    yield "as-made", data, True
    yield "identifier-vhdxfilf", b"vhdxfilf" + data[8:], True
    for which, headers in (("first-", VHDX_HEADERS[:1]), ("second-", VHDX_HEADERS[1:]), ("both-", VHDX_HEADERS)):
        for name, offset, form, values in (("signature", 0, "<I", [0, 0x64616568 ^ 0x01000000]),
                                           ("sequence", 8, "<Q", [0, 0xFFFFFFFFFFFFFFFF]),
                                           ("log-version", 64, "<H", [1, 0xFFFF]),
                                           ("version", 66, "<H", [0, 2, 0xFFFF]),
                                           ("log-length", 68, "<I", [0, 0xFFFFFFFF, 0x101000, 0x900000]),
                                           ("log-offset", 72, "<Q", [0, 0x100001, 0x110000, 0x900000])):
            for value in values:
                changed = data
                for at in headers:
                    changed = vhdx_header_fixed(with_fields(changed, [(at + offset, form, value)]), at)
                yield f"{which}{name}-{value:#x}", changed, True
        wrong = bytearray(data)
        for at in headers:
            wrong[at + 4] ^= 1
        yield f"{which}checksum-wrong", bytes(wrong), True
    # The first region table's CRC-32C, and its copy's, which 7z does not read.
    for name, region in (("region-table", 0x30000), ("region-table-copy", 0x40000)):
        wrong = bytearray(data)
        wrong[region + 4] ^= 1
        yield f"{name}-checksum-wrong", bytes(wrong), True


def vdi_mutations(folder):
    """The header's signature, versions, header size, image type, offsets, sector size, disk size, block size and
    counts of blocks, a block map that ends where the part does and a byte further, and the map's entry against the
    count of allocated blocks, which 7z reads against each other."""
    data = base("vdi", folder)
    fields = [("signature", 64, "<I", [0xBEDA107E], True), ("minor", 68, "<H", [0, 2, 0xFFFF], True),
              ("major", 70, "<H", [0, 2, 0xFFFF], True),
              ("header-size", 72, "<I", [0, 0x13F, 0x140, 0x17F, 0x181, 0x1B8, 0x1B9, 0xFFFFFFFF], True),
              ("image-type", 76, "<I", [0, 2, 3, 4, 5, 0xFFFFFFFF], True), ("flags", 80, "<I", [1, 0xFFFFFFFF], True),
              ("blocks-offset", 340, "<I", [0, 0x1FF, 0x3FC, 0x3FD, 0xFFFFFFFF], True),
              ("data-offset", 344, "<I", [0, 0x203, 0x204, 0xFFFFFFFF], True),
              ("sector-size", 360, "<I", [0, 256, 1024, 4096, 0xFFFFFFFF], True),
              ("disk-size", 368, "<Q", [0, 0xFFFF, 0x20000, 0x100000, 0x100001, 0xFFFFFFFFFFFFFFFF], True),
              ("block-size", 376, "<I", [0, 0x1000, 0x80000, 0x200000, 0xFFFFFFFF], True),
              ("block-extra", 380, "<I", [1, 0xFFFFFFFF], True),
              ("blocks", 384, "<I", [0, 2, 0x80, 0x81, 0xFFFFFFFF], True),
              ("allocated", 388, "<I", [0, 2, 0xFFFFFFFF], True)]
    yield "as-made", data, True
    yield from each_field(data, fields)
    # The map's one entry at the count of allocated blocks and below it, and a free block and a block of zeros, which
    # name no block, with no block allocated.
    map_at = struct.unpack_from("<I", data, 340)[0]
    for entry, allocated in ((1, 1), (1, 2), (0xFFFFFFFE, 0), (0xFFFFFFFF, 0)):
        yield f"map-entry-{entry:#x}-allocated-{allocated:#x}", \
            with_fields(data, [(map_at, "<I", entry), (388, "<I", allocated)]), True
    # A disk of no blocks and no size, which 7z writes out as an empty image.
    yield "no-blocks-no-size", with_fields(data, [(384, "<I", 0), (388, "<I", 0), (368, "<Q", 0)]), True
    # The map and the data behind the image, the part ending 512 bytes behind it: the map's last entry there and past.
    for map_at in (len(data) + 508, len(data) + 509):
        yield f"blocks-offset-{map_at:#x}-data-behind", with_fields(data, [(340, "<I", map_at),
                                                                           (344, "<I", map_at + 4)]), True


def vmdk_mutations(folder):
    """A hosted sparse extent's header: version, flags, capacity, grain size, descriptor, tables, overhead and the
    compression."""
    data = base("vmdk", folder)
    yield "version-0-newline-0", with_fields(data, [(4, "<I", 0), (73, "<I", 0)]), True
    fields = [("magic", 0, "<I", [0x564D444C], True), ("version", 4, "<I", [0, 2, 3, 4, 0xFFFFFFFF], True),
              # A flag of compressed grains that the compression does not match, and of markers without one.
              ("flags", 8, "<I", [0, 1, 0x10000, 0x20000, 0x30000, 0xFFFFFFFF], True),
              ("capacity", 12, "<Q", [0, 1, 0x7F, 0x81, 0xFFFFFFFFFFFFFFFF], False),
              ("grain-size", 20, "<Q", [0, 1, 2, 4, 8, 16, 0x7F, 0x81, 0x100, 0x10000, 0xFFFFFFFFFFFFFFFF],
               lambda value, changed: value < 8 or value & (value - 1) != 0),
              ("descriptor-offset", 28, "<Q", [0, 0x100, 0xFFFFFFFFFFFFFFFF], True),
              ("descriptor-size", 36, "<Q", [0, 1, 0xFF, 0x100, 0x101, 0x1000, 0xFFFFFFFFFFFFFFFF], True),
              ("table-entries", 44, "<I", [0, 1, 0x80, 0x100, 0x400, 0xFFFFFFFF], True),
              ("redundant-directory", 48, "<Q", [0, 0xFFFFFFFFFFFFFFFF], True),
              ("directory", 56, "<Q", [0, 0xFFFFFFFFFFFFFFFF], False),
              ("overhead", 64, "<Q", [0, 0xFFFFFFFFFFFFFFFF], False),
              ("unclean", 72, "<B", [1, 0xFF], True), ("newline", 73, "<I", [0, 0xFFFFFFFF], True),
              ("newline-1", 74, "<B", [0x21], True), ("newline-2", 75, "<B", [0x0C], True),
              ("newline-3", 76, "<B", [0x0B], True), ("compression", 77, "<H", [1, 2, 0xFFFF], True)]
    yield "as-made", data, True
    yield from each_field(data, fields)
    # Tables of other sizes at another capacity, which 7z refuses all the same.
    for entries in (0x100, 0x400):
        yield f"table-entries-{entries:#x}-capacity-0x100", with_fields(data, [(44, "<I", entries),
                                                                                (12, "<Q", 0x100)]), True
    yield "capacity-0x100", with_fields(data, [(12, "<Q", 0x100)]), True
    # A descriptor alone, as qemu-img writes one for a flat extent: 7z writes an empty image of it where it starts the
    # part, and nothing where a byte lies in front of it.
    for name, text in (("descriptor-line", b"# Disk DescriptorFile"),
                       ("descriptor-flat", b'# Disk DescriptorFile\nversion=1\nRW 8192 FLAT "x.raw" 0\n'),
                       ("descriptor-lower-case", b"# disk DescriptorFile\n")):
        yield name, text, True


def qcow_mutations(folder):
    """A version 3 header: version, backing file, cluster bits, size, encryption, tables, snapshots, features, refcount
    order and header length, each limit that 7z reads them against on either side, and the L1 entry read against the
    file; version 1's own fields. 7z writes an image of every disk that it opens, empty or of zeros too."""
    data = base("qcow", folder)
    fields = [("version", 4, ">I", [0, 1, 2, 4, 0xFFFFFFFF], True),
              ("backing-offset", 8, ">Q", [1, 0xFFFFFFFFFFFFFFFF], True),
              ("backing-size", 16, ">I", [1, 0xFFFFFFFF], True),
              ("cluster-bits", 20, ">I", [0, 8, 9, 15, 17, 21, 22, 31, 0xFFFFFFFF], True),
              ("size", 24, ">Q", [0, 1, 0xFFFF, 0x10001, 0xFFFFFFFFFFFFFFFF], True),
              ("encryption", 32, ">I", [1, 2, 0xFFFFFFFF], True), ("l1-size", 36, ">I", [0, 2, 0xFFFFFFFF], True),
              ("l1-offset", 40, ">Q", [0, 0x30001, 0xFFFFFFFFFFFFFFFF], True),
              ("refcount-offset", 48, ">Q", [0, 0xFFFFFFFFFFFFFFFF], True),
              ("refcount-clusters", 56, ">I", [0, 0xFFFFFFFF], True),
              ("snapshots", 60, ">I", [1, 0xFFFFFFFF], True),
              ("incompatible", 72, ">Q", [1, 2, 4, 8, 0x10, 0x8000000000000000], True),
              ("compatible", 80, ">Q", [1, 0xFFFFFFFFFFFFFFFF], True), ("autoclear", 88, ">Q", [1], True),
              ("refcount-order", 96, ">I", [0, 3, 5, 6, 7, 0xFFFFFFFF], True),
              ("header-length", 100, ">I", [0, 104, 111, 113, 0xFFFFFFFF], True)]
    yield "as-made", data, True
    yield from each_field(data, fields)
    # A version 2 header, of 72 bytes, as older writers give it; and the disks that qemu-img writes of version 1, of
    # version 2 and of clusters of 512 bytes and of 4 KiB.
    yield "version-2-header", with_fields(data, [(4, ">I", 2)]), True
    # Each limit that 7z reads the header's fields against, on either side: the size and the refcount table's end at
    # 2^60, the header's end at the L1 table, the L1 table and the L2 table that its entry names at the file's end (a
    # part ends 512 bytes behind the disk).
    l1_at, end = struct.unpack_from(">Q", data, 40)[0], len(data) + 512
    l1_entry = struct.unpack_from(">Q", data, l1_at)[0]
    l2_end = end - (1 << struct.unpack_from(">I", data, 20)[0])
    for name, changes in (("size-2^60", [(24, ">Q", 1 << 60)]), ("size-2^60-and-1", [(24, ">Q", (1 << 60) + 1)]),
                          ("refcount-ending-at-2^60", [(48, ">Q", (1 << 60) - 0x20000), (56, ">I", 2)]),
                          ("refcount-ending-past-2^60", [(48, ">Q", (1 << 60) - 0x1FFFF), (56, ">I", 2)]),
                          ("header-length-to-l1", [(100, ">I", l1_at)]),
                          ("header-length-past-l1", [(100, ">I", l1_at + 1)]),
                          ("l1-at-the-end", [(40, ">Q", end - 8)]), ("l1-past-the-end", [(40, ">Q", end - 7)]),
                          ("l2-at-the-end", [(l1_at, ">Q", 0x8000000000000000 | l2_end)]),
                          ("l2-past-the-end", [(l1_at, ">Q", 0x8000000000000000 | (l2_end + 1))]),
                          ("l2-of-bit-61", [(l1_at, ">Q", 0x2000000000000000 | l1_entry)]),
                          ("l1-entry-compressed-flag", [(l1_at, ">Q", 0x4000000000000000)])):
        yield name, with_fields(data, changes), True
    # An L2 table off the disk's sectors whose cluster lies in the file, which 7z refuses for what it reads there.
    yield "l2-off-its-sector", with_fields(data, [(l1_at, ">Q", 0x8000000000000000 | (l2_end - 511))]), False
    work = pathlib.Path(folder)
    for name, form, options in (("version-1", "qcow", ()), ("compat-0.10", "qcow2", ("-o", "compat=0.10")),
                                ("clusters-512", "qcow2", ("-o", "cluster_size=512")),
                                ("clusters-4096", "qcow2", ("-o", "cluster_size=4096"))):
        made = signature_fields.disk_image(form, *options)(work)
        yield f"made-{name}", made, True
        # Version 1's cluster bits and L2 bits, each a byte of their own.
        if name == "version-1":
            for field, at, values in (("cluster-bits", 32, (8, 9, 30, 31)), ("l2-bits", 33, (0, 1))):
                for value in values:
                    yield f"made-version-1-{field}-{value}", with_fields(made, [(at, "<B", value)]), True


# --------------------------------------------------------------------------------------------------------- compound
def compound_mutations(folder):
    """The header's fields, of the installer that msibuild made. 7z, anywhere, checks most of them; unar, at the start
    of a file alone, its byte order mark, and reads the sectors that the sizes, counts and first sectors name, so that
    those mutations are judged one way there (and the first mini FAT sector at 0, on which unar runs without end, is
    not given to it). Each is (name, data, exact anywhere, exact at the start)."""
    data = base("compound", folder)
    moved = (False, False)
    read_by_unar = (True, False)
    fields = [("magic", 0, ">Q", [0xD0CF11E0A1B11AE0], (True, True)),
              ("class", 8, "<Q", [1, 0xFFFFFFFFFFFFFFFF], (True, True)),
              ("minor", 24, "<H", [0, 0x3B, 0x3D, 0x3F, 0xFFFF], (True, True)),
              ("major", 26, "<H", [0, 2, 4, 5, 0xFFFF], (True, True)),
              ("byte-order", 28, "<H", [0, 0xFFFF, 0xFEFF], (True, True)),
              ("sector-shift", 30, "<H", [0, 7, 8, 10, 12, 16, 0xFFFF], read_by_unar),
              ("mini-shift", 32, "<H", [0, 5, 7, 9, 0xFFFF], read_by_unar),
              ("reserved", 34, "<H", [1, 0xFFFF], (True, True)), ("reserved-2", 36, "<I", [1, 0xFFFFFFFF], (True, True)),
              ("directory-sectors", 40, "<I", [1, 0xFFFFFFFF], (True, True)),
              ("fat-sectors", 44, "<I", [0, 2, 0xFFFFFFFF], (lambda value, changed: value == 0, False)),
              ("first-directory", 48, "<I", [0, 2, 0xFFFFFFFE, 0xFFFFFFFF], moved),
              ("transaction", 52, "<I", [1, 0xFFFFFFFF], (True, True)),
              ("mini-cutoff", 56, "<I", [0, 0x800, 0xFFF, 0x1001, 0x2000, 0xFFFFFFFF], read_by_unar),
              ("first-mini-fat", 60, "<I", [0xFFFFFFFE, 0xFFFFFFFF], moved),
              ("mini-fat-sectors", 64, "<I", [0, 2, 0xFFFFFFFF], moved),
              ("first-difat", 68, "<I", [0, 1, 2, 0xFFFFFFFD, 0x80000000], (True, True)),
              ("difat-sectors", 72, "<I", [1, 0xFFFFFFFF], (False, True))]
    yield "as-made", data, (True, True)
    yield from each_field(data, fields)
    # A first mini FAT sector of 0, where 7z alone is given it.
    yield "first-mini-fat-0x0", with_fields(data, [(60, "<I", 0)]), (False, None)


MUTATIONS = {"fat": fat_mutations, "udf": udf_mutations, "gpt": gpt_mutations, "android-sparse": sparse_mutations,
             "vhd": vhd_mutations, "vhd-dynamic": vhd_dynamic_mutations, "vhdx": vhdx_mutations,
             "vdi": vdi_mutations, "vmdk": vmdk_mutations, "qcow": qcow_mutations, "compound": compound_mutations}


def mutations(kind, folder):
    """(name, data, exact, place) for each mutation of the kind at each of its places. `exact` may be a pair: judged
    anywhere, and at the start of a part (None: not put there)."""
    for name, data, exact in MUTATIONS[kind](str(folder)):
        anywhere, at_start = exact if isinstance(exact, tuple) else (exact, exact)
        for place in places(kind, data, name == "as-made"):
            judged = at_start if place == (0, False) else anywhere
            if judged is not None:
                yield name, data, judged(None, data) if callable(judged) else judged, place
