"""Images whose metadata lies in covered bytes in front of a part's room, for detector_variants.py, as fs_front.py lays
them out: a WIM's header, lookup table and metadata, which 7z reads on from to the resources that the lookup table
lists; a squashfs image's superblock and tables, whose inodes name the files' blocks and fragments wherever they lie,
behind the bytes used too; an HFS+ volume's header and catalogue, whose records' forks name the files' blocks. Each
image is made by its tool and placed behind 0 and 4 KiB of a part. The forged rows hold the room where a file's data
starts or runs on, or where the metadata lies, or move a file's data into the room by the field that places it (7z
writes the room's bytes under the file's name); the honest rows hold the whole image in covered bytes in front of the
room, an HFS+ volume's alternate header 1024 bytes in front of it. Each is judged both ways.
"""
import struct
import zlib

import fs_front

HONEST, FORGED, PAYLOAD = fs_front.HONEST, fs_front.FORGED, fs_front.PAYLOAD
KINDS = ("wim-front", "squashfs-inodes-front", "hfs-plus-front")
SEVEN_ZIP = ["7z", "7z-typed"]


# ---------------------------------------------------------------------------------------------------------------- WIM
def wim_images(folder):
    """wimcapture's images, stored and compressed by LZX as it does by default."""
    for name, options in (("stored", ["--compress=none"]), ("lzx", [])):
        yield name, lambda content, options=options: fs_front.made(
            folder, ["wimcapture", "tree", "out.wim", *options], content, "out.wim")


def wim_resources(image):
    """The lookup table's resource headers: (flags, offset) of each."""
    size, offset = int.from_bytes(image[48:55], "little"), struct.unpack_from("<Q", image, 56)[0]
    return [(image[at + 7], struct.unpack_from("<Q", image, at + 8)[0]) for at in range(offset, offset + size, 50)]


def wim_metadata(image):
    """Where the image's metadata resource starts (its directory entries)."""
    return next(offset for flags, offset in wim_resources(image) if flags & 0x02)


def wim_rows(folder):
    for name, make in wim_images(folder):
        forged = make(HONEST[:200] + FORGED)
        if PAYLOAD in forged:
            yield f"{name}-data-over-200", forged, forged.index(PAYLOAD), True
        forged = make(FORGED)
        yield f"{name}-metadata-in-room", forged, wim_metadata(forged), True
        yield f"{name}-lookup-table-in-room", forged, struct.unpack_from("<Q", forged, 56)[0], True
        honest = make(HONEST)
        yield f"{name}-whole-in-front", honest + FORGED, len(honest), True


# ----------------------------------------------------------------------------------------------------------- squashfs
def squashfs_images(folder, fragments):
    """mksquashfs's images of stored data, their inodes stored (-noI) or compressed by gzip as it does by default; the
    payload's file in a block of its own, or in a fragment."""
    for name, options in (("stored-inodes", "-noI"), ("compressed-inodes", "")):
        options += " -noD -noF" + ("" if fragments else " -no-fragments")
        # The modes as a umask of 022 leaves them, whoever makes the image, and the root's time fixed, so that a
        # changed inode compresses as small as the one that the row is made from.
        command = (f"chmod -R u=rwX,go=rX tree && touch -d @{fs_front.TIME} tree && mksquashfs tree out.sqfs "
                   f"-noappend -all-root -mkfs-time {fs_front.TIME} -no-progress -quiet {options}")
        yield name, lambda content, command=command: fs_front.made(folder, ["sh", "-c", command], content, "out.sqfs")


def metadata_blocks(image, start, end):
    """The metadata blocks from `start` to `end`: (offset, stored, decoded bytes) of each."""
    at = start
    while at < end:
        length = struct.unpack_from("<H", image, at)[0]
        stored, size = bool(length & 0x8000), length & 0x7FFF
        data = image[at + 2:at + 2 + size]
        yield at, stored, data if stored else zlib.decompress(data)
        at += 2 + size


def with_metadata_block(image, at, stored, data):
    """The image with the metadata block at `at` holding `data`, of its size, as mksquashfs wrote it."""
    size = struct.unpack_from("<H", image, at)[0] & 0x7FFF
    # The smallest of zlib's streams of the data: mksquashfs's own may be smaller than zlib's at its best level.
    body = data if stored else min((zlib.compress(data, level) for level in range(1, 10)), key=len)
    assert len(body) <= size, "the block grew"
    # A compressed block is padded with the bytes that zlib passes over behind its stream's end.
    body += bytes(size - len(body))
    return image[:at + 2] + body + image[at + 2 + size:]


def payload_inode(decoded, image):
    """Where, in the decoded inode table, the payload's inode starts: the regular file (basic, type 2) whose size is
    the payload's file's."""
    size = len(HONEST)
    for at in range(0, len(decoded) - 32, 1):
        if struct.unpack_from("<H", decoded, at)[0] == 2 and struct.unpack_from("<I", decoded, at + 28)[0] == size:
            return at
    raise RuntimeError("no inode of the payload's size")


def squashfs_moved(image, field, value):
    """The image with the payload's inode's field at `field` (from the inode's start) set to `value`, in the inode
    table's first block."""
    inodes, directories = struct.unpack_from("<QQ", image, 64)
    at, stored, decoded = next(metadata_blocks(image, inodes, directories))
    inode = payload_inode(decoded, image)
    changed = bytearray(decoded)
    struct.pack_into("<I", changed, inode + field, value)
    return with_metadata_block(image, at, stored, bytes(changed))


def squashfs_fragment_moved(image, value):
    """The image with the first fragment's start (its entry in the fragment table's first block) set to `value`."""
    fragments = struct.unpack_from("<Q", image, 80)[0]
    block = struct.unpack_from("<Q", image, fragments)[0]
    at, stored, decoded = next(metadata_blocks(image, block, block + 1))
    changed = bytearray(decoded)
    struct.pack_into("<Q", changed, 0, value)
    return with_metadata_block(image, at, stored, bytes(changed))


def squashfs_rows(folder):
    """The payload's blocks, or the fragment that holds it, moved behind the image by the inode's or the fragment's
    start (its bytes used and tables in front of the room), where the room holds the forger's bytes: 7z reads them
    there. Beside them the whole images."""
    for name, make in squashfs_images(folder, fragments=False):
        honest = make(HONEST)
        room = len(honest) + 512
        yield f"{name}-blocks-moved-into-room", squashfs_moved(honest, 16, room) + bytes(512) + FORGED, room, True
        yield f"{name}-whole-in-front", honest + FORGED, len(honest), True
    for name, make in squashfs_images(folder, fragments=True):
        honest = make(HONEST)
        room = len(honest) + 512
        yield f"{name}-fragment-moved-into-room", squashfs_fragment_moved(honest, room) + bytes(512) + FORGED, room, True
        yield f"{name}-fragments-whole-in-front", honest + FORGED, len(honest), True
        yield f"{name}-fragment-table-in-room", squashfs_fragment_table_in_room(honest), len(honest), True
        # The fragment table's index naming a block at the file's end, which 7z cannot read: it opens nothing.
        at_end = bytearray(honest)
        struct.pack_into("<Q", at_end, struct.unpack_from("<Q", honest, 80)[0], len(honest) + 512 + len(FORGED))
        yield f"{name}-fragment-table-past-the-end", bytes(at_end) + bytes(512) + FORGED, len(honest), True


def squashfs_fragment_table_in_room(image):
    """The image whose fragment table's index names a block at the image's end, in the room, where the forger writes
    the table's block with the first fragment's start moved behind it, onto his bytes: 7z reads both there."""
    room = len(image)
    fragments = struct.unpack_from("<Q", image, 80)[0]
    block = struct.unpack_from("<Q", image, fragments)[0]
    size = 2 + (struct.unpack_from("<H", image, block)[0] & 0x7FFF)
    moved = squashfs_fragment_moved(image, room + size + 512)
    forged = bytearray(image)
    struct.pack_into("<Q", forged, fragments, room)
    return bytes(forged) + moved[block:block + size] + bytes(512) + FORGED


# -------------------------------------------------------------------------------------------------------------- HFS+
def hfs_plus_volume(folder, content):
    """The HFS+ volume of the hybrid image that xorriso makes, from its start (behind the Apple partition map) to its
    last block."""
    hybrid = fs_front.made(folder, ["xorriso", "-as", "mkisofs", "-quiet", "-hfsplus", "-o", "out.iso", "tree"], content,
                           "out.iso")
    start = hybrid.index(b"H+\0\4") - 1024
    block_size, blocks = struct.unpack_from(">II", hybrid, start + 1024 + 40)
    return hybrid[start:start + block_size * blocks]


def hfs_plus_catalogue(volume):
    """Where the catalogue's first extent starts."""
    return struct.unpack_from(">I", volume, 1024 + 288)[0] * struct.unpack_from(">I", volume, 1024 + 40)[0]


def hfs_plus_extent_moved(volume, first):
    """The volume with the payload's data fork's first extent starting at block `first`: its file record is the one
    whose data fork is as long as the payload's file, in the catalogue's leaf."""
    at = volume.index(struct.pack(">Q", len(HONEST)), hfs_plus_catalogue(volume))
    return volume[:at + 16] + struct.pack(">I", first) + volume[at + 20:]


def hfs_plus_rows(folder):
    """The room over the payload's data, or the catalogue, or behind the volume where the payload's extent is moved
    (7z reads a file's extent past the volume's blocks); beside them the whole volume."""
    forged = hfs_plus_volume(folder, HONEST[:200] + FORGED)
    yield "data-over-200", forged, forged.index(PAYLOAD), True
    forged = hfs_plus_volume(folder, FORGED)
    yield "catalogue-in-room", forged, hfs_plus_catalogue(forged), True
    honest = hfs_plus_volume(folder, HONEST)
    block_size = struct.unpack_from(">I", honest, 1024 + 40)[0]
    moved = hfs_plus_extent_moved(honest, len(honest) // block_size + 1)
    yield "extent-moved-into-room", moved + bytes(block_size) + FORGED, len(honest) + block_size, True
    yield "whole-in-front", honest + FORGED, len(honest), True
    # The catalogue's leaf broken, so that 7z opens no volume at the primary header and reads on to the alternate one,
    # 1024 bytes in front of the room, reading a volume whose catalogue, behind it, the forger writes (as the volume
    # from its catalogue on, the payload's data forged).
    leaf = hfs_plus_catalogue(honest) + struct.unpack_from(">H", honest, hfs_plus_catalogue(honest) + 32)[0]
    broken = honest[:leaf + 8] + b"\x55" + honest[leaf + 9:]
    behind = forged[hfs_plus_catalogue(forged):]
    yield "leaf-broken-alternate-in-front", broken + behind, len(broken), True
    # Eight bytes put in front of the catalogue's leaf, and into it, as a cabinet's data block's header splits a volume
    # that it stores: the leaf reads other bytes, and 7z opens nothing of the volume (nor of one at its alternate
    # header, whose catalogue the covered zeros behind it hold); and the forged volume whose leaf, behind its covered
    # header node, lies in the room, where the forger writes it whole.
    for split in (leaf, leaf + 2048):
        split_volume = honest[:split] + bytes(8) + honest[split:] + bytes(len(honest) // 2)
        yield f"split-{split - leaf}-into-the-leaf-whole-in-front", split_volume + FORGED, len(split_volume), True
    forged_leaf = hfs_plus_catalogue(forged) + struct.unpack_from(">H", forged, hfs_plus_catalogue(forged) + 32)[0]
    yield "leaf-in-room", forged, forged_leaf, True
    # So in front of the extents overflow file's header node, whose node size then reads another field: 7z opens the
    # volume and reads nothing of that file. And a volume whose payload's data fork has one block more than its extents
    # hold, which an extent of the overflow file places in the room: 7z writes the room's bytes, but writes the file
    # empty where the overflow file's header node gives no node size that it reads.
    extents = struct.unpack_from(">I", honest, 1024 + 192 + 16)[0] * block_size
    split_volume = honest[:extents] + bytes(8) + honest[extents:] + bytes(len(honest) // 2)
    yield "split-in-front-of-the-extents-file-whole-in-front", split_volume + FORGED, len(split_volume), True
    overflowing = hfs_plus_overflow_into(honest, len(honest) // block_size + 1)
    room = len(honest) + block_size
    yield "overflow-extent-in-room", overflowing + bytes(block_size) + PAYLOAD * (block_size // len(PAYLOAD) + 1), \
        room, True
    unread = overflowing[:extents + 32] + bytes(2) + overflowing[extents + 34:]
    yield "overflow-extent-in-room-of-no-node-size", unread + bytes(block_size) + \
        PAYLOAD * (block_size // len(PAYLOAD) + 1), room, True


def hfs_plus_overflow_into(volume, block):
    """The volume whose payload's data fork is a block longer than its extents hold, the extents overflow file (of one
    block, as xorriso writes it) made a tree of 512-byte nodes whose leaf's one record places that block at `block`."""
    node_size, block_size = 512, struct.unpack_from(">I", volume, 1024 + 40)[0]
    at = volume.index(struct.pack(">Q", len(HONEST)), hfs_plus_catalogue(volume))
    file_id, blocks = struct.unpack_from(">I", volume, at - 80)[0], struct.unpack_from(">I", volume, at + 12)[0]
    forged = bytearray(volume)
    struct.pack_into(">QII", forged, at, len(HONEST) + block_size, struct.unpack_from(">I", volume, at + 8)[0],
                     blocks + 1)
    extents = struct.unpack_from(">I", volume, 1024 + 192 + 16)[0] * block_size
    header = bytearray(forged[extents:extents + node_size])
    header[8:12] = b"\x01\x00\x00\x03"
    # Depth, root, leaf records, first and last leaf, node size, key length, nodes and free nodes; the map's first
    # byte marks the header node and the leaf as used.
    struct.pack_into(">HIIIIHHII", header, 14, 1, 1, 1, 1, 1, node_size, 10, block_size // node_size,
                     block_size // node_size - 2)
    header[120:] = bytes(node_size - 120)
    header[248] = 0xC0
    struct.pack_into(">4H", header, node_size - 8, node_size - 8, 248, 120, 14)
    record = struct.pack(">HBBIIII", 10, 0, 0, file_id, blocks, block, 1) + bytes(56)
    leaf = bytearray(node_size)
    leaf[8:12] = b"\xff\x01\x00\x01"
    leaf[14:14 + len(record)] = record
    struct.pack_into(">2H", leaf, node_size - 4, 14 + len(record), 14)
    forged[extents:extents + 2 * node_size] = header + leaf
    return bytes(forged)


IMAGES = {"wim-front": (wim_rows, "wim"), "squashfs-inodes-front": (squashfs_rows, "squashfs"),
          "hfs-plus-front": (hfs_plus_rows, "hfs")}


def variants(kind, folder, make):
    """Each row behind each front, through make(kind, name, data, room_from, exact, readers, seven_zip_type)."""
    rows, seven_zip_type = IMAGES[kind]
    for name, image, room, exact in rows(folder):
        for front in (0, 4096):
            yield make(kind, f"{name}-behind-{front}", bytes(front) + image, front + room, exact, SEVEN_ZIP,
                       seven_zip_type)
