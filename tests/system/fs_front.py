"""File systems whose metadata lies in covered bytes in front of a part's room, for detector_variants.py: the image's
descriptors, superblock or boot sector and the tables behind them are covered, so the forger did not write them, and
the room holds the rest as he writes it. The readers read on from that metadata wherever its fields say, over the
covered bytes into the room: ISO 9660's directories and files' extents (7z, plain and -tiso, unar, and bsdtar from a
file and from a pipe where the image starts the part), a FAT volume's directories and cluster chains, an ext file
system's inodes, directories and blocks, a squashfs image's tables and data, a UDF volume's descriptors, file entries
and file identifiers from its anchor down, bridged with ISO 9660 and alone, and an NTFS volume's master file table and
its records' runs (7z). Each image is made by its tool and placed behind 0 and 4 KiB of a part; the forged rows cut it where a file's data, or the directory that names it,
starts or runs on (the reader writes the room's bytes under the file's name); the honest rows hold the whole image in
covered bytes in front of the room, or cut it where its last file's data ends, so that only free space lies in the
room (an NTFS volume, whose system files lie behind its files' data, whole only). Each is judged both ways.
"""
import os
import pathlib
import shutil
import struct
import subprocess

import fs_front_fields
import room_matrix

PAYLOAD_NAME, PAYLOAD = room_matrix.PAYLOAD_NAME, room_matrix.PAYLOAD
KINDS = ("iso-front", "fat-front", "ext-front", "squashfs-front", "udf-front", "ntfs-front")
FRONTS = (0, 4096)
FAR_FRONT = (1 << 20) - 8192
# A file's honest bytes, which no reader's take is looked for in, and the forger's, which it is.
HONEST = b"honest member of the image\n" * 300
FORGED = PAYLOAD * 300
TIME = 1672531200


def made(folder, command, content, output):
    """The image that `command` makes of a tree holding payload.txt of `content` and a second file."""
    folder = pathlib.Path(folder) / "fs-front"
    shutil.rmtree(folder, ignore_errors=True)
    (folder / "tree" / "sub").mkdir(parents=True)
    (folder / "tree" / PAYLOAD_NAME).write_bytes(content)
    (folder / "tree" / "sub" / "other.bin").write_bytes(b"another member\n" * 20)
    for path in (folder / "tree" / PAYLOAD_NAME, folder / "tree" / "sub" / "other.bin", folder / "tree" / "sub"):
        os.utime(path, (TIME, TIME))
    subprocess.run(command, cwd=folder, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env=dict(os.environ, TZ="UTC", E2FSPROGS_FAKE_TIME=str(TIME)))
    return (folder / output).read_bytes()


def iso_images(folder):
    """genisoimage's images, plain and with Joliet and Rock Ridge names, and xorriso's, which writes its session's
    descriptors 96 KiB into the image and a copy of them at 32 KiB; the place of each file's data."""
    for name, options in (("plain", []), ("joliet-rr", ["-J", "-R"])):
        yield name, lambda content, options=options: made(
            folder, ["genisoimage", "-quiet", *options, "-o", "out.iso", "tree"], content, "out.iso")
    yield "xorriso", lambda content: made(folder, ["xorriso", "-outdev", "out.iso", "-map", "tree", "/"], content,
                                          "out.iso")


def iso_directory(image):
    """Where the primary descriptor's root directory starts."""
    return int.from_bytes(image[0x8000 + 158:0x8000 + 162], "little") * 2048


def fat_images(folder, copy="mcopy -s -m -i out.fat tree/* ::"):
    """mformat's volumes of FAT12, FAT16 and FAT32, which mcopy fills; those of FAT16 and FAT32 cut behind their
    files, as 7z reads a volume shorter than its count of sectors."""
    for name, options, size, cut in (("fat12", ["-f", "1440"], 1440 << 10, None),
                                     ("fat16", ["-T", "40960"], 20 << 20, 512 << 10),
                                     ("fat32", ["-F", "-c", "1"], 34 << 20, 768 << 10)):
        def make(content, options=options, size=size, cut=cut):
            command = ["sh", "-c", f"truncate -s {size} out.fat && mformat -i out.fat {' '.join(options)} :: && "
                       f"MTOOLS_SKIP_CHECK=1 {copy}"]
            return made(folder, command, content, "out.fat")[:cut]
        yield name, make


def fat_directory(image):
    """Where the root directory starts: behind the FATs, or FAT32's in its cluster."""
    sector, cluster, reserved, fats, entries = struct.unpack_from("<HBHBH", image, 11)
    fat_size = struct.unpack_from("<H", image, 22)[0] or struct.unpack_from("<I", image, 36)[0]
    start = (reserved + fats * fat_size) * sector
    if struct.unpack_from("<H", image, 22)[0]:
        return start
    return start + entries * 32 + (struct.unpack_from("<I", image, 44)[0] - 2) * cluster * sector


def ext_images(folder):
    """mke2fs -d's file systems: ext2 of 1 KiB and of 4 KiB blocks (a block map), and ext4 (an extent tree)."""
    for name, options, size in (("ext2", ["-t", "ext2", "-b", "1024"], "256K"),
                                ("ext2-4k", ["-t", "ext2", "-b", "4096"], "512K"),
                                ("ext4", ["-t", "ext4", "-O", "^has_journal", "-b", "1024"], "512K")):
        def make(content, options=options, size=size):
            command = ["sh", "-c", f"truncate -s {size} out.ext && mke2fs -q -F {' '.join(options)} -N 32 "
                       "-U 46464646-4646-4646-4646-464646464646 -E hash_seed=46464646-4646-4646-4646-464646464646,"
                       "root_owner=0:0 -d tree out.ext"]
            return made(folder, command, content, "out.ext")
        yield name, make


def ext_directory(image):
    """Where the inode table of the first group starts (the root directory's inode in it)."""
    log_block = struct.unpack_from("<I", image, 1024 + 24)[0]
    block = 1024 << log_block
    descriptors = (struct.unpack_from("<I", image, 1024 + 20)[0] + 1) * block
    return struct.unpack_from("<I", image, descriptors + 8)[0] * block


def ext_end(image):
    """Where the files' data or the first group's inode table ends, whichever lies further (ext4's lies behind the
    data)."""
    table = ext_directory(image)
    inodes, inode_size = struct.unpack_from("<I", image, 1024 + 40)[0], struct.unpack_from("<H", image, 1024 + 88)[0]
    return max(table + inodes * inode_size, data_end(image))


def data_end(image):
    """Where the files' data ends."""
    return max(image.rindex(line) + len(line) for line in (HONEST[:27], b"another member\n"))


def squashfs_images(folder):
    """mksquashfs's images, stored and compressed."""
    for name, options in (("stored", ["-noI", "-noD", "-noF", "-noX"]), ("compressed", [])):
        yield name, lambda content, options=options: made(
            folder, ["mksquashfs", "tree", "out.sqfs", "-noappend", "-all-root", "-mkfs-time", str(TIME),
                     "-no-progress", "-quiet", *options], content, "out.sqfs")


def squashfs_tables(image):
    """Where the tables start, behind the data: the inode table's start."""
    return struct.unpack_from("<Q", image, 64)[0]


def squashfs_end(image):
    """Where the image's bytes used end, the padding behind them."""
    return struct.unpack_from("<Q", image, 40)[0]


def udf_images(folder):
    """genisoimage -udf's images: as made, a UDF volume bridged with ISO 9660, and with its ISO 9660 descriptors
    zeroed and the recognition sequence's first descriptor moved to the sector of the first of them, where 7z looks
    for it, a UDF volume alone."""
    def alone(image):
        image = bytearray(image)
        for sector in range(16, 32):
            if image[sector * 2048 + 1:sector * 2048 + 6] in (b"CD001", b"BEA01"):
                image[sector * 2048:sector * 2048 + 2048] = bytes(2048)
        image[16 * 2048:16 * 2048 + 8] = b"\x00BEA01\x01\x00"
        return bytes(image)
    for name, shaped in (("bridge", bytes), ("alone", alone)):
        yield name, lambda content, shaped=shaped: shaped(
            made(folder, ["genisoimage", "-quiet", "-udf", "-o", "out.udf", "tree"], content, "out.udf"))


def udf_directory(image):
    """Where the first file entry starts behind the anchor: the root directory's."""
    return next(sector for sector in range(257, len(image) // 2048)
                if struct.unpack_from("<H", image, sector * 2048)[0] == 261) * 2048


def ntfs_images(folder):
    """mkntfs's volumes of 4 MiB, of clusters of 512 bytes and of 4 KiB, which ntfscp fills (it makes no folders: both
    files in the root)."""
    for name, cluster in (("ntfs-512", 512), ("ntfs-4k", 4096)):
        def make(content, cluster=cluster):
            command = ["sh", "-c", f"truncate -s 4M out.ntfs && mkntfs -q -F -f -c {cluster} out.ntfs && "
                       f"ntfscp -q out.ntfs tree/{PAYLOAD_NAME} {PAYLOAD_NAME} && "
                       "ntfscp -q out.ntfs tree/sub/other.bin other.bin"]
            return made(folder, command, content, "out.ntfs")
        yield name, make


def ntfs_directory(image):
    """Where the master file table starts."""
    sectors = struct.unpack_from("<B", image, 13)[0]
    return struct.unpack_from("<Q", image, 48)[0] * sectors * 512


ISO_READERS = ["7z", "7z-typed", "unar", "bsdtar", "bsdtar-pipe"]
SEVEN_ZIP = ["7z", "7z-typed"]
IMAGES = {"iso-front": (iso_images, iso_directory, ISO_READERS, "iso"),
          "fat-front": (fat_images, fat_directory, SEVEN_ZIP, "fat"),
          "ext-front": (ext_images, ext_directory, SEVEN_ZIP, "ext"),
          "squashfs-front": (squashfs_images, squashfs_tables, SEVEN_ZIP, "squashfs"),
          "udf-front": (udf_images, udf_directory, SEVEN_ZIP + ["unar"], "udf"),
          "ntfs-front": (ntfs_images, ntfs_directory, SEVEN_ZIP, "ntfs")}
# Where an honest image is cut, free space behind: by default behind its files' data; squashfs's tables lie behind
# its data, so behind its bytes used; ext4's inode table too, so behind that.
HONEST_END = {"squashfs-front": squashfs_end, "ext-front": ext_end}
# An NTFS volume's system files lie behind its files' data, and 7z writes them out as files: it is not cut.
UNCUT = {"ntfs-front"}


def rows(kind, folder):
    """(name, image, room's start in the image, exact, readers)."""
    images, directory, readers, _ = IMAGES[kind]
    for name, make in images(folder):
        # The forger's bytes from 200 bytes into the file's data on, and the image's directory on.
        forged = make(HONEST[:200] + FORGED)
        # A compressed image's data shows no payload where the room might start.
        if PAYLOAD in forged:
            yield f"{name}-data-over-200", forged, forged.index(PAYLOAD), True, readers
        forged = make(FORGED)
        yield f"{name}-directory-in-room", forged, directory(forged), True, readers
        # The whole image in front of the room; the image cut where the last file's data ends, free space behind.
        honest = make(HONEST)
        yield f"{name}-whole-in-front", honest + FORGED, len(honest), True, readers
        if kind in UNCUT:
            continue
        end = HONEST_END.get(kind, data_end)(honest)
        cut = honest[:end] + FORGED
        yield f"{name}-cut-behind-data", cut + honest[len(cut):], end, True, readers
    if kind == "fat-front":
        yield from fat_name_rows(folder, readers)
    if kind == "ext-front":
        yield from large_ext_rows(folder, readers)
        yield from broken_ext_rows(folder, readers)
        yield from inline_ext_rows(folder, readers)
    if kind == "iso-front":
        yield from boot_iso_rows(folder, readers)
        # An image 64 KiB into the part, where no image in front is taken: the readers open it.
        forged = dict(iso_images(folder))["plain"](HONEST[:200] + FORGED)
        yield "plain-data-over-200-64k-in", bytes(64 << 10) + forged, (64 << 10) + forged.index(PAYLOAD), True, \
            readers
        yield from boot_rows(folder, readers)
        yield from behind_front_rows(folder, readers)
    if kind == "udf-front":
        # A volume 1 MiB less 8 KiB into the part, whose anchor lies further than the covered bytes that the search
        # holds behind a header in its first megabyte, which the walk reads on to.
        forged = dict(udf_images(folder))["alone"](HONEST[:200] + FORGED)
        yield "alone-data-over-200-far", bytes(FAR_FRONT) + forged, FAR_FRONT + forged.index(PAYLOAD), True, readers


def behind_front_rows(folder, readers):
    """xorriso's image 64 KiB into the part, its file's data over 200 bytes in the room, behind a front of 64 KiB whose
    descriptor at 32 KiB is a copy of the image's own primary one: where 7z and unar open the front's image they read
    nothing of the one behind; 7z -tiso opens the one behind where the front's set has no terminator (a second copy of
    the descriptor behind it, or zeros), unar where the front's descriptor is of version 0 or 2, or a supplementary
    one."""
    forged = dict(iso_images(folder))["xorriso"](HONEST[:200] + FORGED)
    primary, terminator = forged[0x8000:0x8800], forged[0x8800:0x9000]
    assert terminator[0] == 255, "xorriso's set is its primary descriptor and its terminator"
    for name, descriptor, behind in (
            ("terminated", primary, terminator), ("unterminated", primary, bytes(2048)),
            ("second-primary", primary, primary), ("version-0", primary[:6] + b"\0" + primary[7:], terminator),
            ("version-2", primary[:6] + b"\2" + primary[7:], terminator),
            ("supplementary", b"\2" + primary[1:], terminator)):
        front = bytes(0x8000) + descriptor + behind + bytes(0x8000 - 2 * 2048)
        yield f"xorriso-behind-{name}-front-data-over-200", front + forged, len(front) + forged.index(PAYLOAD), True, \
            readers


def boot_iso_rows(folder, readers):
    """genisoimage's image of El Torito (-b, -no-emul-boot), whole in front of the room, and with its boot catalogue
    given a section of 70 entries, which run on past the catalogue's sector: 7z -tiso reads them on and writes each
    entry's image, here the boot image's sector but for one, in the catalogue's first sector or its second, that loads
    4 virtual sectors from the room's first sector."""
    tree = pathlib.Path(folder) / "fs-boot" / "tree"
    shutil.rmtree(tree.parent, ignore_errors=True)
    tree.mkdir(parents=True)
    (tree / "boot.img").write_bytes(HONEST[:2048])
    (tree / PAYLOAD_NAME).write_bytes(HONEST)
    subprocess.run(["genisoimage", "-quiet", "-b", "boot.img", "-no-emul-boot", "-boot-load-size", "4", "-o",
                    "out.iso", "tree"], cwd=tree.parent, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, env=dict(os.environ, TZ="UTC"))
    honest = (tree.parent / "out.iso").read_bytes()
    yield "boot-whole-in-front", honest + FORGED, len(honest), True, readers
    catalogue = struct.unpack_from("<I", honest, 17 * 2048 + 0x47)[0] * 2048
    room = len(honest) // 2048
    for name, slot in (("room-image-in-first-sector", 10), ("room-image-in-second-sector", 66),
                       ("no-room-image", None)):
        image = bytearray(honest)
        image[catalogue + 64:catalogue + 96] = bytes([0x91, 0]) + struct.pack("<H", 70) + bytes(28)
        for index in range(70):
            load = room if index == slot else catalogue // 2048 + 1
            image[catalogue + 96 + 32 * index:catalogue + 128 + 32 * index] = \
                bytes([0x88, 0]) + struct.pack("<HBBHI", 0, 0, 0, 4, load) + bytes(20)
        yield f"boot-catalogue-of-70-entries-{name}", bytes(image) + FORGED, len(image), True, readers


def boot_rows(folder, readers):
    """genisoimage's images that boot a no-emulation image, whole in front of the room: 7z writes the boot image by the
    sectors of 512 bytes that -boot-load-size gives it, but one of a sector, or of none (set so in the catalogue), from
    its load sector to the end of the file, the room with it; and that boot a hard disk's image, of which it writes the
    sectors that the catalogue says."""
    for sectors in (0, 1, 4):
        command = ["sh", "-c", "head -c 2048 /dev/zero > tree/boot.img && genisoimage -quiet -b boot.img "
                   f"-no-emul-boot -boot-load-size {max(sectors, 1)} -o out.iso tree"]
        image = bytearray(made(folder, command, HONEST, "out.iso"))
        catalog = struct.unpack_from("<I", image, 0x8800 + 0x47)[0] * 2048
        struct.pack_into("<H", image, catalog + 32 + 6, sectors)
        # The boot image comes out under a name of 7z's own.
        yield f"boot-no-emulation-{sectors}-sectors-whole-in-front", bytes(image) + FORGED, len(image), True, \
            readers + ["7z-stream-bytes"]
    # A hard disk's image, whose own partition runs far past the file's end: 7z writes the sectors that the catalogue
    # says, and no more, of none too; so many that they run on into the room, the room's bytes with them.
    disk = bytearray(128 * 512)
    struct.pack_into("<B3sB3sII", disk, 446, 0x80, bytes(3), 0x83, bytes(3), 1, 127)
    disk[510:512] = b"\x55\xAA"
    (pathlib.Path(folder) / "hard-disk.img").write_bytes(disk)
    command = ["sh", "-c", "cp ../hard-disk.img tree/disk.img && genisoimage -quiet -b disk.img -hard-disk-boot "
               "-o out.iso tree"]
    made_image = made(folder, command, HONEST, "out.iso")
    catalog = struct.unpack_from("<I", made_image, 0x8800 + 0x47)[0] * 2048
    load = struct.unpack_from("<I", made_image, catalog + 32 + 8)[0] * 2048
    assert made_image[catalog + 32 + 1] == 4 and made_image[load + 510:load + 512] == b"\x55\xAA"
    into_room = (len(made_image) - load) // 512 + 8
    for name, sectors in (("0-sectors-whole-in-front", 0), ("1-sector-whole-in-front", 1),
                          ("4-sectors-whole-in-front", 4), ("sectors-into-room", into_room)):
        image = bytearray(made_image)
        struct.pack_into("<I", image, load + 446 + 12, 0xFFFFFF00)
        struct.pack_into("<H", image, catalog + 32 + 6, sectors)
        yield f"boot-hard-disk-{name}", bytes(image) + FORGED, len(image), True, \
            readers + ["7z-stream-bytes"]


def fat_name_rows(folder, readers):
    """mformat's volumes whose file, copied last, has its data run on into the room from 200 bytes in, its entry's
    name made another: 7z writes a file of a name that merely starts with a dot, and passes over a deleted entry and
    those named as a directory's own two, "." and "..", whatever their attributes."""
    copy = f"mcopy -s -m -i out.fat tree/sub :: && MTOOLS_SKIP_CHECK=1 mcopy -m -i out.fat tree/{PAYLOAD_NAME} ::"
    for name, make in fat_images(folder, copy):
        forged = make(HONEST[:200] + FORGED)
        entry = forged.index(b"PAYLOAD TXT", fat_directory(forged))
        for renamed, short in (("dot-started", b".PAYLOADTXT"), ("deleted", b"\xe5AYLOAD TXT"),
                               ("dot", b".          "), ("dot-dot", b"..         ")):
            image = forged[:entry] + short + forged[entry + len(short):]
            yield f"{name}-{renamed}-name-data-over-200", image, image.index(PAYLOAD), True, readers


def ext_inode(image, number):
    """Where an inode lies, in the first group's table."""
    return ext_directory(image) + (number - 1) * struct.unpack_from("<H", image, 1024 + 88)[0]


def ext_first_block(image, number):
    """Where an inode's first block lies, by its block map."""
    return struct.unpack_from("<I", image, ext_inode(image, number) + 40)[0] * (1024 << struct.unpack_from(
        "<I", image, 1024 + 24)[0])


def ext_named(image, directory, name):
    """The inode that a directory's first block names `name`."""
    at = ext_first_block(image, directory)
    while True:
        inode, length, name_length = struct.unpack_from("<IHB", image, at)
        if image[at + 8:at + 8 + name_length] == name:
            return inode
        at += length


def broken_ext_rows(folder, readers):
    """ext2 file systems whose file's data runs on into the room, read raw from their superblock where a disk image
    stores them in clusters that skip the volume's empty ones: other bytes stand where a directory's block would (the
    root's or lost+found's), empty space or a file's data, or where an inode would, whose extra fields then run past it.
    7z opens no file system broken so, and reads nothing of the room; where the blocks stand as mke2fs wrote them, it
    writes the room's bytes (the data-over-200 rows)."""
    for name, make in ext_images(folder):
        # The rows find the blocks by block maps.
        if name == "ext4":
            continue
        forged = bytearray(make(HONEST[:200] + FORGED))
        inode_size = struct.unpack_from("<H", forged, 1024 + 88)[0]
        extra = ext_inode(forged, ext_named(forged, 2, PAYLOAD_NAME.encode())) + 128
        broken = bytearray(forged)
        struct.pack_into("<H", broken, extra, inode_size - 127)
        yield f"{name}-inode-extra-fields-past-it-data-over-200", bytes(broken), broken.index(PAYLOAD), True, readers
        block = 1024 << struct.unpack_from("<I", forged, 1024 + 24)[0]
        for directory, number in (("root", 2), ("lost-and-found", ext_named(forged, 2, b"lost+found"))):
            at = ext_first_block(forged, number)
            assert at + block <= forged.index(PAYLOAD), "the directory lies in covered bytes"
            for other, standing in (("empty-space", bytes(block)),
                                    ("data", (HONEST * (block // len(HONEST) + 1))[:block])):
                shifted = forged[:at] + standing + forged[at + block:]
                yield f"{name}-{directory}-directory-over-{other}-data-over-200", bytes(shifted), \
                    shifted.index(PAYLOAD), True, readers


def inline_ext_rows(folder, readers):
    """An ext4 file system of inline data (mke2fs -O inline_data -d), whose files of 17 and of 114 bytes and link of 59
    lie in their inodes (7z writes nothing of the one of 114, whose map, read as block numbers, names blocks past the
    file system's count), judged whole in front of the room, and with an inode changed so that its block map names the
    room's first block: 7z takes the map for the data itself by the inode's size (below 60) and count of blocks (none)
    alone, whatever its inline-data flag or its type say, and writes nothing of a file whose map names a block past the
    file system's count."""
    tree = pathlib.Path(folder) / "fs-inline" / "tree"
    shutil.rmtree(tree.parent, ignore_errors=True)
    tree.mkdir(parents=True)
    (tree / PAYLOAD_NAME).write_bytes(b"tiny inline file\n")
    (tree / "medium.txt").write_bytes(b"medium inline file of a hundred bytes " * 3)
    os.symlink("target-of-59-bytes".ljust(59, "x"), tree / f"link-{PAYLOAD_NAME}")
    for path in tree.iterdir():
        os.utime(path, (TIME, TIME), follow_symlinks=False)
    image = tree.parent / "out.ext"

    def made(*requests):
        subprocess.run(["sh", "-c", "truncate -s 512K out.ext && mke2fs -q -F -t ext4 -O "
                        "inline_data,^has_journal,^metadata_csum -b 1024 -N 32 -U 46464646-4646-4646-4646-464646464646 "
                        "-E hash_seed=46464646-4646-4646-4646-464646464646,root_owner=0:0 -d tree out.ext"],
                       cwd=tree.parent, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=dict(os.environ, TZ="UTC", E2FSPROGS_FAKE_TIME=str(TIME)))
        for name, request in requests:
            subprocess.run(["debugfs", "-w", "-R", f"sif {name} {request}", image], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return image.read_bytes()
    honest = made()
    yield "inline-whole-in-front", honest + FORGED, len(honest), True, readers
    room, link = 400, f"link-{PAYLOAD_NAME}"
    for name, requests in (("small-sized-2048", [(PAYLOAD_NAME, "size 2048"), (PAYLOAD_NAME, f"block[0] {room}"),
                                                 (PAYLOAD_NAME, f"block[1] {room + 1}")]),
                           ("small-counted", [(PAYLOAD_NAME, "size 59"), (PAYLOAD_NAME, "blocks 2"),
                                              (PAYLOAD_NAME, f"block[0] {room}")]),
                           ("small-uncounted", [(PAYLOAD_NAME, f"block[0] {room}")]),
                           ("small-past-count", [(PAYLOAD_NAME, "size 2048"), (PAYLOAD_NAME, "block[0] 5000"),
                                                 (PAYLOAD_NAME, f"block[1] {room}")]),
                           ("link-counted", [(link, "blocks 2"), (link, f"block[0] {room}")])):
        changed = made(*requests)
        forged = changed[:room * 1024] + (FORGED * (len(changed) // len(FORGED) + 1))[:len(changed) - room * 1024]
        yield f"inline-{name}-map-at-room", forged, room * 1024, True, readers


def large_ext_rows(folder, readers):
    """An ext2 file system of 24 MiB and blocks of 1 KiB: three groups, the last one's bitmap and inode table 16 MiB
    behind the superblock, further than the covered bytes that the search holds behind a header, which the walk reads
    on to. Whole in front of the room it holds nothing there; a file of 15 MiB, whose data mke2fs lays out in order
    up to the last group, runs on into the room from 200 bytes into its last block of honest bytes, and is written with
    the forger's."""
    def make(content):
        command = ["sh", "-c", "truncate -s 24M out.ext && mke2fs -q -F -t ext2 -b 1024 -N 32 "
                   "-U 46464646-4646-4646-4646-464646464646 -E hash_seed=46464646-4646-4646-4646-464646464646,"
                   "root_owner=0:0 -d tree out.ext"]
        return made(folder, command, content, "out.ext")
    honest = make(HONEST)
    yield "ext2-24m-whole-in-front", honest + FORGED, len(honest), True, readers
    forged = make(HONEST * 1900 + HONEST[:200] + FORGED)
    room = forged.index(PAYLOAD)
    assert room > 16 << 20 and forged.rindex(HONEST[:27]) < room
    yield "ext2-24m-data-far-over-200", forged, room, True, readers


def variants(kind, folder, make):
    """Each row behind each front, through make(kind, name, data, room_from, exact, readers, seven_zip_type); and the
    mutations of its metadata's fields (fs_front_fields.py), which say whether a reader takes them."""
    seven_zip_type = IMAGES[kind][3]
    for name, image, room, exact, readers in rows(kind, folder):
        for front in FRONTS:
            yield make(kind, f"{name}-behind-{front}", bytes(front) + image, front + room, exact, readers,
                       seven_zip_type)
    images = IMAGES[kind][0](folder)
    for name, image, room, exact, readers, taken in fs_front_fields.rows(kind, images, HONEST, FORGED, PAYLOAD,
                                                                         SEVEN_ZIP):
        for front in FRONTS:
            variant = make(kind, f"{name}-behind-{front}", bytes(front) + image, front + room, exact, readers,
                           seven_zip_type)
            variant.taken = taken
            yield variant
