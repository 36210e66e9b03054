"""Virtual disks whose header and tables lie in covered bytes in front of a part's room, for detector_variants.py, as
volume_front.py lays images out: a VDI's block map, a QCOW2 disk's L1 and L2 tables, a VMDK extent's grain directory
and tables, a VHDX's headers, regions and block allocation table, a dynamic VHD's dynamic header and block table, and
an Android sparse image's chunks, and a UDIF image's trailer and block table, which 7z reads on from to the blocks
that they name. Each disk is made by its tool (qemu-img, img2simg; the UDIF image as make_dmg.py lays one out) of a
raw disk that holds a file's bytes, and placed behind 0 and 4 KiB of a part. The forged rows
hold the room where those bytes run on, or over a table, or move a block into the room by the entry that places it (7z
writes the disk out, the room's bytes in it); the honest rows hold the whole disk in covered bytes in front of the
room, a dynamic VHD's footer, a copy of the one at its start, right in front of it. Each is judged both ways.
"""
import os
import pathlib
import shutil
import struct
import subprocess

import fs_front

HONEST, FORGED, PAYLOAD = fs_front.HONEST, fs_front.FORGED, fs_front.PAYLOAD
# 7z told no type writes a disk out as an image, and so does 7z told its type.
SEVEN_ZIP = ["7z-image", "7z-typed"]
DISK_SIZE = 64 << 10
# Where the file's bytes lie on the raw disk.
CONTENT_AT = 8192
MIB = 1 << 20


def raw_disk(folder, content):
    """A raw disk of zeros but for `content` at CONTENT_AT."""
    disk = bytearray(DISK_SIZE)
    disk[CONTENT_AT:CONTENT_AT + len(content)] = content
    path = pathlib.Path(folder) / "disk-front" / "disk.raw"
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(disk)
    return path


def qemu_image(form, *options):
    """qemu-img's disk of the raw disk in one of its formats."""
    def make(folder, content):
        raw = raw_disk(folder, content)
        out = raw.with_name(f"out.{form}")
        out.unlink(missing_ok=True)
        subprocess.run(["qemu-img", "convert", "-f", "raw", "-O", form, *options, raw, out], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return out.read_bytes()
    return make


def sparse_image(folder, content):
    """img2simg's image of the raw disk: a chunk of zeros, a raw chunk of the file's blocks and another of zeros."""
    raw = raw_disk(folder, content)
    out = raw.with_name("out.simg")
    out.unlink(missing_ok=True)
    subprocess.run(["img2simg", raw, out], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return out.read_bytes()


def padded(image, unit):
    return image + bytes(-len(image) % unit)


def forged_block(size):
    return (FORGED * (size // len(FORGED) + 1))[:size]


# ------------------------------------------------------------------------------------------------------ each disk
def vdi_map(image):
    return struct.unpack_from("<II", image, 340)


def vdi_moved(image):
    """The block map's first entry naming the block behind the image, which the room holds, and the count of allocated
    blocks with it, as 7z reads no entry past that count."""
    blocks_at, data_at = vdi_map(image)
    block = (len(image) - data_at) // MIB
    image = image[:388] + struct.pack("<I", block + 1) + image[392:]
    return image[:blocks_at] + struct.pack("<I", block) + image[blocks_at + 4:], len(image), forged_block(MIB)


def qcow_l2(image):
    l1 = struct.unpack_from(">Q", image, 40)[0]
    return struct.unpack_from(">Q", image, l1)[0] & 0x00FFFFFFFFFFFE00


def qcow_moved(image):
    """The L2 entry of the cluster that holds the file's first bytes naming the cluster behind the image."""
    l2, cluster = qcow_l2(image), 1 << struct.unpack_from(">I", image, 20)[0]
    at = next(l2 + index * 8 for index in range(cluster // 8)
              if image[struct.unpack_from(">Q", image, l2 + index * 8)[0] & 0x00FFFFFFFFFFFE00:][:64] == HONEST[:64])
    image = padded(image, cluster)
    return image[:at] + struct.pack(">Q", 1 << 63 | len(image)) + image[at + 8:], len(image), forged_block(cluster)


def vmdk_table(image):
    directory = struct.unpack_from("<Q", image, 56)[0] * 512
    return struct.unpack_from("<I", image, directory)[0] * 512


def vmdk_moved(image):
    """The grain table's first entry naming the grain behind the extent."""
    table, grain = vmdk_table(image), struct.unpack_from("<Q", image, 20)[0] * 512
    at = next(table + index * 4 for index in range(512) if struct.unpack_from("<I", image, table + index * 4)[0])
    image = padded(image, 512)
    return image[:at] + struct.pack("<I", len(image) // 512) + image[at + 4:], len(image), forged_block(grain)


def vhdx_bat(image):
    """Where the block allocation table lies, by the region table."""
    for index in range(struct.unpack_from("<I", image, 0x30008)[0]):
        entry = 0x30010 + 32 * index
        if image[entry:entry + 4] == bytes.fromhex("6677c22d"):
            return struct.unpack_from("<Q", image, entry + 16)[0]
    raise RuntimeError("no block allocation table")


def vhdx_moved(image):
    """The first block's entry naming the MiB behind the image, fully present."""
    bat, image = vhdx_bat(image), padded(image, MIB)
    return image[:bat] + struct.pack("<Q", len(image) | 6) + image[bat + 8:], len(image), forged_block(MIB)


def vhd_table(image):
    return struct.unpack_from(">Q", image, 512 + 16)[0]


def vhd_moved(image):
    """The first block's entry naming the sectors behind the footer at the disk's end: its bitmap, each sector
    present, and its data."""
    table, block = vhd_table(image), struct.unpack_from(">I", image, 512 + 32)[0]
    return (image[:table] + struct.pack(">I", len(image) // 512) + image[table + 4:], len(image),
            b"\xff" * 512 + forged_block(block))


def sparse_moved(image):
    """One chunk more than the image holds, counted with its blocks, which the room holds: a raw chunk of one block."""
    block = struct.unpack_from("<I", image, 12)[0]
    blocks, chunks = struct.unpack_from("<II", image, 16)
    counted = image[:16] + struct.pack("<II", blocks + 1, chunks + 1) + image[24:]
    return counted + struct.pack("<HHII", 0xCAC1, 0, 1, 12 + block), len(counted) + 12, forged_block(block)


# Each kind: how its disk is made, where the table that the room holds lies, and how a block is moved into the room:
# (image, where the room starts, the bytes that the forger writes there).
DISKS = {
    "vdi-front": ("vdi", qemu_image("vdi"), lambda image: vdi_map(image)[0], vdi_moved),
    "qcow-front": ("qcow", qemu_image("qcow2", "-o", "cluster_size=4096"), qcow_l2, qcow_moved),
    "vmdk-front": ("vmdk", qemu_image("vmdk"), vmdk_table, vmdk_moved),
    "vhdx-front": ("vhdx", qemu_image("vhdx", "-o", "log_size=1M,block_size=1M"), vhdx_bat, vhdx_moved),
    # The room over the dynamic header, right behind the footer's copy at the disk's start.
    "vhd-front": ("vhd", qemu_image("vpc", "-o", "subformat=dynamic"), lambda image: 512, vhd_moved),
    # The room over the raw chunk's header, behind the first chunk.
    "sparse-front": ("sparse", sparse_image, lambda image: 28 + struct.unpack_from("<I", image, 28 + 8)[0],
                     sparse_moved),
}
KINDS = (*DISKS, "dmg-front")


def dmg_image(data, table_offset=0, chunk_at=0):
    """A UDIF image of one partition, the data in raw sectors, as make_dmg.py lays it out behind 4 KiB of foreign
    bytes, its offsets counting from its start; its raw chunk placed `chunk_at` bytes on in the data fork, from the
    block table's offset."""
    import make_dmg  # noqa: E402  (on the path that detector_variants laid)
    data = data.ljust(-(-len(data) // 512) * 512, b"\0")
    sectors = len(data) // 512
    head = b"mish" + struct.pack(">IQQQII", 1, 0, sectors, table_offset, 0, 0) + bytes(24) + bytes(8) + bytes(128)
    chunks = struct.pack(">IIQQQQ", 1, 0, 0, sectors, chunk_at, len(data))
    chunks += struct.pack(">IIQQQQ", 0xFFFFFFFF, 0, sectors, 0, 0, 0)
    listed = make_dmg.plist(head + struct.pack(">I", 2) + chunks)
    return data + listed + make_dmg.koly(0, len(data), len(data), len(listed), sectors)


def dmg_rows(folder):
    """The raw chunk placed behind the trailer, by its own offset or by the block table's, where the room holds the
    forger's bytes: 7z reads it there. Beside them the whole image."""
    honest = dmg_image(HONEST)
    yield "chunk-behind-the-trailer", dmg_image(HONEST, chunk_at=len(honest)) + FORGED, len(honest), (0, 4096)
    yield "table-offset-behind-the-trailer", dmg_image(HONEST, table_offset=len(honest)) + FORGED, len(honest), (0,)
    yield "whole-in-front", honest + FORGED, len(honest), (0, 4096)


def rows(kind, folder):
    """(name, image, room, fronts): the forged rows, where a reader writes the room's bytes out, and the honest one."""
    _, make, table, move = DISKS[kind]
    forged = make(folder, HONEST[:200] + FORGED)
    yield "data-over-200", forged, forged.index(PAYLOAD), (0, 4096)
    forged = make(folder, FORGED)
    yield "table-in-room", forged, table(forged), (0,)
    moved, room, written = move(make(folder, HONEST))
    yield "block-moved-into-room", moved[:room] + written, room, (0,)
    honest = make(folder, HONEST)
    yield "whole-in-front", honest + FORGED, len(honest), (0, 4096)


def variants(kind, folder, make):
    """Each row behind each of its fronts, through make(kind, name, data, room_from, exact, readers, seven_zip_type)."""
    seven_zip_type = DISKS[kind][0] if kind in DISKS else "dmg"
    for name, image, room, fronts in rows(kind, folder) if kind in DISKS else dmg_rows(folder):
        for front in fronts:
            yield make(kind, f"{name}-behind-{front}", bytes(front) + image, front + room, True, SEVEN_ZIP,
                       seven_zip_type)
    shutil.rmtree(os.path.join(folder, "disk-front"), ignore_errors=True)
