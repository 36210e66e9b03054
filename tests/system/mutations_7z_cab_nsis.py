"""Mutations of every field of a 7z signature header, a cabinet's header and entries and an NSIS installer's first
header, for detector_variants.py: each generator takes that module (for Variant, placed, mutated, mutated_at,
field_mutations and KIND_READERS) and yields its kind's variants, seeded and the same on every run."""
import pathlib
import struct
import subprocess
import zlib

import room_matrix

PAYLOAD_NAME, PAYLOAD = room_matrix.PAYLOAD_NAME, room_matrix.PAYLOAD


def seven_zip_start_crc(header):
    fixed = bytearray(header)
    fixed[8:12] = struct.pack("<I", zlib.crc32(bytes(fixed[12:32])))
    return bytes(fixed)


def seven_zip_mutations(kit):
    """The signature header's fields with the start header's CRC made right and left wrong: 7z checks the CRCs,
    bsdtar at the start of a file and unar in an executable's first 512 KiB do not, and read the next header where its
    offset names it."""
    data = room_matrix.KINDS["7z"].data
    size = len(data)
    fields = [("major", 6, "<B", [1, 2, 0x80, 0xFF], True), ("minor", 7, "<B", [0, 1, 3, 0xFF], True),
              ("next-offset", 12, "<Q", [1, 32, 34, size, 1 << 40, kit.SPREAD], True),
              ("next-size", 20, "<Q", [0, 1, 97, 99, 1 << 20, (1 << 64) - 1], True),
              ("next-crc", 28, "<I", [0, 0xFFFFFFFF, struct.unpack_from("<I", data, 28)[0] ^ 1], True)]
    places = ["start", (0x1003, False), (0x1000, True), (0x1003, True)]
    yield from kit.mutated("7z", data, fields, places, "7z", seven_zip_start_crc)
    wrong = bytearray(data)
    wrong[8] ^= 1
    yield from kit.mutated("7z", bytes(wrong), [f for f in fields if f[0] != "next-crc"], places, "7z",
                           lambda header: header if header[8:12] != seven_zip_start_crc(header)[8:12] else None,
                           "start-crc-wrong-")
    # unar's places in an executable: every 512th byte from 512 up to 512 KiB.
    for at in (0x200, 0x300, 0x1200, 0x1100, 0x7FE00, 0x80000, 0x100000):
        for executable in (False, True):
            yield kit.Variant("7z", f"crc-wrong-{'sfx' if executable else 'plain'}-at-{at:#x}",
                              kit.placed(bytes(wrong), at, executable), "7z", False, True, kit.KIND_READERS["7z"])


def cabinet_with_fields(data, flag, added, folder_reserve, block_reserve):
    """The cabinet of one folder, one file and one data block with `flag` set and `added` behind its header, a reserve
    of `folder_reserve` bytes in the folder's entry and of `block_reserve` in the data block's header."""
    files, block = struct.unpack_from("<I", data, 16)[0], struct.unpack_from("<I", data, 36)[0]
    folder = data[36:44] + bytes(folder_reserve)
    shift = len(added) + folder_reserve
    made = bytearray(data[:36] + added + folder + data[files:block] + data[block:block + 8] + bytes(block_reserve) +
                     data[block + 8:])
    struct.pack_into("<I", made, 8, len(made))
    struct.pack_into("<I", made, 16, files + shift)
    struct.pack_into("<H", made, 30, struct.unpack_from("<H", data, 30)[0] | flag)
    struct.pack_into("<I", made, 36 + len(added), block + shift)
    return bytes(made)


def cabinet_of_two_folders(data, file_folder):
    """The cabinet with a second folder, of a copy of the data block behind the first's, and its file in
    `file_folder`."""
    files, block = struct.unpack_from("<I", data, 16)[0], struct.unpack_from("<I", data, 36)[0]
    made = bytearray(data[:44] + data[36:44] + data[files:block] + data[block:] * 2)
    struct.pack_into("<IxxxxI", made, 8, len(made), files + 8)
    struct.pack_into("<H", made, 26, 2)
    struct.pack_into("<I", made, 36, block + 8)
    struct.pack_into("<I", made, 44, block + 8 + len(data) - block)
    struct.pack_into("<H", made, files + 8 + 8, file_folder)
    return bytes(made)


def cabinet_mutations(kit):
    """Every field of the header, the count of the folder's data blocks and the folder that the file's entry names, and
    the fields that the flags add, each at the places where the readers look."""
    data = room_matrix.KINDS["cab"].data
    size, files = struct.unpack_from("<I", data, 8)[0], struct.unpack_from("<I", data, 16)[0]
    sizes = [0, 1, 35, files - 1, files, files + 1, size - 1, size + 1, 0xFFFFFFFF]
    fields = [("reserved1", 4, "<I", [1, 0xFFFFFFFF], True), ("size", 8, "<I", sizes, True),
              ("reserved2", 12, "<I", [1, 0xFFFFFFFF], True),
              ("files-offset", 16, "<I", [1, 35, 36, 43, 45, size, kit.SPREAD], True),
              ("reserved3", 20, "<I", [1, 0xFFFFFFFF], True), ("minor", 24, "<B", [0, 2, 0xFF], True),
              ("major", 25, "<B", [0, 2, 0xFF], True), ("folders", 26, "<H", [2, kit.SPREAD], True),
              ("files", 28, "<H", [2, kit.SPREAD], True), ("set", 32, "<H", [1, 0xFFFF], True),
              ("number", 34, "<H", [1, 0xFFFF], True)]
    flags = [("flags", 30, "<H", [1 << bit for bit in range(16)], True)]
    # The folder's data where the file ends and past it (the readers but unar write the file's name all the same), its
    # count of data blocks, and the folder that the file's entry names: one of the cabinet's, or one that goes on from
    # the cabinet before (0xFFFD), into the next (0xFFFE) or both (0xFFFF).
    entries = [("folder-data", 36, "<I", [size, 0xFFFFFFFF], True), ("folder-blocks", 40, "<H", [0, 2, 0xFFFF], True),
               ("file-folder", 52, "<H", [1, 0xFFFD, 0xFFFE, 0xFFFF], True)]
    places = ["start", (0x1003, False), (0x1003, True), (0x10000, True)]
    yield from kit.mutated("cab", data, fields + flags + entries, places, "cab")
    # The fields that the flags add behind the header, there: a reserve of 0 to 5 bytes and of the most in the header
    # (which bsdtar refuses) and of 0 or 1 in the folder's entry and each data block's header (0x4), and the names of
    # the cabinet and the disk before (0x1) and after (0x2): of 256 bytes (which cabextract refuses), and the cabinet's
    # alone, whose disk's name 7z and unar read from the folder's entry.
    for name, flag, added, folder_reserve, block_reserve in (
            ("reserve", 4, b"\0\0\0\0", 0, 0), ("reserve-5", 4, b"\5\0\0\0" + bytes(5), 0, 0),
            ("reserve-0xffff", 4, b"\xff\xff\0\0" + bytes(0xFFFF), 0, 0),
            ("reserve-in-entries", 4, b"\0\0\1\1", 1, 1), ("previous", 1, b"a.cab\0disk\0", 0, 0),
            ("next", 2, b"b.cab\0disk\0", 0, 0), ("previous-and-next", 3, b"a.cab\0A\0b.cab\0B\0", 0, 0),
            ("previous-of-256", 1, b"a" * 256 + b"\0disk\0", 0, 0), ("previous-cabinet-alone", 1, b"a.cab\0", 0, 0),
            ("next-cabinet-alone", 2, b"b.cab\0", 0, 0)):
        with_fields = cabinet_with_fields(data, flag, added, folder_reserve, block_reserve)
        yield from kit.mutated("cab", with_fields, [], places, "cab", prefix=f"flag-fields-{name}-")
    # Two folders, each of its own data block: the file in the second, or in a continued one, which bsdtar takes of a
    # cabinet of two folders too.
    for file_folder in (1, 0xFFFD, 0xFFFF):
        yield from kit.mutated_at("cab", f"two-folders-file-folder-{file_folder:#x}",
                                  cabinet_of_two_folders(data, file_folder), ["start", (0x1003, True)], "cab")
    # A size far past the file's end, which cabextract refuses, with a reserved field set, which 7z refuses: as the text
    # of a program's name that holds "MSCF" gives them, and of which neither writes anything further in.
    for field in (4, 12, 20):
        named = bytearray(data)
        struct.pack_into("<I", named, 8, 0x55207075)
        struct.pack_into("<I", named, field, 0x74655320)
        yield from kit.mutated_at("cab", f"size-past-the-end-reserved-at-{field}", bytes(named),
                                  ["start", (0x1003, False)], "cab")
    # The file's name cut short of its NUL by the file's end: gcab, at a file's start, takes a name of 1 to 255 bytes so.
    for name in (PAYLOAD_NAME[:1].encode(), PAYLOAD_NAME.encode(), b"n" * 256):
        yield from kit.mutated_at("cab", f"name-of-{len(name)}-cut-by-the-end", data[:files + 16] + name,
                                  ["start", (0x1003, False)], "cab")
    # A cabinet of no folders, which 7z, plain and -tcab, alone takes where each file goes on into the next cabinet
    # (0xFFFE) and the offset, below the size, names the entries: files of other folders, an offset not below the size,
    # entries behind it elsewhere, with flags that add fields.
    for name, entries, flag, added, between, tail, offset, stated in (
            ("into-next", [0xFFFE], 0, b"", b"", b"", None, None), ("from-previous", [0xFFFD], 0, b"", b"", b"", None, None),
            ("both", [0xFFFF], 0, b"", b"", b"", None, None), ("two-into-next", [0xFFFE, 0xFFFE], 0, b"", b"", b"", None, None),
            ("into-next-then-from-previous", [0xFFFE, 0xFFFD], 0, b"", b"", b"", None, None),
            ("into-next-then-folder-0", [0xFFFE, 0], 0, b"", b"", b"", None, None),
            ("named-behind-20-bytes", [0xFFFE], 0, b"", b"J" * 20, b"", None, None),
            ("named-past-the-entries", [0xFFFE], 0, b"", b"", b"J" * 20, 36 + 16 + len(PAYLOAD_NAME) + 1, None),
            ("size-0", [0xFFFE], 0, b"", b"", b"", None, 0), ("size-36", [0xFFFE], 0, b"", b"", b"", None, 36),
            ("reserve-of-none", [0xFFFE], 4, b"\0\0\0\0", b"", b"", None, None),
            ("previous-names-absent", [0xFFFE], 1, b"", b"", b"", None, None)):
        listed = b"".join(struct.pack("<IIHHHH", 6, 0, folder, 0x21, 0, 0x20) + (PAYLOAD_NAME if index == 0 else
                          f"b{index}.txt").encode() + b"\0" for index, folder in enumerate(entries))
        body = added + between + listed + tail
        header = b"MSCF" + struct.pack("<IIIIIBBHHHHH", 0, 36 + len(body) if stated is None else stated, 0,
                                       36 + len(added) + len(between) if offset is None else offset, 0, 3, 1, 0,
                                       len(entries), flag, 0x1234, 0)
        yield from kit.mutated_at("cab", f"no-folders-{name}", header + body,
                                  ["start", (0x1003, False), (0x1003, True)], "cab")
    empty = bytearray(data)
    empty[8:12] = bytes(4)
    yield from kit.mutated("cab", bytes(empty), [f for f in fields if f[0] != "size"], places, "cab",
                           lambda header: header[:8] + bytes(4) + header[12:], "size-0-")
    # bsdtar's places in an executable: its first 384 KiB.
    for at in (0x40, 0x50000, 0x60000, 0x80000):
        for executable in (False, True):
            yield kit.Variant("cab", f"size-0-{'sfx' if executable else 'plain'}-at-{at:#x}",
                              kit.placed(bytes(empty), at, executable), "cab", False, True, kit.KIND_READERS["cab"])
    # unar's places in an executable: up to 0x7FFE0, in a file of 20,000 bytes or more; there it takes a file of a
    # folder that goes on from the cabinet before.
    from_previous = data[:52] + struct.pack("<H", 0xFFFD) + data[54:]
    for name, changed, at, total in (("as-made", data, 0x1003, 19999), ("as-made", data, 0x1003, 20000),
                                     ("file-folder-0xfffd", from_previous, 0x1003, 20000),
                                     ("as-made", data, 0x60000, 0), ("as-made", data, 0x7FFE0, 0),
                                     ("as-made", data, 0x7FFE1, 0)):
        yield kit.Variant("cab", f"{name}-sfx-of-{total}-at-{at:#x}", kit.placed(changed, at, True, total), "cab",
                          False, True, kit.KIND_READERS["cab"])


def nsis_compressed_installer(folder, compressor, solid):
    """The data of an installer that makensis writes compressed by `compressor`, solid (everything in one stream) or
    not."""
    folder = pathlib.Path(folder) / f"{compressor}{'-solid' if solid else ''}"
    folder.mkdir()
    (folder / PAYLOAD_NAME).write_bytes(PAYLOAD)
    (folder / "payload.nsi").write_text(f'OutFile "out.exe"\nSetCompressor {"/SOLID " if solid else ""}{compressor}\n'
                                        f'Section\nSetOutPath $INSTDIR\nFile {PAYLOAD_NAME}\nSectionEnd\n')
    subprocess.run(["makensis", "-V1", "payload.nsi"], cwd=folder, check=True, stdout=subprocess.DEVNULL)
    installer = (folder / "out.exe").read_bytes()
    return installer[installer.index(b"\xef\xbe\xad\xdeNullsoftInst") - 4:]


def nsis_mutations(kit, folder):
    """The first header's flags bit by bit and its lengths, of an installer whose header is stored as it is and of
    installers compressed by zlib, bzip2 and LZMA, solid and not. 7z wants the header's length as stored and the data's
    length to reach past the files' data, unar (at every 512th byte) takes a header length up to the stored one, and
    which of those depends on the strings and entries that the header's blocks reach; the four bytes behind the first
    header that say the stored length begin a solid installer's stream, whose lengths both take as it decompresses.
    So a header length other than the one made and other than zero, and a data length short of the files where 7z
    alone looks, are judged one way, as is one that ends where the header does, which unar refuses though it takes
    shorter ones."""
    data = kit.nsis_installer(folder)
    header, everything = struct.unpack_from("<II", data, 20)
    stored_end = 32 + struct.unpack_from("<I", data, 28)[0]
    fields = [("flags", 0, "<I", None, True), ("flags", 0, "<I", [0xFFFFFFFF, 0xFFFFFFFD], True),
              ("header-length", 20, "<I", [0, 1, header - 1, header + 1, 1 << 20, kit.SPREAD], True),
              ("data-length", 24, "<I", [1, stored_end - 1, stored_end, everything - 1, everything + 1, kit.SPREAD],
               True)]
    places = [(0x1000, False), (0x1000, True), (0x1003, False)]
    for name, changed, _ in [("as-made", data, True)] + list(kit.field_mutations(data, fields)):
        stated, length = struct.unpack_from("<II", changed, 20)
        for place in places:
            by_unar = place[0] % 512 == 0
            exact = not (stated not in (0, header) or (by_unar and length == stored_end) or
                         (not by_unar and length < everything))
            yield from (kit.Variant(variant.kind, variant.name, variant.data, variant.seven_zip_type, variant.part,
                                    exact, variant.readers)
                        for variant in kit.mutated_at("nsis", name, changed, [place], "nsis"))
    flagged = struct.pack("<I", 0x10) + data[4:]
    for at in (0x200, 0x300, 0x7FE00, 0x80000, 0x100000):
        yield kit.Variant("nsis", f"flags-0x10-at-{at:#x}", kit.placed(flagged, at, False), "nsis", False, True,
                          kit.KIND_READERS["nsis"])
    for compressor in ("zlib", "bzip2", "lzma"):
        for solid in (False, True):
            made = nsis_compressed_installer(folder, compressor, solid)
            header, everything = struct.unpack_from("<II", made, 20)
            fields = [("header-length", 20, "<I", [0, header - 1, header + 1], False),
                      ("data-length", 24, "<I", [1, everything + 1], False)]
            for name, changed, _ in [("as-made", made, True)] + list(kit.field_mutations(made, fields)):
                stated = struct.unpack_from("<I", changed, 20)[0]
                yield from kit.mutated_at("nsis", f"{compressor}{'-solid' if solid else ''}-{name}", changed, places,
                                          "nsis", stated in (0, header) and name != "data-length-0x1")
