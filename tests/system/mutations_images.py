"""Mutations of the partition maps, volumes, packages and images that 7z finds in a part that readers write out (an
MBR, HFS+ and its HFS wrapper, Android logical partitions, compiled help, an Apple partition map, a UEFI capsule, a
universal binary, an RPM package), for detector_variants.py: each generator takes that module (for Variant, placed,
field_mutations and the readers) and yields its kind's variants, seeded and the same on every run."""
import pathlib
import struct
import subprocess

import room_matrix
import make_volumes  # noqa: E402  (room_matrix puts the core fixtures' folder on the path)

PAYLOAD_NAME, PAYLOAD = room_matrix.PAYLOAD_NAME, room_matrix.PAYLOAD
VOLUMES = room_matrix.VERIFIER / "core/fixtures"


def mbr(entries, signature=b"\x55\xaa", content=PAYLOAD):
    """An MBR with the payload (or `content`) in each sector that its partitions name from 1 to 4."""
    sector = bytearray(512)
    for index, entry in enumerate(entries):
        sector[446 + 16 * index:462 + 16 * index] = entry
    sector[510:512] = signature
    image = bytearray(sector) + bytes(4 * 512)
    for entry in entries:
        first = struct.unpack_from("<I", entry, 8)[0]
        if entry[4] and 0 < first < 5:
            image[512 * first:512 * first + len(content)] = content
    return bytes(image)


def fat_image(folder):
    """A FAT file system of 64 sectors that holds the payload, as mtools makes it."""
    path = pathlib.Path(folder) / "fat.img"
    path.write_bytes(bytes(64 * 512))
    (pathlib.Path(folder) / PAYLOAD_NAME).write_bytes(PAYLOAD)
    subprocess.run(["mformat", "-i", path, "-t", "1", "-h", "1", "-s", "64", "-S", "2", "-c", "1", "-r", "1", "::"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["mcopy", "-i", path, pathlib.Path(folder) / PAYLOAD_NAME, "::"], check=True)
    return path.read_bytes()


def partition(status=0, kind=0x83, first=1, sectors=1, chs=b"\0\2\0"):
    return struct.pack("<B3sB3sII", status, chs, kind, chs, first, sectors)


def mbr_mutations(kit, folder):
    """Each field of a partition entry, the magic, an entry in each of the four places, overlaps and order; at the
    start of a part and behind it. A lone partition of a FAT type holds the payload's bytes or a FAT file system that
    holds it; beside another partition, the payload's bytes."""
    empty = bytes(16)
    forms = {"as-made": ([partition()], True), "magic-55ab": ([partition()], True), "magic-aa55": ([partition()], True),
             "second-entry": ([empty, partition()], True), "fourth-entry": ([empty, empty, empty, partition()], True),
             "no-entry": ([], True), "empty-entry-other-status": ([partition(0x55, 0, 0, 0), partition()], True),
             "overlapping": ([partition(), partition(first=1, sectors=2)], True),
             "after-each-other": ([partition(), partition(first=2, sectors=2)], True),
             "chs-ones": ([partition(chs=b"\xff\xff\xff")], True)}
    for status in (0x80, 0x01, 0x7F, 0xFF):
        forms[f"status-{status:#x}"] = ([partition(status=status)], True)
    for kind in (0, 0x05, 0x07, 0x0F, 0x83, 0xEE, 0xFF):
        forms[f"type-{kind:#x}"] = ([partition(kind=kind)], True)
    fat = fat_image(folder)
    images = {}
    for kind in (0x01, 0x04, 0x06, 0x0B, 0x0C, 0x0E, 0x11, 0x14, 0x16, 0x1B, 0x1C, 0x1E, 0x27):
        forms[f"type-{kind:#x}"] = ([partition(kind=kind)], True)
        forms[f"type-{kind:#x}-beside-another"] = ([partition(kind=kind), partition(first=2)], True)
        forms[f"type-{kind:#x}-file-system"] = ([partition(kind=kind, sectors=64)], True)
        images[f"type-{kind:#x}-file-system"] = mbr([partition(kind=kind, sectors=64)], content=fat)
    forms["type-0x83-file-system"] = ([partition(sectors=64)], True)
    images["type-0x83-file-system"] = mbr([partition(sectors=64)], content=fat)
    forms["out-of-order"] = ([partition(first=2), partition(first=1)], True)
    forms["out-of-order-with-a-gap"] = ([partition(first=4), partition(first=1, sectors=2)], True)
    forms["after-each-other-with-a-gap"] = ([partition(first=1), partition(first=3)], True)
    for first in (0, 2, 4):
        forms[f"first-{first}"] = ([partition(first=first)], True)
    for sectors in (0, 2, 0x7FFFFFFF, 0xFFFFFFFE, 0xFFFFFFFF):
        forms[f"sectors-{sectors:#x}"] = ([partition(sectors=sectors)], True)
    forms["first-2-sectors-0xfffffffe"] = ([partition(first=2, sectors=0xFFFFFFFE)], True)
    for name, (entries, exact) in forms.items():
        signature = {"magic-55ab": b"\x55\xab", "magic-aa55": b"\xaa\x55"}.get(name, b"\x55\xaa")
        image = images.get(name) or mbr(entries, signature)
        yield kit.Variant("mbr", f"{name}-at-start", image, None, True, exact, kit.KIND_READERS["mbr"])
        if name == "as-made":
            for at in (0x200, 0x1003):
                yield kit.Variant("mbr", f"{name}-at-{at:#x}-of-a-part", bytes(at) + image, None, True, True,
                                  kit.KIND_READERS["mbr"])


def in_parts(kit, kind, mutations, readers=None):
    """Each mutation of a volume that 7z finds anywhere in a file that it does not recognise, as a part that readers
    write out: at its start, at an odd place, and there in a part that starts as an executable."""
    for name, data, exact in mutations:
        for at, executable in ((0, False), (0x1003, False), (0x1003, True)):
            yield kit.Variant(kind, f"{name}-{'sfx' if executable else 'plain'}-at-{at:#x}",
                              kit.placed(data, at, executable, at + len(data) + 512), None, True, exact, readers)


def hfs_plus_mutations(kit):
    """The volume header's fields, big-endian, 1024 bytes into the volume made by xorriso (core/fixtures/make.sh), and
    the node size and count of nodes of the catalogue's header node, which the block size and the catalogue's first
    block place."""
    data = (VOLUMES / "payload.hfs").read_bytes()
    size, blocks, first = (struct.unpack_from(">I", data, 1024 + at)[0] for at in (40, 284, 288))
    fields = [("version", 1026, ">H", [3, 5, 0xFFFF], True), ("attributes", 1028, ">I", [0xFFFFFFFF], True),
              ("created", 1040, ">I", [0, 0xFFFFFFFF], True),
              ("files", 1056, ">I", [0, 1 << 30, (1 << 30) + 1, 0xFFFFFFFF], True),
              ("folders", 1060, ">I", [1 << 29, (1 << 29) + 1, 0xFFFFFFFF], True),
              ("block-size", 1064, ">I", [0, 512, 4096, size + 1], True),
              ("blocks", 1068, ">I", [0, first + blocks - 1, first + blocks, 0xFFFFFFFF], True),
              ("catalogue-length", 1296, ">Q", [0, 1, blocks * size, blocks * size + 1, 1 << 32], True),
              ("catalogue-blocks", 1308, ">I", [0, blocks - 1, blocks + 1], True),
              ("catalogue-first-block", 1312, ">I", [0, first + 1], True),
              ("catalogue-extent-blocks", 1316, ">I", [blocks + 1], True),
              ("second-extent-first-block", 1320, ">I", [0xFFFFFFFF], True),
              ("second-extent-blocks", 1324, ">I", [1], True),
              ("catalogue-node-size", first * size + 32, ">H", [0x800, 0x2000], True),
              ("catalogue-nodes", first * size + 36, ">I", [1, 3], True)]
    hfsx = data[:1024] + b"HX\0\5" + data[1028:]
    mutations = [("as-made", data, True), ("hfsx", hfsx, True), ("magic-H*", data[:1025] + b"*" + data[1026:], True)]
    mutations += list(kit.field_mutations(data, [field for field in fields if field[3] is not None]))
    yield from in_parts(kit, "hfs-plus", mutations)


def hfs_wrapper_mutations(kit):
    """An HFS wrapper of the HFS+ volume, at the start of a part whose first bytes are covered, where 7z, which opens
    it only at a file's start, reads the volume inside: 7z opens no plain HFS volume, so the wrapper counts by the HFS+
    volume header that it holds, which 7z also finds without it. A wrapper whose volume header is broken holds
    nothing that 7z writes."""
    volume = (VOLUMES / "payload.hfs").read_bytes()
    broken = volume[:1024] + b"HX\0\4" + volume[1028:]
    mutations = {"as-made": make_volumes.hfs_wrapper(volume),
                 "embedded-signature-HX": make_volumes.hfs_wrapper(volume, embedded_signature=b"HX"),
                 "signature-BE": make_volumes.hfs_wrapper(volume, signature=b"BE"),
                 "volume-header-broken": make_volumes.hfs_wrapper(broken)}
    for name, data in mutations.items():
        covered = b"\x30\x82\x10\x00" + data[4:]
        yield kit.Variant("hfs-wrapper", name, covered + bytes(512), None, True, True, ["7z"])


def both_geometries(data, change):
    changed = bytearray(data)
    for at in (make_volumes.GEOMETRY_AT, make_volumes.GEOMETRY_AT + make_volumes.RESERVED):
        changed[at:at + make_volumes.GEOMETRY_SIZE] = change(data[at:at + make_volumes.GEOMETRY_SIZE])
    return bytes(changed)


def logical_partition_mutations(kit):
    """The geometry's fields, in it and in its copy alike (the copy alone is the geometry of a volume 4096 bytes on),
    with its SHA-256 made right, and left wrong; the SHA-256 of the metadata's header and of its tables, in both
    slots and in the first alone."""
    data = make_volumes.logical_partitions(PAYLOAD)
    fields = [("magic", 0, "<I", [0x616C4466], True), ("geometry-size", 4, "<I", [0, 51, 53, 0xFFFFFFFF], True),
              ("block-size", 48, "<I", [0, 512, 0xFFFFFFFF], True), ("metadata-size", 40, "<I", [0, 8192], True),
              ("slots", 44, "<I", [0, 2], True)]
    mutations = [("as-made", data, True)]
    for field, offset, form, values, exact in fields:
        for value in values:
            def change(geometry, offset=offset, form=form, value=value):
                changed = bytearray(geometry)
                struct.pack_into(form, changed, offset, value)
                return make_volumes.geometry_checksum(changed)
            mutations.append((f"{field}-{value:#x}", both_geometries(data, change), exact))
    for bit in (0, 7, 255):
        def flip(geometry, bit=bit):
            changed = bytearray(geometry)
            changed[8 + bit // 8] ^= 1 << bit % 8
            return bytes(changed)
        mutations.append((f"checksum-bit-{bit}", both_geometries(data, flip), True))
    # The metadata's first slot and its copy, which is the first slot of the volume whose geometry is the copy.
    slots = [make_volumes.GEOMETRY_AT + 2 * make_volumes.RESERVED + slot * 4096 for slot in (0, 1)]
    for name, at in (("header-checksum", 12), ("tables-checksum", 48), ("tables", 128 + 20)):
        wrong = bytearray(data)
        for slot in slots:
            wrong[slot + at] ^= 1
        mutations.append((f"metadata-{name}-wrong", bytes(wrong), True))
    # With the first slot's header wrong, 7z reads the volume 4096 bytes on, whose partition lies 4096 bytes further.
    wrong = bytearray(data) + bytes(4096)
    wrong[slots[0] + 12] ^= 1
    wrong[len(data) - 512 + 4096:len(data) - 512 + 4096 + len(PAYLOAD)] = PAYLOAD
    mutations.append(("first-slot-header-checksum-wrong", bytes(wrong), True))
    for name, options in (("block-size-512", {"block_size": 512}), ("two-slots", {"slots": 2}),
                          ("metadata-8-kib", {"metadata_size": 8192})):
        mutations.append((name, make_volumes.logical_partitions(PAYLOAD, **options), True))
    yield from in_parts(kit, "android-lp", mutations)


def help_file_mutations(kit):
    """The ITSF header's fields, of the file that chmcmd made (core/fixtures/make.sh). Whether 7z reads the header
    section where its offset names it turns on where the file starts and how large it is, and the directory's length
    it measures against the directory's own header, so those two are judged one way."""
    data = (VOLUMES / "payload.chm").read_bytes()
    fields = [("version", 4, "<I", [2, 4, 0xFFFFFFFF], True), ("header-length", 8, "<I", [0x58, 0x5C, 0x64], True),
              ("unknown", 12, "<I", [0, 2, 0xFFFFFFFF], True), ("time", 16, "<I", [0, 0xFFFFFFFF], True),
              ("language", 20, "<I", [0, 0xFFFFFFFF], True), ("first-guid", 24, "<I", [0], True),
              ("header-section-offset", 0x38, "<Q", [0, 0x61], False),
              ("header-section-length", 0x40, "<Q", [0, 0x17, 0x19, 1 << 63], True),
              ("directory-offset", 0x48, "<Q", [0, 0x77, 0x79, (1 << 63) | 0x78], True),
              ("directory-length", 0x50, "<Q", [0, 0x53], False)]
    mutations = [("as-made", data, True), ("magic-ITSG", b"ITSG" + data[4:], True)]
    yield from in_parts(kit, "chm", mutations + list(kit.field_mutations(data, fields)))


def apple_partition_map_mutations(kit):
    """The driver descriptor's and the entries' fields. 7z writes each partition out, the map's own too, so a map
    whose partitions all hold no blocks writes nothing, and one whose data partition holds none writes the map's
    entries, with the payload behind the first of them."""
    options = {"as-made": ({}, True), "block-size-256": ({"block_size": 256}, True),
               "block-size-1024": ({"block_size": 1024}, True), "block-size-2048": ({"block_size": 2048}, True),
               "block-size-4096": ({"block_size": 4096}, True), "block-size-8192": ({"block_size": 8192}, True),
               "descriptor-data-1": ({"descriptor_data": 1}, True), "pad-1": ({"pad": 1}, True),
               "three-entries": ({"entries": 3}, True), "counts-differ": ({"stated": [2, 3]}, True),
               "counts-zero": ({"stated": [0, 0]}, True), "own-start-0xffffffff": ({"own_start": 0xFFFFFFFF}, True),
               "own-blocks-0": ({"own_blocks": 0}, True), "own-blocks-0xffffffff": ({"own_blocks": 0xFFFFFFFF}, True),
               "blocks-0xffffffff": ({"blocks": 0xFFFFFFFF}, True),
               "own-blocks-0-blocks-0": ({"own_blocks": 0, "blocks": 0}, True)}
    mutations = [(name, make_volumes.apple_partition_map(PAYLOAD, **given), exact)
                 for name, (given, exact) in options.items()]
    in_entry = bytearray(make_volumes.apple_partition_map(PAYLOAD, blocks=0))
    in_entry[512 + 256:512 + 256 + len(PAYLOAD)] = PAYLOAD
    mutations.append(("blocks-0", bytes(in_entry), True))
    data = mutations[0][1]
    mutations += [("magic-EQ", b"EQ" + data[2:], True), ("entry-magic-PN", data[:513] + b"N" + data[514:], True)]
    yield from in_parts(kit, "apm", mutations)


def uefi_capsule_mutations(kit):
    """The header's fields, of a capsule whose body holds the payload 128 bytes in; 512 bytes lie behind it in each
    file. A capsule whose body starts with the payload is cut short around the 56 bytes that 7z wants of a body."""
    data = make_volumes.uefi_capsule(PAYLOAD)
    fields = [("header-size", 16, "<I", [0, 27, 29, 64], True),
              ("flags", 20, "<I", [1, 0x10000, 0x80000000, 0xFFFFFFFF], True),
              ("size", 24, "<I", [0, 28, len(data) - 16, len(data) + 512, len(data) + 513, 0xFFFFFFFF], True)]
    mutations = [("as-made", data, True), ("other-guid", bytes(16) + data[16:], True)]
    for header_size in (28, 64):
        for body in (1, len(PAYLOAD), 55, 56, 57):
            short = make_volumes.UEFI_CAPSULE + struct.pack("<III", header_size, 0, header_size + body) + \
                bytes(header_size - 28) + (PAYLOAD + bytes(64))[:body]
            mutations.append((f"header-{header_size}-body-{body}", short, True))
    yield from in_parts(kit, "uefi-capsule", mutations + list(kit.field_mutations(data, fields)))


def universal_binary_mutations(kit):
    """The header's and its entry's fields; each entry of more than one names the same image, which 7z writes out
    wherever its offset and size put it (so it takes what it writes anything from)."""
    make = make_volumes.universal_binary
    options = {"as-made": ({}, True), "images-0": ({"images": 0}, True), "images-2": ({"images": 2}, True),
               "images-6": ({"images": 6}, True), "images-7": ({"images": 7}, True),
               "images-45": ({"images": 45}, True), "magic-cafebabf": ({"magic": 0xCAFEBABF}, True)}
    for cpu in (0, 0xFF, 0x100, 0x1000000, 0x10000FF, 0x2000007, 0xFFFFFFFF):
        options[f"cpu-{cpu:#x}"] = ({"cpu": cpu}, True)
    for subtype in (0xFF, 0x100, 0x80000000, 0xC0000000):
        options[f"subtype-{subtype:#x}"] = ({"subtype": subtype}, True)
    for align in (0, 31, 32, 0xFFFFFFFF):
        options[f"align-{align:#x}"] = ({"align": align}, True)
    for size, exact in ((0, True), (0xFFFFFFFF, True), (1, True)):
        options[f"size-{size:#x}"] = ({"size": size}, exact)
    options["offset-0"] = ({"offset": 0}, True)
    for offset in (4095, 4097):
        options[f"offset-{offset:#x}"] = ({"offset": offset}, True)
    mutations = [(name, make(PAYLOAD, **given), exact) for name, (given, exact) in options.items()]
    # The little-endian header, which 7z takes behind a magic of its own by the same rules.
    little = {**options, "magic-b9faf10f": ({"magic": 0xB9FAF10F}, True)}
    del little["magic-cafebabf"]
    mutations += [(f"little-endian-{name}", make(PAYLOAD, **{"magic": 0xB9FAF10E, **given, "little_endian": True}),
                   exact) for name, (given, exact) in little.items()]
    yield from in_parts(kit, "universal-binary", mutations)


def rpm_mutations(kit):
    """The lead's fields and the signature header's, of the package that rpmbuild made with an LZMA payload
    (core/fixtures/make.sh): its count of entries and length of data put the main header, whose magic 7z wants."""
    data = (VOLUMES / "payload.rpm").read_bytes()
    entries, length = struct.unpack_from(">II", data, 104)
    fields = [("major", 4, ">B", [2, 4, 0xFF], True), ("minor", 5, ">B", [0, 0xFF], True),
              ("type", 6, ">H", [1, 2, 0xFFFF], True), ("architecture", 8, ">H", [0, 0xFFFF], True),
              ("operating-system", 76, ">H", [0, 0xFFFF], True), ("signature-type", 78, ">H", [0, 4, 6], True),
              ("header-magic", 96, ">B", [0x8F], True), ("header-version", 99, ">B", [0, 2], True),
              ("header-entries", 104, ">I", [0, entries - 1, entries + 1, 0xFFFF, 0xFFFFFFFF], True),
              ("header-data-length", 108, ">I", [0, length - 1, length + 1, length + 8, 0xFFFFFFFF], True)]
    main = 96 + (16 + 16 * entries + length + 7) // 8 * 8
    mutations = [("as-made", data, True), ("magic-edabeedc", data[:3] + b"\xdc" + data[4:], True),
                 ("main-header-version-2", data[:main + 3] + b"\2" + data[main + 4:], True),
                 ("main-header-reserved", data[:main + 4] + b"\xff" + data[main + 5:], True)]
    # unar, at a part's start, writes the package's payload out as a cpio archive under a name of its own.
    readers = [reader for reader in kit.READERS if reader not in kit.ONE_KIND_READERS] + ["unar-image"]
    yield from in_parts(kit, "rpm", mutations + list(kit.field_mutations(data, fields)), readers)
