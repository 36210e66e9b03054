"""Compressed streams (gzip, xz, bzip2, zstd, lzma) as their own compressors write the payload, with every field of the
stream's header mutated, for detector_variants.py to judge both ways in a part that readers write out as a file of its
own (7z's CERTIFICATE, a catalogue, a signature block): 7z, told no type, takes gzip, xz, bzip2 and zstd anywhere in
such a file and lzma at its start; unar takes gzip, xz, bzip2 and lzma at a file's start alone. A variant is taken where
a reader writes the payload's first bytes out.

Where a mutation moves the compressed data away from where its header says it starts (a flag that adds a field that
is not there, a frame header descriptor that sizes its fields otherwise, an lzma properties byte that decodes the data
otherwise), whether a reader writes the payload depends on the data behind the header, and the row is judged one way.
"""
import os
import pathlib
import random
import struct
import subprocess
import zlib

PAYLOAD = b"not covered by any signature\n"
# The start of a part, the same part at an odd place behind zeros, and behind an executable's start.
PLACES = [(0, False), (0x1003, False), (0x1003, True)]
KINDS = ("gzip", "xz", "bzip2", "zstd", "lzma")
RANDOM_VALUES = 2


def compressed(folder, command):
    """What the compressor writes of the payload on its standard output."""
    path = pathlib.Path(folder) / "payload.txt"
    path.write_bytes(PAYLOAD)
    os.utime(path, (1672531200, 1672531200))
    return subprocess.run(command + [str(path)], stdout=subprocess.PIPE, check=True).stdout


def byte_values(own, rng, bits=True):
    """A byte field's values: 0, 0xFF, random ones and its own with each bit flipped."""
    values = [0, 0xFF] + [rng.randrange(256) for _ in range(RANDOM_VALUES)]
    values += [own ^ (1 << bit) for bit in range(8)] if bits else [own ^ 1]
    return [value for value in dict.fromkeys(values) if value != own]


def with_byte(data, at, value):
    return data[:at] + bytes([value]) + data[at + 1:]


def gzip_mutations(folder, rng):
    """gzip -n writes no name and no time; gzip without -n the name and the file's time (FNAME, MTIME). The flags'
    fields are put in as RFC 1952 lays them out, FHCRC's CRC right and wrong."""
    plain = compressed(folder, ["gzip", "-n", "-c"])
    named = compressed(folder, ["gzip", "-c"])
    yield "as-made", plain, True
    yield "named-as-made", named, True
    for at, field in enumerate(("id1", "id2", "cm")):
        for value in byte_values(plain[at], rng, bits=True):
            yield f"{field}-{value:#04x}", with_byte(plain, at, value), True
    for bit in range(8):
        # FTEXT and the reserved bits move nothing; the others make the reader look for fields that are not there.
        yield f"flg-bit-{bit}", with_byte(plain, 3, plain[3] ^ (1 << bit)), bit in (0, 5, 6, 7)
    mtime = struct.unpack_from("<I", named, 4)[0]
    for value in [0, 0xFFFFFFFF, rng.randrange(1 << 32)] + [mtime ^ (1 << bit) for bit in range(0, 32, 5)]:
        yield f"mtime-{value:#x}", named[:4] + struct.pack("<I", value) + named[8:], True
    for field, at in (("xfl", 8), ("os", 9)):
        # The extra flags of the slowest and the fastest level, as gzip -9 and -1 write them.
        for value in dict.fromkeys([2, 4] * (field == "xfl") + byte_values(plain[at], rng, bits=False)):
            yield f"{field}-{value:#04x}", with_byte(plain, at, value), True
    head, body = plain[:10], plain[10:]

    def flagged(flags, fields):
        return head[:3] + bytes([head[3] | flags]) + head[4:] + fields + body
    extra = b"AB" + struct.pack("<H", 4) + b"data"
    yield "fextra", flagged(0x04, struct.pack("<H", len(extra)) + extra), True
    yield "fextra-empty", flagged(0x04, struct.pack("<H", 0)), True
    yield "fextra-xlen-past-the-end", flagged(0x04, struct.pack("<H", 0xFFFF) + extra), True
    yield "fname", flagged(0x08, b"other.txt\0"), True
    # A name without its NUL runs on into the data, which the NUL that it holds cuts short.
    yield "fname-unterminated", flagged(0x08, b"other.txt" * 8), False
    yield "fcomment", flagged(0x10, b"a comment\0"), True
    yield "fname-fcomment", flagged(0x18, b"other.txt\0a comment\0"), True
    crc = zlib.crc32(head[:3] + bytes([head[3] | 0x02]) + head[4:]) & 0xFFFF
    yield "fhcrc-right", flagged(0x02, struct.pack("<H", crc)), True
    yield "fhcrc-wrong", flagged(0x02, struct.pack("<H", crc ^ 0x5A5A)), True
    yield "ftext-fhcrc-fextra-fname-fcomment", flagged(0x1F, struct.pack("<H", len(extra)) + extra +
                                                        b"other.txt\0a comment\0" + struct.pack("<H", 0)), True


def xz_mutations(folder, rng):
    """xz writes the stream flags (the check's type, CRC-64 by default) and their CRC-32 behind the magic, then the
    first block's header: its size in 4-byte units, its flags and its CRC-32."""
    data = compressed(folder, ["xz", "-c"])
    crc32 = compressed(folder, ["xz", "-C", "crc32", "-c"])
    yield "as-made", data, True
    yield "check-crc32-as-made", crc32, True
    for at in range(6):
        for value in (0, data[at] ^ 0x01, data[at] ^ 0x80):
            yield f"magic-{at}-{value:#04x}", with_byte(data, at, value), True

    def with_flags(flags, right):
        changed = data[:6] + flags + data[8:]
        if right:
            changed = changed[:8] + struct.pack("<I", zlib.crc32(flags)) + changed[12:]
        return changed
    flags = data[6:8]
    for index in range(2):
        for value in byte_values(flags[index], rng, bits=True):
            changed = bytearray(flags)
            changed[index] = value
            # Another check type sizes the check behind each block otherwise, which the data's end does not match.
            moves = index == 1 and (value & 0x0F) != (flags[1] & 0x0F) and not (value & 0xF0)
            for right in (True, False):
                yield (f"flags-{index}-{value:#04x}-crc-{'right' if right else 'wrong'}",
                       with_flags(bytes(changed), right), not moves)
    yield "flags-crc-wrong", data[:8] + struct.pack("<I", zlib.crc32(flags) ^ 1) + data[12:], True
    # The block header, whose own CRC-32 is left as it is: 7z reads it only as it decodes the block.
    for field, at in (("block-header-size", 12), ("block-flags", 13)):
        for value in byte_values(data[at], rng, bits=False):
            yield f"{field}-{value:#04x}", with_byte(data, at, value), False


def bzip2_mutations(folder, rng):
    """bzip2 writes "BZh", the block size as a digit, then the first block's magic."""
    data = compressed(folder, ["bzip2", "-c"])
    yield "as-made", data, True
    for level in b"1234568":
        yield f"level-{chr(level)}-as-made", compressed(folder, ["bzip2", f"-{chr(level)}", "-c"]), True
    for at in range(3):
        for value in (0, data[at] ^ 0x01, data[at] ^ 0x80):
            yield f"magic-{at}-{value:#04x}", with_byte(data, at, value), True
    for value in sorted(set(b"0:a" + bytes([0, 0xFF, data[3] ^ 0x80, data[3] ^ 0x10]))):
        yield f"level-{value:#04x}", with_byte(data, 3, value), True
    for at in range(4, 10):
        for value in (0, data[at] ^ 0x01):
            yield f"block-magic-{at - 4}-{value:#04x}", with_byte(data, at, value), True
    yield "end-of-stream-magic", data[:4] + bytes([0x17, 0x72, 0x45, 0x38, 0x50, 0x90]) + data[10:], True
    # The first block's pointer, 24 bits behind its CRC and the randomised bit: one inside the block decodes the data
    # otherwise, and one at or behind its length, up to the most that the level holds, leaves nothing that the guard
    # can tell from the header; one past that no reader writes anything of.
    bits = int.from_bytes(data[14:18], "big")
    with_pointer = lambda value: data[:14] + ((bits & ~(0xFFFFFF << 7)) | value << 7).to_bytes(4, "big") + data[18:]
    level = data[3] - ord("0")
    for value in (0, 1, level * 100_000, level * 100_000 + 10):
        yield f"pointer-{value}", with_pointer(value), False
    for value in (level * 100_000 + 11, 1 << 23, 0xFFFFFF):
        yield f"pointer-{value}", with_pointer(value), True


def zstd_mutations(folder, rng):
    """zstd writes the magic, the frame header descriptor (a single segment with the content's size, a checksum), then
    the frame's fields; zstd --no-check writes no checksum, and -D a dictionary's id."""
    data = compressed(folder, ["zstd", "-q", "-c"])
    yield "as-made", data, True
    yield "no-check-as-made", compressed(folder, ["zstd", "-q", "--no-check", "-c"]), True
    for at in range(4):
        for value in (0, data[at] ^ 0x01, data[at] ^ 0x80):
            yield f"magic-{at}-{value:#04x}", with_byte(data, at, value), True
    descriptor = data[4]
    for bit in range(8):
        # Bits 0 and 1 (the dictionary id's size), 5 (a single segment) and 6 and 7 (the content size's) move the
        # fields behind; 2 (the checksum) asks for 4 bytes at the end; 3 is reserved and 4 unused.
        yield f"descriptor-bit-{bit}", with_byte(data, 4, descriptor ^ (1 << bit)), bit in (3, 4)
    # A window descriptor, where the frame is not a single segment: the content size's field becomes the window's.
    windowed = data[:4] + bytes([descriptor & ~0x20 & 0x3F]) + bytes([0x58]) + data[6:]
    for value in (0, 0x58, 0xFF, 0x80, rng.randrange(256)):
        yield f"window-{value:#04x}", windowed[:5] + bytes([value]) + windowed[6:], False
    for size, flag in ((1, 1), (2, 2), (4, 3)):
        for dictionary in (0, 1, (1 << (8 * size)) - 1):
            yield (f"dictionary-id-{size}-{dictionary:#x}",
                   data[:4] + bytes([descriptor | flag]) + dictionary.to_bytes(size, "little") + data[5:], True)
    yield "checksum-wrong", data[:-4] + bytes(byte ^ 0xFF for byte in data[-4:]), True


def lzma_mutations(folder, rng):
    """lzma writes the properties byte (lc, lp, pb), the dictionary's size and the data's size in 8 bytes."""
    data = compressed(folder, ["lzma", "-c"])
    yield "as-made", data, True
    for value in [0, 1, 0x5D, 224, 225, 0xFF] + [data[0] ^ (1 << bit) for bit in range(8)]:
        if value != data[0]:
            # Another lc, lp or pb decodes the data otherwise.
            yield f"properties-{value:#04x}", with_byte(data, 0, value), value >= 225
    own = struct.unpack_from("<I", data, 1)[0]
    values = [0, 1, 4095, 4096, 3 << 20, (1 << 20) + 1, 0x7FFFFFFF, 0xFFFFFFFF, rng.randrange(1 << 32)] + \
        [own ^ (1 << bit) for bit in range(32)]
    for value in dict.fromkeys(value for value in values if value != own):
        yield f"dictionary-{value:#x}", data[:1] + struct.pack("<I", value) + data[5:], True
    for label, value in (("unknown", (1 << 64) - 1), ("true", len(PAYLOAD)), ("zero", 0), ("larger", 1 << 20),
                         ("huge", 1 << 56), ("high-bit", 1 << 63), ("smaller", len(PAYLOAD) - 1)):
        yield f"size-{label}", data[:5] + struct.pack("<Q", value) + data[13:], True


GENERATORS = {"gzip": gzip_mutations, "xz": xz_mutations, "bzip2": bzip2_mutations, "zstd": zstd_mutations,
              "lzma": lzma_mutations}


def mutations(folder, kind, seed=46):
    """(name, stream, exact) for each mutation of the kind's header."""
    yield from GENERATORS[kind](folder, random.Random(seed))


def stream_variants(kind, folder, make_variant):
    """Each mutation at each of PLACES, given 7z, and at the start of a part also unar, which looks nowhere else; the
    stream as made is given both everywhere."""
    for name, data, exact in mutations(folder, kind):
        for at, executable in PLACES:
            if at == 0 and executable:
                continue
            readers = ["7z-stream", "unar-stream"] if at == 0 or name.endswith("as-made") else ["7z-stream"]
            label = f"{name}-{'sfx' if executable else 'plain'}-at-{at:#x}"
            yield make_variant(kind, label, at, executable, data, exact, readers)
