#!/usr/bin/python3
"""long_streams.py VYRCHECK [--keep DIR]: compressed streams longer than any buffer that the guard holds, in a signed
image's overlay, judged both ways.

7z told a stream's type reads it from its header in the first 8 MiB of a file through whatever follows, so a stream in
an image's overlay counts unless 7z's reading of it ends in the covered bytes in front of the certificate table. An
honest installer's payload is one whole stream there, as long as its content: the guard follows it to its end however
long it is, and must not take one longer than the bytes that it holds at a time for one that runs on. Each honest row
is 70 MB of random bytes compressed at the fastest level by the format's own tool (gzip, xz, zstd, 7z for bzip2, and
zip writing to a pipe, which deflates its member behind a data descriptor that 7z -tzip reads the stream on to), each
stream 70 MB or more, put into an image's overlay and signed by osslsigncode, which verifies it; the module must trust
it on `verify` and `module`. So too a stream that writes a thousand bytes for each of its own: 512 MiB of zeros as
`gzip -9` compresses them, half a megabyte, which the guard walks by what it reads, not by what it writes.

The forged rows are the same 70 MB as compressors store random bytes (deflate's stored blocks, in a gzip stream and in
a zip member behind a data descriptor, and LZMA2's uncompressed chunks), the stream's end cut so that its last block
stores the rest of the overlay and the certificate table's entry as they are and runs on into the room, where the forger
writes the payload behind the signature: osslsigncode verifies the forged image, 7z told the type and the format's own
decompressor (`gzip -dc`, `xz -dc`, given the stream from its start) write the payload, and the module must trust it on
neither road.

The streams are made from a seed when the test runs, not kept, and nine files in all are made, so that the test stays
within a minute.
"""
import random
import struct
import subprocess
import sys
import tempfile
import zlib

import image_carry
import reach_across
import room_matrix
from debian_tools import find_tools_where_debian_puts_them, kept_or, run_reader
from stream_front import varint

PAYLOAD = room_matrix.PAYLOAD
# Bytes in front of the stream in the overlay, where self-extracting archives put their own code.
LEAD = 0x800
# More than the 64 MiB that a carry was once given from a stream's header.
CONTENT = random.Random(11).randbytes(70_000_000)
# The compressors, each at its fastest level, as users run them.
HONEST = {
    "gzip": (["gzip", "-1", "-c"], None),
    "xz": (["xz", "-0", "-T4", "-c"], None),
    "zstd": (["zstd", "-1", "-q", "-c"], None),
    "bzip2": (["7z", "a", "-bd", "-tbzip2", "-mx=1", "-mmt=4", "-so", "made.bz2"], "CONTENT"),
    # zip writing to a pipe deflates its member behind a data descriptor, which 7z inflates to the stream's end.
    "zip": (["zip", "-q", "-1", "-", "-"], None),
}
# Deflate's stored blocks and LZMA2's uncompressed chunks hold at most this many bytes.
STORED_BLOCK = 0xFFFF
LZMA2_CHUNK = 0x10000


def compressed(folder, command, named):
    """What the compressor writes of CONTENT: read from its standard input, or from a file of that name."""
    if named:
        (folder / named).write_bytes(CONTENT)
        made = subprocess.run(command + [named], cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              check=True).stdout
        (folder / named).unlink()
        return made
    return subprocess.run(command, input=CONTENT, stdout=subprocess.PIPE, check=True).stdout


def gzip_stream():
    """The gzip stream of CONTENT in stored blocks, its end cut: the stream up to a last stored block that is not the
    final one; that block's fixed part, of the length that the caller gives; and what follows the bytes that it
    stores, in the room."""
    front = bytes([0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 4, 3]) + b"".join(
        b"\0" + struct.pack("<HH", len(chunk), len(chunk) ^ 0xFFFF) + chunk
        for chunk in (CONTENT[at:at + STORED_BLOCK] for at in range(0, len(CONTENT), STORED_BLOCK)))
    last = lambda stored: b"\0" + struct.pack("<HH", stored, stored ^ 0xFFFF)

    def tail(covered):
        whole = CONTENT + covered + PAYLOAD
        return (b"\x01" + struct.pack("<HH", len(PAYLOAD), len(PAYLOAD) ^ 0xFFFF) + PAYLOAD +
                struct.pack("<II", zlib.crc32(whole), len(whole) & 0xFFFFFFFF))
    return front, last, tail


def xz_stream():
    """The xz stream of CONTENT in uncompressed LZMA2 chunks in one block without a check, its end cut as gzip_stream
    cuts it: a last chunk that stores the caller's length, then the payload's chunk, the index and the footer."""
    block = bytes([2, 0x00, 0x21, 0x01, 0x16, 0, 0, 0])
    block += struct.pack("<I", zlib.crc32(block))
    chunks = b"".join(bytes([1 if at == 0 else 2]) + struct.pack(">H", len(CONTENT[at:at + LZMA2_CHUNK]) - 1) +
                      CONTENT[at:at + LZMA2_CHUNK] for at in range(0, len(CONTENT), LZMA2_CHUNK))
    front = b"\xFD7zXZ\0\0\0" + struct.pack("<I", zlib.crc32(b"\0\0")) + block + chunks
    last = lambda stored: b"\x02" + struct.pack(">H", stored - 1)

    def tail(covered):
        end = b"\x02" + struct.pack(">H", len(PAYLOAD) - 1) + PAYLOAD + b"\0"
        data = len(chunks) + 3 + len(covered) + len(end)
        index = (b"\0\x01" + varint(len(block) + data) + varint(len(CONTENT) + len(covered) + len(PAYLOAD)))
        index += bytes(-len(index) % 4)
        index += struct.pack("<I", zlib.crc32(index))
        back = struct.pack("<I", len(index) // 4 - 1) + b"\0\0"
        return end + bytes(-data % 4) + index + struct.pack("<I", zlib.crc32(back)) + back + b"YZ"
    return front, last, tail


def zip_stream():
    """A zip member of CONTENT deflated in stored blocks behind a data descriptor, as zip writes one to a pipe, its end
    cut as gzip_stream cuts it: the payload's final block and the descriptor in the room."""
    front, last, _ = gzip_stream()
    name = b"CONTENT"
    local = b"PK\3\4" + struct.pack("<HHHHHIIIHH", 20, 8, 8, 0, 0x21, 0, 0, 0, len(name), 0) + name
    blocks = len(front) - 10

    def tail(covered):
        whole = CONTENT + covered + PAYLOAD
        final = b"\x01" + struct.pack("<HH", len(PAYLOAD), len(PAYLOAD) ^ 0xFFFF) + PAYLOAD
        packed = blocks + len(last(1)) + len(covered) + len(final)
        return final + b"PK\7\x08" + struct.pack("<III", zlib.crc32(whole), packed, len(whole))
    return local + front[10:], last, tail


def signed(folder, name, image):
    """The image signed as image_carry signs it, the unsigned one let go."""
    done = image_carry.signed(folder, name, image)
    (folder / f"{name}-unsigned.exe").unlink()
    return done


def zeros_honest(folder):
    """The image whose overlay holds gzip -9's stream of 512 MiB of zeros, signed: its path."""
    stream = subprocess.run("head -c 536870912 /dev/zero | gzip -9 -c", shell=True, stdout=subprocess.PIPE,
                            check=True).stdout
    assert len(stream) < 1 << 20, "gzip made a stream longer than the test needs"
    signed(folder, "gzip-zeros-honest", image_carry.IMAGE + image_carry.FOREIGN[:LEAD] + stream)
    return folder / "gzip-zeros-honest.exe"


def honest(folder, kind):
    """The image whose overlay holds what the compressor makes of CONTENT, signed: its path."""
    command, named = HONEST[kind]
    stream = compressed(folder, command, named)
    assert len(stream) > 64 << 20, f"{kind} made a stream shorter than the test needs"
    signed(folder, f"{kind}-honest", image_carry.IMAGE + image_carry.FOREIGN[:LEAD] + stream)
    return folder / f"{kind}-honest.exe"


def forged(folder, kind, stream):
    """The cut stream in the overlay, its last block storing the rest of the overlay, the certificate table's entry
    and SLACK bytes of the room; the rest of the stream in the room behind the signature, the table grown to hold it.
    The block's length turns on where the table ends: behind the image, padded to 8 bytes, and as long as a small
    image's, whose signature differs from this one's in no length."""
    front, last, tail = stream
    name = f"{kind}-forged"
    size = image_carry.table(signed(folder, name, image_carry.IMAGE + image_carry.FOREIGN[:100]))[1]
    data = len(image_carry.IMAGE) + LEAD + len(front) + len(last(1))
    start = -(-(data + 100) // 8) * 8
    stored = start + size + image_carry.SLACK - data
    done = signed(folder, name, b"".join([image_carry.IMAGE, image_carry.FOREIGN[:LEAD], front, last(stored),
                                          image_carry.FOREIGN[:100]]))
    assert image_carry.table(done) == (start, size)
    return image_carry.grown(done, bytes(image_carry.SLACK) + tail(done[data:] + bytes(image_carry.SLACK))), \
        len(image_carry.IMAGE) + LEAD


def writes_payload(command, data):
    """Whether the reader, given the bytes on its standard input, writes the payload out."""
    ran = run_reader(command, input=data, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return PAYLOAD in ran.stdout


def main(arguments):
    find_tools_where_debian_puts_them()
    vyrcheck = arguments[0]
    with tempfile.TemporaryDirectory() as temporary:
        folder = kept_or(arguments, temporary)
        forged_paths = {}
        for kind, stream, decompressor in (("gzip", gzip_stream, ["gzip", "-dc"]), ("xz", xz_stream, ["xz", "-dc"]),
                                           ("zip", zip_stream, None)):
            data, at = forged(folder, kind, stream())
            path = folder / f"{kind}-forged.exe"
            path.write_bytes(data)
            readers = {f"7z -t{kind}": image_carry.writes_payload(f"7z-t{kind}", path)}
            if decompressor:
                readers[" ".join(decompressor)] = writes_payload(decompressor, data[at:])
            forged_paths[kind] = (path, readers)
            del data
        honest_paths = {kind: honest(folder, kind) for kind in HONEST}
        honest_paths["gzip -9 of 512 MiB of zeros"] = zeros_honest(folder)
        verdicts = reach_across.own_verdicts(vyrcheck, [*honest_paths.values(), *(p for p, _ in forged_paths.values())])
        failures, lines = image_carry.judged(verdicts, {
            path: (f"{kind}, forged", list(readers), [reader for reader, writes in readers.items() if not writes])
            for kind, (path, readers) in forged_paths.items()},
            {path: f"{kind}, honest, {path.stat().st_size:,} bytes" for kind, path in honest_paths.items()})
    for line in lines + failures:
        print(line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
