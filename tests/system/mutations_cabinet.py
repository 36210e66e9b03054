"""Mutations of a cabinet's content fields for detector_variants.py: each folder's method, each data block's checksum
and sizes, the file entry's size, offset and attributes, in cabinets that gcab writes stored and compressed by MSZIP
and in cabinets of two folders or two data blocks laid out here. The generator takes that module (for Variant, placed
and KIND_READERS) and yields the variants, the same on every run."""
import pathlib
import struct
import tempfile

import room_matrix

PAYLOAD_NAME, PAYLOAD = room_matrix.PAYLOAD_NAME, room_matrix.PAYLOAD
# The places that the readers look at, each given the readers that look there (the cabinet as gcab writes it, judged
# with every reader of the kind in detector_variants.py, shows who does): every reader at a part's start; cabextract
# and 7z anywhere; bsdtar in a file that starts as an executable too; unar and lsar in one of 20,000 bytes or more.
FURTHER_IN = ["cabextract", "7z", "7z-typed"]
IN_EXECUTABLES = FURTHER_IN + ["bsdtar", "bsdtar-pipe"]
IN_LARGE_EXECUTABLES = IN_EXECUTABLES + ["unar", "lsar"]
PLAIN, SFX, LARGE_SFX, START = (0x1003, False, 0), (0x1003, True, 0), (0x1003, True, 20000), "start"
# Where the folder's entry and the data block's header lie in a cabinet of one folder and one file behind the header.
METHOD, BLOCK = 42, 72


def checksum(data, seed=0):
    """A data block's checksum: its little-endian words folded by exclusive or, the last bytes as one number."""
    whole = len(data) - len(data) % 4
    for at in range(0, whole, 4):
        seed ^= struct.unpack_from("<I", data, at)[0]
    rest = 0
    for byte in data[whole:]:
        rest = (rest << 8) | byte
    return seed ^ rest


def block_sum(cabinet, at, reserve=0):
    """The checksum of the data block whose header lies at `at`, over its data and its two sizes."""
    size = struct.unpack_from("<H", cabinet, at + 4)[0]
    return checksum(cabinet[at + 4:at + 8], checksum(cabinet[at + 8 + reserve:at + 8 + reserve + size]))


def gcab(compressed):
    with tempfile.TemporaryDirectory() as folder:
        (pathlib.Path(folder) / PAYLOAD_NAME).write_bytes(PAYLOAD)
        room_matrix.tool("gcab", "--create", *(["-z"] if compressed else []), "out.cab", PAYLOAD_NAME, cwd=folder)
        return room_matrix.made(folder, "out.cab")


def laid_out(files, folders, wrong_sums=()):
    """A stored cabinet of `files` (name, folder, data) and `folders` (method, sizes of its data blocks but the last),
    each block's checksum right but those numbered in `wrong_sums`."""
    entries, contents = b"", [b"" for _ in folders]
    for name, folder, data in files:
        entries += struct.pack("<IIHHHH", len(data), len(contents[folder]), folder, 0x5B21, 0, 0x20) + name + b"\0"
        contents[folder] += data
    data_start = 36 + 8 * len(folders) + len(entries)
    blocks, folder_entries, number = b"", b"", 0
    for (method, sizes), content in zip(folders, contents):
        cuts = [sum(sizes[:index]) for index in range(len(sizes) + 1)] + [len(content)]
        pieces = [content[start:end] for start, end in zip(cuts, cuts[1:])]
        folder_entries += struct.pack("<IHH", data_start + len(blocks), len(pieces), method)
        for piece in pieces:
            sizes_field = struct.pack("<HH", len(piece), len(piece))
            blocks += struct.pack("<I", checksum(sizes_field, checksum(piece)) ^ (number in wrong_sums)) + \
                sizes_field + piece
            number += 1
    header = b"MSCF" + struct.pack("<IIIIIBBHHHHH", 0, data_start + len(blocks), 0, 36 + 8 * len(folders), 0, 3, 1,
                                   len(folders), len(files), 0, 0, 0)
    return header + folder_entries + entries + blocks


def changed(data, *fields, sum_right=False):
    """`data` with each (offset, format, value) of `fields` written, and the data block's checksum made right."""
    made = bytearray(data)
    for offset, form, value in fields:
        struct.pack_into(form, made, offset, value)
    if sum_right:
        struct.pack_into("<I", made, BLOCK, block_sum(made, BLOCK))
    return bytes(made)


def with_block_reserve(data, reserve_byte):
    """The cabinet with a reserve of one byte in its data block's header, its checksum right over the data alone."""
    files, block = struct.unpack_from("<I", data, 16)[0], struct.unpack_from("<I", data, 36)[0]
    made = bytearray(data[:36] + b"\0\0\0\1" + data[36:block + 8] + bytes([reserve_byte]) + data[block + 8:])
    struct.pack_into("<IxxxxI", made, 8, len(made), files + 4)
    struct.pack_into("<H", made, 30, struct.unpack_from("<H", data, 30)[0] | 4)
    struct.pack_into("<I", made, 40, block + 4)
    struct.pack_into("<I", made, block + 4, block_sum(made, block + 4, 1))
    return bytes(made)


def content_mutations(kit):
    """The fields that say how a folder's data is decoded, judged both ways where the readers take them whatever the
    data behind says, one way where that data decides."""
    stored, mszip = gcab(False), gcab(True)
    readers = {PLAIN: FURTHER_IN, SFX: IN_EXECUTABLES, LARGE_SFX: IN_LARGE_EXECUTABLES, START: kit.KIND_READERS["cab"]}

    def at(name, data, places, exact=True):
        for place in places:
            if place == START:
                yield kit.Variant("cab", f"{name}-at-start", data, "cab", True, exact, readers[place])
                continue
            offset, executable, total = place
            label = f"{'sfx' if executable else 'plain'}{f'-of-{total}' if total else ''}-at-{offset:#x}"
            yield kit.Variant("cab", f"{name}-{label}", kit.placed(data, offset, executable, total), "cab", False,
                              exact, readers[place])
    # The method's low four bits: none, MSZIP, Quantum and LZX are decoded, the rest refused by every reader that
    # decodes, but for lsar, which lists the names wherever unar looks; the bits above are read by none of them.
    # Quantum and LZX over stored data are judged one way, as what the data decodes to decides.
    own = struct.unpack_from("<H", mszip, METHOD)[0]
    yield from at("content-stored-method-0x4", changed(stored, (METHOD, "<H", 4)), [PLAIN, SFX, LARGE_SFX, START])
    yield from at("content-stored-method-0xf", changed(stored, (METHOD, "<H", 0xF)), [PLAIN, SFX])
    yield from at("content-stored-method-0xfff0", changed(stored, (METHOD, "<H", 0xFFF0)), [PLAIN, SFX, LARGE_SFX])
    yield from at("content-mszip-method-0x4", changed(mszip, (METHOD, "<H", 4)), [PLAIN, SFX])
    yield from at(f"content-mszip-method-{own | 0x8000:#x}", changed(mszip, (METHOD, "<H", own | 0x8000)), [PLAIN])
    for method in (2, 3):
        yield from at(f"content-stored-method-{method:#x}", changed(stored, (METHOD, "<H", method)), [PLAIN], False)
    # The first data block's checksum: zero or right for cabextract, 7z and gcab; bsdtar reads a stored block's not
    # at all, and refuses a block of MSZIP whose checksum is wrong; unar and lsar take any.
    for name, data in (("stored", stored), ("mszip", mszip)):
        right = struct.unpack_from("<I", data, BLOCK)[0]
        places = [PLAIN, SFX, LARGE_SFX, START] if name == "stored" else [PLAIN, SFX]
        for label, value in (("0x0", 0), ("wrong", right ^ 1)):
            yield from at(f"content-{name}-sum-{label}", changed(data, (BLOCK, "<I", value)), places)
    # What the first block decodes to, with its checksum right: a block may decode to 1 to 32 KiB, and bsdtar takes a
    # stored one only where its size is that; one that runs past the end of the file, listed by lsar alone.
    decoded = BLOCK + 6
    for value in (0, 0x8000, 0x8001):
        yield from at(f"content-stored-decoded-{value:#x}", changed(stored, (decoded, "<H", value), sum_right=True),
                      [PLAIN, SFX])
    yield from at("content-stored-decoded-0x1e-sum-wrong", changed(stored, (decoded, "<H", 0x1E)), [SFX])
    yield from at("content-mszip-decoded-0x8001", changed(mszip, (decoded, "<H", 0x8001), sum_right=True),
                  [PLAIN, SFX])
    yield from at("content-mszip-decoded-0x0", changed(mszip, (decoded, "<H", 0), sum_right=True), [PLAIN])
    yield from at("content-stored-data-size-0xffff", changed(stored, (BLOCK + 4, "<H", 0xFFFF), sum_right=True),
                  [PLAIN, SFX, START])
    # A block whose data is shorter than the file's: whether a reader writes it depends on the blocks behind.
    yield from at("content-stored-data-size-0x1c", changed(stored, (BLOCK + 4, "<H", 0x1C), sum_right=True), [PLAIN],
                  False)
    # A reserve in the block's header, which cabextract leaves out of the checksum and 7z reads otherwise: the
    # checksum is read only where it is zero or right for cabextract.
    reserved = with_block_reserve(stored, 0x55)
    yield from at("content-block-reserve-sum-right", reserved, [PLAIN, SFX])
    yield from at("content-block-reserve-sum-0x0", changed(reserved, (BLOCK + 4, "<I", 0)), [PLAIN])
    yield from at("content-block-reserve-sum-wrong", changed(reserved, (BLOCK + 4, "<I", 1)), [PLAIN], False)
    # Two folders, and a folder of two blocks: a reader writes the files of each folder that it decodes, and decodes a
    # folder's blocks from its first on.
    name = PAYLOAD_NAME.encode()
    other = (b"a.txt", 0, b"x" * 100)
    payload_second = [other, (name, 1, PAYLOAD)]
    yield from at("content-two-folders-first-method-0x5", laid_out(payload_second, [(5, []), (0, [])]), [PLAIN, SFX])
    yield from at("content-two-folders-first-sum-wrong", laid_out(payload_second, [(0, []), (0, [])], {0}),
                  [PLAIN, SFX])
    yield from at("content-two-folders-payload-first-second-method-0x5",
                  laid_out([(name, 0, PAYLOAD), (b"a.txt", 1, b"x" * 100)], [(0, []), (5, [])]), [PLAIN])
    two_blocks = [other, (name, 0, PAYLOAD)]
    yield from at("content-two-blocks", laid_out(two_blocks, [(0, [100])]), [PLAIN])
    yield from at("content-two-blocks-first-sum-wrong", laid_out(two_blocks, [(0, [100])], {0}), [PLAIN])
    # The file entry's attributes, the name read as UTF-8 (0x80) and a folder's bit (0x10) among them: read by none.
    for value in (0x80, 0x10, 0xFFFF):
        yield from at(f"content-file-attributes-{value:#x}", changed(stored, (58, "<H", value)), [PLAIN, SFX])
    # A file's size or its offset in the folder cut or moved: the readers write other bytes than the payload's.
    yield from at("content-file-size-0x1c", changed(stored, (44, "<I", 0x1C)), [PLAIN], False)
    yield from at("content-file-offset-0x1", changed(stored, (48, "<I", 1)), [PLAIN], False)
    # In a part that 7z writes out, searched whole.
    yield kit.Variant("cab", "content-stored-method-0x4-part-at-0x1003",
                      bytes(0x1003) + changed(stored, (METHOD, "<H", 4)), "cab", True, True, FURTHER_IN)
