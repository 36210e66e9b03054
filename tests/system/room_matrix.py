#!/usr/bin/python3
"""room_matrix.py VYRCHECK [FORMAT...] [--kind KIND] [--explore [--room ROOM]] [--keep DIR]: puts an archive, made
by the real archivers, in each kind of room that a signed file's signature leaves out, and runs the ordinary readers
and the module on the result.

Each row of room_matrix.rows names a format, a room in it, an archive kind and the readers that open that kind there.
The readers, run as users run them, must take payload.txt out of the forged file, and vyrcheck (`verify`, `module` where
the format has it, `package` for a package's signature) must not trust the file, while the signed file it was made from
stays trusted. A reader that is missing fails its rows: packages.txt installs them all. A reader named READER-parts
writes the parts of the file out as files of their own, as a user extracts them (a PE image's certificate table, an
installer's streams, a Mach-O image's segments, a package's signature), and plain 7z then reads each of them; one named
READER-of-7z-typed-parts reads with READER each part that 7z told the type writes. --kind runs the rows of one kind
alone. --keep leaves the files in DIR/FORMAT/KIND-in-ROOM.

Rows whose room is "names" change no room's bytes but how readers take an entry: its name, its kind, where it is
written. Their kind names the change, their readers extract the whole file (NAME_READERS), and a reader finds it when
it writes anything but the entries' stored names as files and folders with their stored content: another name, a link,
a device, a folder for a file, a file outside the folder it extracts to.

--explore runs every reader on every placement in the given formats (in one room of theirs with --room, of one kind
with --kind) and writes those rows anew: a row for each place where a reader takes the payload.
"""
import base64
import concurrent.futures
import functools
import io
import json
import os
import pathlib
import random
import re
import shutil
import struct
import shlex
import subprocess
import sys
import tempfile
import zipfile
import zlib

SOURCE = pathlib.Path(__file__).resolve().parents[2]
VERIFIER = SOURCE / "tests/component/crypto/file_signature_verifier"
sys.path.insert(0, str(VERIFIER / "core/fixtures"))
import make_lha as lha_headers  # noqa: E402  (the guard's own writer of LHA headers)
sys.path.insert(0, str(VERIFIER / "zip/fixtures"))
import craft as zip_craft  # noqa: E402
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from binhex_files import binhex  # noqa: E402
from debian_tools import find_tools_where_debian_puts_them, run_reader  # noqa: E402
sys.path.insert(0, str(SOURCE / "tests/fixtures"))
from fixed_clock import clock_fixed_at  # noqa: E402

sys.path.insert(0, str(VERIFIER / "msi/fixtures"))
import forge_installers  # noqa: E402
import forge_names as installer_names  # noqa: E402
sys.path.insert(0, str(VERIFIER / "xar/fixtures"))
import forge_items as xar_items  # noqa: E402

EXAMPLES = SOURCE / "examples"
PAYLOAD_NAME, PAYLOAD = "payload.txt", b"not covered by any signature\n"
CLOCK = "2025-01-01T00:00:00Z"
ARCHIVE_TIME = "2023-01-01 00:00:00"
# Readers and verdicts run side by side, as many as tests/system/CMakeLists.txt tells ctest.
WORKERS = 4


# ---------------------------------------------------------------------------------------------------------- archives
def tool(*command, cwd, clock=True):
    """Runs an archiver with the clock fixed, so that every run makes the same bytes. One that fails stops the run with
    what it wrote to standard error."""
    environment = clock_fixed_at(ARCHIVE_TIME) if clock else dict(os.environ, TZ="UTC")
    ran = subprocess.run(list(command), cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=environment)
    if ran.returncode:
        raise RuntimeError(f"{shlex.join(command)} exited with {ran.returncode}: "
                           f"{ran.stderr.decode(errors='replace').strip()}")


def made(folder, name):
    return (pathlib.Path(folder) / name).read_bytes()


def make_zip(folder):
    tool("zip", "-q", "-X", "out.zip", PAYLOAD_NAME, cwd=folder)
    return made(folder, "out.zip")


def make_zip64(folder):
    tool("zip", "-q", "-X", "-fz", "out.zip", PAYLOAD_NAME, cwd=folder)
    return made(folder, "out.zip")


def make_7z(folder):
    tool("7z", "a", "-bd", "-bso0", "-mtm=on", "-mtc=off", "-mta=off", "out.7z", PAYLOAD_NAME, cwd=folder)
    return made(folder, "out.7z")


def make_cab(folder):
    tool("gcab", "--create", "out.cab", PAYLOAD_NAME, cwd=folder)
    return made(folder, "out.cab")


def make_iso(folder):
    """An ISO 9660 image with Rock Ridge and Joliet names, whose system area (its first 32 KiB) is zeros."""
    os.mkdir(f"{folder}/iso")
    shutil.copy2(f"{folder}/{PAYLOAD_NAME}", f"{folder}/iso/{PAYLOAD_NAME}")
    tool("genisoimage", "-quiet", "-no-pad", "-r", "-J", "-V", "PAYLOAD", "-o", "out.iso", "iso", cwd=folder)
    image = made(folder, "out.iso")
    assert not any(image[:ISO_DESCRIPTORS])
    return image


def make_arj(folder):
    tool("arj", "a", "-y", "out.arj", PAYLOAD_NAME, cwd=folder)
    return made(folder, "out.arj")


def make_lha(level):
    def make(folder):
        # Stored ('z'), with the header level asked for. jlha is a Java program, whose start a fixed clock stalls.
        tool("jlha", f"a{level}z", "out.lzh", PAYLOAD_NAME, cwd=folder, clock=False)
        return made(folder, "out.lzh")
    return make


def make_lha3(folder):
    """An LHA archive with a header of level 3, which no archiver at hand writes; the guard's fixtures make it so too.
    lhasa and bsdtar read it."""
    body = (pathlib.Path(folder) / PAYLOAD_NAME).read_bytes()
    # Readers take a zero after the last member as the archive's end.
    return lha_headers.lha(3, PAYLOAD_NAME.encode(), body) + b"\0"


def dmg_at(at, body):
    """A disk image of one raw partition that holds `body`, as its trailer (the 512-byte "koly" block that ends the
    file) describes it, for the image's start at `at` of the file: the trailer's offsets count from the file's start.
    7z lists the partition as "0.payload.txt"."""
    sectors = -(-len(body) // 512)
    data = body.ljust(sectors * 512, b"\0")
    raw, last = 1, 0xFFFFFFFF
    chunks = struct.pack(">IIQQQQ", raw, 0, 0, sectors, 0, len(data)) + struct.pack(">IIQQQQ", last, 0, sectors, 0,
                                                                                    len(data), 0)
    table = (b"mish" + struct.pack(">IQQQII", 1, 0, sectors, 0, 0, 2) + bytes(24) + bytes(8) + bytes(128) +
             struct.pack(">I", 2) + chunks)
    plist = ('<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict><key>resource-fork</key><dict>'
             '<key>blkx</key><array><dict><key>Attributes</key><string>0x0050</string>'
             f'<key>CFName</key><string>{PAYLOAD_NAME}</string><key>Data</key>'
             f'<data>{base64.b64encode(table).decode()}</data><key>ID</key><string>0</string>'
             f'<key>Name</key><string>{PAYLOAD_NAME}</string></dict></array></dict></dict></plist>\n').encode()
    trailer = (b"koly" + struct.pack(">III", 4, 512, 1) + struct.pack(">QQQQQ", 0, at, len(data), 0, 0) +
               struct.pack(">II", 1, 1) + bytes(16) + bytes(8) + bytes(128) +
               struct.pack(">QQ", at + len(data), len(plist)) + bytes(120) + bytes(8) + bytes(128) +
               struct.pack(">IQ", 1, sectors) + bytes(12))
    assert len(trailer) == 512
    return data + plist + trailer


def make_dmg(folder):
    return dmg_at(0, (pathlib.Path(folder) / PAYLOAD_NAME).read_bytes())


def place_dmg(data, at, rest):
    return None if rest else dmg_at(at, PAYLOAD)


def make_tar(folder):
    tool("tar", "--format=ustar", "--owner=0", "--group=0", "--mtime=2023-01-01 00:00:00Z", "-cf", "out.tar",
         PAYLOAD_NAME, cwd=folder, clock=False)
    return made(folder, "out.tar")


def arc(method=2, name=b"PAYLOAD.TXT", packed=None, original=None, end=b"\x1a\x00", body=PAYLOAD):
    """An ARC archive of `body`, stored, as its header lays it out (no archiver that writes ARC is at hand)."""
    header = (b"\x1a" + bytes([method]) + name.ljust(13, b"\0")[:13] +
              struct.pack("<IHHH", len(body) if packed is None else packed, 0x5621, 0, lha_headers.crc16(body)))
    if method != 1:
        header += struct.pack("<I", len(body) if original is None else original)
    return header + body + end


def make_nsis(folder):
    """The data of an installer that makensis writes: its first header, which 7z finds in any file, and what follows
    it."""
    (pathlib.Path(folder) / "payload.nsi").write_text(
        f'OutFile "out.exe"\nSetCompress off\nSection\nSetOutPath $INSTDIR\nFile {PAYLOAD_NAME}\nSectionEnd\n')
    subprocess.run(["makensis", "-V1", "payload.nsi"], cwd=folder, check=True, stdout=subprocess.DEVNULL)
    installer = made(folder, "out.exe")
    return installer[installer.index(b"\xef\xbe\xad\xdeNullsoftInst") - 4:]


def tar_with_tab_checksum(folder):
    """GNU tar's archive with its checksum field written with a tab in front of the digits, which GNU tar and Python's
    tarfile take as they take the standard form."""
    data = bytearray(make_tar(folder))
    data[148:156] = b"\t" + data[148:154] + b"\0"
    return bytes(data)


def make_tar_v7(folder):
    """The old tar header, without magic: GNU cpio takes it wherever its checksum holds."""
    tool("tar", "--format=v7", "--owner=0", "--group=0", "--mtime=2023-01-01 00:00:00Z", "-cf", "out-v7.tar",
         PAYLOAD_NAME, cwd=folder, clock=False)
    return made(folder, "out-v7.tar")


def make_cpio(folder):
    subprocess.run(["cpio", "-o", "-H", "newc", "--quiet", "-O", "out.cpio"], input=PAYLOAD_NAME.encode(), cwd=folder,
                   check=True)
    return made(folder, "out.cpio")


def make_squashfs(folder):
    os.mkdir(f"{folder}/tree")
    shutil.copy2(f"{folder}/{PAYLOAD_NAME}", f"{folder}/tree/{PAYLOAD_NAME}")
    tool("mksquashfs", "tree", "out.sqfs", "-noappend", "-all-root", "-mkfs-time", "1672531200", "-no-progress",
         "-quiet", "-noI", "-noD", "-noF", "-noX", cwd=folder, clock=False)
    return made(folder, "out.sqfs")


def squashfs_lzma_magic(folder):
    """A squashfs image whose magic is the one that marks an LZMA image, "shsq": 7z reads it as the little-endian
    image that mksquashfs wrote."""
    return b"shsq" + make_squashfs(folder)[4:]


def make_ar(folder):
    """An ar archive, as binutils writes it with its deterministic dates."""
    tool("ar", "rcD", "out.a", PAYLOAD_NAME, cwd=folder)
    return made(folder, "out.a")


def make_wim(folder):
    os.mkdir(f"{folder}/tree")
    shutil.copy2(f"{folder}/{PAYLOAD_NAME}", f"{folder}/tree/{PAYLOAD_NAME}")
    tool("wimcapture", "tree", "out.wim", "--compress=none", cwd=folder)
    return made(folder, "out.wim")


def make_fat(folder):
    """A FAT file system of 64 KiB."""
    tool("mformat", "-C", "-i", "out.fat", "-T", "128", "-h", "1", "-s", "32", "-N", "12345678", "::", cwd=folder)
    subprocess.run(["mcopy", "-m", "-i", "out.fat", PAYLOAD_NAME, f"::{PAYLOAD_NAME}"], cwd=folder, check=True,
                   env=dict(os.environ, TZ="UTC", MTOOLS_SKIP_CHECK="1"))
    return made(folder, "out.fat")


def compressor(*command):
    """A compressed stream of the payload alone, as the compressor writes it to its standard output."""
    def make(folder):
        return subprocess.run(list(command), input=PAYLOAD, stdout=subprocess.PIPE, check=True).stdout
    return make


def make_udf(folder):
    os.mkdir(f"{folder}/tree")
    shutil.copy2(f"{folder}/{PAYLOAD_NAME}", f"{folder}/tree/{PAYLOAD_NAME}")
    tool("genisoimage", "-quiet", "-udf", "-o", "out.udf", "tree", cwd=folder)
    return made(folder, "out.udf")


def ntfs_volume(folder, sector=512, cluster=4096, size=1536 << 10):
    """An NTFS volume that mkntfs makes of `sector`-byte sectors and `cluster`-byte clusters, with the payload copied in
    by ntfscp; its clock and serial number fixed."""
    path = pathlib.Path(folder) / f"ntfs-{sector}-{cluster}.img"
    path.write_bytes(bytes(size))
    tool("mkntfs", "-T", "-F", "-f", "-q", "-s", str(sector), "-c", str(cluster), str(path), cwd=folder, clock=False)
    tool("ntfscp", "-f", str(path), str(pathlib.Path(folder) / PAYLOAD_NAME), PAYLOAD_NAME, cwd=folder, clock=False)
    volume = bytearray(path.read_bytes())
    struct.pack_into("<Q", volume, 72, 0x0123456789ABCDEF)
    return bytes(volume)


def committed(name):
    """An archive that a committed script makes, since no archiver that writes the kind is at hand."""
    return lambda _: (VERIFIER / "core/fixtures" / name).read_bytes()


def zip_local_header(folder):
    """A stored zip record with no directory, which readers that walk records from where they stand take."""
    return zip_craft.local_record(PAYLOAD_NAME, (pathlib.Path(folder) / PAYLOAD_NAME).read_bytes())


def cab_files_offset_zero(folder):
    """A cabinet whose header names no place for its file entries: cabextract reads them behind the folders."""
    data = bytearray(make_cab(folder))
    struct.pack_into("<I", data, 16, 0)
    return bytes(data)


def seven_zip_start_header_crc_wrong(folder):
    """A 7z archive whose start header's CRC is wrong: unar lists it at every 512th byte of the first 512 KiB of a file
    that starts as an executable ("7-Zip SFX"), and bsdtar and unar at the start of any file."""
    data = bytearray(make_7z(folder))
    data[8] ^= 1
    return bytes(data)


def cab_size_zero(folder):
    """A cabinet whose size says 0, below its file list's offset: bsdtar takes it at the start of a file and in the
    first 384 KiB of one that starts as an executable, from a file and from a pipe."""
    data = bytearray(make_cab(folder))
    struct.pack_into("<I", data, 8, 0)
    return bytes(data)


def nsis_high_flags(folder):
    """An installer whose first header's flags have a bit above the low four, which 7z refuses and unar takes."""
    return struct.pack("<I", 0x10) + make_nsis(folder)[4:]


def at_sector(end):
    """The archive at the next multiple of 512 bytes of the file, below `end`: where unar looks for it."""
    def place(data, at, rest):
        pad = -at % 512
        return bytes(pad) + data if at + pad < end else None
    return place


def mbr_image(folder):
    """A partition entry and 0x55 0xAA, the last 66 bytes of an MBR, and the sector of its partition, which holds the
    payload: 7z, told no type, opens a file that starts with such a sector as an MBR and writes the partition out."""
    entry = struct.pack("<B3sB3sII", 0, b"\0\2\0", 0x83, b"\0\2\0", 1, 1)
    return entry + bytes(48) + b"\x55\xaa" + PAYLOAD


def part_start(forged, fmt, at):
    """Where the part that readers write out and that holds `at` starts in the forged file: a PE image's certificate
    table, which 7z writes out as CERTIFICATE, or a zip entry's stored data."""
    if fmt in PART_TYPES and PART_TYPES[fmt] == "pe":
        return struct.unpack_from("<I", forged, certificate_table_entry(forged))[0]
    if fmt in PART_TYPES and PART_TYPES[fmt] == "zip":
        with zipfile.ZipFile(io.BytesIO(forged)) as archive:
            for info in archive.infolist():
                name, extra = struct.unpack_from("<HH", forged, info.header_offset + 26)
                start = info.header_offset + 30 + name + extra
                if info.compress_type == zipfile.ZIP_STORED and start <= at < start + info.compress_size:
                    return start
    return None


def at_start_of_part(data, at, rest, forged, fmt):
    """The MBR's last bytes where they lie at 446 of the part that holds them, with its boot code's place in front."""
    start = part_start(forged, fmt, at)
    if start is None or at - start > 446:
        return None
    return bytes(446 - (at - start)) + data


def fixture(name):
    """A volume that no tool at hand writes alone, or whose writer the tests do not install, as core/fixtures/make.sh
    made it."""
    return lambda folder: (VERIFIER / "core/fixtures" / name).read_bytes()


def rar4_without_main(folder):
    """RAR 4 with no main archive header: the marker block, then the file block. unrar and bsdtar read it."""
    data = committed("payload.rar")(folder)
    main = 7 + struct.unpack_from("<H", data, 7 + 5)[0]
    return data[:7] + data[main:]


def rar5_without_main(folder):
    data = committed("payload.rar5")(folder)
    size, = data[12:13]
    return data[:8] + data[8 + 4 + 1 + size:]


# ISO 9660 §8: the volume descriptors start at sector 16.
ISO_DESCRIPTORS = 16 * 2048


def relocate_zip(data, at, rest):
    """A zip that starts at `at` of the file, with `rest` bytes behind it: its offsets say where its records are, and
    its comment covers the rest, as an archiver that appends a zip writes it."""
    data = bytearray(data)
    end = len(data) - 22
    count, size, directory = struct.unpack_from("<HII", data, end + 10)
    position = directory
    for _ in range(count):
        offset, = struct.unpack_from("<I", data, position + 42)
        struct.pack_into("<I", data, position + 42, offset + at)
        position += 46 + sum(struct.unpack_from("<HHH", data, position + 28))
    struct.pack_into("<I", data, end + 16, directory + at)
    struct.pack_into("<H", data, end + 20, min(rest, 0xFFFF))
    return bytes(data)


def iso_in_place(image, at, rest):
    """The image as it must stand from `at`: its volume descriptors are read at byte 32768 of the file, and its
    directory names sectors from the file's start. Zeros keep the size that the room was made for."""
    if at > ISO_DESCRIPTORS:
        return None
    return image[at:] + bytes(at)


def unrelocated_zip(data, at, rest):
    """A zip whose offsets count from its own start, as if it began the file: readers make up for the bytes in front
    of it from where its directory lies."""
    return relocate_zip(data, 0, rest)


def zip64_offsets_in_zip64_record(data, at, rest):
    """A Zip64 archive whose end record states a directory that is not there: Python's zipfile takes the Zip64 end
    record's, in front of the locator."""
    placed = bytearray(relocate_zip64(data, at, rest))
    struct.pack_into("<II", placed, len(placed) - 22 + 12, 0x1234, 0x5678)
    return bytes(placed)


def relocate_zip64(data, at, rest):
    """The Zip64 archive that `zip -fz` writes, moved to `at`: the offsets of its local header (in the directory's
    Zip64 extra field or its own field), of its directory (in both end records) and of its Zip64 end record."""
    data = bytearray(data)
    end = len(data) - 22
    locator = end - 20
    record, = struct.unpack_from("<Q", data, locator + 8)
    directory, = struct.unpack_from("<Q", data, record + 48)
    struct.pack_into("<Q", data, record + 48, directory + at)
    struct.pack_into("<Q", data, locator + 8, record + at)
    offset, = struct.unpack_from("<I", data, directory + 42)
    if offset != 0xFFFFFFFF:
        struct.pack_into("<I", data, directory + 42, offset + at)
    else:
        raise RoomTooSmall()
    stated, = struct.unpack_from("<I", data, end + 16)
    if stated != 0xFFFFFFFF:
        struct.pack_into("<I", data, end + 16, stated + at)
    struct.pack_into("<H", data, end + 20, min(rest, 0xFFFF))
    return bytes(data)


def zip_end_at(distance):
    """A zip whose end record starts `distance` bytes before the end of the file: zeros stand between its comment,
    which is as long as its field allows, and the end."""
    def place(data, at, rest):
        filler = distance - 22 - 0xFFFF - rest
        if filler < 0:
            return None
        placed = relocate_zip(data, at, 0)
        return placed[:-2] + struct.pack("<H", 0xFFFF) + bytes(0xFFFF + filler)
    return place


def from_sfx_offset(offset):
    """The archive from `offset` of the file on, as readers that look past the start of a self-extracting
    executable find it."""
    def place(data, at, rest):
        return bytes(offset - at) + data if at <= offset else None
    return place


def seven_zip_start_header_zeroed(folder):
    """A 7z archive whose signature header names no next header: 7z looks for it from the end."""
    data = make_7z(folder)
    return data[:8] + bytes(24) + data[32:]


class Kind:
    def __init__(self, name, make, place=None, seven_zip_type=None, rooms=None, in_part=None):
        self.name, self.make, self.place, self.seven_zip_type = name, make, place, seven_zip_type
        # Placed by where it lands in the part that readers write out, given the forged file and its format.
        self.in_part = in_part
        # Where the kind is sought, if not in every room.
        self.rooms = rooms
        self.data = None

    def placed(self, at, rest, forged=None, fmt=None):
        """What must stand from `at` of the file, with `rest` bytes behind it, for readers to take the archive."""
        if self.in_part:
            return self.in_part(self.data, at, rest, forged, fmt) if forged is not None else None
        return self.place(self.data, at, rest) if self.place else self.data


KINDS = {kind.name: kind for kind in [
    Kind("zip", make_zip, relocate_zip, "zip"),
    Kind("zip-unrelocated", make_zip, unrelocated_zip, "zip"),
    Kind("zip64", make_zip64, relocate_zip64, "zip"),
    Kind("zip64-offsets-in-zip64-record", make_zip64, zip64_offsets_in_zip64_record, "zip"),
    Kind("zip-local-header", zip_local_header, None, "zip"),
    Kind("zip-end-65558-from-end", make_zip, zip_end_at(65558), "zip"),
    Kind("zip-end-65636-from-end", make_zip, zip_end_at(65636), "zip"),
    Kind("zip-end-66516-from-end", make_zip, zip_end_at(66516), "zip"),
    Kind("7z", make_7z, None, "7z"),
    Kind("7z-start-header-zeroed", seven_zip_start_header_zeroed, None, "7z"),
    Kind("7z-start-header-crc-wrong-at-a-sector", seven_zip_start_header_crc_wrong, at_sector(0x80000), "7z"),
    Kind("cab", make_cab, None, "cab"),
    Kind("cab-files-offset-zero", cab_files_offset_zero, None, "cab"),
    Kind("cab-size-zero", cab_size_zero, None, "cab"),
    Kind("iso", make_iso, iso_in_place, "iso"),
    Kind("rar4", committed("payload.rar"), None, "rar"),
    Kind("rar5", committed("payload.rar5"), None, "rar5"),
    Kind("rar4-at-64k", committed("payload.rar"), from_sfx_offset(0x10000), "rar"),
    Kind("rar5-at-64k", committed("payload.rar5"), from_sfx_offset(0x10000), "rar5"),
    # unar takes it in the first 512 KiB of any file.
    Kind("rar4-without-main-header", rar4_without_main, None, "rar"),
    Kind("rar4-without-main-header-at-64k", rar4_without_main, from_sfx_offset(0x10000), "rar"),
    Kind("rar5-without-main-header-at-64k", rar5_without_main, from_sfx_offset(0x10000), "rar5"),
    Kind("lha0", make_lha(0), None, "lzh"),
    Kind("lha1", make_lha(1), None, "lzh"),
    Kind("lha2", make_lha(2), None, "lzh"),
    Kind("lha3", make_lha3, None, "lzh"),
    Kind("arj", make_arj, None, "arj"),
    Kind("tar", make_tar, None, "tar"),
    Kind("tar-checksum-after-tab", tar_with_tab_checksum, None, "tar"),
    Kind("arc", lambda folder: arc(name=PAYLOAD_NAME.encode()), None, None),
    Kind("nsis", make_nsis, None, "nsis"),
    Kind("nsis-high-flags-at-a-sector", nsis_high_flags, at_sector(0x80000), "nsis"),
    Kind("tar-v7", make_tar_v7, None, "tar"),
    Kind("cpio", make_cpio, None, "cpio"),
    Kind("dmg", make_dmg, place_dmg, "dmg"),
    Kind("squashfs", make_squashfs, None, "squashfs"),
    Kind("squashfs-lzma-magic", squashfs_lzma_magic, None, "squashfs"),
    Kind("wim", make_wim, None, "wim"),
    Kind("fat", make_fat, None, "fat"),
    Kind("udf", make_udf, None, "udf"),
    Kind("ntfs", ntfs_volume, None, "ntfs"),
    Kind("mbr", mbr_image, None, "mbr", in_part=at_start_of_part),
    Kind("gzip", compressor("gzip", "-n", "-c"), None, "gzip"),
    Kind("xz", compressor("xz", "-c"), None, "xz"),
    Kind("bzip2", compressor("bzip2", "-c"), None, "bzip2"),
    Kind("hfs-plus", fixture("payload.hfs"), None, "hfs"),
    Kind("android-lp", fixture("payload.lp"), None, "lp"),
    Kind("apm", fixture("payload.apm"), None, "apm"),
    Kind("chm", fixture("payload.chm"), None, "chm"),
    Kind("uefi-capsule", fixture("payload.cap"), None, "uefic"),
    Kind("universal-binary", fixture("payload.fat"), None, "mub"),
    Kind("rpm-lzma", fixture("payload.rpm"), None, "rpm"),
    # unar takes it in the first 512 KiB of any file.
    Kind("binhex", lambda folder: binhex(PAYLOAD_NAME.encode(), PAYLOAD), None, None),
    # 7z and bsdtar open an ar archive only at a file's start: that of a signature file of another signer.
    Kind("ar", make_ar, None, "ar", rooms={"another-signers-signature-file-front"}),
    # Text as it stands, as a script would be: where any content at all is refused.
    Kind("text", lambda folder: PAYLOAD, rooms={"block-without-signature-file", "signature-file-without-block",
                                               "signature-related-file"}),
    # The payload as the data of a stream or an item that readers take under a name or as a kind that the signed file
    # gives other content, or write outside the folder they extract to.
    Kind("entry", lambda folder: PAYLOAD, rooms={"nul-in-name", "length-short-of-terminator", "backslash-in-name",
                                                "exclamation-in-name", "shown-as-a-table", "dot-dot-storage",
                                                "item-in-a-file", "name-in-another-field"}),
]}
# Kinds that their readers take only where a file starts with them (or, for ARC, starts as an executable). unzip,
# printing an entry that holds one elsewhere, prints the payload's bytes that it stores, which no reader takes out.
FROM_THE_START = {"arc", "tar-checksum-after-tab"}
# Kinds that their readers take only at the places they are put in: at a 512-byte boundary, in a file that starts as an
# executable, at the start of a part. unzip, printing an entry that holds one, prints its bytes, which no reader takes.
PLACED_KINDS = {"7z-start-header-crc-wrong-at-a-sector", "cab-size-zero", "nsis-high-flags-at-a-sector", "mbr"}


def make_archives():
    with tempfile.TemporaryDirectory() as folder:
        path = pathlib.Path(folder) / PAYLOAD_NAME
        path.write_bytes(PAYLOAD)
        os.utime(path, (1672531200, 1672531200))
        for kind in KINDS.values():
            with tempfile.TemporaryDirectory() as work:
                shutil.copy2(path, f"{work}/{PAYLOAD_NAME}")
                kind.data = kind.make(work)


# ----------------------------------------------------------------------------------------------------------- readers
def run(command, folder, stdin=subprocess.DEVNULL):
    return run_reader(command, cwd=folder, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout


def extracted(folder):
    path = pathlib.Path(folder) / PAYLOAD_NAME
    return path.read_bytes() if path.exists() else b""


def through_pipe(command):
    """The reader given the file on a pipe, which it cannot seek."""
    def read(path, folder, kind):
        with open(path, "rb") as file:
            data = file.read()
        return run_reader(command, cwd=folder, input=data, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    return read


# Kinds whose partitions 7z writes out under names of its own making (a name and ".img", a name and the partition's type,
# a number for a capsule's body, the file's name and the CPU for a universal binary's image, a package's name and
# version for its payload).
PARTITIONED_KINDS = {"mbr", "android-lp", "apm", "uefi-capsule", "universal-binary", "rpm-lzma"}


def seven_zip(typed):
    def read(path, folder, kind):
        option = [f"-t{kind.seven_zip_type}"] if typed else []
        # A disk image's partitions are numbered in front of their names.
        wanted = [] if kind.name in PARTITIONED_KINDS else [f"*{PAYLOAD_NAME}"]
        return run(["7z", "e", "-so", "-bd", *option, path, *wanted], folder)
    return read


# 7z's type for each format of which readers write out parts that hold its signature as files: a reader finds it by
# the folder that check_format writes the format's files to, which is named after the format.
PART_TYPES = {"pe-stamped": "pe", "pe": "pe", "pe-nested": "pe", "cat-member": "pe", "strong-name": "pe",
              "msi-signature": "compound", "macho": "macho", "jar-signature-block": "zip", "msix": "zip",
              "jar": "zip"}
OLE_STREAMS = """import olefile, pathlib, sys
with olefile.OleFileIO(sys.argv[1]) as file:
    for number, path in enumerate(file.listdir()):
        pathlib.Path(sys.argv[2], str(number)).write_bytes(file.openstream(path).read())
"""


# A file in `gsf list`: its kind, the time of a zip's entry, its size and its name.
GSF_FILE = re.compile(rb"f +(?:\d{4}-\d\d-\d\d \d\d:\d\d:\d\d +)?\d+ (.+)")


def gsf_streams(path, folder):
    """Each file that gsf lists, as `gsf cat` writes it out."""
    for number, line in enumerate(run(["gsf", "list", path], folder).splitlines()):
        if listed := GSF_FILE.fullmatch(line):
            name = os.fsdecode(listed[1])
            (pathlib.Path(folder) / str(number)).write_bytes(run(["gsf", "cat", path, name], folder))


def written_parts(write, reader=("7z", "e", "-so", "-bd")):
    """The reader writes the parts of the file out as files of their own (a PE image's certificate table, an
    installer's streams, a Mach-O image's segments), and plain 7z, which recognises none of them, or another reader
    that writes to its standard output, reads each: the payload counts as found when one of them yields it."""
    def read(path, folder, kind):
        parts = pathlib.Path(folder) / "parts"
        parts.mkdir()
        write(path, str(parts))
        for part in sorted(parts.rglob("*")):
            if part.is_file() and not part.is_symlink() and PAYLOAD in (found := run([*reader, str(part)], folder)):
                return found
        return b""
    return read


def seven_zip_parts(path, parts):
    return run(["7z", "x", "-bd", "-y", f"-t{PART_TYPES[pathlib.Path(path).parent.name]}", f"-o{parts}", path], parts)


# Python's tarfile, writing the payload of the archive it is given to standard output.
TARFILE_PAYLOAD = ("import sys, tarfile; sys.stdout.buffer.write(tarfile.open(sys.argv[1]).extractfile(%r).read())"
                   % PAYLOAD_NAME)


READERS = {
    "unzip": lambda path, folder, kind: run(["unzip", "-p", path, PAYLOAD_NAME], folder),
    "unzip-every-entry": lambda path, folder, kind: run(["unzip", "-p", path], folder),
    "zipfile": lambda path, folder, kind: run(
        ["/usr/bin/python3", "-c", "import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))",
         path, PAYLOAD_NAME], folder),
    "jar": lambda path, folder, kind: (run(["jar", "xf", path, PAYLOAD_NAME], folder), extracted(folder))[1],
    "bsdtar": lambda path, folder, kind: run(["bsdtar", "-xOf", path, PAYLOAD_NAME], folder),
    "bsdtar-pipe": through_pipe(["bsdtar", "-xOf", "-", PAYLOAD_NAME]),
    "7z": seven_zip(typed=False),
    "7z-typed": seven_zip(typed=True),
    "cabextract": lambda path, folder, kind: run(["cabextract", "-q", "-p", "-F", PAYLOAD_NAME, path], folder),
    # GNU cpio passes over the bytes in front of a header, wherever it starts.
    "cpio": through_pipe(["cpio", "-i", "--quiet", "--to-stdout", PAYLOAD_NAME]),
    "arj": lambda path, folder, kind: run(["arj", "p", "-y", path, PAYLOAD_NAME], folder),
    "lhasa": lambda path, folder, kind: run(["lhasa", "pq", path, PAYLOAD_NAME], folder),
    "unrar": lambda path, folder, kind: (run(["unrar-free", "-x", path, PAYLOAD_NAME, "./"], folder),
                                         extracted(folder))[1],
    # Under the names of names.msi's other streams; for unar, written anywhere as payload.txt.
    **{name: (lambda read: lambda path, folder, kind: read(path))(read) for name, read in installer_names.READERS.items()},
    "7z-parts": written_parts(lambda path, parts: run(["7z", "x", "-bd", "-y", f"-o{parts}", path], parts)),
    "7z-typed-parts": written_parts(seven_zip_parts),
    # GNU tar and Python's tarfile take a tar only from a file's start, such as a part's.
    "tar-of-7z-typed-parts": written_parts(seven_zip_parts, ("tar", "-xOf")),
    "tarfile-of-7z-typed-parts": written_parts(seven_zip_parts, ("/usr/bin/python3", "-c", TARFILE_PAYLOAD)),
    "bsdtar-parts": written_parts(lambda path, parts: run(["bsdtar", "-xf", path, "-C", parts], parts)),
    "unar-parts": written_parts(lambda path, parts: run(["unar", "-q", "-f", "-D", "-o", parts, path], parts)),
    "gsf-parts": written_parts(lambda path, parts: gsf_streams(path, parts)),
    "olefile-parts": written_parts(lambda path, parts: run(["/usr/bin/python3", "-c", OLE_STREAMS, path, parts], parts)),
}
# The programs that the readers run, which must all be there.
READER_PROGRAMS = {"unzip": "unzip", "unzip-every-entry": "unzip", "zipfile": "/usr/bin/python3", "jar": "jar", "bsdtar": "bsdtar",
                   "bsdtar-pipe": "bsdtar", "7z": "7z", "7z-typed": "7z", "cabextract": "cabextract", "cpio": "cpio",
                   "arj": "arj", "lhasa": "lhasa", "unrar": "unrar-free", "msiinfo": "msiinfo", "gsf": "gsf", "7z-names": "7z",
                   "unar": "unar", "unar-names": "unar", "7z-tree": "7z", "7z-parts": "7z", "7z-typed-parts": "7z",
                   "bsdtar-parts": "bsdtar", "unar-parts": "unar", "gsf-parts": "gsf", "olefile-parts": "/usr/bin/python3",
                   "tar-of-7z-typed-parts": "tar", "tarfile-of-7z-typed-parts": "/usr/bin/python3"}
# The readers that write parts out, which explore runs only on the formats that have such parts.
PART_READERS = {"7z-parts", "7z-typed-parts", "bsdtar-parts", "unar-parts", "gsf-parts", "olefile-parts",
                "tar-of-7z-typed-parts", "tarfile-of-7z-typed-parts"}


def finds(reader, path, kind):
    with tempfile.TemporaryDirectory() as folder:
        return PAYLOAD in READERS[reader](str(path), folder, kind)


# -------------------------------------------------------------------------------------------------------------- DER
SEQUENCE, SET, OCTETS, OID, UNSIGNED_ATTRIBUTES = 0x30, 0x31, 0x04, 0x06, 0xA1
# Of no kind that the module knows, under the arc that X.660 keeps for examples.
EXAMPLE_ATTRIBUTE = "2.999.1"
EXAMPLE_EXTENSION = "2.999.2"
NESTED_SIGNATURE = "1.3.6.1.4.1.311.2.4.1"
RFC3161_TIMESTAMP = "1.3.6.1.4.1.311.3.3.1"
SHA256 = "2.16.840.1.101.3.4.2.1"


def element(data, position=0):
    """The tag, where the content starts and where the element ends."""
    size = data[position + 1]
    start = position + 2
    if size & 0x80:
        octets = size & 0x7F
        size = int.from_bytes(data[start:start + octets], "big")
        start += octets
    return data[position], start, start + size


def encode(tag, body):
    size = len(body)
    length = bytes([size]) if size < 128 else bytes([128 + (size.bit_length() + 7) // 8]) + size.to_bytes(
        (size.bit_length() + 7) // 8, "big")
    return bytes([tag]) + length + body


def children(body):
    found, position = [], 0
    while position < len(body):
        _, _, end = element(body, position)
        found.append(body[position:end])
        position = end
    return found


def oid(text):
    first, second, *rest = map(int, text.split("."))
    body = b""
    for arc in [first * 40 + second, *rest]:
        shifts = range(max(0, arc.bit_length() - 1) // 7 * 7, -1, -7)
        body += bytes(arc >> shift & 127 | (128 if shift else 0) for shift in shifts)
    return encode(OID, body)


def edit(data, path, change):
    """The element at the start of `data`, with the one that `path` leads to (child indexes) replaced by
    `change(element)`; every other element keeps its bytes."""
    tag, start, end = element(data)
    if not path:
        return change(data[:end])
    kids = children(data[start:end])
    kids[path[0]] = edit(kids[path[0]], path[1:], change)
    return encode(tag, b"".join(kids))


def indefinite(data):
    """The element at the start of `data` in the indefinite form of length (X.690 §8.1.3.6)."""
    tag, start, end = element(data)
    return bytes([tag, 0x80]) + data[start:end] + b"\0\0"


def attribute(kind, value):
    return encode(SEQUENCE, oid(kind) + encode(SET, value))


def with_unsigned(signer, value):
    """The signer info with one more unsigned attribute, of an unknown type, that holds `value`."""
    tag, start, end = element(signer)
    kids = children(signer[start:end])
    added = attribute(EXAMPLE_ATTRIBUTE, encode(OCTETS, value))
    if kids[-1][0] == UNSIGNED_ATTRIBUTES:
        _, inner, _ = element(kids[-1])
        kids[-1] = encode(UNSIGNED_ATTRIBUTES, kids[-1][inner:] + added)
    else:
        kids.append(encode(UNSIGNED_ATTRIBUTES, added))
    return encode(tag, b"".join(kids))


# ContentInfo → [0] → SignedData; its last field holds the signer infos.
SIGNED_DATA = [1, 0]
FIRST_SIGNER = SIGNED_DATA + [-1, 0]


def unsigned_attribute_path(signature, signer_path, kind):
    """The path to the ContentInfo inside the signer's unsigned attribute of `kind`."""
    signer = signature
    for index in signer_path:
        _, start, end = element(signer)
        signer = children(signer[start:end])[index]
    _, start, end = element(signer)
    attributes = children(signer[start:end])[-1]
    _, start, end = element(attributes)
    for number, found in enumerate(children(attributes[start:end])):
        if oid(kind) in found[:len(oid(kind)) + 4]:
            return signer_path + [-1, number, 1, 0]
    raise LookupError(f"no attribute {kind}")


INNER_SIGNATURES = {"nested-signature-": NESTED_SIGNATURE, "timestamp-": RFC3161_TIMESTAMP}


def in_signature(signature, value, room):
    """A PKCS #7 signature (with whatever follows its encoding) with `value` in `room`."""
    _, _, end = element(signature)
    der, behind = signature[:end], signature[end:]
    for prefix, kind in INNER_SIGNATURES.items():
        if room.startswith(prefix):
            # The room in the signature that an unsigned attribute of the first signer holds.
            inner = unsigned_attribute_path(der, FIRST_SIGNER, kind)
            return edit(der, inner, lambda signature: in_signature(signature, value, room[len(prefix):])) + behind
    if room == "unsigned-attribute":
        der = edit(der, FIRST_SIGNER, lambda signer: with_unsigned(signer, value))
    elif room == "algorithm-parameters":
        identifier = encode(SEQUENCE, oid(SHA256) + encode(OCTETS, value))
        der = edit(der, SIGNED_DATA + [1], lambda algorithms: encode(SET, algorithms[element(algorithms)[1]:] + identifier))
    elif room == "certificate-set":
        # RFC 5652 §10.2.2: a certificate of another format, [3] OtherCertificateFormat.
        der = edit(der, SIGNED_DATA, lambda fields: with_field(fields, 0xA0, encode(0xA3, oid(EXAMPLE_ATTRIBUTE) +
                                                                                    encode(OCTETS, value))))
    elif room == "revocation-set":
        # RFC 5652 §10.2.1: revocation information of another format, [1] OtherRevocationInfoFormat.
        der = edit(der, SIGNED_DATA, lambda fields: with_field(fields, 0xA1, encode(0xA1, oid(EXAMPLE_ATTRIBUTE) +
                                                                                    encode(OCTETS, value))))
    elif room == "extra-certificate":
        der = edit(der, SIGNED_DATA, lambda fields: with_field(fields, 0xA0, extra_certificate(value)))
    elif room == "second-signer":
        der = edit(der, SIGNED_DATA + [-1], lambda signers: encode(SET, signers[element(signers)[1]:] + with_unsigned(
            children(signers[element(signers)[1]:])[0], value)))
    elif room == "content-type":
        # Content kept elsewhere: the type's encoding is all that stands for it.
        der = edit(der, SIGNED_DATA + [2, 0], lambda _: encode(OID, value))
    elif room == "behind-encoding":
        behind = behind + value
    elif room == "unsigned-attribute-of-a-signer-of-indefinite-length":
        # BER lets a constructed element end with end-of-contents octets rather than state its length; the signature
        # still holds, and the room is found in the same bytes however their parents are encoded.
        der = edit(edit(der, FIRST_SIGNER, lambda signer: with_unsigned(signer, value)), FIRST_SIGNER, indefinite)
    elif room in WINNER_ROOMS:
        der = WINNER_ROOMS[room](der, value)
    else:
        raise KeyError(room)
    return der + behind


# ------------------------------------------------------------------------------ signatures that the winner is not
class Forger:
    """A key of the forger's own and its certificate, which nobody trusts, made once for all files."""
    key = certificate = None

    @classmethod
    def make(cls):
        from cryptography import x509
        from cryptography.hazmat.primitives import hashes, serialization
        from cryptography.hazmat.primitives.asymmetric import rsa
        import datetime
        key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
        name = x509.Name([x509.NameAttribute(x509.oid.NameOID.COMMON_NAME, "Forger")])
        start = datetime.datetime(2020, 1, 1, tzinfo=datetime.timezone.utc)
        certificate = (x509.CertificateBuilder().subject_name(name).issuer_name(name).public_key(key.public_key())
                       .serial_number(4242).not_valid_before(start).not_valid_after(start.replace(year=2040))
                       .sign(key, hashes.SHA256()))
        cls.key, cls.certificate = key, certificate.public_bytes(serialization.Encoding.DER)


DIGESTS = {oid("1.3.14.3.2.26"): "SHA1", oid(SHA256): "SHA256", oid("2.16.840.1.101.3.4.2.2"): "SHA384",
           oid("2.16.840.1.101.3.4.2.3"): "SHA512"}
RSA_ENCRYPTION = encode(SEQUENCE, oid("1.2.840.113549.1.1.1") + b"\5\0")


def forger_signature(genuine, value, nested=None, broken=False):
    """A signature of the forger's key over what the genuine signature signs, its signed attributes those of the
    genuine signer and an attribute that holds `value`, with `nested` in its unsigned attributes. Broken, its
    signature value is that over the attributes without `value`."""
    from cryptography.hazmat.primitives import hashes
    from cryptography.hazmat.primitives.asymmetric import padding
    _, start, end = element(genuine)
    kids = children(genuine[start:end])
    signed_data = kids[1][element(kids[1])[1]:]
    _, start, end = element(signed_data)
    fields = children(signed_data[start:end])
    signers = fields[-1]
    first = children(signers[element(signers)[1]:])[0]
    _, start, end = element(first)
    version, _, digest, attributes, *_ = children(first[start:end])
    if attributes[0] != 0xA0:
        raise RoomTooSmall()
    own = attributes[element(attributes)[1]:]
    added = own + attribute(EXAMPLE_ATTRIBUTE, encode(OCTETS, value))
    algorithm = getattr(hashes, DIGESTS[children(digest[element(digest)[1]:])[0]])()
    value_signed = Forger.key.sign(encode(SET, own if broken else added), padding.PKCS1v15(), algorithm)
    tbs = children(Forger.certificate[element(Forger.certificate)[1]:])[0]
    tbs_fields = children(tbs[element(tbs)[1]:])
    serial, issuer = tbs_fields[1], tbs_fields[3]
    forged = [version, encode(SEQUENCE, issuer + serial), digest, encode(0xA0, added), RSA_ENCRYPTION,
              encode(OCTETS, value_signed)]
    if nested is not None:
        forged.append(encode(UNSIGNED_ATTRIBUTES, attribute(NESTED_SIGNATURE, nested)))
    fields[-1] = encode(SET, encode(SEQUENCE, b"".join(forged)))
    replaced = with_field(encode(SEQUENCE, b"".join(fields)), 0xA0, Forger.certificate)
    return edit(genuine, [1], lambda wrapper: encode(wrapper[0], replaced))


def with_content(signature, value):
    """The signature with `value` at the end of its encapsulated content's SEQUENCE, as its signer signed it."""
    def grown(content):
        tag, start, end = element(content)
        return encode(tag, content[start:end] + encode(OCTETS, value))
    return edit(signature, SIGNED_DATA + [2, 1, 0], grown)


# Rooms where the archive lies in the signed attributes or the content of a signature that does not win, beside the
# genuine one, which does: nesting it, two levels above it, in front of it, and broken.
WINNER_ROOMS = {
    "signed-attributes-nesting-the-winner": lambda der, value: forger_signature(der, value, nested=der),
    "signed-attributes-between-nesting-and-winner": lambda der, value: forger_signature(
        der, b"", nested=forger_signature(der, value, nested=der)),
    "signed-attributes-in-front-of-the-winner": lambda der, value: forger_signature(der, value) + der,
    "broken-signed-attributes-in-front-of-the-winner": lambda der, value: forger_signature(der, value,
                                                                                           broken=True) + der,
    "broken-signed-attributes-nesting-the-winner": lambda der, value: forger_signature(der, value, nested=der,
                                                                                       broken=True),
}
# A content of its own, which a catalogue or a package's signature may not have beside the one that binds.
CONTENT_ROOMS = {
    "content-nesting-the-winner": lambda der, value: with_content(forger_signature(der, b"", nested=der), value),
    "content-in-front-of-the-winner": lambda der, value: with_content(forger_signature(der, b""), value) + der,
}
WINNER_ROOMS.update(CONTENT_ROOMS)


@functools.cache
def stranger_key():
    """The fixtures' stranger's RSA key, loaded once: loading checks it, which takes a tenth of a second."""
    from cryptography.hazmat.primitives import serialization
    return serialization.load_pem_private_key((SOURCE / "tests/fixtures/pki/stranger.key").read_bytes(), None)


def extra_certificate(value):
    """A certificate of no chain, whose extension of a kind that nothing knows holds `value`: every reader of
    signatures parses it. Its key (the fixtures' stranger's RSA key) and fields are fixed, and RSA signs alike each time
    (PKCS #1 v1.5), so the bytes are too. A certificate of a key that the module does not use (Ed25519) is one all the
    same, which no chain uses, and its room is searched as any other's."""
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    import datetime
    key = stranger_key()
    name = x509.Name([x509.NameAttribute(x509.NameOID.COMMON_NAME, "Extra")])
    start = datetime.datetime(2024, 1, 1, tzinfo=datetime.timezone.utc)
    certificate = (x509.CertificateBuilder().subject_name(name).issuer_name(name).public_key(key.public_key())
                   .serial_number(1).not_valid_before(start).not_valid_after(start + datetime.timedelta(days=1))
                   .add_extension(x509.UnrecognizedExtension(x509.ObjectIdentifier(EXAMPLE_EXTENSION),
                                                             encode(OCTETS, value)), critical=False)
                   .sign(key, hashes.SHA256()))
    return certificate.public_bytes(serialization.Encoding.DER)


# The optional fields of a SignedData, between its encapsulated content and its signer infos, in their order.
OPTIONAL_SIGNED_DATA_FIELDS = [0xA0, 0xA1]


def with_field(signed_data, tag, added):
    """The SignedData with `added` in its optional field `tag`, which is made where it is missing."""
    outer, start, end = element(signed_data)
    fields = children(signed_data[start:end])
    for index, field in enumerate(fields):
        if field[0] == tag:
            _, inner, _ = element(field)
            fields[index] = encode(tag, field[inner:] + added)
            return encode(outer, b"".join(fields))
    later = [i for i, field in enumerate(fields[3:], 3) if field[0] not in OPTIONAL_SIGNED_DATA_FIELDS[
        :OPTIONAL_SIGNED_DATA_FIELDS.index(tag) + 1]]
    fields.insert(later[0], encode(tag, added))
    return encode(outer, b"".join(fields))


SIGNATURE_ROOMS = ["unsigned-attribute", "algorithm-parameters", "certificate-set", "revocation-set", "second-signer",
                   "extra-certificate", "behind-encoding"]


# ----------------------------------------------------------------------------------------------------------- formats
ENTRY_HEADER = struct.Struct("<IHH")
PKCS_SIGNED_DATA = (0x200, 2)


def certificate_table_entry(image):
    optional = struct.unpack_from("<I", image, 0x3C)[0] + 24
    return optional + (112 if struct.unpack_from("<H", image, optional)[0] == 0x20B else 96) + 4 * 8


def with_certificate_table(image, table):
    entry = certificate_table_entry(image)
    start, _ = struct.unpack_from("<II", image, entry)
    start = start or len(image)
    forged = bytearray(image[:start] + table)
    struct.pack_into("<II", forged, entry, start, len(table))
    return bytes(forged)


def certificate_entry(content):
    record = ENTRY_HEADER.pack(ENTRY_HEADER.size + len(content), *PKCS_SIGNED_DATA) + content
    return record + bytes(-len(record) % 8)


def pe_signature(image):
    start, size = struct.unpack_from("<II", image, certificate_table_entry(image))
    length = ENTRY_HEADER.unpack_from(image, start)[0]
    return image[start + ENTRY_HEADER.size:start + length]


def pe(room, image, value):
    signature = pe_signature(image)
    if room == "second-entry":
        return with_certificate_table(image, certificate_entry(signature) + certificate_entry(value))
    if room == "signed-attributes-in-the-entry-before-the-winner":
        return with_certificate_table(image, certificate_entry(forger_signature(signature, value)) +
                                      certificate_entry(signature))
    return with_certificate_table(image, certificate_entry(in_signature(signature, value, room)))


def member_table(room, image, value):
    """An image that a catalogue vouches for by its digest, which leaves the certificate table out."""
    return with_certificate_table(image, certificate_entry(value))


def catalogue(room, data, value):
    return in_signature(data, value, room)


def p7x(room, data, value):
    return data[:4] + in_signature(data[4:], value, room)


CAB_SIGNATURE = 44


def cabinet(room, data, value):
    offset, size = struct.unpack_from("<II", data, CAB_SIGNATURE)
    signature = data[offset:offset + size]
    forged = bytearray(data[:offset])
    if room == "after-signature":
        return data + value
    if room == "before-signature":
        forged += value
        struct.pack_into("<I", forged, CAB_SIGNATURE, offset + len(value))
        return bytes(forged + signature)
    signature = in_signature(signature, value, room)
    struct.pack_into("<I", forged, CAB_SIGNATURE + 4, len(signature))
    return bytes(forged + signature)


def script(room, data, value):
    """A PowerShell file whose signature block holds the signature with `value` in its room, wrapped as signers do,
    or with `value` behind the block."""
    if room == "behind-signature-block":
        return data + value
    begin = data.index(b"# SIG # Begin signature block")
    end = data.index(b"# SIG # End signature block")
    lines = data[begin:end].split(b"\r\n")[1:-1]
    signature = base64.b64decode(b"".join(line[2:] for line in lines))
    encoded = base64.b64encode(in_signature(signature, value, room))
    block = b"".join(b"# " + encoded[i:i + 64] + b"\r\n" for i in range(0, len(encoded), 64))
    return data[:begin] + b"# SIG # Begin signature block\r\n" + block + data[end:]


def installer(room, data, value):
    if room in SIGNATURE_ROOMS or room in WINNER_ROOMS:
        return installer_signature(data, value, room)
    if room == SCATTERED_SIGNATURE:
        return in_reversed_sectors(installer_signature(data, value, "unsigned-attribute"), SIGNATURE_STREAM)
    if room == "after-last-sector":
        return data + value
    if room == "free-sectors":
        return forge_installers.with_free_sectors(data, value)
    if room == "free-sectors-before-the-tail":
        # Free sectors that honest writers may leave holding what they held before, then zeros over the last 64 KiB
        # and 22 bytes, where readers look for a zip's end record.
        return forge_installers.with_free_sectors(data, value + bytes(ZIP_END_WINDOW))
    raise KeyError(room)


INSTALLERS = VERIFIER / "msi/fixtures"
ZIP_END_WINDOW = 0x10000 + 22
SIGNATURE_STREAM = "\x05DigitalSignature"
# [MS-CFB] 2.2: a stream shorter than this lies in mini sectors.
MINI_STREAM_CUTOFF = 4096
# The signature's unsigned attribute, its stream's sectors in the file in the reverse of their order in the stream: no
# archive there lies whole in the file, only in the stream that readers write out.
SCATTERED_SIGNATURE = "unsigned-attribute-in-sectors-out-of-order"


def in_reversed_sectors(data, name):
    """The installer with the stream's sectors (mini sectors for a stream below the cut-off) in reverse order."""
    file = forge_installers.Installer(data)
    entry = file.entry(name)
    size, start = file.get(entry + forge_installers.SIZE), file.get(entry + forge_installers.START)
    if size < MINI_STREAM_CUTOFF:
        mini_stream = file.chain(file.get(file.entry("Root Entry") + forge_installers.START))
        unit, table = forge_installers.MINI_SECTOR, file.mini_fat

        def at(mini):
            offset = mini * unit
            return file.at(mini_stream[offset // forge_installers.SECTOR]) + offset % forge_installers.SECTOR
    else:
        unit, table, at = forge_installers.SECTOR, file.fat, file.at
    chain = file.chain(start, table)
    blocks = [bytes(file.data[at(sector):at(sector) + unit]) for sector in chain]
    places = chain[::-1]
    for index, (place, block) in enumerate(zip(places, blocks)):
        file.data[at(place):at(place) + unit] = block
        file.put(table(place), places[index + 1] if index + 1 < len(places) else forge_installers.END_OF_CHAIN)
    file.put(entry + forge_installers.START, places[0])
    return bytes(file.data)


def installer_signature(data, value, room):
    """The installer signed anew with its own signature, `value` in that signature's room: osslsigncode writes the
    signature's stream, where it still verifies the signature."""
    with tempfile.TemporaryDirectory() as work:
        signed, der = f"{work}/signed.msi", f"{work}/signature.der"
        pathlib.Path(signed).write_bytes(data)
        subprocess.run(["osslsigncode", "extract-signature", "-in", signed, "-out", der], stdout=subprocess.DEVNULL,
                       check=True)
        pathlib.Path(der).write_bytes(in_signature(pathlib.Path(der).read_bytes(), value, room))
        attached = subprocess.run(["osslsigncode", "attach-signature", "-CAfile", str(EXAMPLES / "root.pem"), "-sigin",
                                   der, "-in", str(INSTALLERS / "unsigned.msi"), "-out", f"{work}/forged.msi"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if attached.returncode:
            raise RoomTooSmall()
        return pathlib.Path(f"{work}/forged.msi").read_bytes()


# Zip-based formats
def end_of_directory(data):
    return data.rindex(b"PK\5\6")


class RoomTooSmall(Exception):
    """The room cannot hold the archive: its size is a field too narrow, or the tool that writes it refuses."""


def extra_field(value):
    if len(value) > 0xFFFF - 4:
        raise RoomTooSmall()
    return struct.pack("<HH", UNKNOWN_EXTRA_FIELD, len(value)) + value


def zip_front(data, value):
    return zip_craft.inserted(data, 0, value)


def zip_before_directory(data, value):
    _, end = zip_craft.central_headers(data)
    directory, = struct.unpack_from("<I", data, end + 16)
    return zip_craft.inserted(data, directory, value)


def zip_end_comment(data, value):
    end = end_of_directory(data)
    assert end == len(data) - 22
    if len(value) > 0xFFFF:
        raise RoomTooSmall()
    return data[:-2] + struct.pack("<H", min(len(value), 0xFFFF)) + value


def zip_central_extra(data, value):
    """An extra field of an id that no reader knows, in the last central header."""
    headers, end = zip_craft.central_headers(data)
    header = headers[-1]
    extra = extra_field(value)
    name, old_extra, comment = struct.unpack_from("<HHH", data, header + 28)
    at = header + 46 + name + old_extra
    forged = bytearray(data[:at] + extra + data[at:])
    struct.pack_into("<H", forged, header + 30, old_extra + len(extra))
    size_field = end + len(extra) + 12
    struct.pack_into("<I", forged, size_field, struct.unpack_from("<I", forged, size_field)[0] + len(extra))
    return bytes(forged)


def zip_central_comment(data, value):
    """A comment on the last entry, in its central header."""
    headers, end = zip_craft.central_headers(data)
    header = headers[-1]
    if len(value) > 0xFFFF:
        raise RoomTooSmall()
    name, extra, comment = struct.unpack_from("<HHH", data, header + 28)
    at = header + 46 + name + extra + comment
    forged = bytearray(data[:at] + value + data[at:])
    struct.pack_into("<H", forged, header + 32, comment + len(value))
    size_field = end + len(value) + 12
    struct.pack_into("<I", forged, size_field, struct.unpack_from("<I", forged, size_field)[0] + len(value))
    return bytes(forged)


def zip_local_extra(data, value):
    """An extra field of an id that no reader knows, in the first local header."""
    name, old_extra = struct.unpack_from("<HH", data, 26)
    extra = extra_field(value)
    forged = bytearray(zip_craft.inserted(data, 30 + name + old_extra, extra))
    # The first record's own offset is 0, which `inserted` leaves.
    struct.pack_into("<H", forged, 28, old_extra + len(extra))
    return bytes(forged)


def zip_between_records(data, value):
    """`value` between the first local record and the second."""
    headers, _ = zip_craft.central_headers(data)
    offsets = sorted(struct.unpack_from("<I", data, header + 42)[0] for header in headers)
    return zip_craft.inserted(data, offsets[1], value)


def zip_manifest_text(data, value):
    """The manifest with `value` behind its sections, compressed as before: the signature file's digests of the
    sections still hold, and unzip writes the manifest out as a file, which 7z then searches whole."""
    with zipfile.ZipFile(io.BytesIO(data)) as archive:
        infos = archive.infolist()
        entries = [(info.filename, archive.read(info) + (b"\r\n" + value if info.filename == "META-INF/MANIFEST.MF"
                                                          else b"")) for info in infos]
    return zip_craft.archive(entries, stored={info.filename for info in infos if info.compress_type == zipfile.ZIP_STORED})


UNKNOWN_EXTRA_FIELD = 0xCAFE
ZIP_ROOMS = {"between-records": zip_between_records, "front": zip_front, "before-directory": zip_before_directory, "end-comment": zip_end_comment,
             "central-extra": zip_central_extra, "central-comment": zip_central_comment, "local-extra": zip_local_extra,
             "appended": lambda data, value: data + value}
JAR_ROOMS = {**ZIP_ROOMS, "manifest-text-beside-sections": zip_manifest_text}


def zip_based(room, data, value):
    return JAR_ROOMS[room](data, value)


def jar_signature_block(room, data, value):
    """The JAR with its signature block stored, and `value` in the block's room; or with a stored signature-related
    file that no signer accounts for, which is `value`: a block of a signer that has no signature file, a signature file
    without a block, a "SIG-" file."""
    with zipfile.ZipFile(io.BytesIO(data)) as archive:
        entries = [(info.filename, archive.read(info)) for info in archive.infolist()]
    if room in UNACCOUNTED_FILES:
        name = UNACCOUNTED_FILES[room]
        return zip_craft.archive(entries + [(name, value)], stored={name})
    block = next(name for name, _ in entries if name.startswith("META-INF/") and name.endswith((".RSA", ".EC", ".DSA")))
    if room == "signed-attributes-of-a-signer-in-front-of-the-winner":
        # A signer of the forger's own key over a copy of the genuine signature file, listed first, its block
        # compressed as jarsigner writes it: readers extract it as a file.
        contents = dict(entries)
        signature_file = contents[block.rsplit(".", 1)[0] + ".SF"]
        signature = contents[block][:element(contents[block])[2]]
        forged = [("META-INF/AAA.SF", signature_file), ("META-INF/AAA.RSA", forger_signature(signature, value))]
        return zip_craft.archive(entries[:1] + forged + entries[1:], stored={block})
    if room == "another-signers-signature-file":
        return zip_craft.archive(entries + forger_signer(dict(entries)[block.rsplit(".", 1)[0] + ".SF"] + b"\0" + value))
    if room == "another-signers-signature-file-front":
        return zip_craft.archive(entries + forger_signer(value + dict(entries)[block.rsplit(".", 1)[0] + ".SF"]))
    entries = [(name, in_signature(content, value, room) if name == block else content) for name, content in entries]
    return zip_craft.archive(entries, stored={block})


def forger_signer(text):
    """A second signer of the JAR, whose signature file is `text` and whose block the forger's key makes over it,
    both deflated as jarsigner writes them: unzip writes the signature file out inflated."""
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.serialization import pkcs7
    options = [pkcs7.PKCS7Options.DetachedSignature, pkcs7.PKCS7Options.Binary, pkcs7.PKCS7Options.NoAttributes]
    block = (pkcs7.PKCS7SignatureBuilder().set_data(text)
             .add_signer(x509.load_der_x509_certificate(Forger.certificate), Forger.key, hashes.SHA256())
             .sign(serialization.Encoding.DER, options))
    return [("META-INF/FORGER.SF", text), ("META-INF/FORGER.RSA", block)]


UNACCOUNTED_FILES = {"block-without-signature-file": "META-INF/OTHER.RSA",
                     "signature-file-without-block": "META-INF/OTHER.SF", "signature-related-file": "META-INF/SIG-OTHER"}
APK_MAGIC = b"APK Sig Block 42"
UNKNOWN_PAIR = 0x13371337


def apk_signing_block_pair(room, apk, value, first=False):
    """A pair appended to the signing block (or put in front of its schemes where `first`), of an id that no scheme
    knows; only the directory's offset moves."""
    directory, = struct.unpack_from("<I", apk, len(apk) - 6)
    assert apk[directory - len(APK_MAGIC):directory] == APK_MAGIC
    pairs_end = directory - len(APK_MAGIC) - 8
    size, = struct.unpack_from("<Q", apk, pairs_end)
    start = directory - 8 - size
    pair = struct.pack("<QI", 4 + len(value), UNKNOWN_PAIR) + value
    grown = struct.pack("<Q", size + len(pair))
    schemes = apk[start + 8:pairs_end]
    pairs = pair + schemes if first else schemes + pair
    forged = bytearray(apk[:start] + grown + pairs + grown + apk[pairs_end + 8:])
    struct.pack_into("<I", forged, len(forged) - 6, directory + len(pair))
    return bytes(forged)


def appx_signature(room, data, value):
    """The package with its AppxSignature.p7x stored, and `value` in the signature's room."""
    name = "AppxSignature.p7x"
    with zipfile.ZipFile(io.BytesIO(data)) as package:
        p7x_data = package.read(name)
        count = len(package.infolist())
        start, offset = package.start_dir, package.getinfo(name).header_offset
    body, (header,) = zip_craft.records([(name, p7x_data[:4] + in_signature(p7x_data[4:], value, room))], zip64=True,
                                        descriptors=True, start=offset, stored={name})
    directory = data[start:data.rindex(b"PK\1\2")] + header
    return (data[:offset] + body + directory + zip_craft.zip64_end(count, len(directory), offset + len(body)) +
            data[-22:])


XAR_HEADER = 28


def xar(room, data, value):
    """A XAR archive: its header, which may be longer than the fields it holds; the compressed table; the heap, whose
    last range the table gives the CMS signature, padded with zeros."""
    if room == "appended":
        return data + value
    if room == "header":
        size, = struct.unpack_from(">H", data, 4)
        if size + len(value) > 0xFFFF:
            raise RoomTooSmall()
        return data[:4] + struct.pack(">H", size + len(value)) + data[6:size] + value + data[size:]
    toc_size, = struct.unpack_from(">Q", data, 8)
    toc = zlib.decompress(data[XAR_HEADER:XAR_HEADER + toc_size]).decode()
    offset = int(re.search(r"<x-signature.*?<offset>(\d+)</offset>", toc, re.S)[1])
    size = int(re.search(r"<x-signature.*?<size>(\d+)</size>", toc, re.S)[1])
    start = XAR_HEADER + toc_size + offset
    signature = in_signature(data[start:start + size], value, room)
    _, _, end = element(signature)
    if len(signature.rstrip(b"\0")) > size:
        raise RoomTooSmall()
    return data[:start] + signature[:size].ljust(size, b"\0") + data[start + size:]


def xar_signatures(room, data, value):
    """A XAR archive signed twice, each CMS signature in a room of its own that the table gives: `value` in a
    signature of the forger's own in the first room or the second, the genuine one in the other, or in the room of the
    first signature (around the genuine one, which then wins)."""
    toc_size, = struct.unpack_from(">Q", data, 8)
    toc = zlib.decompress(data[XAR_HEADER:XAR_HEADER + toc_size]).decode()
    rooms = [(XAR_HEADER + toc_size + int(offset), int(size)) for offset, size in
             re.findall(r"<x-signature.*?<offset>(\d+)</offset>\s*<size>(\d+)</size>", toc, re.S)]
    start, size = rooms[room == "signed-attributes-in-the-entry-behind-the-winner"]
    slot = data[start:start + size]
    if room.startswith("signed-attributes-in-the-entry-"):
        _, _, end = element(slot)
        forged = forger_signature(slot[:end], value)
    else:
        forged = in_signature(slot, value, room)
    if len(forged.rstrip(b"\0")) > size:
        raise RoomTooSmall()
    return data[:start] + forged[:size].ljust(size, b"\0") + data[start + size:]


SUPER_BLOB, CMS_BLOB, CMS_SLOT = 0xFADE0CC0, 0xFADE0B01, 0x10000


def mach_o(room, data, value):
    """A thin Mach-O image whose code signature's super blob ends with the CMS blob, zeros behind it up to the end of
    the room that the load command gives the signature."""
    if room == "appended":
        return data + value
    start = data.index(struct.pack(">I", SUPER_BLOB))
    size, count = struct.unpack_from(">II", data, start + 4)
    slots = dict(struct.unpack_from(">II", data, start + 12 + 8 * i) for i in range(count))
    cms = slots[CMS_SLOT]
    if room == "after-super-blob":
        slack = len(data) - (start + size)
        if len(value) > slack:
            raise RoomTooSmall()
        return data[:start + size] + value + bytes(slack - len(value))
    blob_size, = struct.unpack_from(">I", data, start + cms + 4)
    signature = in_signature(data[start + cms + 8:start + cms + blob_size], value, room)
    blob = struct.pack(">II", CMS_BLOB, 8 + len(signature)) + signature
    image = bytearray(data[:start + cms] + blob)
    struct.pack_into(">I", image, start + 4, cms + len(blob))
    if len(image) > len(data):
        raise RoomTooSmall()
    return bytes(image + bytes(len(data) - len(image)))


def strong_name(room, data, value):
    if room == "appended":
        return data + value
    if room == "certificate-table":
        return with_certificate_table(data, certificate_entry(value))
    raise KeyError(room)


# -------------------------------------------------------------------------------------------------------------- names
def directory_headers(data):
    """The offset of each central header, in the directory's order, where the end record or its Zip64 record says."""
    end = data.rindex(b"PK\5\6")
    count, _, position = struct.unpack_from("<HII", data, end + 10)
    if position == 0xFFFFFFFF:
        zip64, = struct.unpack_from("<Q", data, end - 20 + 8)
        count, _, position = struct.unpack_from("<QQQ", data, zip64 + 32)
    headers = []
    for _ in range(count):
        headers.append(position)
        position += 46 + sum(struct.unpack_from("<HHH", data, position + 28))
    return headers


def named_header(data, name):
    return next(h for h in directory_headers(data) if data[h + 46:h + 46 + struct.unpack_from("<H", data, h + 28)[0]]
                == name)


def stored_content(data, header):
    """The content of the entry whose central header is at `header`, read by its own fields: Python's zipfile reads no
    archive with a name that is not UTF-8."""
    method, = struct.unpack_from("<H", data, header + 10)
    compressed, uncompressed = struct.unpack_from("<II", data, header + 20)
    length, extra = struct.unpack_from("<HH", data, header + 28)
    local, = struct.unpack_from("<I", data, header + 42)
    # A Zip64 field holds in order the values whose 32-bit fields are markers (APPNOTE.TXT §4.5.3).
    fields, at = data[header + 46 + length:header + 46 + length + extra], 0
    while at + 4 <= len(fields):
        tag, size = struct.unpack_from("<HH", fields, at)
        if tag == 1:
            values = iter(struct.unpack_from(f"<{size // 8}Q", fields, at + 4))
            uncompressed = next(values) if uncompressed == 0xFFFFFFFF else uncompressed
            compressed = next(values) if compressed == 0xFFFFFFFF else compressed
            local = next(values) if local == 0xFFFFFFFF else local
        at += 4 + size
    start = local + 30 + sum(struct.unpack_from("<HH", data, local + 26))
    packed = data[start:start + compressed]
    return zlib.decompress(packed, -15) if method == 8 else packed


def stored_entries(data):
    """The entries as Java reads them: by the central header's stored name, in the directory's order."""
    entries = []
    for header in directory_headers(data):
        length, = struct.unpack_from("<H", data, header + 28)
        name = data[header + 46:header + 46 + length]
        entries.append((name, b"" if name.endswith(b"/") else stored_content(data, header)))
    return entries


def target_entry(data):
    """The entry that a forgery changes: the first that no signature file holds, and for a package the signature."""
    names = [name for name, _ in stored_entries(data)]
    if b"AppxSignature.p7x" in names:
        return b"AppxSignature.p7x"
    return next(name for name in names if not name.startswith(b"META-INF/") and not name.endswith(b"/"))


def header_field(data, name, offset, layout, value):
    header = named_header(data, name)
    forged = bytearray(data)
    struct.pack_into(layout, forged, header + offset, value)
    return bytes(forged)


def with_central_field(data, name, field):
    """`field` at the end of the extra fields of the entry's central header."""
    header = named_header(data, name)
    length, extra = struct.unpack_from("<HH", data, header + 28)
    at = header + 46 + length + extra
    forged = bytearray(data[:at] + field + data[at:])
    struct.pack_into("<H", forged, header + 30, extra + len(field))
    records = data.rindex(b"PK\5\6")
    end = records + len(field)
    # A Zip64 end record in front of the end record counts the directory's size in 64 bits, and its locator says where
    # it starts.
    zip64 = data.rfind(b"PK\6\6", 0, records)
    if zip64 >= 0:
        moved = zip64 + len(field)
        for at in (40, 56 + 8):
            struct.pack_into("<Q", forged, moved + at, struct.unpack_from("<Q", data, zip64 + at)[0] + len(field))
    size, = struct.unpack_from("<I", data, records + 12)
    if size != 0xFFFFFFFF:
        struct.pack_into("<I", forged, end + 12, size + len(field))
    return bytes(forged)


def with_local_field(data, name, field):
    """`field` at the end of the extra fields of the entry's local header."""
    local = zip_craft.local_header(data, name.decode())
    length, extra = struct.unpack_from("<HH", data, local + 26)
    forged = bytearray(zip_craft.inserted(data, local + 30 + length + extra, field))
    struct.pack_into("<H", forged, local + 28, extra + len(field))
    return bytes(forged)


def unicode_path(data, name, version, local=False):
    field = zip_craft.unicode_path(name, PAYLOAD_NAME, version=version)
    return (with_local_field if local else with_central_field)(data, name, field)


def with_attributes(data, name, system, external):
    return header_field(header_field(data, name, 5, "<B", system), name, 38, "<I", external)


def renamed_locally(data, name):
    """The local header names the entry payload.txt, padded to the stored name's length."""
    local = zip_craft.local_header(data, name.decode())
    other = PAYLOAD_NAME.encode().ljust(len(name), b"_")[:len(name)]
    return data[:local + 30] + other + data[local + 30 + len(name):]


def signed_fixture(path):
    """A file that the signer made so, as a tool signs whatever it is given."""
    return lambda data: (VERIFIER / path).read_bytes()


C = zip_craft
NAME_KINDS = {
    "unicode-path-version-0": lambda data: unicode_path(data, target_entry(data), 0),
    "unicode-path-version-1": lambda data: unicode_path(data, target_entry(data), 1),
    "unicode-path-version-2": lambda data: unicode_path(data, target_entry(data), 2),
    # unzip takes the last of two fields.
    "second-unicode-path": lambda data: with_central_field(
        data, target_entry(data), zip_craft.unicode_path(target_entry(data), target_entry(data).decode()) +
        zip_craft.unicode_path(target_entry(data), PAYLOAD_NAME)),
    "local-unicode-path-version-1": lambda data: unicode_path(data, target_entry(data), 1, local=True),
    "local-unicode-path-version-2": lambda data: unicode_path(data, target_entry(data), 2, local=True),
    "local-name": lambda data: renamed_locally(data, target_entry(data)),
    "link": lambda data: with_attributes(data, target_entry(data), C.UNIX, C.LINK),
    "link-made-on-dos": lambda data: with_attributes(data, target_entry(data), 0, C.LINK),
    "device": lambda data: with_attributes(data, target_entry(data), C.UNIX, C.DEVICE),
    "folder": lambda data: with_attributes(data, target_entry(data), C.UNIX, C.FOLDER),
    "dos-folder": lambda data: with_attributes(data, target_entry(data), 0, C.DOS_FOLDER),
    # MS-DOS's folder attribute beside a regular file's Unix mode, for each system that 7z reads it of.
    **{f"dos-folder-with-unix-mode-on-{system}": (lambda system: lambda data: with_attributes(
        data, target_entry(data), system, 0o100644 << 16 | C.DOS_FOLDER))(system) for system in (0, 6, 11, 14)},
    "link-by-attributes-field": lambda data: with_central_field(data, target_entry(data), C.attributes_field(C.LINK)),
    "link-by-local-attributes-field": lambda data: with_local_field(data, target_entry(data),
                                                                    C.attributes_field(C.LINK)),
    "signed-absolute-name": signed_fixture("zip/fixtures/outside/absolute.jar"),
    "signed-parent-name": signed_fixture("zip/fixtures/outside/parent.jar"),
    "signed-inner-parent-name": signed_fixture("zip/fixtures/outside/inner-parent.jar"),
    "signed-backslash-parent-name": signed_fixture("zip/fixtures/outside/backslash-parent.jar"),
    "signed-drive-name": signed_fixture("zip/fixtures/outside/drive.jar"),
    # Every reader writes a/./up.txt as a/up.txt, but up.txt/. each in its own way.
    "signed-dot-last-name": signed_fixture("zip/fixtures/outside/dot-last.jar"),
    "signed-empty-part-name": signed_fixture("zip/fixtures/outside/empty-part.jar"),
    "signed-control-character-name": signed_fixture("zip/fixtures/outside/control-character.jar"),
    # Python's zipfile writes a name without the UTF-8 flag as code page 437, which is the other entry's name.
    "signed-code-page-437-name": signed_fixture("zip/fixtures/names/code-page-437.jar"),
    # unzip writes config/é.txt and config/ũ.txt, which `jar` says MS-DOS made, to one path.
    "signed-code-page-names": signed_fixture("zip/fixtures/names/code-page.jar"),
    "signed-backslash-name": signed_fixture("zip/fixtures/outside/backslash.jar"),
    # bsdtar composes a decomposed name into one that the JAR also has.
    "signed-decomposed-name": signed_fixture("zip/fixtures/names/composed-twice.jar"),
    # The same with the UTF-8 flag in the local headers alone, by which bsdtar composes.
    "signed-decomposed-name-under-local-flag": signed_fixture("zip/fixtures/names/composed-under-local-flag.jar"),
    # bsdtar composes "u", U+0338, U+0302 past the mark of a lower class into the other entry's name.
    "signed-name-composed-past-mark": signed_fixture("zip/fixtures/names/composed-past-mark.jar"),
    "signed-not-utf8-name": signed_fixture("zip/fixtures/altered/not-utf8.jar"),
    "signed-link-v1": signed_fixture("apk/fixtures/link-v1.apk"),
    "signed-link-v2": signed_fixture("apk/fixtures/link-v2.apk"),
    "signed-parent-name-v2": signed_fixture("apk/fixtures/outside-v2.apk"),
}
# The forgeries that change a field of a package's own headers, which a JAR's or an AppX signature leaves unsigned.
UNSIGNED_NAME_KINDS = [kind for kind in NAME_KINDS if not kind.startswith("signed-")]
# An AppX package's signature entry is the last, whose local header these forgeries do not grow.
CENTRAL_NAME_KINDS = [kind for kind in UNSIGNED_NAME_KINDS if "local" not in kind] + ["local-name"]


def extract_all(command, pipe=False):
    def read(path, folder):
        with open(path, "rb") as file:
            data = file.read()
        run_reader(command + ([] if pipe else [str(path)]), cwd=folder, input=data if pipe else None,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return read


NAME_READERS = {
    "unzip": extract_all(["unzip", "-o", "-q"]),
    "zipfile": extract_all(["/usr/bin/python3", "-c",
                            "import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall()"]),
    "jar": extract_all(["jar", "xf"]),
    "bsdtar": extract_all(["bsdtar", "-xf"]),
    "bsdtar-pipe": extract_all(["bsdtar", "-xf", "-"], pipe=True),
    "7z": extract_all(["7z", "x", "-y", "-bd"]),
    "unar": extract_all(["unar", "-q", "-f", "-D"]),
    "busybox": extract_all(["busybox", "unzip", "-o", "-q"]),
}
NAME_READER_PROGRAMS = {"unzip": "unzip", "unzip-every-entry": "unzip", "zipfile": "/usr/bin/python3", "jar": "jar", "bsdtar": "bsdtar",
                        "bsdtar-pipe": "bsdtar", "7z": "7z", "unar": "unar", "busybox": "busybox"}


def without_dot_parts(name):
    """A stored name as every reader writes it where another part follows: without its "." parts."""
    folder = name.endswith("/")
    return "/".join(part for part in name.removesuffix("/").split("/") if part != ".") + ("/" if folder else "")


def misreads(reader, path, signed):
    """Whether the reader, extracting the whole file two folders down, writes anything but the entries of the `signed`
    file that it was made from, under their stored names without their "." parts."""
    entries = [(without_dot_parts(name.decode("utf-8", "surrogateescape")), content)
               for name, content in stored_entries(signed)]
    files = {name: content for name, content in entries if not name.endswith("/")}
    folders = {name.rstrip("/") for name, _ in entries if name.endswith("/")}
    folders |= {str(parent) for name in files for parent in pathlib.PurePosixPath(name).parents if str(parent) != "."}
    with tempfile.TemporaryDirectory() as root:
        inside = pathlib.Path(root) / "a" / "b" / "x"
        inside.mkdir(parents=True)
        NAME_READERS[reader](str(path), inside)
        for found in pathlib.Path(root).rglob("*"):
            if found in (inside, *inside.parents):
                continue
            if not found.is_relative_to(inside) or found.is_symlink():
                return True
            name = found.relative_to(inside).as_posix()
            if found.is_dir():
                if name not in folders:
                    return True
            # A reader that fails on an entry may leave part of it: that is no other content.
            elif not found.is_file() or name not in files or not files[name].startswith(found.read_bytes()):
                return True
    return False


def installer_name(room, data, value):
    return installer_names.FORGERIES[room + ".msi"](data).data


def xar_item(room, data, value):
    return xar_items.signed_anew(data, *xar_items.FORGERIES[room + ".xar"])


class Format:
    def __init__(self, name, base, forge, rooms, trust=(), module=True, names=()):
        self.name, self.base, self.forge, self.rooms = name, base, forge, rooms + (["names"] if names else [])
        self.trust, self.module, self.names = list(trust), module, list(names)


FIXTURES = VERIFIER / "fixtures"
LOSERS = [room for room in WINNER_ROOMS if room not in CONTENT_ROOMS]
FORMATS = {f.name: f for f in [
    Format("pe-stamped", EXAMPLES / "signed.exe", pe,
           SIGNATURE_ROOMS + ["timestamp-" + room for room in SIGNATURE_ROOMS[:-1]] + ["second-entry"]),
    Format("pe", FIXTURES / "rsa-sha256.exe", pe, SIGNATURE_ROOMS + ["second-entry"] + LOSERS + list(CONTENT_ROOMS) +
           ["signed-attributes-in-the-entry-before-the-winner", "unsigned-attribute-of-a-signer-of-indefinite-length"]),
    Format("pe-nested", FIXTURES / "nested.exe", pe, ["nested-signature-" + room for room in SIGNATURE_ROOMS[:-1]] +
           LOSERS),
    Format("cab", EXAMPLES / "signed.cab", cabinet, SIGNATURE_ROOMS + ["after-signature", "before-signature"] + LOSERS +
           list(CONTENT_ROOMS)),
    Format("msi", EXAMPLES / "signed.msi", installer, ["after-last-sector", "free-sectors",
                                                       "free-sectors-before-the-tail"]),
    Format("msi-signature", INSTALLERS / "rsa.msi", installer, SIGNATURE_ROOMS + LOSERS + list(CONTENT_ROOMS) +
           [SCATTERED_SIGNATURE]),
    Format("msi-names", INSTALLERS / "names.msi", installer_name, [name.removesuffix(".msi") for name in
                                                                   installer_names.FOUND_BY]),
    Format("cat", EXAMPLES / "signed.cat", catalogue, SIGNATURE_ROOMS + LOSERS, module=False),
    Format("cat-member", None, member_table, ["certificate-table"], module=False),
    # The catalogue is the forged file, and the verdict is that on the member it vouches for.
    Format("cat-vouching", EXAMPLES / "signed.cat", catalogue, LOSERS, module=False),
    Format("p7x", VERIFIER / "package/fixtures/escaping.p7x", p7x, SIGNATURE_ROOMS + LOSERS, module=False),
    Format("ps1", EXAMPLES / "signed.ps1", script, SIGNATURE_ROOMS + ["behind-signature-block"]),
    Format("jar", EXAMPLES / "signed.jar", zip_based, list(JAR_ROOMS),
           names=UNSIGNED_NAME_KINDS + [kind for kind in NAME_KINDS if kind.startswith("signed-") and "-name" in kind and
                                         not kind.endswith(("-v1", "-v2"))]),
    Format("jar-signature-block", EXAMPLES / "signed.jar", jar_signature_block,
           ["unsigned-attribute", "algorithm-parameters", *UNACCOUNTED_FILES] + LOSERS +
           ["signed-attributes-of-a-signer-in-front-of-the-winner", "another-signers-signature-file",
            "another-signers-signature-file-front"]),
    Format("apk-v1", VERIFIER / "apk/fixtures/v1.apk", zip_based, list(ZIP_ROOMS),
           names=UNSIGNED_NAME_KINDS + ["signed-link-v1"]),
    Format("apk-v2", VERIFIER / "apk/fixtures/v2.apk", apk_signing_block_pair, ["signing-block-pair"],
           names=["signed-link-v2", "signed-parent-name-v2"]),
    Format("apk-v3", VERIFIER / "apk/fixtures/v3.apk", apk_signing_block_pair, ["signing-block-pair"]),
    Format("msix", EXAMPLES / "signed.msix", appx_signature, SIGNATURE_ROOMS + LOSERS, names=CENTRAL_NAME_KINDS),
    Format("xar", EXAMPLES / "signed.xar", xar, SIGNATURE_ROOMS + ["content-type", "header", "appended"] + LOSERS),
    Format("xar-signatures", VERIFIER / "xar/fixtures/two-signatures.xar", xar_signatures,
           ["signed-attributes-in-the-entry-before-the-winner", "signed-attributes-in-the-entry-behind-the-winner"] +
           LOSERS),
    # Signed anew by the example's signer, whose key the forger would need: the table covers no such item.
    Format("xar-items", EXAMPLES / "signed.xar", xar_item, ["backslash-in-name", "item-in-a-file",
                                                                      "name-in-another-field"]),
    Format("macho", EXAMPLES / "signed.macho", mach_o, SIGNATURE_ROOMS + ["content-type", "after-super-blob",
                                                                          "appended"] + LOSERS),
    # A signature's room large enough for a signature of the forger's own around the genuine one.
    Format("macho-wide", VERIFIER / "mach_o/fixtures/wide-room", mach_o, LOSERS),
    Format("strong-name", EXAMPLES / "signed.dll", strong_name, ["appended", "certificate-table"]),
]}


def member_image(folder):
    """The unsigned program that examples/signed.cat lists by its digest, made again as examples/make.sh makes it."""
    path = pathlib.Path(folder) / "member.exe"
    subprocess.run(["/usr/bin/python3", str(SOURCE / "tests/fixtures/make_pe.py"), "64", "an example program",
                    str(path)], check=True)
    return path


# ------------------------------------------------------------------------------------------------------------ forging
def forge(fmt, room, kind, base):
    """The forged file: the room is made for the archive's size with a stand-in first, so that the archive, which may
    depend on where it lands, is placed at the offset found."""
    size = len(kind.data)
    # The archive's size may depend on where it lands, and the room's layout on its size: a few rounds settle both.
    for _ in range(4):
        stand_in = random.Random(size).randbytes(size)
        try:
            probe = fmt.forge(room, base, stand_in)
        except RoomTooSmall:
            return None
        if stand_in not in probe:
            # The room is encoded (a script's signature is in Base64) or scattered (an installer's sectors in another
            # order): the archive cannot stand there as it is.
            return fmt.forge(room, base, kind.data)
        at = probe.index(stand_in)
        value = kind.placed(at, len(probe) - at - size, probe, fmt.name)
        if value is None:
            return None
        if len(value) == size:
            break
        size = len(value)
    else:
        return None
    forged = fmt.forge(room, base, value)
    assert forged[at:at + size] == value, (fmt.name, room, kind.name)
    return forged


def verdicts(vyrcheck, fmt, paths, folder):
    """`verify`'s verdict of each file, and `module`'s where the format has one."""
    options = ["--at", CLOCK, "--root", str(EXAMPLES / "root.pem"), "--trust", str(EXAMPLES / "assembly-key.pem")]
    if fmt.name == "cat-member":
        options += ["--catalogs", str(folder / "catalogues")]
    found = {}
    if fmt.name == "cat-vouching":
        def vouched(path):
            catalogues = folder / "vouching" / path.name
            catalogues.mkdir(parents=True, exist_ok=True)
            shutil.copy(path, catalogues / "forged.cat")
            ran = subprocess.run([vyrcheck, "verify", "--json", *options, "--catalogs", str(catalogues),
                                  str(folder / "member.exe")], stdout=subprocess.PIPE)
            return json.loads(ran.stdout.splitlines()[-1])["trusted"]
        with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
            return {str(path): {"verify": trusted} for path, trusted in zip(paths, pool.map(vouched, paths))}
    for start in range(0, len(paths), 200):
        batch = paths[start:start + 200]
        ran = subprocess.run([vyrcheck, "verify", "--json", *options, *map(str, batch)], stdout=subprocess.PIPE)
        for line in ran.stdout.splitlines():
            verdict = json.loads(line)
            found[verdict["file"]] = {"verify": verdict["trusted"]}
    if fmt.name == "p7x":
        # A package's signature on the road of `package`, which judges the signature before the files.
        (folder / "package").mkdir(exist_ok=True)
        block_map = fmt.base.with_suffix(".xml")

        def package(path):
            ran = subprocess.run([vyrcheck, "package", "--json", "--at", CLOCK, "--root", str(EXAMPLES / "root.pem"),
                                  "--p7x", str(path), "--block-map", str(block_map), str(folder / "package")],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
            return json.loads(ran.stdout.splitlines()[0])["trusted"]
        with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
            for path, trusted in zip(paths, pool.map(package, paths)):
                found[str(path)]["package"] = trusted
    if fmt.module:
        databases = ["--root-db", str(folder / "roots.dat"), "--reputation-db", str(folder / "reputation.dat")]

        def module(path):
            ran = subprocess.run([vyrcheck, "module", "--json", "--at", CLOCK, *databases, str(path)],
                                 stdout=subprocess.PIPE)
            return json.loads(ran.stdout.splitlines()[-1])["trusted"]
        with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
            for path, trusted in zip(paths, pool.map(module, paths)):
                found.setdefault(str(path), {})["module"] = trusted
    return found


def prepare(folder):
    Forger.make()
    make = str(SOURCE / "scripts/make-database")
    subprocess.run([make, "roots", str(folder / "roots.dat"), str(EXAMPLES / "root.pem")], check=True,
                   stdout=subprocess.DEVNULL)
    # A strong name's key, as the bytes of its RSAPublicKey.
    key = subprocess.run(["openssl", "rsa", "-pubin", "-in", str(EXAMPLES / "assembly-key.pem"), "-RSAPublicKey_out",
                          "-outform", "DER"], check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    subprocess.run([make, "reputation", str(folder / "reputation.dat"), "-"], check=True, stdout=subprocess.DEVNULL,
                   input=f"trusted key:1:{key.hex()}\n".encode())
    (folder / "catalogues").mkdir(exist_ok=True)
    shutil.copy(EXAMPLES / "signed.cat", folder / "catalogues/signed.cat")
    return member_image(folder)


ROWS_FILE = pathlib.Path(__file__).with_name("room_matrix.rows")


class Row:
    def __init__(self, fmt, room, kind, readers, open_fault=False):
        self.format, self.room, self.kind, self.readers, self.open = fmt, room, kind, readers, open_fault

    def line(self):
        return "\t".join([self.format, self.room, self.kind, ",".join(self.readers)] + (["open"] if self.open else []))


def read_rows():
    rows = []
    for line in ROWS_FILE.read_text().splitlines():
        if line and not line.startswith("#"):
            fmt, room, kind, readers, *state = line.split("\t")
            rows.append(Row(fmt, room, kind, readers.split(","), state == ["open"]))
    return rows


def write_rows(found, names, room=None, kind=None):
    kept = [row for row in read_rows() if row.format not in names or (room and row.room != room) or
            (kind and row.kind != kind)] if ROWS_FILE.exists() else []
    order = list(FORMATS)
    kinds = list(KINDS) + list(NAME_KINDS)
    rows = sorted(kept + found, key=lambda row: (order.index(row.format), FORMATS[row.format].rooms.index(row.room),
                                                 kinds.index(row.kind)))
    header = ROWS_FILE.read_text().split("\n\n")[0] if ROWS_FILE.exists() else "#"
    ROWS_FILE.write_text(header + "\n\n" + "".join(row.line() + "\n" for row in rows))


def main(arguments):
    find_tools_where_debian_puts_them()
    vyrcheck = arguments[0]
    explore = "--explore" in arguments
    keep = arguments[arguments.index("--keep") + 1] if "--keep" in arguments else None
    only_room = arguments[arguments.index("--room") + 1] if "--room" in arguments else None
    only_kind = arguments[arguments.index("--kind") + 1] if "--kind" in arguments else None
    names = [a for a in arguments[1:] if not a.startswith("--") and a not in (keep, only_room, only_kind)
             ] or list(FORMATS)
    programs = {**READER_PROGRAMS, **NAME_READER_PROGRAMS}
    missing = sorted({reader for reader, program in programs.items() if not shutil.which(program)})
    make_archives()
    rows = [Row(name, room, kind, list(NAME_READERS) if room == "names" else [
                reader for reader in READERS if reader not in PART_READERS or name in PART_TYPES])
            for name in names for room in FORMATS[name].rooms if only_room in (None, room)
            for kind in (FORMATS[name].names if room == "names" else
                         [kind for kind in KINDS if KINDS[kind].rooms in (None, ) or room in KINDS[kind].rooms])
            if only_kind in (None, kind)] if explore else [row for row in read_rows() if row.format in names and
                                                          only_kind in (None, row.kind)]
    failures, found = [], []
    with tempfile.TemporaryDirectory() as temporary:
        folder = pathlib.Path(keep or temporary)
        folder.mkdir(parents=True, exist_ok=True)
        member = prepare(folder)
        for name in names:
            failures += check_format(vyrcheck, FORMATS[name], [row for row in rows if row.format == name], folder,
                                     member, explore, missing, found)
    if explore:
        write_rows(found, names, only_room, only_kind)
        print(f"{len(found)} rows written, {sum(row.open for row in found)} of them open")
        return 0
    for failure in failures:
        print(failure)
    readings = sum(len(row.readers) for row in rows)
    print(f"{len(rows)} files, {readings} readings: {len(rows) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


def check_format(vyrcheck, fmt, rows, folder, member, explore, missing, found):
    base = (fmt.base or member).read_bytes()
    out = folder / fmt.name
    out.mkdir(exist_ok=True)
    genuine = out / f"genuine{suffix(fmt)}"
    genuine.write_bytes(base)
    files = {}
    for row in rows:
        forged = NAME_KINDS[row.kind](base) if row.room == "names" else forge(fmt, row.room, KINDS[row.kind], base)
        if forged is not None:
            files[row] = out / f"{row.kind}-in-{row.room}{suffix(fmt)}"
            files[row].write_bytes(forged)
    trusted = verdicts(vyrcheck, fmt, [genuine, *files.values()], folder)
    failures = []
    if not all(trusted[str(genuine)].values()):
        failures.append(f"{fmt.name}: the signed file itself is not trusted: {trusted[str(genuine)]}")

    # A reader that does not take the signed file's own entries as they are stored finds nothing by misreading others.
    misreading = {reader for reader in NAME_READERS if reader not in missing and fmt.names and
                  misreads(reader, genuine, base)}
    jobs = [(row, reader) for row in rows for reader in row.readers if row in files and reader not in missing and
            not (row.room == "names" and reader in misreading)]
    def reads(job):
        row, reader = job
        if row.room != "names":
            return finds(reader, files[row], KINDS[row.kind])
        return misreads(reader, files[row], files[row].read_bytes() if row.kind.startswith("signed-") else base)
    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        opened = dict(zip(jobs, pool.map(reads, jobs)))
    for row in rows:
        name = f"{fmt.name} {row.room} {row.kind}"
        if row not in files:
            if not explore:
                failures.append(f"{name}: cannot be placed")
            continue
        still = [road for road, verdict in trusted[str(files[row])].items() if verdict]
        if explore:
            readers = [reader for reader in row.readers if opened.get((row, reader)) and
                       not (reader == "unzip-every-entry" and row.kind in FROM_THE_START | PLACED_KINDS)]
            if readers:
                found.append(Row(fmt.name, row.room, row.kind, readers, bool(still)))
            continue
        problems = [f"{reader} is not installed" if reader in missing else
                    f"{reader} misreads the signed file itself" if row.room == "names" and reader in misreading else
                    f"{reader} finds no payload" for reader in row.readers if not opened.get((row, reader))]
        if problems:
            failures.append(f"{name}: {', '.join(problems)} in {files[row]}")
        elif still and not row.open:
            failures.append(f"{name}: trusted by {', '.join(still)}; read by {', '.join(row.readers)}")
        elif not still and row.open:
            print(f"{name}: no longer trusted; the row is no longer open")
    return failures


def suffix(fmt):
    return {"pe": ".exe", "cab": ".cab", "msi": ".msi", "cat": ".cat", "p7x": ".p7x", "ps1": ".ps1", "jar": ".jar",
            "apk": ".apk", "msix": ".msix", "xar": ".xar", "macho": "", "strong": ".dll", "oval": ".xml"}.get(
                fmt.name.split("-")[0], ".exe")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
