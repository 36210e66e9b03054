"""Headers whose fixed part lies in covered bytes in front of a part's room, for detector_variants.py: the bytes between
the header and the room are covered, so the forger did not write them, and the room holds the rest as he writes it.
7z reads on from such a header, by the header's own fields, over the covered bytes into the room where those fields
say (the guard's carry): a gzip stream's extra field, whose chain of subfields must fill it exactly, one subfield's
length jumping the covered bytes; its comment or name, over any bytes but a NUL, a comment of up to 65,535 of them, a
name that a covered NUL ends and a comment behind it; a first block that stores the covered bytes as they are (gzip's
stored block, xz's uncompressed LZMA2 chunk, zstd's raw block, no larger than its window), the next block in the
room; a bzip2 stream's blocks, which 7z decodes until the magic of the stream's end; a 7z start header whose next header lies in the room; a zip local header whose stored data runs into it; a
tar or ASCII cpio header (of each form that GNU cpio writes) whose member's data does, which GNU cpio writes too; an LHA
header of levels 0 to 2 whose stored member's data does, which lhasa writes too; an ARJ or RAR archive whose stored
member's data does, which arj, unar, bsdtar and unrar-free write too; a binary cpio header of the types and names that
7z and GNU cpio write, and a tar header without magic that GNU cpio takes by its checksum; and, however far in front,
a stream's later block, a zip member behind a data descriptor and a 7z archive's packed stream (walked); and, 9 and
17 MiB into the part, a cabinet, cpio headers, an ARJ and a 7z archive, each given the readers that look so far. Each
is judged both ways, beside the honest side: streams and archives that their own tools made (stored blocks of
incompressible bytes among them) and that end in covered bytes in front of the room, which 7z reads whole and the
guard must not count. bzip2's block CRC (4 bytes), xz's stream header and zstd's magic and descriptor are what 7z
reads on through whatever they hold; behind them, what it reads of covered bytes depends on what they hold: the guard
counts a bzip2 header within 192 bytes of the room, and an xz stream or a zstd frame where its walk over those bytes
reaches the room, as a block whose header and size are read from junk mostly does, so those rows are judged one way.
"""
import functools
import lzma
import pathlib
import random
import struct
import subprocess
import sys
import zlib

import mutations_streams
import room_matrix
import search_end
import make_rar  # noqa: E402  (the guard's own writer of RAR blocks, on the path that room_matrix laid)

PAYLOAD = mutations_streams.PAYLOAD
# Where the header starts in the part, which starts as an executable.
AT = 0x2000
WORDS = b"alpha beta gamma delta epsilon config value table index module".split()
KINDS = ("gzip", "bzip2", "xz", "zstd", "7z-front", "zip-front", "cab-front", "tar-front", "cpio-front", "lha-front",
         "arj-front", "rar-front", "cpio-bin-front", "v7-front", "bzip2-front", "far-front")
# 7z writing the stream out: where it starts with the payload, or, behind covered bytes that a stored block holds, where
# it holds it.
STREAM, STORED = ["7z-stream"], ["7z-stream-bytes"]


def deflated(data):
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    return compressor.compress(data) + compressor.flush()


def gzip_header(flags):
    return bytes([0x1F, 0x8B, 0x08, flags, 1, 1, 1, 1, 0, 3])


def placed(covered, room):
    """The part, and where its room starts: an executable's start, the covered bytes from AT, the room behind them."""
    part = bytearray(AT)
    part[:2] = b"MZ"
    return bytes(part) + covered + room + bytes(512), AT + len(covered)


def stored_blocks(covered, room_from):
    """gzip, xz and zstd streams whose first block stores `covered` bytes as they are and whose next block, in the room,
    holds the payload: a deflate stored block, an uncompressed LZMA2 chunk, a raw block."""
    k = len(covered)
    gzip = (gzip_header(0) + b"\0" + struct.pack("<HH", k, k ^ 0xFFFF) + covered,
            b"\x01" + struct.pack("<HH", len(PAYLOAD), len(PAYLOAD) ^ 0xFFFF) + PAYLOAD +
            struct.pack("<II", zlib.crc32(covered + PAYLOAD), k + len(PAYLOAD)))
    block = bytes([2, 0x00, 0x21, 0x01, 0x16, 0, 0, 0])
    block += struct.pack("<I", zlib.crc32(block))
    first, second = b"\x01" + struct.pack(">H", k - 1), b"\x02" + struct.pack(">H", len(PAYLOAD) - 1) + PAYLOAD
    data = first + covered + second + b"\0"
    index = b"\0\x01" + varint(len(block) + len(data)) + varint(k + len(PAYLOAD))
    index += bytes(-len(index) % 4)
    index += struct.pack("<I", zlib.crc32(index))
    back = struct.pack("<I", len(index) // 4 - 1) + b"\0\0"
    xz = (b"\xFD7zXZ\0\0\0" + struct.pack("<I", zlib.crc32(b"\0\0")) + block + first + covered,
          second + b"\0" + bytes(-len(data) % 4) + index + struct.pack("<I", zlib.crc32(back)) + back + b"YZ")
    zstd_block = lambda last, size: struct.pack("<I", last | size << 3)[:3]
    zstd = (bytes([0x28, 0xB5, 0x2F, 0xFD, 0x00, room_from]) + zstd_block(0, k) + covered,
            zstd_block(1, len(PAYLOAD)) + PAYLOAD)
    return {"gzip": gzip, "xz": xz, "zstd": zstd}


def varint(value):
    out = b""
    while value >= 0x80:
        out += bytes([value & 0x7F | 0x80])
        value >>= 7
    return out + bytes([value])


def tool_made(folder, command, name, content):
    """What a tool makes of a file of `content`, run in `folder`: its standard output, or the archive it writes."""
    folder = pathlib.Path(folder) / "front"
    folder.mkdir(exist_ok=True)
    (folder / name).write_bytes(content)
    if command[-1] == "ARCHIVE":
        archive = folder / "made.archive"
        archive.unlink(missing_ok=True)
        subprocess.run(command[:-1] + [archive.name, name], cwd=folder, stdout=subprocess.DEVNULL, check=True)
        return archive.read_bytes()
    return subprocess.run(command + [name], cwd=folder, stdout=subprocess.PIPE, check=True).stdout


def archives_in_front(kind, folder, foreign):
    """A 7z archive whose start header the covered bytes hold and whose packed stream runs over them into the room, and
    a zip local header whose stored data does; beside them, archives that end in covered bytes in front of the room."""
    command = {"7z-front": ["7z", "a", "-m0=copy", "-mtm=off", "-mtc=off", "-mta=off", "ARCHIVE"],
               "zip-front": ["zip", "-0", "-X", "-q", "ARCHIVE"]}.get(kind)
    rows = []
    if kind == "cab-front":
        # A stored folder of one data block, which 7z and cabextract read by its size: the block's header and K of its
        # bytes covered, the rest in the room.
        for k in (0, 100, 4000):
            whole = tool_made(folder, ["gcab", "-c", "-n", "ARCHIVE"], room_matrix.PAYLOAD_NAME, foreign[:k] + PAYLOAD)
            cut = struct.unpack_from("<I", whole, 36)[0] + 8 + k
            rows.append((f"data-over-{k}-covered-bytes", whole[:cut], whole[cut:], True, ["7z", "cabextract"]))
            if k:
                rows.append((f"whole-{k}-in-front", tool_made(folder, ["gcab", "-c", "-n", "ARCHIVE"], "honest.bin",
                                                               foreign[:k]), PAYLOAD, True, ["7z", "cabextract"]))
        return rows
    for k in (0, 100, 4000):
        whole = tool_made(folder, command, room_matrix.PAYLOAD_NAME, foreign[:k] + PAYLOAD)
        cut = (32 if kind == "7z-front" else 30 + len(room_matrix.PAYLOAD_NAME)) + k
        rows.append((f"data-over-{k}-covered-bytes", whole[:cut], whole[cut:], True, ["7z"]))
        if k:
            rows.append((f"whole-{k}-in-front", tool_made(folder, command, "honest.bin", foreign[:k]), PAYLOAD, True,
                         ["7z"]))
    return rows


def cpio_made(folder, form, name, content):
    """The archive that GNU cpio -o makes in `form` of a file of `content`."""
    folder = pathlib.Path(folder) / "front"
    folder.mkdir(exist_ok=True)
    (folder / name).write_bytes(content)
    return subprocess.run(["cpio", "-o", "--quiet", "-H", form], cwd=folder, input=name.encode() + b"\n",
                          stdout=subprocess.PIPE, check=True).stdout


def members_in_front(kind, folder, foreign):
    """A tar or cpio header (with its name) whole in covered bytes whose member's data runs by its size over them into
    the room, which 7z and GNU cpio write out, made by the tool and cut there; beside them, archives that the tools made
    ending in covered bytes in front of the room."""
    name = room_matrix.PAYLOAD_NAME
    if kind == "tar-front":
        forms = {"gnu": lambda name, content: tool_made(folder, ["tar", "-cf", "ARCHIVE"], name, content),
                 "ustar": lambda name, content: tool_made(folder, ["tar", "--format=ustar", "-cf", "ARCHIVE"], name,
                                                          content)}
        front = {"gnu": 512, "ustar": 512}
    else:
        forms = {form: functools.partial(cpio_made, folder, form) for form in ("newc", "crc", "odc")}
        named = len(name) + 1
        front = {"newc": 110 + named + -(110 + named) % 4, "crc": 110 + named + -(110 + named) % 4,
                 "odc": 76 + named, "bin": 26 + named + named % 2}
    rows = []
    for form, made in forms.items():
        for k in ((0, 100, 4000, 70000) if form in ("gnu", "newc") else (100,)):
            whole = made(name, foreign[:k] + PAYLOAD)
            cut = front[form] + k
            rows.append((f"{form}-data-over-{k}-covered-bytes", whole[:cut], whole[cut:], True, ["7z", "cpio"]))
        rows.append((f"{form}-whole-4000-in-front", made("honest.bin", foreign[:4000]), PAYLOAD, True,
                     ["7z", "cpio"]))
    return rows


def lha_in_front(folder, foreign):
    """An LHA header of levels 0 to 2 that lha made, of a stored member, whole in covered bytes whose data runs by its
    packed size over them into the room, which 7z and lhasa write out; beside them, archives that lha made, stored and
    packed, ending in covered bytes in front of the room."""
    rows = []
    for level in (0, 1, 2):
        for k in (0, 4000):
            content = foreign[:k] + PAYLOAD
            whole = tool_made(folder, ["lha", f"cqz{level}", "ARCHIVE"], room_matrix.PAYLOAD_NAME, content)
            # The data ends in front of the archive's last byte, which ends it.
            cut = len(whole) - 1 - len(content) + k
            rows.append((f"level-{level}-data-over-{k}-covered-bytes", whole[:cut], whole[cut:], True,
                         ["7z", "lhasa"]))
    for options in ("cqz0", "cqz2", "cq2"):
        rows.append((f"{options}-whole-4000-in-front", tool_made(folder, ["lha", options, "ARCHIVE"], "honest.bin",
                                                                  foreign[:4000]), PAYLOAD, True, ["7z", "lhasa"]))
    return rows


def arj_in_front(folder, foreign):
    """An ARJ archive that arj made of stored members, its main header and a file header whole in covered bytes, the
    member's data running by its packed size over K of them into the room, which arj, 7z and unar write out; the second
    member's where the first ends in covered bytes. Beside them, archives that arj made, stored and packed, of one
    member and of two, ending in covered bytes in front of the room."""
    name, readers = room_matrix.PAYLOAD_NAME, ["arj", "7z", "unar"]

    def made(options, *members):
        work = pathlib.Path(folder) / "front"
        work.mkdir(exist_ok=True)
        for member, content in members:
            (work / member).write_bytes(content)
        archive = work / "made.arj"
        archive.unlink(missing_ok=True)
        subprocess.run(["arj", "a", *options, "-y", archive.name, *(member for member, _ in members)], cwd=work,
                       stdout=subprocess.DEVNULL, check=True)
        return archive.read_bytes()
    rows = []
    for k in (0, 100, 4000, 70000):
        whole = made(["-m0"], (name, foreign[:k] + PAYLOAD))
        # The data ends in front of the archive's end header, of 4 bytes.
        cut = len(whole) - 4 - len(PAYLOAD)
        rows.append((f"arj-data-over-{k}-covered-bytes", whole[:cut], whole[cut:], True, readers))
    whole = made(["-m0"], ("first.bin", foreign[:3000]), (name, foreign[3000:3100] + PAYLOAD))
    cut = len(whole) - 4 - len(PAYLOAD)
    rows.append(("arj-second-data-over-100-covered-bytes", whole[:cut], whole[cut:], True, readers))
    for options, label in ((["-m0"], "stored"), (["-m1"], "packed")):
        rows.append((f"arj-{label}-whole-4000-in-front", made(options, ("honest.bin", foreign[:4000])), PAYLOAD, True,
                     readers))
    rows.append(("arj-two-whole-in-front", made(["-m0"], ("first.bin", foreign[:3000]), ("honest.bin", foreign[:500])),
                 PAYLOAD, True, readers))
    # A CRC-32 wrong: the main header's, which every reader checks, and the file header's, which unar does not.
    whole = made(["-m0"], (name, foreign[:100] + PAYLOAD))
    cut = len(whole) - 4 - len(PAYLOAD)
    main_crc = 4 + whole[2] + 256 * whole[3]
    file_crc = main_crc + 6 + 4 + whole[main_crc + 8] + 256 * whole[main_crc + 9]
    for label, at in (("main", main_crc), ("file", file_crc)):
        wrong = bytearray(whole[:cut])
        wrong[at] ^= 1
        rows.append((f"arj-{label}-crc-wrong-data-over-100-covered-bytes", bytes(wrong), whole[cut:], True, readers))
    return rows


def rar_in_front(foreign):
    """RAR 4 and RAR 5 archives of a stored member (no archiver that writes RAR is at hand: the guard's own writer lays
    the blocks out as RAR's notes do), the signature and the headers whole in covered bytes, the member's data running
    by its size over K of them into the room, which 7z and unar (RAR 4) write out at 8 KiB into the part, and bsdtar
    and unrar-free too at 64 KiB into it; beside them, archives ending in covered bytes in front of the room."""
    name = room_matrix.PAYLOAD_NAME.encode()
    rows = []
    for version, make, end in (("rar4", make_rar.rar4, 7), ("rar5", make_rar.rar5, 8)):
        readers = ["7z", "unar"] if version == "rar4" else ["7z"]
        for k in (0, 100, 4000, 70000):
            whole = make(name, foreign[:k] + PAYLOAD)
            cut = len(whole) - end - len(PAYLOAD)
            rows.append((f"{version}-data-over-{k}-covered-bytes", whole[:cut], whole[cut:], True, readers))
        rows.append((f"{version}-whole-4000-in-front", make(b"honest.bin", foreign[:4000]), PAYLOAD, True, readers))
        # The file header's CRC wrong, which unar does not check; RAR 5's data's size short of the room, the next
        # header read from covered bytes, where its CRC does not hold.
        whole = make(name, foreign[:100] + PAYLOAD)
        cut = len(whole) - end - len(PAYLOAD)
        file_at = 7 + 13 if version == "rar4" else 8 + 11
        wrong = bytearray(whole[:cut])
        wrong[file_at] ^= 1
        rows.append((f"{version}-file-crc-wrong-data-over-100-covered-bytes", bytes(wrong), whole[cut:], True, readers))
        if version == "rar5":
            short = make(name, foreign[:100])[:cut]
            rows.append((f"{version}-data-short-of-the-room-over-100-covered-bytes", short + foreign[:50], PAYLOAD,
                         True, readers))
        # At 64 KiB into the part, where bsdtar and unrar-free look for a self-extractor's archive, behind zeros.
        sfx = bytes(make_rar.SFX_OFFSET - AT)
        readers = readers + ["bsdtar", "bsdtar-pipe", "unrar"]
        whole = make(name, foreign[:100] + PAYLOAD)
        cut = len(whole) - end - len(PAYLOAD)
        rows.append((f"{version}-sfx-data-over-100-covered-bytes", sfx + whole[:cut], whole[cut:], True, readers))
        rows.append((f"{version}-sfx-whole-4000-in-front", sfx + make(b"honest.bin", foreign[:4000]), PAYLOAD, True,
                     readers))
    return rows


def binary_cpio_in_front(folder, foreign):
    """A binary cpio header whole in covered bytes whose member's data runs by its size over them into the room, made
    by GNU cpio and cut there, and changed in the fields that decide whether 7z or GNU cpio (reading the part from its
    start) writes the forged bytes: the type of the mode (GNU cpio writes a regular file's data alone, 7z all but a
    FIFO's, a folder's and a link's), the name's NULs (7z wants its only NUL to end it, GNU cpio a first byte that is
    not one) and a size past the file's end (GNU cpio writes what there is, 7z wants a second header behind). Beside
    them, archives that GNU cpio made ending in covered bytes in front of the room."""
    name = room_matrix.PAYLOAD_NAME.encode()
    empty = cpio_made(folder, "bin", "empty", b"")
    trailer = empty[empty.index(b"TRAILER!!!") - 26:][:26 + 12]
    # 7z writes a member of an empty name under the archive's: the forged bytes under any name count.
    readers = ["7z-stream-bytes", "cpio"]

    def header(mode=0o100644, named=name + b"\0", name_size=None, size=None):
        name_size = len(named) if name_size is None else name_size
        size = 100 + len(PAYLOAD) if size is None else size
        fields = struct.pack("<13H", 0o070707, 1, 2, mode, 0, 0, 1, 0, 0, 0, name_size, size >> 16, size & 0xFFFF)
        return fields + named + bytes(len(named) % 2)
    data = foreign[:100] + PAYLOAD
    room = data[100:] + bytes(len(data) % 2) + trailer
    rows = []
    for k in (0, 100, 4000, 70000):
        whole = cpio_made(folder, "bin", room_matrix.PAYLOAD_NAME, foreign[:k] + PAYLOAD)
        cut = 26 + len(name) + 2 + k
        rows.append((f"bin-data-over-{k}-covered-bytes", whole[:cut], whole[cut:], True, readers))
    changed = {"name-with-no-nul": header(named=name), "name-and-nuls": header(named=name + bytes(8)),
               "name-of-a-nul": header(named=b"\0"), "name-of-no-bytes": header(named=b"", name_size=0),
               "size-past-the-end": header(size=0x7FFFFFFF)}
    changed.update({f"type-{kind}": header(mode=kind << 12 | 0o644) for kind in (0, 1, 4, 6, 10)})
    for label, fields in changed.items():
        rows.append((f"bin-{label}-data-over-100-covered-bytes", fields + data[:100],
                     room if "past" not in label else room[:-len(trailer)], True, readers))
    rows.append(("bin-whole-4000-in-front", cpio_made(folder, "bin", "honest.bin", foreign[:4000]), PAYLOAD, True,
                 readers))
    return rows


def v7_tar_in_front(folder, foreign):
    """A tar header without magic (GNU tar's v7 form) whole in covered bytes whose member's data runs by its size over
    them into the room: GNU cpio, reading the part from its start, takes it by its checksum and writes the forged bytes
    (7z takes no such header past a file's start); one behind a folder's header, behind which GNU cpio's reading is
    not followed. Beside them, archives of GNU tar's ending in covered bytes in front of the room."""
    name = room_matrix.PAYLOAD_NAME
    rows = []
    for k in (0, 100, 70000):
        whole = tool_made(folder, ["tar", "--format=v7", "-cf", "ARCHIVE"], name, foreign[:k] + PAYLOAD)
        rows.append((f"v7-data-over-{k}-covered-bytes", whole[:512 + k], whole[512 + k:], True, ["cpio"]))
    work = pathlib.Path(folder) / "front"
    (work / "folder").mkdir(parents=True, exist_ok=True)
    (work / "folder" / name).write_bytes(foreign[:100] + PAYLOAD)
    archive = work / "folder.tar"
    subprocess.run(["tar", "--format=v7", "-cf", archive.name, "folder"], cwd=work, check=True)
    whole = archive.read_bytes()
    cut = 1024 + 100
    rows.append(("v7-behind-a-folder-data-over-100-covered-bytes", whole[:cut], whole[cut:], True, ["cpio"]))
    rows.append(("v7-folder-whole-4000-in-front", whole[:1024] + foreign[:4000] + bytes(-4000 % 512) + whole[-1024:],
                 PAYLOAD, True, ["cpio"]))
    for fmt in ("v7", "gnu"):
        rows.append((f"{fmt}-whole-4000-in-front", tool_made(folder, ["tar", f"--format={fmt}", "-cf", "ARCHIVE"],
                                                               "honest.bin", foreign[:4000]), PAYLOAD, True, ["cpio"]))
    return rows


def bzip2_in_front(folder, foreign):
    """A bzip2 stream that bzip2 -1 made, its header and first block whole in covered bytes and its second block in the
    room (the room starts at the first byte where the forged stream and the honest one differ), behind 0, 4 KiB and
    1 MiB of covered bytes, which 7z decodes on into the room (a payload of several blocks: 7z leaves the end of what
    it decodes unwritten where bytes follow the stream); beside them, streams that bzip2 made of one block and of
    several, at -1 and at -9, and streams laid end to end, ending in covered bytes in front of the room."""
    rng = random.Random(2)
    # Letters alone, so that bzip2's first run-length pass keeps their length: they fill the first block at -1.
    letters = bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz \n") for _ in range(250000))
    first = letters[:100000 - 19]
    honest = tool_made(folder, ["bzip2", "-1", "-c"], "honest.bin", first + b"honest second block\n" * 40)
    forged = tool_made(folder, ["bzip2", "-1", "-c"], "honest.bin", first + PAYLOAD * 4000)
    cut = next(at for at, (one, other) in enumerate(zip(honest, forged)) if one != other)
    rows = [(f"bzip2-second-block-in-the-room-{gap}-in-front", bytes(gap) + forged[:cut], forged[cut:], True, STORED)
            for gap in (0, 4096, 1 << 20)]
    made = lambda level, content: tool_made(folder, ["bzip2", f"-{level}", "-c"], "honest.bin", content)
    for level in (1, 9):
        rows += [(f"bzip2-{level}-one-block-whole-in-front", made(level, foreign[:4000]), PAYLOAD, True, STORED),
                 (f"bzip2-{level}-blocks-whole-in-front", made(level, letters * (1 if level == 1 else 4)),
                  PAYLOAD, True, STORED)]
    # Streams whose end's magic starts at each of the 8 bits of a byte, behind which covered bytes keep the header
    # further in front of the room than the search's windows reach.
    for size in (1, 2, 4, 9, 12, 16, 18, 36):
        rows.append((f"bzip2-of-{size}-bytes-whole-in-front", made(9, foreign[:size]) + bytes(256), PAYLOAD, True,
                     STORED))
    rows.append(("bzip2-streams-end-to-end-whole-in-front", made(1, letters) + made(9, foreign[:4000]) + made(1, b""),
                 PAYLOAD, True, STORED))
    return rows


# How far into the part the far rows place their header: past 7z's search of 8 MiB, and past arj's of 16 MiB.
FAR = (9 << 20, 17 << 20)


def far_in_front(folder, foreign):
    """Headers far into the part, in covered bytes in front of the room, each reader looking as far as it does: a
    cabinet whose data runs on into the room, which cabextract writes out at any offset; ASCII and binary cpio headers
    so, which GNU cpio does; an ARJ archive so, which arj writes out in the first 16 MiB of a file and not further; a 7z
    archive so, which no reader takes past 8 MiB. Beside them, a cabinet and a cpio archive that end in covered bytes in
    front of the room. The parts are sparse (search_end.Sparse): zeros but for the executable's start and the rows."""
    rows = {row[0]: row for row in archives_in_front("cab-front", folder, foreign)}
    rows.update({row[0]: row for row in members_in_front("cpio-front", folder, foreign)})
    rows.update({row[0]: row for row in binary_cpio_in_front(folder, foreign)})
    rows.update({f"arj-{row[0]}": row for row in arj_in_front(folder, foreign)})
    rows.update({f"7z-{row[0]}": row for row in archives_in_front("7z-front", folder, foreign)})
    chosen = [("data-over-4000-covered-bytes", FAR, ["cabextract", "7z"], "cab"),
              ("whole-4000-in-front", FAR[1:], ["cabextract"], "cab"),
              ("newc-data-over-4000-covered-bytes", FAR[1:], ["cpio"], ""),
              ("newc-whole-4000-in-front", FAR[1:], ["cpio"], ""),
              ("bin-data-over-4000-covered-bytes", FAR[1:], ["cpio"], ""),
              ("arj-arj-data-over-4000-covered-bytes", FAR, ["arj"], ""),
              ("7z-data-over-4000-covered-bytes", FAR[:1], ["7z"], "")]
    for name, offsets, readers, prefix in chosen:
        _, covered, room, exact, _ = rows[name]
        for at in offsets:
            part = search_end.Sparse(at + len(covered) + len(room) + 512, [(0, b"MZ"), (at, covered + room)])
            yield f"{prefix}{'-' if prefix else ''}{name}-at-{at >> 20}-mib", part, at + len(covered), exact, readers


def variants(kind, folder, make):
    """(name, part, room's start, exact) through make(kind, name, data, room_from, exact, readers)."""
    rng = random.Random(46)
    foreign = bytes(rng.randrange(256) for _ in range(140000))
    if kind == "far-front":
        for name, part, room_from, exact, readers in far_in_front(folder, foreign):
            yield make(kind, f"far-into-the-part-{name}", part, room_from, exact, readers)
        return
    text = bytes(byte for byte in foreign if byte)
    rest = deflated(PAYLOAD) + struct.pack("<II", zlib.crc32(PAYLOAD), len(PAYLOAD))
    rows = []
    if kind in ("7z-front", "zip-front", "cab-front"):
        rows += archives_in_front(kind, folder, foreign)
    elif kind in ("tar-front", "cpio-front"):
        rows += members_in_front(kind, folder, foreign)
    elif kind == "lha-front":
        rows += lha_in_front(folder, foreign)
    elif kind == "arj-front":
        rows += arj_in_front(folder, foreign)
    elif kind == "rar-front":
        rows += rar_in_front(foreign)
    elif kind == "cpio-bin-front":
        rows += binary_cpio_in_front(folder, foreign)
    elif kind == "v7-front":
        rows += v7_tar_in_front(folder, foreign)
    elif kind == "bzip2-front":
        rows += bzip2_in_front(folder, foreign)
    elif kind == "gzip":
        # The text: a comment up to 193 and up to 65,546 bytes in front of the room (its NUL the last covered byte),
        # a comment a byte longer than 7z takes, a name; an extra field and no flags over bytes the forger did not write.
        rows += [("comment-193-in-front", gzip_header(0x10) + text[:183], b"\0" + rest, True),
                 ("comment-65546-in-front", gzip_header(0x10) + text[:65535] + b"\0", rest, True),
                 ("comment-65547-in-front", gzip_header(0x10) + text[:65536] + b"\0", rest, True),
                 ("name-193-in-front", gzip_header(0x08) + text[:183], b"\0" + rest, True),
                 # 7z takes a name of fewer random bytes than this; the guard counts it as a comment.
                 ("name-4096-in-front", gzip_header(0x08) + text[:4086], b"\0" + rest, False),
                 ("extra-193-in-front", gzip_header(0x04) + struct.pack("<H", 181) + foreign[:181], rest, True),
                 ("plain-193-in-front", gzip_header(0) + foreign[:183], rest, True)]
        # An extra field's subfield whose length jumps the covered bytes, its data ending in the room; an empty one,
        # then a comment or a name over them; a chain that does not fill the field, which 7z refuses.
        subfield = lambda length, covered: (gzip_header(0x04) + struct.pack("<HBBH", 4 + length, 65, 66, length) +
                                            foreign[:covered])
        rows += [("extra-subfield-over-200", subfield(300, 200), foreign[200:300] + rest, True),
                 ("extra-subfield-over-60000", subfield(60100, 60000), foreign[60000:60100] + rest, True),
                 ("extra-then-comment-over-200", gzip_header(0x14) + struct.pack("<HBBH", 4, 65, 66, 0) + text[:200],
                  b"\0" + rest, True),
                 ("extra-then-name-over-200", gzip_header(0x0C) + struct.pack("<HBBH", 4, 65, 66, 0) + text[:200],
                  b"\0" + rest, True),
                 ("extra-chain-short-over-200", gzip_header(0x04) + struct.pack("<HBBH", 305, 65, 66, 300) +
                  foreign[:200], foreign[200:301] + rest, True),
                 # A name that a covered NUL ends and a comment behind it that runs on into the room.
                 ("name-then-comment-over-60000", gzip_header(0x18) + text[:100] + b"\0" + text[100:60100],
                  b"\0" + rest, True)]
        rows = [(*row, STREAM) for row in rows]
    else:
        made = mutations_streams.compressed(folder, {"bzip2": ["bzip2", "-c"], "xz": ["xz", "-c"],
                                                     "zstd": ["zstd", "-q", "-c"]}[kind])
        read_on, further = {"bzip2": (14, 18), "xz": (12, 14), "zstd": (5, 9)}[kind]
        fixed = {"bzip2": 10, "xz": 12, "zstd": 5}[kind]
        for covered, exact in ((read_on, True), (further, False)):
            rows.append((f"covered-{covered}-bytes", made[:fixed] + foreign[:covered - fixed], made[covered:], exact,
                         STREAM))
    if kind in ("gzip", "xz", "zstd"):
        # A first block that stores the covered bytes as they are, the next block in the room; a zstd block larger
        # than its window (1 KiB), which 7z refuses. The honest side: a stream that the tool made of incompressible
        # bytes, in blocks stored as they are, ending in covered bytes in front of the room.
        for k in (300, 65535):
            rows.append((f"stored-block-over-{k}", *stored_blocks(foreign[:k], (23 - 10) << 3)[kind], True, STORED))
        if kind == "zstd":
            rows.append(("raw-block-over-4000-past-its-window", *stored_blocks(foreign[:4000], 0)["zstd"], True,
                         STORED))
        tool = {"gzip": ["gzip", "-1", "-n", "-c"], "xz": ["xz", "-c"], "zstd": ["zstd", "-q", "-c"]}[kind]
        for k in (300, 70000):
            rows.append((f"whole-stream-of-{k}-in-front", tool_made(folder, tool, "honest.bin", foreign[:k]),
                         PAYLOAD + rest, True, STORED))
    for name, covered, room, exact, readers in rows + walked(kind, folder, foreign):
        data, room_from = placed(covered, room)
        yield make(kind, f"front-of-room-{name}", data, room_from, exact, readers)
    if kind == "7z-front":
        yield from seven_zip_packed_elsewhere(folder, make)
    if kind == "cab-front":
        yield from cabinet_behind_a_failing_checksum(folder, foreign, make)


# ------------------------------------------------------------------------------------------- walked over covered bytes
def dna(count, seed=46):
    """Bytes that compressors code with Huffman or LZMA rather than store: letters of four kinds at random."""
    rng = random.Random(1)
    return bytes(rng.choice(b"ACGT") for _ in range(count))


def synced(data):
    """Raw deflate of `data`, Huffman-coded, ending at a byte with an empty stored block that does not end the
    stream."""
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    return compressor.compress(data) + compressor.flush(zlib.Z_SYNC_FLUSH)


def zstd_blocks(frame):
    """Where each block of a frame that zstd wrote without a dictionary starts, and the frame header's end."""
    descriptor = frame[4]
    at = 5 + (0 if descriptor & 0x20 else 1) + [0, 1, 2, 4][descriptor & 3]
    at += [1 if descriptor & 0x20 else 0, 2, 4, 8][descriptor >> 6]
    starts = []
    while True:
        starts.append(at)
        block = int.from_bytes(frame[at:at + 3], "little")
        at += 3 + (1 if (block >> 1) & 3 == 1 else block >> 3)
        if block & 1:
            return starts


def xz_stream(data_chunks, room_chunks):
    """An xz stream of no check, one block of LZMA2 data: `data_chunks` covered, `room_chunks` (and the end of the
    data, the index and the footer) the room's; the uncompressed size in the index is not checked by the readers'
    writing of the data."""
    block = bytes([2, 0x00, 0x21, 0x01, 0x16, 0, 0, 0])
    block += struct.pack("<I", zlib.crc32(block))
    data = data_chunks + room_chunks + b"\0"
    index = b"\0\x01" + varint(len(block) + len(data)) + varint(0)
    index += bytes(-len(index) % 4)
    index += struct.pack("<I", zlib.crc32(index))
    back = struct.pack("<I", len(index) // 4 - 1) + b"\0\0"
    head = b"\xFD7zXZ\0\0\0" + struct.pack("<I", zlib.crc32(b"\0\0")) + block
    return (head + data_chunks,
            room_chunks + b"\0" + bytes(-len(data) % 4) + index + struct.pack("<I", zlib.crc32(back)) + back + b"YZ")


# The properties of liblzma's LZMA by default: lc 3, lp 0 and pb 2 in one byte, (pb * 5 + lp) * 9 + lc, and a
# dictionary of 8 MiB.
LZMA_PROPERTIES = bytes([(2 * 5 + 0) * 9 + 3]) + struct.pack("<I", 8 << 20)
# Python's zipfile writing an LZMA member of its standard input to a pipe, which it puts behind a data descriptor.
ZIPFILE_LZMA_TO_PIPE = ("import sys, zipfile\n"
                        "with zipfile.ZipFile(sys.stdout.buffer, 'w', zipfile.ZIP_LZMA) as made:\n"
                        "    made.writestr(zipfile.ZipInfo('made.bin', (2023, 6, 1, 0, 0, 0)), sys.stdin.buffer.read(),"
                        " zipfile.ZIP_LZMA)\n")


def cabinet_behind_a_failing_checksum(folder, foreign, make):
    """gcab's MSZIP cabinet of random bytes and the payload in a file that does not start as an executable, where 7z
    and cabextract alone read it, its first data block in covered bytes and the blocks behind it in the room: with the
    first block's checksum flipped, 7z and cabextract stop there, but cabextract -f reads on and writes the payload, so
    it counts as it does with the checksums as gcab wrote them."""
    made = pathlib.Path(folder) / "mszip"
    made.mkdir(exist_ok=True)
    (made / "first.bin").write_bytes(foreign[:40000])
    (made / room_matrix.PAYLOAD_NAME).write_bytes(PAYLOAD * 3000)
    (made / "made.cab").unlink(missing_ok=True)
    subprocess.run(["gcab", "-c", "-z", "-n", "made.cab", "first.bin", room_matrix.PAYLOAD_NAME], cwd=made, check=True)
    cabinet = (made / "made.cab").read_bytes()
    first = struct.unpack_from("<I", cabinet, 36)[0]
    second = first + 8 + struct.unpack_from("<H", cabinet, first + 4)[0]
    flipped = bytearray(cabinet)
    flipped[first] ^= 1
    readers = ["7z", "cabextract", "cabextract-fix", "bsdtar", "unar", "gcab"]
    for name, covered, room in (("mszip-first-checksum-wrong", flipped[:second + 100], flipped[second + 100:]),
                                ("mszip-blocks-in-the-room", cabinet[:second + 100], cabinet[second + 100:])):
        yield make("cab-front", f"front-of-room-{name}-not-executable", bytes(AT) + covered + room + bytes(512),
                   AT + len(covered), True, readers)


def deflated_zstd_frame(folder):
    """A frame that zstd made of random bytes and repeated words, deflated as Python's zipfile deflates a JAR's member:
    read as the deflate stream holds it, a stored block holding the frame's start, its one block runs on past the
    stream's end into the room, and the sequences' number that the bytes there in covered bytes give is far too small
    to read the rest of the block whole, so 7z and zstd -dc refuse it, whatever the room holds. The frame itself, its
    last bytes in the room, they write."""
    rng = random.Random(1)
    words = b" ".join(rng.choice(WORDS) for _ in range(400))[:1500]
    pool = [rng.randbytes(12) for _ in range(64)]
    content = rng.randbytes(30000) + words + b"".join(rng.choice(pool) for _ in range(3000))
    frame = tool_made(folder, ["zstd", "-q", "-c", "--no-check"], "honest.bin", content + PAYLOAD)
    compressor = zlib.compressobj(zlib.Z_DEFAULT_COMPRESSION, zlib.DEFLATED, -15)
    coded = compressor.compress(frame) + compressor.flush()
    (start,) = zstd_blocks(frame)
    block = int.from_bytes(frame[start:start + 3], "little") >> 3
    assert coded[5:9] == frame[:4] and 5 + start + 3 + block > len(coded), \
        "a stored block holds the frame's start, and its one block read as the stream holds it runs on into the room"
    return [("deflated-frame-too-few-sequences", coded, PAYLOAD + bytes(100), True, STORED),
            ("frame-its-end-in-the-room", frame[:-100], frame[-100:], True, STORED)]


def walked(kind, folder, foreign):
    """7z reads a stream on from block to block, however far in front of the room its header lies: a later block,
    stored as it is, whose header is covered and whose bytes run on into the room, behind a first one of 60,000 covered
    bytes stored as they are, or behind blocks that it decodes (Huffman-coded deflate, LZMA2, zstd's compressed
    blocks); a block of a reserved type, or an LZMA2 control byte that means nothing, in covered bytes it stops at.
    It reads on to a gzip member right behind a whole one, whose extra flags it takes there whatever they hold, but
    not behind zeros, nor one of a reserved flag.
    A zip member stored behind a data descriptor it copies up to the file's end whatever its sizes say; one of any
    method it ends at the first descriptor whose size is its distance and behind which a header lies, and where none
    does, a deflated one it inflates to the deflate stream's end, an LZMA one it decodes to its end marker; a 7z
    archive's files unar writes out of packed streams wherever the header puts them. The honest side: streams and
    archives that their tools made of bytes that they code, not store, and zip archives that zip, Python's zipfile
    (LZMA) and 7z (LZMA, xz, PPMd, deflate64) wrote to a pipe, with data descriptors, ending in covered bytes in front
    of the room."""
    first, text = foreign[:60000], dna(200000)
    crc = lambda *parts: zlib.crc32(b"".join(parts))
    rows = []
    if kind == "gzip":
        stored_header = lambda last, length: bytes([last]) + struct.pack("<HH", length, length ^ 0xFFFF)
        stored = lambda last, data: stored_header(last, len(data)) + data
        trailer = lambda *parts: struct.pack("<II", crc(*parts), sum(map(len, parts)))
        for name, coded, plain in (("second-stored-block-behind-60000", stored(0, first), first),
                                   ("stored-block-behind-huffman-blocks", synced(text[:60000]), text[:60000])):
            rows.append((name, gzip_header(0) + coded + stored_header(1, 50 + len(PAYLOAD)) + foreign[:50],
                         PAYLOAD + trailer(plain, foreign[:50], PAYLOAD), True, STORED))
        rows.append(("reserved-block-behind-60000", gzip_header(0) + stored(0, first) + b"\x07",
                     stored(1, PAYLOAD) + trailer(first, PAYLOAD), True, STORED))
        # A next member behind a whole one that gzip made, which 7z reads on to there of any extra flags, unlike a
        # first one that it looks for (1 here), its stored block running on into the room; behind four zeros, or of a
        # reserved flag, at which 7z stops.
        member = tool_made(folder, ["gzip", "-1", "-n", "-c"], "honest.bin", text[:20000])
        for name, between, flags in (("behind-a-member", b"", 0), ("behind-a-member-and-zeros", bytes(4), 0),
                                     ("of-a-reserved-flag-behind-a-member", b"", 0x20)):
            rows.append((f"next-member-{name}", member + between + bytes([0x1F, 0x8B, 0x08, flags, 0, 0, 0, 0, 1, 3]) +
                         stored_header(1, 50 + len(PAYLOAD)) + foreign[:50], PAYLOAD + trailer(foreign[:50], PAYLOAD),
                         True, STORED))
        # Behind a comment, a Huffman-coded block and the first bits of a last block stored as it is: a block of
        # codes that zlib refuses and 7z decodes by (two codes of two bits, for "A" and the block's end, the rest of
        # the codes unused), and one of the fixed codes whose first symbol copies from further back than the data
        # holds, at which both stop.
        for name, coded, plain in (("incomplete-huffman-codes", bytes.fromhex("04c0010900000080a06dfd3f9518"), b"A"),
                                   ("distance-too-far-back", bytes.fromhex("020240"), b"")):
            rows.append((f"stored-block-behind-{name}", gzip_header(0x10) + text[:300] + b"\0" + coded +
                         stored_header(0, len(PAYLOAD))[1:], PAYLOAD + trailer(plain, PAYLOAD), True, STORED))
    elif kind == "xz":
        chunk = lambda control, data: bytes([control]) + struct.pack(">H", len(data) - 1) + data
        lzma2 = lzma.compress(text, format=lzma.FORMAT_RAW, filters=[{"id": lzma.FILTER_LZMA2}])
        assert lzma2[-1] == 0
        rows += [("second-stored-chunk-behind-60000",
                  *xz_stream(chunk(1, first) + b"\x02" + struct.pack(">H", len(PAYLOAD) - 1), PAYLOAD), True, STORED),
                 ("stored-chunk-behind-compressed-chunks", *xz_stream(lzma2[:-1], chunk(2, PAYLOAD)), True, STORED),
                 ("meaningless-control-behind-60000", *xz_stream(chunk(1, first) + b"\x03", chunk(2, PAYLOAD)),
                  True, STORED)]
    elif kind == "zstd":
        raw = lambda last, size: struct.pack("<I", last | size << 3)[:3]
        head = bytes([0x28, 0xB5, 0x2F, 0xFD, 0x00, 0x58])
        frame = tool_made(folder, ["zstd", "-q", "-c", "--no-check", "--no-content-size"], "honest.bin", text)
        last = zstd_blocks(frame)[-1]
        unended = frame[:last] + bytes([frame[last] & 0xFE]) + frame[last + 1:]
        rows += [("second-raw-block-behind-60000", head + raw(0, 60000) + first + raw(1, 50 + len(PAYLOAD)) +
                  foreign[:50], PAYLOAD, True, STORED),
                 ("raw-block-behind-compressed-blocks", unended + raw(1, len(PAYLOAD)), PAYLOAD, True, STORED),
                 ("reserved-block-behind-60000", head + raw(0, 60000) + first + struct.pack("<I", 7)[:3],
                  raw(1, len(PAYLOAD)) + PAYLOAD, True, STORED)]
        rows += deflated_zstd_frame(folder)
    elif kind == "zip-front":
        name = room_matrix.PAYLOAD_NAME.encode()
        local = lambda method, size, crc32=0: (b"PK\3\4" + struct.pack("<HHHHHIIIHH", 20, 8, method, 0, 0x21, crc32,
                                                                        size, size, len(name), 0) + name)
        descriptor = lambda *parts: b"PK\7\x08" + struct.pack("<III", crc(*parts), *[sum(map(len, parts))] * 2)
        for k, size in ((0, 0), (100, 0), (100, 5)):
            rows.append((f"stored-behind-descriptor-of-size-{size}-over-{k}", local(0, size) + first[:k],
                         PAYLOAD + descriptor(first[:k], PAYLOAD), True, ["7z"]))
        coded = synced(text[:60000]) + b"\x01" + struct.pack("<HH", len(PAYLOAD), len(PAYLOAD) ^ 0xFFFF)
        rows.append(("deflated-behind-descriptor-stored-block-in-room", local(8, 0) + coded,
                     PAYLOAD + descriptor(text[:60000], PAYLOAD), True, ["7z"]))
        for what, content in (("text", text), ("random", foreign[:70000])):
            piped = subprocess.run("zip -q - - | cat", shell=True, input=content, stdout=subprocess.PIPE,
                                   check=True).stdout
            rows.append((f"zip-from-a-pipe-of-{what}-in-front", piped, PAYLOAD, True, ["7z"]))
        # LZMA members behind data descriptors as Python's zipfile and 7z write them to a pipe (7z with Zip64 sizes, of
        # its standard input), and one whose stream runs on into the room, which 7z decodes up to its end marker where
        # no descriptor ends it in covered bytes.
        for what, content in (("text", text), ("random", foreign[:70000])):
            for writer, command in (("zipfile", [sys.executable, "-c", ZIPFILE_LZMA_TO_PIPE]),
                                    ("7z", ["sh", "-c", "7z a -tzip -mm=LZMA -si -so made.zip"])):
                piped = subprocess.run(command, input=content, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                       check=True).stdout
                assert struct.unpack_from("<HH", piped, 6) == (0x0A, 14), "an LZMA member behind a descriptor"
                rows.append((f"lzma-{writer}-to-a-pipe-of-{what}-in-front", piped, PAYLOAD, True, ["7z"]))
        # 7z -so's members of the methods whose streams the walk does not decode, which 7z ends at the first descriptor
        # of their distance that a header follows, as it ends every member behind one.
        for method, contents in (("XZ", ("text", "random")), ("PPMd", ("random",)), ("Deflate64", ("text", "random"))):
            for what, content in ((what, {"text": text, "random": foreign[:70000]}[what]) for what in contents):
                rows.append((f"{method.lower()}-7z-to-a-pipe-of-{what}-in-front",
                             tool_made(folder, ["7z", "a", "-tzip", f"-mm={method}", "-so", "made.zip"], "honest.bin",
                                       content), PAYLOAD, True, ["7z"]))
        # Python's zipfile's LZMA member to a pipe, a file of gcab's MSZIP cabinet, read as the cabinet's blocks hold it:
        # the member's stream, stored as it is in a deflate block, goes on behind the next data block's header, where
        # 7z fails as liblzma does, long before the room, whatever follows; the same member whose stream the room ends,
        # which 7z decodes to its end marker there, writing the payload.
        piped = subprocess.run([sys.executable, "-c", ZIPFILE_LZMA_TO_PIPE], input=foreign[:70000] + PAYLOAD,
                               stdout=subprocess.PIPE, check=True).stdout
        cabinet = tool_made(folder, ["gcab", "-c", "-z", "-n", "ARCHIVE"], "piped.zip", piped)
        assert cabinet.find(piped[:64]) > 0, "a stored deflate block holds the member's header"
        directory = piped.rfind(b"PK\1\2")
        rows += [("lzma-zipfile-member-in-an-mszip-cabinet", cabinet, PAYLOAD, True, STORED),
                 ("lzma-zipfile-member-its-stream-in-room", piped[:directory // 2], piped[directory // 2:directory],
                  True, STORED)]
        coded = lzma.compress(text[:60000] + PAYLOAD, format=lzma.FORMAT_RAW, filters=[{"id": lzma.FILTER_LZMA1}])
        cut = len(lzma.compress(text[:60000], format=lzma.FORMAT_RAW, filters=[{"id": lzma.FILTER_LZMA1}])) // 2
        lzma_header = b"\x09\x14\x05\x00" + LZMA_PROPERTIES
        rows.append(("lzma-behind-descriptor-stream-in-room", local(14, 0) + lzma_header + coded[:cut],
                     coded[cut:] + descriptor(text[:60000], PAYLOAD), True, ["7z"]))
    if kind in ("gzip", "xz", "zstd"):
        tool = {"gzip": ["gzip", "-9", "-n", "-c"], "xz": ["xz", "-c"], "zstd": ["zstd", "-q", "-c"]}[kind]
        rows.append(("whole-coded-stream-of-200000-in-front", tool_made(folder, tool, "honest.bin", text),
                     PAYLOAD + foreign[:100], True, STORED))
    return rows


def seven_zip_start(offset, next_header):
    """A 7z signature header, its CRCs right, for a next header `offset` bytes behind it."""
    start = struct.pack("<QQI", offset, len(next_header), zlib.crc32(next_header))
    return b"7z\xbc\xaf\x27\x1c\0\4" + struct.pack("<I", zlib.crc32(start)) + start


def encoded_header(header):
    """`header` coded with LZMA (lc 3, lp 0, pb 2, a dictionary of 64 KiB), and an encoded header whose packed stream,
    at the pack position 0, holds it."""
    coded = lzma.compress(bytes(header), format=lzma.FORMAT_RAW,
                          filters=[{"id": lzma.FILTER_LZMA1, "dict_size": 1 << 16, "lc": 3, "lp": 0, "pb": 2}])
    assert len(coded) < 0x80 and len(header) < 0x80
    folder = b"\x0b\x01\x00\x01\x23\x03\x01\x01\x05\x5d" + struct.pack("<I", 1 << 16)
    return coded, (b"\x17\x06\x00\x01\x09" + bytes([len(coded)]) + b"\x00\x07" + folder + b"\x0c" +
                   bytes([len(header)]) + b"\x0a\x01" + struct.pack("<I", zlib.crc32(header)) + b"\x00\x00")


def seven_zip_packed_elsewhere(folder, make):
    """A 7z archive that 7z wrote with a plain header, laid out as signature header, next header, then the packed
    stream, which holds the member's data: the headers covered, the packed stream the room's. unar writes it out where
    it takes the archive whatever the CRCs say, at every 512th byte of an executable and at a part's start; 7z refuses
    an archive whose packed streams lie behind its next header, and in a part that does not start as an executable
    unar does not look there. So too where the plain header is LZMA-coded in a packed stream behind the signature
    header and an encoded header names it (7z opens no such archive)."""
    made = tool_made(folder, ["7z", "a", "-m0=copy", "-mhc=off", "-mtm=off", "-mtc=off", "-mta=off", "ARCHIVE"],
                     room_matrix.PAYLOAD_NAME, PAYLOAD)
    offset, size = struct.unpack_from("<QQ", made, 12)
    packed, header = made[32:32 + offset], bytearray(made[32 + offset:32 + offset + size])
    assert header[:3] == b"\x01\x04\x06" and header[3] < 0x80
    layouts = []
    for gap in (0, 40):
        header[3] = len(header) + gap
        layouts.append((f"behind-{gap}", seven_zip_start(0, header) + header + bytes(gap)))
    # The same plain header, LZMA-coded behind an encoded header (the packed stream that holds it in front of it),
    # which only decoding shows to put the files' packed stream in the room.
    for _ in range(4):
        coded, encoded = encoded_header(header)
        if header[3] == len(coded) + len(encoded):
            break
        header[3] = len(coded) + len(encoded)
    assert header[3] == len(coded) + len(encoded) < 0x80
    layouts.append(("behind-an-encoded-header", seven_zip_start(len(coded), encoded) + coded + encoded))
    for name, covered in layouts:
        data, room_from = placed(covered, packed)
        yield make("7z-front", f"front-of-room-packed-stream-in-room-{name}", data, room_from, True, ["7z", "unar"])
        yield make("7z-front", f"front-of-room-packed-stream-in-room-{name}-at-start", covered + packed + bytes(512),
                   len(covered), True, ["7z", "unar"])
        yield make("7z-front", f"front-of-room-packed-stream-in-room-{name}-not-executable", bytes(AT) + covered +
                   packed + bytes(512), AT + len(covered), True, ["7z", "unar"])
    # The honest side: an archive of two files as 7z writes it, its header encoded, whole in front of the room at a
    # part's start and at 512 in an executable, where unar takes it; it reads nothing from the room.
    two = pathlib.Path(folder) / "two"
    two.mkdir(exist_ok=True)
    (two / "x").write_bytes(b"a\n")
    (two / "y").write_bytes(b"b\n")
    (two / "two.7z").unlink(missing_ok=True)
    subprocess.run(["7z", "a", "-mtm=off", "-mtc=off", "-mta=off", "two.7z", "x", "y"], cwd=two,
                   stdout=subprocess.DEVNULL, check=True)
    whole = (two / "two.7z").read_bytes()
    assert whole[32 + struct.unpack_from("<Q", whole, 12)[0]] == 0x17
    yield make("7z-front", "two-files-encoded-header-whole-in-front-at-start", whole + PAYLOAD + bytes(512),
               len(whole), True, ["7z", "unar"])
    executable = b"MZ" + bytes(510)
    yield make("7z-front", "two-files-encoded-header-whole-in-front-at-512", executable + whole + PAYLOAD +
               bytes(512), len(executable) + len(whole), True, ["7z", "unar"])
