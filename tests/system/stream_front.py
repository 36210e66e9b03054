"""Headers whose fixed part lies in covered bytes in front of a part's room, for detector_variants.py: the bytes between
the header and the room are covered, so the forger did not write them, and the room holds the rest as he writes it.
7z reads on from such a header, by the header's own fields, over the covered bytes into the room where those fields
say (the guard's carry): a gzip stream's extra field, whose chain of subfields must fill it exactly, one subfield's
length jumping the covered bytes; its comment or name, over any bytes but a NUL, a comment of up to 65,535 of them, a
name that a covered NUL ends and a comment behind it; a first block that stores the covered bytes as they are (gzip's
stored block, xz's uncompressed LZMA2 chunk, zstd's raw block, no larger than its window), the next block in the
room; a 7z start header whose next header lies in the room; a zip local header whose stored data runs into it; a
tar or ASCII cpio header (of each form that GNU cpio writes) whose member's data does, which GNU cpio writes too; an LHA
header of levels 0 to 2 whose stored member's data does, which lhasa writes too. Each
is judged both ways, beside the honest side: streams and archives that their own tools made (stored blocks of
incompressible bytes among them) and that end in covered bytes in front of the room, which 7z reads whole and the
guard must not count. bzip2's block CRC (4 bytes), xz's stream header and zstd's magic and descriptor are what 7z
reads on through whatever they hold; behind them, what it reads of covered bytes depends on what they hold, and the
guard counts any header within 192 bytes of the room, so those rows are judged one way.
"""
import functools
import pathlib
import random
import struct
import subprocess
import zlib

import mutations_streams
import room_matrix

PAYLOAD = mutations_streams.PAYLOAD
# Where the header starts in the part, which starts as an executable.
AT = 0x2000
KINDS = ("gzip", "bzip2", "xz", "zstd", "7z-front", "zip-front", "cab-front", "tar-front", "cpio-front", "lha-front")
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


def variants(kind, folder, make):
    """(name, part, room's start, exact) through make(kind, name, data, room_from, exact, readers)."""
    rng = random.Random(46)
    foreign = bytes(rng.randrange(256) for _ in range(140000))
    text = bytes(byte for byte in foreign if byte)
    rest = deflated(PAYLOAD) + struct.pack("<II", zlib.crc32(PAYLOAD), len(PAYLOAD))
    rows = []
    if kind in ("7z-front", "zip-front", "cab-front"):
        rows += archives_in_front(kind, folder, foreign)
    elif kind in ("tar-front", "cpio-front"):
        rows += members_in_front(kind, folder, foreign)
    elif kind == "lha-front":
        rows += lha_in_front(folder, foreign)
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
    for name, covered, room, exact, readers in rows:
        data, room_from = placed(covered, room)
        yield make(kind, f"front-of-room-{name}", data, room_from, exact, readers)
