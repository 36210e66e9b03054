#!/usr/bin/python3
"""typed_rooms.py VYRCHECK [--keep DIR]: the kinds that 7z, told no type, finds only in a file that it does not
recognise, put where a forger writes a JAR's or an APK's room, opened by 7z told their type, judged both ways.

7z told a kind's type (-tgzip, -tsquashfs, -tfat, -tvhd ...) looks for it at every byte of any file and opens the
first that it takes "with offset", a JAR or an APK among them, whose own structures 7z, told no type, would open
instead. So each such kind, made by its own tool (or taken from the fixtures where no tool is at hand), is put in the
zip comment of a JAR that jarsigner signed, where it fits, and in a pair of an id that no scheme knows, added to the
signing block of an APK that apksigner signed: each tool verifies the forged file. Where 7z told the kind's type writes
the payload, or bytes of the room as they stand, the module must trust the file on neither `verify` nor `module`; where
it writes nothing of them (an MBR, which 7z takes only at a file's start), the module must trust it, as it trusts the
files as signed and files that hold each image as a stored entry.

A gzip, xz or zstd file that an installer, built by wixl and signed by osslsigncode, holds as a binary stream ends in
covered bytes, its stream's sector slack behind it the room: 7z told the type opens it there and writes what it holds,
and, where the slack holds a second member, stream or frame, that one too; of zeros or other bytes behind it it writes
nothing, nor do gzip -dc, xz -dc and zstd -dc (the installer's own rule wants zeros in slack near its end, so junk
there is refused for that). So the installer as signed, with a short stream in the mini stream, a few dozen bytes in
front of the room, and with a longer one in whole sectors, is trusted; one whose slack holds a second one is refused.
"""
import concurrent.futures
import gzip
import pathlib
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import image_carry  # noqa: E402
import mutations_images  # noqa: E402
import reach_across  # noqa: E402
import room_matrix as matrix  # noqa: E402
import signature_fields  # noqa: E402
from debian_tools import find_tools_where_debian_puts_them, kept_or, run_reader  # noqa: E402

# Each kind as signature_fields makes it, with 7z's name of its type.
TYPES = {"gzip": "gzip", "bzip2": "bzip2", "xz": "xz", "zstd": "zstd", "squashfs": "squashfs", "cramfs": "cramfs",
         "wim": "wim", "xar": "xar", "compound": "compound", "fat": "fat", "ext2": "ext", "vhd-fixed": "vhd",
         "vdi": "vdi", "vmdk": "vmdk", "qcow2": "qcow", "android-sparse": "sparse", "uefi-volume": "uefif",
         "uefi-capsule": "uefic", "hfs-plus": "hfs", "android-logical-partitions": "lp",
         "apple-partition-map": "apm", "compiled-help": "chm", "universal-binary": "mub", "rpm-lzma": "rpm",
         "mbr": "mbr"}
# The longest zip comment.
COMMENT = 0xFFFF
# The bytes in front of the image in the APK's pair.
PAIR_LEAD = 16
# The shortest file that 7z writes that counts as the room's bytes as they stand.
LEAST_WRITTEN = 64


def image(kind, folder):
    work = pathlib.Path(tempfile.mkdtemp(dir=folder))
    (work / matrix.PAYLOAD_NAME).write_bytes(matrix.PAYLOAD)
    if kind == "mbr":
        return mutations_images.mbr([mutations_images.partition(kind=0x83, first=1, sectors=1)])
    return signature_fields.KINDS[kind](work)


def writes_room(kind, path, room):
    """Whether 7z told the kind's type writes the payload, or a file of the room's bytes as they stand."""
    with tempfile.TemporaryDirectory() as out:
        run_reader(["7z", "x", "-y", "-bd", f"-t{TYPES[kind]}", str(path)], cwd=out, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
        written = [found.read_bytes() for found in pathlib.Path(out).rglob("*") if found.is_file()]
    return any(matrix.PAYLOAD in data or len(data) >= LEAST_WRITTEN and data in room for data in written)


def rows(folder):
    """(path, kind, room) of each forged file, and the honest ones, written."""
    images = {kind: image(kind, folder) for kind in TYPES}
    jar = reach_across.signed_jar(folder, "typed", [("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\r\n\r\n"),
                                                    ("lib/data.bin", random.Random(1).randbytes(20000))])
    apk = image_carry.apk_signed(folder, "typed", [("assets/a.bin", random.Random(2).randbytes(5000))])
    forged = []
    for kind, data in images.items():
        if len(data) <= COMMENT:
            path = folder / f"{kind}-in-comment.jar"
            path.write_bytes(matrix.zip_end_comment(jar, data))
            forged.append((path, kind, data))
        room = bytes(PAIR_LEAD) + data
        path = folder / f"{kind}-in-pair.apk"
        path.write_bytes(matrix.apk_signing_block_pair("signing-block-pair", apk, room))
        forged.append((path, kind, room))
    entries = [(f"lib/{kind}.img", data) for kind, data in images.items()]
    honest = {folder / "typed.jar": "jar as signed", folder / "typed.apk": "apk as signed"}
    (folder / "images.jar").write_bytes(reach_across.signed_jar(
        folder, "images", [("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\r\n\r\n"), *entries]))
    (folder / "images.apk").write_bytes(image_carry.apk_signed(folder, "images", entries))
    honest.update({folder / "images.jar": "jar of each image", folder / "images.apk": "apk of each image"})
    return forged, honest


# How each stream kind's own tool compresses a file, as a user does.
COMPRESSORS = {"gzip": lambda data: gzip.compress(data, mtime=0),
               "xz": lambda data: subprocess.run(["xz", "-c"], input=data, stdout=subprocess.PIPE, check=True).stdout,
               "zstd": lambda data: subprocess.run(["zstd", "-q", "-c"], input=data, stdout=subprocess.PIPE,
                                                   check=True).stdout}


def stream_installers(folder):
    """(path, kind, room) of each installer whose gzip, xz or zstd stream's sector slack holds a second member, stream
    or frame, and the honest installers: {path: name}."""
    text = b"".join(b"line %d of a small text in a compressed file\n" % number for number in range(3))
    noise = random.Random(3).randbytes(4100)
    twins = []
    honest = {}
    for kind, compress in COMPRESSORS.items():
        made = {}
        for size, content in {"mini": text, "sectors": noise}.items():
            name = f"{kind}-{size}"
            member = compress(content)
            path = folder / f"{name}.msi"
            path.write_bytes(image_carry.signed(folder, name, image_carry.wixl_installer(folder, name, member), ".msi"))
            honest[path] = f"{name}, an installer whose binary stream {kind} compressed, as signed"
            signed = path.read_bytes()
            made[size] = (signed, signed.index(member) + len(member))
        signed, end = made["sectors"]
        second = compress(matrix.PAYLOAD)
        twin = folder / f"{kind}-second-member.msi"
        twin.write_bytes(signed[:end] + second + signed[end + len(second):])
        twins.append((twin, kind, second))
    return twins, honest


def main(arguments):
    find_tools_where_debian_puts_them()
    vyrcheck = arguments[0]
    with tempfile.TemporaryDirectory() as temporary:
        folder = kept_or(arguments, temporary)
        forged, honest = rows(folder)
        twins, installers = stream_installers(folder)
        forged += twins
        honest.update(installers)
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            written = list(pool.map(lambda row: writes_room(row[1], row[0], row[2]), forged))
        taken = {path: (f"{path.stem} ({TYPES[kind]})", [f"7z-t{TYPES[kind]}"], [])
                 for (path, kind, _), wrote in zip(forged, written) if wrote}
        honest.update({path: f"{path.stem}, of which 7z -t{TYPES[kind]} writes nothing"
                       for (path, kind, _), wrote in zip(forged, written) if not wrote and kind == "mbr"})
        failures = [f"{path.stem}: 7z -t{TYPES[kind]} writes nothing of the room"
                    for (path, kind, _), wrote in zip(forged, written) if not wrote and kind != "mbr"]
        verdicts = reach_across.own_verdicts(vyrcheck, [*taken, *honest])
        judged, lines = image_carry.judged(verdicts, taken, honest)
        failures += judged
    for line in lines + failures:
        print(line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
