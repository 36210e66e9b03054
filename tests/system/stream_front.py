"""Compressed streams whose header lies in covered bytes in front of a part's room, for detector_variants.py: the
bytes between the header and the room are covered, so the forger did not write them, and the room holds the rest of
the stream as he writes it. 7z reads a gzip stream's comment on through any bytes but a NUL, up to 65,535 of them, and
its name as far as its bytes let it (915 random ones), so such a header counts as far in front of the room as its text
reaches it over covered bytes without a NUL; its extra field it does not read over bytes that the forger did not write.
bzip2's block CRC (4 bytes), xz's stream header and zstd's magic and descriptor are what 7z reads on through whatever
they hold; behind them, what it reads of covered bytes depends on what they hold, and the guard counts any header
within 192 bytes of the room, so those rows are judged one way.
"""
import random
import struct
import zlib

import mutations_streams

PAYLOAD = mutations_streams.PAYLOAD
# Where the header starts in the part, which starts as an executable.
AT = 0x2000
KINDS = ("gzip", "bzip2", "xz", "zstd")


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


def variants(kind, folder, make):
    """(name, part, room's start, exact) through make(kind, name, data, room_from, exact)."""
    rng = random.Random(46)
    foreign = bytes(rng.randrange(256) for _ in range(70000))
    text = bytes(byte for byte in foreign if byte)
    rest = deflated(PAYLOAD) + struct.pack("<II", zlib.crc32(PAYLOAD), len(PAYLOAD))
    rows = []
    if kind == "gzip":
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
    else:
        made = mutations_streams.compressed(folder, {"bzip2": ["bzip2", "-c"], "xz": ["xz", "-c"],
                                                     "zstd": ["zstd", "-q", "-c"]}[kind])
        read_on, further = {"bzip2": (14, 18), "xz": (12, 14), "zstd": (5, 9)}[kind]
        fixed = {"bzip2": 10, "xz": 12, "zstd": 5}[kind]
        for covered, exact in ((read_on, True), (further, False)):
            rows.append((f"covered-{covered}-bytes", made[:fixed] + foreign[:covered - fixed], made[covered:], exact))
    for name, covered, room, exact in rows:
        data, room_from = placed(covered, room)
        yield make(kind, f"front-of-room-{name}", data, room_from, exact)
