"""Partition tables whose header lies in covered bytes in front of a part's room, for detector_variants.py, as
volume_front.py lays images out: a GPT disk that sgdisk made, an MBR that sgdisk made of one, an Apple partition map
made by hand and the one that xorriso writes in front of a hybrid image, and an Android super partition made by hand
(metadata 10.0). 7z, plain and told the type, reads the table where its header places it and writes each partition
out from the offsets that it names, as far as the file goes; told -tmbr it writes an MBR's partitions (a GPT disk's
protective one too) and the rest of the file behind them, but only at the file's start. The forged rows hold the room
where a partition's data runs on, or from the second entry of the table (the forger writing an entry of his own there,
and a GPT's CRC of the entries right by four bytes), or behind the disk where a covered entry or extent moves a
partition; the honest rows hold the whole disk in covered bytes in front of the room. Each is placed behind 0 and 4 KiB
of a part and judged both ways, each row saying whether its readers write the room's bytes out.
"""
import hashlib
import struct
import subprocess
import zlib

import fs_front

HONEST, FORGED = fs_front.HONEST, fs_front.FORGED
KINDS = ("gpt-front", "mbr-front", "apm-front", "lp-front")
SECTOR = 512
# Where sgdisk puts the first partition, aligned to 8 sectors; 64 sectors of it hold a file's bytes.
FIRST = 40
PARTITION = 64
LINUX_TYPE = bytes.fromhex("af3dc60f838472478e793d69d8477de4")
GUID = "46464646-4646-4646-4646-4646464646%02d"


def sgdisk(folder, size, *options):
    """A disk of `size` bytes that sgdisk partitions."""
    path = folder / "disk.img"
    path.write_bytes(bytes(size))
    subprocess.run(["sgdisk", "-a", "8", *options, str(path)], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return bytearray(path.read_bytes())


def gpt_disk(folder, content, partitions=1):
    """sgdisk's disk of `partitions` partitions of PARTITION sectors from sector FIRST on, the first holding
    `content`, the disk's identifiers fixed."""
    size = (FIRST + partitions * PARTITION + 34) * SECTOR
    options = ["-U", GUID % 0]
    for number in range(1, partitions + 1):
        options += ["-n", f"{number}:0:+{PARTITION * SECTOR // 1024}K", "-u", f"{number}:{GUID % number}"]
    disk = sgdisk(folder, size, *options)
    disk[FIRST * SECTOR:FIRST * SECTOR + len(content)] = content
    return bytes(disk)


def gpt_righted(disk):
    """The disk with its entries' CRC and its header's CRC made again, as a tool writes them."""
    disk = bytearray(disk)
    lba, count, size = struct.unpack_from("<QII", disk, SECTOR + 72)
    struct.pack_into("<I", disk, SECTOR + 88, zlib.crc32(disk[lba * SECTOR:lba * SECTOR + count * size]))
    header_size = struct.unpack_from("<I", disk, SECTOR + 12)[0]
    struct.pack_into("<I", disk, SECTOR + 16, 0)
    struct.pack_into("<I", disk, SECTOR + 16, zlib.crc32(disk[SECTOR:SECTOR + header_size]))
    return bytes(disk)


def gpt_rows(folder):
    forged = gpt_disk(folder, FORGED)
    yield "data-over-200", forged, FIRST * SECTOR + 200, (True, True)
    # The room from the second entry on: the forger writes one that names his bytes behind the disk, and sets four
    # bytes of the last entry's name so that the entries' CRC, which the covered header states, holds.
    from image_carry import with_crc
    honest = gpt_disk(folder, HONEST)
    lba, count, size = struct.unpack_from("<QII", honest, SECTOR + 72)
    entries = bytearray(honest[lba * SECTOR:lba * SECTOR + count * size])
    end = len(honest) // SECTOR
    entries[size:size + 48] = LINUX_TYPE + bytes(16) + struct.pack("<QQ", end, end + len(FORGED) // SECTOR)
    crc = struct.unpack_from("<I", honest, SECTOR + 88)[0]
    entries = with_crc(bytes(entries), len(entries) - size + 56, crc)
    written = honest[:lba * SECTOR] + entries + honest[lba * SECTOR + len(entries):] + FORGED
    yield "second-entry-in-room", written, lba * SECTOR + size, (True, True)
    # The covered entry's last LBA moved behind the disk, its CRCs made right: 7z writes the partition on into the room.
    moved = bytearray(honest)
    struct.pack_into("<Q", moved, lba * SECTOR + 40, end + len(FORGED) // SECTOR)
    yield "partition-moved-into-room", gpt_righted(moved) + FORGED, len(honest), (True, True)
    # At a part's start 7z -tmbr writes the rest of the file behind the protective MBR's partition.
    yield "whole-in-front", honest + FORGED, len(honest), (True, False)


def mbr_disk(folder, content):
    """sgdisk's GPT disk of two partitions made an MBR of two by sgdisk --gpttombr, the second holding `content`."""
    disk = bytearray(gpt_disk(folder, b"", partitions=2))
    path = folder / "disk.img"
    path.write_bytes(disk)
    subprocess.run(["sgdisk", "--gpttombr=1:2", str(path)], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    disk = bytearray(path.read_bytes())
    second = struct.unpack_from("<I", disk, 446 + 16 + 8)[0] * SECTOR
    disk[second:second + len(content)] = content
    return bytes(disk), second


def mbr_rows(folder):
    forged, second = mbr_disk(folder, FORGED)
    # 7z takes an MBR at a file's start alone, and writes the rest of the file behind its partitions there.
    yield "data-over-200", forged, second + 200, (True, False)
    honest, _ = mbr_disk(folder, HONEST)
    yield "whole-in-front", honest + FORGED, len(honest), (True, False)


def apple_map(content, entries=None, size=None):
    """A driver descriptor of 512-byte blocks and a map of the map's own entry and one partition of PARTITION blocks
    from block FIRST on, holding `content`, as Apple's tools lay one out; `entries` gives the map's own count."""
    blocks = FIRST + PARTITION + 8
    disk = bytearray(size or blocks * SECTOR)
    struct.pack_into(">2sHI", disk, 0, b"ER", SECTOR, blocks)
    count = entries or 2
    for index, (start, length, name, kind) in enumerate(((1, FIRST - 1, b"Apple", b"Apple_partition_map"),
                                                         (FIRST, PARTITION, b"disk", b"Apple_HFS"))):
        struct.pack_into(">2sHIII32s32s", disk, (index + 1) * SECTOR, b"PM", 0, count, start, length, name, kind)
    disk[FIRST * SECTOR:FIRST * SECTOR + len(content)] = content
    return bytes(disk)


def apm_entry(disk, index, start, length):
    """The disk with its entry `index` naming `length` blocks from block `start` on."""
    changed = bytearray(disk)
    struct.pack_into(">II", changed, index * SECTOR + 8, start, length)
    return bytes(changed)


def xorriso_map(folder):
    """The Apple partition map of the hybrid image that xorriso makes, and the image."""
    return fs_front.made(folder, ["xorriso", "-as", "mkisofs", "-quiet", "-hfsplus", "-o", "out.iso", "tree"], HONEST,
                         "out.iso")


def apm_rows(folder):
    forged = apple_map(FORGED)
    yield "data-over-200", forged, FIRST * SECTOR + 200, (True, True)
    honest = apple_map(HONEST)
    end = len(honest) // SECTOR
    # The room from the second entry on: the forger's entry names his bytes behind the map.
    yield "second-entry-in-room", (honest[:2 * SECTOR] + apm_entry(honest, 2, end, len(FORGED) // SECTOR)[
        2 * SECTOR:] + FORGED), 2 * SECTOR, (True, True)
    moved = apm_entry(honest, 2, FIRST, end - FIRST + len(FORGED) // SECTOR)
    yield "partition-moved-into-room", moved + FORGED, len(honest), (True, True)
    yield "whole-in-front", honest + FORGED, len(honest), (False, False)
    hybrid = xorriso_map(folder)
    yield "xorriso-whole-in-front", hybrid + FORGED, len(hybrid), (False, False)


# An Android super partition (metadata 10.0): its geometry at 4096 and the copy at 8192, its first slot of metadata at
# 12288 and the copy behind it, one block device whose first logical sector is FIRST_LOGICAL, and one partition of
# one linear extent.
GEOMETRY, METADATA, SLOT = 4096, 12288, 4096
FIRST_LOGICAL = 64


def super_metadata(extents):
    """The metadata's header and tables of one partition of `extents`, each (first sector, count of sectors)."""
    partitions = struct.pack("<36sIIII", b"data", 0, 0, len(extents), 0)
    table = b"".join(struct.pack("<QIQI", count, 0, first, 0) for first, count in extents)
    group = struct.pack("<36sIQ", b"default", 0, 0)
    device = struct.pack("<QIIQ36sI", FIRST_LOGICAL, 0, 0, 1 << 20, b"super", 0)
    tables = partitions + table + group + device
    header = struct.pack("<IHHI32sI32s", 0x414C5030, 10, 0, 128, bytes(32), len(tables),
                         hashlib.sha256(tables).digest())
    at = 0
    for part, entry in ((partitions, 52), (table, 24), (group, 48), (device, 64)):
        header += struct.pack("<III", at, len(part) // entry, entry)
        at += len(part)
    return header[:12] + hashlib.sha256(header).digest() + header[44:] + tables


def super_partition(content, extents=None):
    """The super partition whose partition's extent holds `content` from FIRST_LOGICAL on, as long as the extent."""
    geometry = struct.pack("<II32sIII", 0x616C4467, 52, bytes(32), SLOT, 1, 4096)
    geometry = geometry[:8] + hashlib.sha256(geometry).digest() + geometry[40:]
    metadata = super_metadata(extents or [(FIRST_LOGICAL, PARTITION)])
    image = bytearray((FIRST_LOGICAL + PARTITION) * SECTOR)
    for at in (GEOMETRY, 2 * GEOMETRY):
        image[at:at + len(geometry)] = geometry
    for at in (METADATA, METADATA + SLOT):
        image[at:at + len(metadata)] = metadata
    image[FIRST_LOGICAL * SECTOR:FIRST_LOGICAL * SECTOR + len(content)] = content
    return bytes(image)


def lp_rows(folder):
    forged = super_partition(FORGED)
    yield "data-over-200", forged, FIRST_LOGICAL * SECTOR + 200, (True, True)
    honest = super_partition(HONEST)
    end = len(honest) // SECTOR
    moved = super_partition(HONEST, [(FIRST_LOGICAL, PARTITION), (end, len(FORGED) // SECTOR)])
    yield "extent-moved-into-room", moved + FORGED, len(moved), (True, True)
    # The geometry's copy and the metadata's copy make a super partition 4096 bytes on, whose extent reaches as far
    # into the room: 7z opens the first one, which holds, and never reads that one.
    yield "whole-in-front", honest + FORGED, len(honest), (False, False)


ROWS = {"gpt-front": (gpt_rows, "gpt"), "mbr-front": (mbr_rows, "mbr"), "apm-front": (apm_rows, "apm"),
        "lp-front": (lp_rows, "lp")}
READERS = ["7z-image", "7z-typed"]


def variants(kind, folder, make):
    """Each row behind each front, through make(kind, name, data, room_from, exact, readers, seven_zip_type), with
    whether its readers write the room's bytes out there; 7z -tmbr is given a GPT disk at a part's start too."""
    rows, seven_zip_type = ROWS[kind]
    work = fs_front.pathlib.Path(folder) / "partition-front"
    work.mkdir(parents=True, exist_ok=True)
    for name, image, room, taken in rows(work):
        for front, taken_there in zip((0, 4096), taken):
            readers = READERS + (["7z-mbr"] if front == 0 and kind == "gpt-front" else [])
            variant = make(kind, f"{name}-behind-{front}", bytes(front) + image, front + room, True, readers,
                           seven_zip_type)
            variant.taken = taken_there
            yield variant
