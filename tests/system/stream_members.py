#!/usr/bin/python3
"""stream_members.py VYRCHECK [--keep DIR]: a stream's next member, and a stored zip's next entry, whose header lies
past 8 MiB behind a first one that its format's tool made, judged both ways.

7z told a stream's type finds its first header in the first 8 MiB of a file, reads that member to its end and reads
on, as gzip -dc, xz -dc and zstd -dc do from a stream's start: a gzip member behind it, an xz stream behind stream
padding (zeros in groups of four), a zstd frame behind any skippable frames, a bzip2 stream right behind one. 7z walks
a zip's local headers and an LHA archive's so too, each right behind the data of the one in front. So a next member or
entry whose header lies in covered bytes far past 8 MiB counts where its own reading runs on into the room, whatever
the search finds there. A bzip2 stream codes every byte that it holds, so no forged row stands for it: its next
stream's blocks would run on over the signature.

The forged rows are signed images whose overlay holds a first member that gzip -1, xz -0 or zstd -1 made of 9 MB of
random bytes (or a first entry that zip -0 or LHA's own tool stored), then a member (entry) made by hand, its data
stored as it is and running on over the rest of the overlay and the certificate table's entry into the room, where the
forger writes the payload behind the signature; and an APK whose stored entry holds such a gzip stream whose member's
data runs on over the signing block into a pair that the forger appends to it. Their own tools verify them, the
readers (7z told the type, the format's own decompressor given the stream from its start) write the payload, and the
module must trust them on no road.

The honest rows are what users make with the same tools: two members joined (`cat a.gz b.gz`), two xz streams with
padding between, a hundred and more gzip members of 64 KiB pieces joined, two bzip2 streams joined, an LHA archive of
two members and one of 3,000 small ones, zstd frames joined and pzstd's frames, a zip -0 archive of a long entry and a short one, and the
same entries stored by bsdtar and by zip writing to a pipe, behind data descriptors, in a signed
image's overlay, and the gzip and pzstd streams stored in an APK: the module must trust them on every road. So must it
the forged rows' twins whose next member lies behind what the readers stop at (four zeros, xz padding of six, a frame
of an unknown magic, four bytes between entries), of which the readers write nothing from the room.

7z ends a zip's member behind a data descriptor, of any method, at the first descriptor whose compressed size is its
distance from the data and behind which a header lies, whatever lies between the member's stream and it, and reads
the next entry there: a forged row has three bytes between a deflated entry's stream and its descriptor, and its twin,
a descriptor without its signature, behind which 7z reads nothing; the honest side has the entries that 7z writes to a
pipe as xz and PPMd.

The streams are made from a seed when the test runs, not kept, each a little past 8 MiB.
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
import long_streams
from long_streams import LEAD, signed, writes_payload
from stream_front import varint

PAYLOAD = room_matrix.PAYLOAD
# The first member's content: its stream, behind the image and LEAD, ends past 7z's search of 8 MiB.
CONTENT = random.Random(12).randbytes(9_000_000)
SHORT = random.Random(13).randbytes(50_000)
PIECE = 64 << 10


def made(command, data):
    """What the tool, run as users run it, writes of `data` given on its standard input."""
    return subprocess.run(command, input=data, stdout=subprocess.PIPE, check=True).stdout


def gzip_member(between=b""):
    """gzip's member of CONTENT, `between`, then a member of a stored block that is not the final one, of the length
    that the caller gives, and what follows the bytes that it stores in the room: the payload in a final stored block
    and the member's trailer."""
    front = made(["gzip", "-1", "-c"], CONTENT) + between + bytes([0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 3])
    last = lambda stored: b"\0" + struct.pack("<HH", stored, stored ^ 0xFFFF)
    tail = lambda covered: (b"\x01" + struct.pack("<HH", len(PAYLOAD), len(PAYLOAD) ^ 0xFFFF) + PAYLOAD +
                            struct.pack("<II", zlib.crc32(covered + PAYLOAD), len(covered + PAYLOAD)))
    return front, last, tail


def xz_stream(padding=8):
    """xz's stream of CONTENT, `padding` zeros, then a stream without a check whose one block's first chunk is an
    uncompressed one of the caller's length; in the room the payload's chunk, the index and the footer."""
    block = bytes([2, 0x00, 0x21, 0x01, 0x16, 0, 0, 0])
    block += struct.pack("<I", zlib.crc32(block))
    front = made(["xz", "-0", "-c"], CONTENT) + bytes(padding)
    front += b"\xFD7zXZ\0\0\0" + struct.pack("<I", zlib.crc32(b"\0\0")) + block
    last = lambda stored: b"\x01" + struct.pack(">H", stored - 1)

    def tail(covered):
        end = b"\x02" + struct.pack(">H", len(PAYLOAD) - 1) + PAYLOAD + b"\0"
        data = 3 + len(covered) + len(end)
        index = b"\0\x01" + varint(len(block) + data) + varint(len(covered) + len(PAYLOAD))
        index += bytes(-len(index) % 4)
        index += struct.pack("<I", zlib.crc32(index))
        back = struct.pack("<I", len(index) // 4 - 1) + b"\0\0"
        return end + bytes(-data % 4) + index + struct.pack("<I", zlib.crc32(back)) + back + b"YZ"
    return front, last, tail


def zstd_frame(skippable=0x184D2A5E):
    """zstd's frame of CONTENT, a skippable frame of the magic given, then a frame of a 128 KiB window whose first
    block is a raw one of the caller's length; in the room the payload in the last raw block."""
    front = made(["zstd", "-1", "-q", "-c"], CONTENT) + struct.pack("<II", skippable, 16) + bytes(16)
    front += bytes([0x28, 0xB5, 0x2F, 0xFD, 0x00, 7 << 3])
    last = lambda stored: struct.pack("<I", stored << 3)[:3]
    tail = lambda covered: struct.pack("<I", len(PAYLOAD) << 3 | 1)[:3] + PAYLOAD
    return front, last, tail


def lha_member(folder):
    """LHA's own tool's archive of CONTENT, stored, without the byte that ends it, then a header of level 0 of a member
    stored of the caller's length and the payload's; in the room the payload."""
    (folder / "long.bin").write_bytes(CONTENT)
    archive = folder / "made.lzh"
    archive.unlink(missing_ok=True)
    subprocess.run(["lha", "az", archive.name, "long.bin"], cwd=folder, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    front = archive.read_bytes()
    assert front.endswith(b"\0"), "LHA's tool ended its archive otherwise"
    name = b"payload.txt"

    def last(stored):
        fields = b"-lh0-" + struct.pack("<IIIBBB", stored + len(PAYLOAD), stored + len(PAYLOAD), 0x56210000, 0x20, 0,
                                        len(name)) + name + b"\0\0"
        return bytes([len(fields), sum(fields) & 0xFF]) + fields
    return front[:-1], last, lambda covered: PAYLOAD


def lha_stopped(folder):
    """lha_member's archive with four zeros in front of its next header, at which LHA's readers stop."""
    front, last, tail = lha_member(folder)
    return front + bytes(4), last, tail


def zip_made(folder, entries):
    """What zip -0 makes of the files `entries`, {name: content}, stored."""
    archive = folder / "made.zip"
    archive.unlink(missing_ok=True)
    for name, content in entries.items():
        (folder / name).write_bytes(content)
    subprocess.run(["zip", "-0", "-q", "-X", archive.name, *entries], cwd=folder, check=True)
    return archive.read_bytes()


def payload_entry(stored):
    """A stored entry's local header of the caller's length and the payload's (its CRC left zero, as readers write the
    entry whatever it says)."""
    name = b"payload.txt"
    return b"PK\3\4" + struct.pack("<HHHHHIIIHH", 10, 0, 0, 0, 0, 0, stored + len(PAYLOAD), stored + len(PAYLOAD),
                                   len(name), 0) + name


def zip_entry(folder, between=b""):
    """zip -0's local header and data of CONTENT, stored, `between`, then a stored entry (payload_entry); in the room
    the payload."""
    archive = zip_made(folder, {"long.bin": CONTENT})
    front = archive[:struct.unpack_from("<I", archive, len(archive) - 6)[0]] + between
    return front, payload_entry, lambda covered: PAYLOAD


def described_entry(between, signature=b"PK\7\x08"):
    """A deflated entry of CONTENT behind a data descriptor, as zip writes one to a pipe but for `between` the stream's
    end and the descriptor, whose size 7z reads as the distance from the data to it and whose `signature` it looks
    for; then a stored entry (payload_entry); in the room the payload."""
    name = b"long.bin"
    compressor = zlib.compressobj(1, zlib.DEFLATED, -15)
    stream = compressor.compress(CONTENT) + compressor.flush()
    front = (b"PK\3\4" + struct.pack("<HHHHHIIIHH", 20, 8, 8, 0, 0x21, 0, 0, 0, len(name), 0) + name + stream +
             between + signature + struct.pack("<III", zlib.crc32(CONTENT), len(stream) + len(between), len(CONTENT)))
    return front, payload_entry, lambda covered: PAYLOAD


def forged_apk(folder):
    """An APK whose last stored entry is gzip's member of CONTENT and a member whose stored block runs on over the
    signing block into a pair that the forger appends to it, holding the payload, the final block and the trailer."""
    front, last, tail = gzip_member()
    forge = lambda stored, value: room_matrix.apk_signing_block_pair("signing-block-pair", image_carry.apk_signed(
        folder, "gzip-members-apk", [("assets/data.gz", front + last(stored))]), value)
    value = tail(b"")
    first = forge(0, value)
    data = first.index(front) + len(front) + len(last(0))
    stored = first.index(value) - data
    assert stored <= 0xFFFF, "the pair lands further than one stored block reaches"
    done = forge(stored, value)
    assert done.index(value) == data + stored
    # The trailer's CRC, of the bytes that the block stores, made again in the pair, which no signature covers.
    done = done[:data + stored] + tail(done[data:data + stored]) + done[data + stored + len(value):]
    return done, done.index(front)


def honest_streams(folder):
    """What users make with the tools, each a first member past 8 MiB in all with more behind it."""
    gzip = made(["gzip", "-1", "-c"], CONTENT) + made(["gzip", "-c"], SHORT)
    # A log cut in pieces of 64 KiB, each gzipped and all joined: more than a hundred members in 7z's 8 MiB.
    pieces = b"".join(made(["gzip", "-1", "-c"], CONTENT[at:at + PIECE]) for at in range(0, len(CONTENT), PIECE))
    xz = made(["xz", "-0", "-c"], CONTENT) + bytes(4) + made(["xz", "-c"], SHORT)
    bzip2 = made(["bzip2", "-1", "-c"], CONTENT) + made(["bzip2", "-c"], SHORT)
    zstd = made(["zstd", "-1", "-q", "-c"], CONTENT) + made(["zstd", "-q", "-c"], SHORT)
    pzstd = made(["pzstd", "-1", "-p", "4", "-q", "-c"], CONTENT + SHORT)
    assert pzstd.count(b"\x28\xB5\x2F\xFD") > 2, "pzstd made one frame"
    archive = zip_made(folder, {"long.bin": CONTENT, "short.bin": SHORT})
    (folder / "made.lzh").unlink(missing_ok=True)
    subprocess.run(["lha", "az", "made.lzh", "long.bin", "short.bin"], cwd=folder, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    lzh = (folder / "made.lzh").read_bytes()
    # bsdtar, and zip writing to a pipe, store each member behind a data descriptor, whose end 7z finds by the
    # descriptor's size, far past the bytes that the module holds of the overlay.
    piped = lambda *command: subprocess.run([*command, "long.bin", "short.bin"], cwd=folder, check=True,
                                            stdout=subprocess.PIPE).stdout
    described = {"bsdtar.zip": piped("bsdtar", "--format", "zip", "--options", "zip:compression=store", "-cf", "-"),
                 "pipe.zip": piped("zip", "-0", "-X", "-q", "-"),
                 # 7z writing xz and PPMd members to a pipe, behind descriptors too, which it finds so.
                 **{f"7z-{method.lower()}.zip": piped("7z", "a", "-tzip", f"-mm={method}", "-so", "made.zip")
                    for method in ("XZ", "PPMd")}}
    return {"gzip": gzip, "gzip-pieces": pieces, "xz": xz, "bzip2": bzip2, "zstd": zstd, "pzstd": pzstd,
            "zip": archive, "lzh": lzh, **described, "lzh-level2": many_lha_members(folder)}


def many_lha_members(folder):
    """LHA's own tool's archive of 3,000 files of 4,635 random bytes, stored behind headers of level 2 of 44 bytes: as
    the walk reads it on past the bytes held a window of 64 KiB at a time from a header, every fifteenth header starts
    30 bytes in front of the window's end, and its chain of extended headers runs on past it."""
    files = folder / "many"
    files.mkdir(exist_ok=True)
    generator = random.Random(14)
    names = [f"f{number:05}.bin" for number in range(3000)]
    for name in names:
        (files / name).write_bytes(generator.randbytes(4635))
    (folder / "many.lzh").unlink(missing_ok=True)
    subprocess.run(["lha", "aq", "../many.lzh", *names], cwd=files, check=True)
    assert subprocess.run(["lhasa", "t", "../many.lzh"], cwd=files, stdout=subprocess.DEVNULL).returncode == 0
    return (folder / "many.lzh").read_bytes()


def main(arguments):
    find_tools_where_debian_puts_them()
    vyrcheck = arguments[0]
    with tempfile.TemporaryDirectory() as temporary:
        folder = kept_or(arguments, temporary)
        forged_paths, stopped_paths, stopped_lines = {}, {}, []
        overlay = len(image_carry.IMAGE) + LEAD
        for kind, stream, decompressor, stopped, stopper in (
                ("gzip", gzip_member, ["gzip", "-dc"], lambda: gzip_member(bytes(4)), "four zeros"),
                ("xz", xz_stream, ["xz", "-dc"], lambda: xz_stream(6), "padding of six zeros"),
                ("zstd", zstd_frame, ["zstd", "-dc"], lambda: zstd_frame(0x184D2A60), "a frame of magic 0x184D2A60"),
                ("zip", lambda: zip_entry(folder), None, lambda: zip_entry(folder, b"PK00"), "four bytes"),
                ("zip-described", lambda: described_entry(b"XYZ"), None, lambda: described_entry(b"", b""),
                 "a data descriptor without its signature"),
                ("lzh", lambda: lha_member(folder), None, lambda: lha_stopped(folder), "four zeros")):
            for name, make in ((kind, stream), (f"{kind}-stopped", stopped)):
                # The first member and the cut one's front in the overlay, the rest in the room, as one stream is.
                data = long_streams.forged(folder, f"{name}-members", make())[0]
                path = folder / f"{name}-members-forged.exe"
                path.write_bytes(data)
                seven_zip_type = kind.split("-")[0]
                readers = {f"7z -t{seven_zip_type}": image_carry.writes_payload(f"7z-t{seven_zip_type}", path)}
                if decompressor:
                    readers[" ".join(decompressor)] = writes_payload(decompressor, data[overlay:])
                if name == kind:
                    forged_paths[f"{kind}, a member past 8 MiB in an image's overlay"] = (path, readers)
                else:
                    stopped_paths[path] = (f"{kind}, a member past 8 MiB behind {stopper}, at which its readers stop",
                                           readers)
        data, at = forged_apk(folder)
        path = folder / "gzip-members-forged.apk"
        path.write_bytes(data)
        forged_paths["gzip, a member past 8 MiB in an APK's entry"] = (path, {
            "7z -tgzip": image_carry.writes_payload("7z-tgzip", path), "gzip -dc": writes_payload(["gzip", "-dc"],
                                                                                                  data[at:])})
        honest_paths = {}
        streams = honest_streams(folder)
        for kind, stream in streams.items():
            signed(folder, f"{kind}-members-honest", image_carry.IMAGE + image_carry.FOREIGN[:LEAD] + stream)
            honest_paths[folder / f"{kind}-members-honest.exe"] = f"{kind}, members in an image's overlay, honest"
        image_carry.apk_signed(folder, "members-honest", [(f"assets/made.{kind}", streams[kind])
                                                          for kind in ("gzip", "pzstd")])
        honest_paths[folder / "members-honest.apk"] = "gzip and pzstd members stored in an APK, honest"
        # Behind what the readers stop at, they write nothing of the member that runs on into the room, and the
        # module must trust the image, as it trusts an honest one.
        for path, (name, readers) in stopped_paths.items():
            honest_paths[path] = name
            stopped_lines.extend(f"{name}: {reader} writes the room's bytes out" for reader, writes in readers.items()
                                 if writes)
        verdicts = reach_across.own_verdicts(vyrcheck, [*honest_paths, *(p for p, _ in forged_paths.values())])
        failures, lines = image_carry.judged(verdicts, {
            path: (name, list(readers), [reader for reader, writes in readers.items() if not writes])
            for name, (path, readers) in forged_paths.items()}, honest_paths)
        failures += stopped_lines
    for line in lines + failures:
        print(line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
