#!/usr/bin/python3
"""described_streams.py VYRCHECK [--keep DIR]: zips whose members behind data descriptors hold compressed streams, in a
signed image's overlay, judged both ways.

A zip written to a pipe, or by bsdtar, puts each member behind a data descriptor, which 7z -tzip finds by walking the
member's data: it decodes a bzip2 member's stream by its blocks, and searches a stored member's data for the
descriptor's signature. 7z told no type also takes each stream that starts in the data from its own magic, a bzip2
member's, or a .gz or .bz2 file's that the zip stores, and reads it to its end. So two walks read the same bytes, each
paid for from the checks' budget, which those bytes add to about twice over: the guard must take the end that the zip
walk found of a bzip2 stream, rather than decode it again, and must charge its search for a descriptor about what
reading the bytes costs, so that a member's bytes are not paid for twice as much as they add.

The honest rows are what users make with the tools, of about 6 MB of members: `zip -Z bzip2` of a text and random bytes
written to a pipe; `zip -0` of their .bz2 files written to a pipe; bsdtar's zip of their .gz and .bz2 files stored;
Python's zipfile storing their .gz files in a stream that cannot seek, as an archive streamed to a download is. unzip
-t and 7z t find each whole, osslsigncode verifies each image, and the module must trust them on every road.

So too a zip that zip wrote to a pipe of a dozen texts, deflated, with its descriptors' signatures taken out, as
writers may leave them out, and 4 MB of covered bytes behind it: 7z walking its local headers ends the first member at
the deflate stream's end and reads nothing behind it, so each local header behind the first is one of its own to the
guard, whose search for a descriptor's signature from each member's data on to the room must pass over those bytes
once, not once for each member. It has no forged twin, as 7z walks to no member behind the first.

The forged rows are the other rows' twins: the same members in an image's overlay, then a stored member whose data
runs on over the rest of the overlay and the certificate table's entry into the room, where the forger writes the
payload behind the signature. osslsigncode verifies them, 7z -tzip writes the payload, and the module must trust them
on no road. A bzip2 stream codes every byte that it holds, so no bzip2 member stands for one: its blocks would run
on over the signature.

The contents are made from a seed when the test runs, not kept.
"""
import io
import random
import struct
import subprocess
import sys
import tempfile
import zipfile

import image_carry
import long_streams
import reach_across
import room_matrix
from debian_tools import find_tools_where_debian_puts_them, kept_or, run_reader
from long_streams import LEAD, signed

PAYLOAD = room_matrix.PAYLOAD
_WORDS = random.Random(15)
# Words of a text that compresses as a log or a document does, and random bytes that do not compress.
VOCABULARY = ["".join(_WORDS.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(_WORDS.randint(2, 9)))
              for _ in range(5000)]
TEXT = " ".join(_WORDS.choice(VOCABULARY) for _ in range(1_200_000)).encode()
RANDOM = random.Random(16).randbytes(4_000_000)
# The row whose descriptors lack their signature, which RANDOM follows in the overlay as covered bytes.
UNSIGNED = "zip of twelve texts to a pipe, its descriptors without their signature, then 4 MB"


class Unseekable(io.RawIOBase):
    """A stream that can only be written on, as a pipe or a download is: zipfile puts each member behind a data
    descriptor there."""

    def __init__(self):
        self.written = bytearray()

    def writable(self):
        return True

    def write(self, data):
        self.written += data
        return len(data)


def without_signatures(archive):
    """The archive with the signature taken out of each member's data descriptor, the offsets behind them made good."""
    end = archive.rindex(b"PK\5\6")
    count, directory = struct.unpack_from("<H4xI", archive, end + 10)
    central, at, out, taken, copied = bytearray(archive[directory:]), 0, bytearray(), 0, 0
    for _ in range(count):
        compressed, named, extra, comment, offset = struct.unpack_from("<I4xHHH8xI", central, at + 20)
        descriptor = offset + 30 + sum(struct.unpack_from("<HH", archive, offset + 26)) + compressed
        assert archive[descriptor:descriptor + 4] == b"PK\7\x08", "a signed descriptor behind each member"
        out += archive[copied:descriptor]
        copied = descriptor + 4
        struct.pack_into("<I", central, at + 42, offset - taken)
        taken += 4
        at += 46 + named + extra + comment
    struct.pack_into("<I", central, end - directory + 16, directory - taken)
    return bytes(out + archive[copied:directory] + central)


def made(folder):
    """Each honest zip, {name: bytes}, made of the text and the random bytes and of their compressed files."""
    (folder / "text.txt").write_bytes(TEXT)
    (folder / "random.bin").write_bytes(RANDOM)
    for name in ("text.txt", "random.bin"):
        for command, suffix in ((["gzip", "-9", "-k", "-f"], ".gz"), (["bzip2", "-9", "-k", "-f"], ".bz2")):
            subprocess.run([*command, name], cwd=folder, check=True)
    piped = lambda *command: subprocess.run(command, cwd=folder, check=True, stdout=subprocess.PIPE).stdout
    texts = [f"part{number:02}.txt" for number in range(12)]
    for number, name in enumerate(texts):
        (folder / name).write_bytes(TEXT[number << 18:(number + 1) << 18])
    stream = Unseekable()
    with zipfile.ZipFile(stream, "w", zipfile.ZIP_STORED) as archive:
        for name in ("text.txt.gz", "random.bin.gz"):
            archive.write(folder / name, name)
    return {
        "zip -Z bzip2 to a pipe": piped("zip", "-q", "-X", "-Z", "bzip2", "-", "text.txt", "random.bin"),
        "zip -0 of .bz2 files to a pipe": piped("zip", "-q", "-X", "-0", "-", "text.txt.bz2", "random.bin.bz2"),
        "bsdtar's stored zip of .gz and .bz2 files": piped("bsdtar", "--format", "zip", "--options",
                                                           "zip:compression=store", "-cf", "-", "text.txt.gz",
                                                           "random.bin.bz2"),
        "Python's zipfile of .gz files stored to a stream": bytes(stream.written),
        UNSIGNED: without_signatures(piped("zip", "-q", "-X", "-", *texts)),
    }


def whole(folder, name, archive):
    """Whether unzip -t and 7z t find no error in the archive."""
    path = folder / f"{name}.zip"
    path.write_bytes(archive)
    return all(run_reader(command + [path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
               for command in (["unzip", "-tq"], ["7z", "t", "-bd"]))


def twin(archive):
    """The archive's members without its central directory, then a stored member's local header of the caller's
    length and the payload's, its CRC left zero, as 7z writes the member whatever it says; in the room the payload."""
    end = archive.rindex(b"PK\5\6")
    front = archive[:struct.unpack_from("<I", archive, end + 16)[0]]
    name = b"payload.txt"
    last = lambda stored: (b"PK\3\4" + struct.pack("<HHHHHIIIHH", 10, 0, 0, 0, 0, 0, stored + len(PAYLOAD),
                                                   stored + len(PAYLOAD), len(name), 0) + name)
    return front, last, lambda covered: PAYLOAD


def main(arguments):
    find_tools_where_debian_puts_them()
    vyrcheck = arguments[0]
    with tempfile.TemporaryDirectory() as temporary:
        folder = kept_or(arguments, temporary)
        failures, honest_paths, forged_paths = [], {}, {}
        for number, (name, archive) in enumerate(made(folder).items()):
            if not whole(folder, f"made-{number}", archive):
                failures.append(f"{name}: unzip -t or 7z t finds the archive broken")
            signed(folder, f"described-{number}-honest", image_carry.IMAGE + image_carry.FOREIGN[:LEAD] + archive +
                   (RANDOM if name == UNSIGNED else b""))
            honest_paths[folder / f"described-{number}-honest.exe"] = f"{name}, in an image's overlay, honest"
            if name == UNSIGNED:
                continue
            path = folder / f"described-{number}-forged.exe"
            path.write_bytes(long_streams.forged(folder, f"described-{number}", twin(archive))[0])
            forged_paths[path] = (f"{name}, then a stored member that runs on into the room", ["7z -tzip"],
                                  [] if image_carry.writes_payload("7z-tzip", path) else ["7z -tzip"])
        verdicts = reach_across.own_verdicts(vyrcheck, [*honest_paths, *forged_paths])
        judged_failures, lines = image_carry.judged(verdicts, forged_paths, honest_paths)
        failures += judged_failures
    for line in lines + failures:
        print(line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
