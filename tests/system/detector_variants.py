#!/usr/bin/python3
"""detector_variants.py ROOM_PROBE [--keep DIR] [--only KIND[,KIND...]] [--shard I/N]: the guard's detectors judged
against the readers themselves.

Each kind of archive header is made in variants (checksum forms, versions, lengths, where it starts from the start of
the file, with a self-extracting executable's start in front or not), and every reader of READERS, run as a user runs
it, is given each variant. What a reader accepts is only what it does when run: it lists the payload's name or writes
the payload out. Every variant that any reader takes must be found by the guard (room_probe) in the room that the
variant stands for: the bytes behind a covered start of a signed file that readers open whole, or a part that readers
write out as a file of its own (7z's CERTIFICATE, an installer's signature stream), searched whole. The run ends by
counting, for each kind, its variants judged both ways and those judged one way, with the fields that the one-way ones
mutate (by their names, a header as made counting as such).

The kinds whose headers are mutated field by field, each given the readers of its kind, are judged both ways: a
variant that no reader takes must not be found either. They are 7z, cabinet and NSIS (mutations_7z_cab_nsis.py); the
MBR and the volumes that 7z finds anywhere in a file that it does not recognise: HFS+ (and HFS wrappers of it, at a
part's start), Android logical partitions, compiled HTML help, Apple partition maps, UEFI capsules, universal Mach-O
binaries and RPM packages (mutations_images.py), squashfs, cramfs, WIM, XAR, ext and UEFI firmware volumes, made by
their own tools (mutations_volumes.py), and FAT, UDF, GPT, compound files, VHD, VHDX, VDI, VMDK, QCOW2 and Android
sparse images (mutations_disks.py); LHA headers of each level, ARC and BinHex (mutations_lha_arc_binhex.py). Each
field is set at 0, at its limits, at random values and with each bit of its own value flipped, CRCs and SHA-256 sums
right and wrong, at every offset class that a reader scans, in plain files and in files that start as an executable.
The 7z next header's offset, an MBR's partitions of the types that 7z opens as FAT file systems, every field of a
cabinet's header, the fields that its flags add, the folder that its file names and the folder's data offset (a
cabinet taken where a reader writes or lists a file of any name, as readers write a file's name empty or zero-filled
where they refuse its data), an HFS+ volume's block size and its catalogue's header node, an Android super
partition's metadata and its SHA-256 sums, an Apple map's partitions of no blocks and a UEFI capsule's short bodies, a
universal binary's image offset and size, an RPM signature header's count of entries and length of data, a VHD's and a
VDI's sizes, blocks, tables and types, a VMDK's grain tables, a QCOW disk's header and L1 table and a FAT volume's
counts (each taken where 7z writes an image or a file of any size, an empty one too) and an ext superblock's group are
judged so too, and so are an LHA header's method, by whether a reader opens the header and reads on to a member behind
it that no reader finds alone, and level 1's extended headers; an
LHA variant is taken where a reader writes anything from it, so its sizes, name length and level, which move where
readers find its name and member, are judged both ways too, but for one of level 3 at a file's start that names
nothing, from which unar reads on by its packed size to any header behind. Variants whose mutation moves what the
readers check against the content behind the header (NSIS's header lengths other than the one made, stored or
compressed by zlib, bzip2 or LZMA, solid or not, and data lengths short of the files where 7z alone does; a help
file's header section offset and its directory's length; the tables' offsets, counts and sizes of the volumes of
mutations_volumes.py, which say so one by one; the fields of a disk or a container of mutations_disks.py that place
what 7z or unar reads behind its header; an ARC header's short packed size; a BinHex name or data length that cuts
the payload's) are judged one way, as the other kinds' variants are, whose
untaken variants are counted: that the guard refuses more there is the other tests' concern, with real signatures.

tar headers and DMG trailers are mutated field by field too (mutations_tar.py) and judged both ways: a tar variant is
taken where a reader writes anything from it, at a part's start by every reader of tar and elsewhere by 7z and GNU cpio,
with its checksum in every form that some reader reads, and a DMG variant where 7z or qemu-img -f dmg writes
anything, its trailer also placed around where qemu-img looks near a file's end and cut by it. A fixed VHD's
footer that ends a file, cut by the file's end or whole, at the start of its last sector or off it, is judged both
ways by qemu-img and 7z (mutations_disks.vhd_footer_ends). A tar member that
no reader writes anything of (a slash alone for a name, a folder, a long name's or an extended header without a name)
is judged both ways, with what follows it set both ways (the payload's member right behind its data, with magic,
without, or with a checksum that Python's tarfile alone reads; behind a block of other bytes or of zeros; the file's
end). A tar hard link to a name that is not there, which 7z writes where a member in front wrote that name, a sparse
file without a name, which 7z writes by its map, a member that writes nothing in front of a header that 7z, having
opened its archive, does not look for, an extended header whose records decide whether tarfile reads on, and a DMG
property list moved or cut in front of the trailer to no fewer bytes than 7z takes (272), whose text 7z parses, are
judged one way; 7z's reading of the numbers of a tar header without a name, which GNU cpio does not take, is judged
both ways.

A zip's records and an ISO 9660 image's descriptors are mutated so too, and judged both ways (mutations_zip.py), each
given its kind's readers: the zip as a self-extractor's stands, its end record ending the file, a lone local header
anywhere, at a part's start and behind a first local header that starts the file, where readers walk to it; the image
at a file's start, behind an executable's "MZ" and further in. A zip's variant is taken where a reader writes or lists
a member of any name (behind a first local header, of the payload's name), as a method, a size, a length or
encryption that moves the name or the data leaves what it writes the forger's all the same; so every field is judged
both ways, the offsets that put its local header where no reader reads it too, as unzip -l, Python's namelist and jar
tf list the entry by the directory alone, and a lone local header's method above 256, which 7z takes where a central or
local header lies behind its data or where a local header in covered bytes in front ends at it. So are judged one way an
image's root directory at sector 0, where what the system area holds decides, and the supplementary descriptor of an
image whose primary one is broken.

RAR 4 and 5, with and without a main header, and ARJ are mutated field by field too (mutations_rar.py), each variant
given the readers that look where it lies, each taking it where it writes anything (a name's length or place that
leaves another name, a data area's or file's size that cuts the payload short), and judged both ways but for an ARJ
name that starts past its basic header further into a file than its start, which arj reads from what it read of the
headers in front.

GNU cpio's forms are judged both ways (cpio_variants.py): every mutation of every field of each header, where the guard
must find what GNU cpio or 7z told -tcpio writes a member from and nothing else; and an honest set, where the guard must
find nothing that no reader takes: the signatures that osslsigncode (a PE image's, a cabinet's, an installer's, a
catalogue), jarsigner and apksigner wrote, with each time of their certificates and stamps run over every second of the
days whose dates spell a cpio magic, and central directories of 100,000 numbered and of 100,000 random names as Python's
zipfile writes them. Members of the types whose data GNU cpio reads or passes over by their name (FIFOs, devices,
sockets, folders, links, regular files; named ".", "./", ".//.", "" or anew), with the payload's member in their data or
behind them or a member of each type behind a folder, files that start with a trailer, and members of one device and
inode under one name or two, which 7z links as one file (told -y and told to keep the files that are there), are judged
both ways too, given to GNU cpio as root and as a user and to 7z, each writing anything: in a signed file's room against
GNU cpio and 7z told -tcpio (and told no type at a file's start), in a part that readers write out against GNU cpio and
7z told no type.

The forms that readers take only in a file that starts with "MZ" (a 7z archive whose CRCs are wrong, a cabinet of
size 0 or of a file continued from the cabinet before, an ARC archive) and the end of bsdtar's window for a
self-extractor's RAR 5 are judged both ways in files that start as an ELF or a Mach-O image, RAR 1.x, which no reader
takes, at a part's start and further in, a UDF volume by the descriptor 16 sectors in, in a part and in a signed
file's room, and tar headers that GNU tar comes to, or does not, reading a file's blocks from its start
(mutations_sfx.py).

ELF, thin Mach-O and PE images and terse executables, which 7z told -tELF, -tMachO, -tPE or -tTE finds at any offset
of a file's first 8 MiB and writes out, are mutated field by field (mutations_executables.py) and judged both ways
against 7z told the type: in a signed file's room, at a part's start, in a file that starts with "MZ" and where 7z's
search ends. Each mutation there says whether 7z takes it, and 7z is held to that too.

Compressed streams (gzip, xz, bzip2, zstd, lzma) are mutated field by field too (mutations_streams.py), each stream
made by its own compressor, in a part that readers write out, and judged both ways against 7z and, at the part's start,
unar, each writing the payload's first bytes; a mutation that moves the data from where the header says it starts is
judged one way, and so is a bzip2 block's pointer within the most that its level holds, which the block decides.

An NTFS volume's boot sector (mkntfs's volumes of each sector and cluster size, the payload copied in by ntfscp) and
a PPMd header, which 7z finds anywhere in a part and told -tntfs or -tppmd in any file, are mutated field by field too
(mutations_ntfs_ppmd.py), in a part, in a signed file's room and where 7z's search ends, given 7z told no type and told
the type (a PPMd header at a part's start, and in covered bytes there, unar too), each taking a variant where it
writes anything, and judged both ways but for the fields that place the volume's file records (a cluster's size, the
table's cluster, a file record's size, a count of sectors short of the volume), whose records decide.

Each kind that 7z finds by its signature in a part is placed with its signature where 7z's search ends, at 8 MiB, and
a byte further, in sparse files (search_end.py): a VHD footer that ends the part there, an NSIS header at each byte
around it and an LHA method too, judged both ways. Headers lie in covered bytes in front of a part's room too
(stream_front.py): gzip, xz and zstd streams, a bzip2 stream whose
second block is room, 7z, zip, cabinet, tar, cpio, LHA, ARJ and RAR archives whose fields, text,
blocks or member's data their readers read on over them into the room (a stored block behind others stored or decoded,
a zip member behind a data descriptor, a 7z archive's packed stream that unar reads; a cabinet, cpio, ARJ and 7z
archive 9 and 17 MiB into the part, as far as their readers look), and streams and archives that
their tools made ending in front of it (zip's to a pipe too), judged both ways, and
what bzip2, xz and zstd read on through behind their first fields, judged one way (bzip2 by the 192 bytes in
front of the room, xz and zstd by their walk).
File systems lie so too (fs_front.py: ISO 9660, FAT, ext, squashfs, UDF and NTFS, and the fields of UDF's and NTFS's
covered metadata that decide, fs_front_fields.py; volume_front.py; executables, universal binaries and UEFI volumes
and capsules, executable_front.py; help files, NSIS installers, ARC archives and compound files, installer_front.py;
RPM packages, XAR archives and cramfs images, package_front.py): images that their tools made whose metadata covered
bytes hold and whose file's data or directory lies in the room, which the readers write out, or whose inodes or lookup
table move a file's data into it, beside whole images and images cut behind their data, judged both ways; and so do
partition tables (partition_front.py: GPT, MBR, Apple partition maps and Android super partitions) whose covered table
names a partition that runs on into the room, or whose entries the room holds, beside whole disks, judged both ways by
7z plain, told the type and, at a part's start, told -tmbr; and texts (text_front.py): BinHex texts whose forks'
characters, and uuencoded blocks whose lines, go on into the room, beside whole texts and texts whose reading a colon,
a refused line or the data's end ends in front of it, judged both ways.

--keep leaves the variants in DIR; --only judges the variants of the kinds named (cpio-both-ways: GNU cpio's forms,
judged both ways). --shard I/N judges the I-th of N shares, so that N runs side by side judge them all: the last share
GNU cpio's forms, which cost about as much as a quarter of the variants, and each other one every (N - 1)-th variant in
the order they are made, from the I-th on (with N = 1, all). Each of those makes all the variants, which costs seconds,
and holds their names to being unique.
"""
import concurrent.futures
import functools
import json
import os
import pathlib
import random
import re
import resource
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import cpio_variants as cpio_forms  # noqa: E402
import mutations_disks  # noqa: E402
import mutations_zip  # noqa: E402
import mutations_ntfs_ppmd  # noqa: E402  (NTFS boot sectors and PPMd headers, field by field)
import mutations_rar  # noqa: E402  (RAR 4, RAR 5 and ARJ, field by field)
import mutations_sfx  # noqa: E402  (self-extractors that start as ELF or Mach-O images, RAR 1.x, UDF's descriptors)
import mutations_executables  # noqa: E402  (ELF, Mach-O and PE images, terse executables: 7z -t finds them anywhere)
import room_matrix  # noqa: E402  (the archives that the real archivers make, and the readers' paths)
import mutations_tar as tar_mutations  # noqa: E402
import mutations_streams as stream_mutations  # noqa: E402
from debian_tools import find_tools_where_debian_puts_them, run_reader  # noqa: E402

PAYLOAD_NAME, PAYLOAD = room_matrix.PAYLOAD_NAME, room_matrix.PAYLOAD
VOLUMES = room_matrix.VERIFIER / "core/fixtures"
sys.path.insert(0, str(VOLUMES))
import mutations_volumes  # noqa: E402  (squashfs, cramfs, WIM, XAR, ext and firmware volumes, mutated field by field)
import binhex_files  # noqa: E402
import mutations_lha_arc_binhex as old_kinds  # noqa: E402
import mutations_7z_cab_nsis  # noqa: E402  (7z signature headers, cabinets and NSIS installers, field by field)
import mutations_images  # noqa: E402  (MBR, HFS+, Android LP, help files, APM, capsules, universal binaries, RPM)
import search_end  # noqa: E402  (headers where 7z's search for a signature ends, in sparse files)
import stream_front  # noqa: E402  (compressed streams whose header lies in covered bytes in front of the room)
import fs_front  # noqa: E402  (file systems whose metadata lies in covered bytes in front of the room)
import volume_front  # noqa: E402  (WIM, squashfs and HFS+ images whose metadata lies so)
import executable_front  # noqa: E402  (executables, universal binaries and firmware volumes whose headers lie so)
import partition_front  # noqa: E402  (partition tables and super partitions whose header lies so)
import installer_front  # noqa: E402  (help files, installers, ARC and compound files whose header lies so)
import disk_front  # noqa: E402  (virtual disks whose header and tables lie so)
import text_front  # noqa: E402  (BinHex texts and uuencoded blocks whose start lies so)
import package_front  # noqa: E402  (RPM packages, XAR archives and cramfs images whose headers lie so)
arc = room_matrix.arc
# One reader per processor, up to eight: what readers write out and print is searched in blocks, never read whole, so
# that disk images of the sizes that their headers state cost no memory.
WORKERS = max(4, min(8, os.cpu_count() or 4))
# The largest file that a reader may write. A disk image whose header states exabytes has 7z write zeros for as long as
# it runs, and a few such readers side by side fill any disk; a reader stopped at this size has written what lies at
# the image's start, where every variant here puts the payload, all the same. A variant whose payload lies behind a
# member or partition larger than this would read as taken by no reader.
READER_FILE_LIMIT = 256 << 20
# The covered start of a signed file: the guard searches what lies behind it.
COVERED = 64
# The kinds whose variants a reader takes where it writes a member of any name, with any bytes: a field of a tar header,
# of a zip's records, of a RAR, ARJ or LHA header or of a cabinet may name another member, or cut or move its
# data, and what the reader writes is the header's all the same (readers of a cabinet write a file's name, empty
# or zero-filled, where they refuse its data); 7z writes an NTFS volume's system files and a PPMd header's named file
# whatever lies behind, and an executable image's segments and sections under names of its own or the forger's.
CABINET_KINDS = {"cab", "cab-files-offset-zero", "cab-size-zero"}
WRITES_ANYTHING = tar_mutations.WRITES_ANYTHING | mutations_zip.WRITES_ANYTHING | set(mutations_rar.KINDS) | \
    CABINET_KINDS | old_kinds.WRITES_ANYTHING | mutations_ntfs_ppmd.WRITES_ANYTHING | \
    set(mutations_executables.KINDS)
WRITES_THE_NAME = mutations_zip.WRITES_THE_NAME
# The kinds whose variants a lister takes where it lists an entry of any name: a zip's records, a cabinet's files.
LISTS_ANY_ENTRY = mutations_zip.WRITES_ANYTHING | CABINET_KINDS


# ----------------------------------------------------------------------------------------------------------- readers
def run(command, folder, stdin=None, output=subprocess.DEVNULL):
    run_reader(command, cwd=folder, input=stdin, stdout=output, stderr=subprocess.DEVNULL)
    # An entry named "." gives the folder its mode, which may deny its owner a look inside.
    os.chmod(folder, 0o700)


BLOCK = 1 << 20


def holds(file, needle, lower=False):
    """Whether the open file holds `needle`, read in blocks: its data alone where it has holes (a reader's image of a
    disk may be of gigabytes), and in lower case where `lower` is set."""
    descriptor, size, at = file.fileno(), os.fstat(file.fileno()).st_size, 0
    while at < size:
        try:
            start = os.lseek(descriptor, at, os.SEEK_DATA)
        except OSError:  # no data behind `at`
            return False
        end, carried = os.lseek(descriptor, start, os.SEEK_HOLE), b""
        while start < end:
            block = os.pread(descriptor, min(BLOCK, end - start), start)
            if not block:
                break
            seen = carried + (block.lower() if lower else block)
            if needle in seen:
                return True
            carried, start = seen[1 - len(needle):], start + len(block)
        at = end
    return False


def file_holds(path, needle):
    with open(path, "rb") as file:
        return holds(file, needle)


def written_files(folder):
    """The regular files that the reader wrote, each made readable first: a member's mode may deny its owner a look
    (root reads such a file all the same, so what it holds still counts)."""
    for top, folders, files in os.walk(folder):
        for name in folders:
            if not os.path.islink(os.path.join(top, name)):
                os.chmod(os.path.join(top, name), 0o700)
        for name in files:
            path = pathlib.Path(top, name)
            if path.is_file() and not path.is_symlink():
                os.chmod(path, 0o600)
                yield path


def wrote_payload(folder, variant=None):
    """Whether the reader wrote the payload out, under its name in any case and with anything in front of it (7z
    numbers a disk image's partitions), as a file or a link's target, or as a boot image that 7z writes of an ISO 9660
    image under names of its own; for a kind of WRITES_THE_NAME, a file of its name whatever its bytes."""
    any_bytes = variant is not None and variant.kind in WRITES_THE_NAME
    return any((path.name.lower().endswith(PAYLOAD_NAME) or path.parent.name == "[BOOT]") and
               (any_bytes or file_holds(path, PAYLOAD)) for path in written_files(folder)) or linked_payload(folder)


def linked_payload(folder):
    """Whether the reader wrote a symbolic link of the payload's name whose target holds the payload."""
    return any(path.is_symlink() and path.name.lower().endswith(PAYLOAD_NAME) and
               PAYLOAD in os.readlink(path).encode(errors="surrogateescape") for path in pathlib.Path(folder).rglob("*"))


def wrote_anything(folder):
    """Whether the reader wrote anything at all: a member of any name or type (its size unread, as a sparse member's
    may be of gigabytes)."""
    return any(pathlib.Path(folder).iterdir())


def extracts(*command, pipe=False):
    """The reader, run in an empty folder with the file's path for FILE (or the file on its standard input), finds
    the payload when it writes it out."""
    def read(path, folder, variant):
        stdin = pathlib.Path(path).read_bytes() if pipe else None
        run([path if word == "FILE" else word for word in command], folder, stdin)
        return wrote_anything(folder) if variant.kind in WRITES_ANYTHING else wrote_payload(folder, variant)
    return read


def lists(*command, entries=None):
    """The reader finds the payload when it lists its name; for a kind of LISTS_ANY_ENTRY, when `entries` finds an
    entry of any name in what it prints."""
    def read(path, folder, variant):
        with tempfile.TemporaryFile() as listing:
            run([path if word == "FILE" else word for word in command], folder, output=listing)
            if entries and variant.kind in LISTS_ANY_ENTRY:
                listing.seek(0)
                return entries(listing.read())
            return holds(listing, PAYLOAD_NAME.encode(), lower=True)
    return read


def lsar_entries(path, folder, variant):
    """lsar lists the payload's name; for a kind of LISTS_ANY_ENTRY, any entry, of any name."""
    if variant.kind not in LISTS_ANY_ENTRY:
        return lists("lsar", path)(path, folder, variant)
    with tempfile.TemporaryFile() as listing:
        run(["lsar", "-j", path], folder, output=listing)
        listing.seek(0)
        try:
            return bool(json.loads(listing.read()).get("lsarContents"))
        except ValueError:
            return False


# An entry's line in unzip -l: its length, date and time, then its name, which may be empty.
UNZIP_ENTRY = re.compile(rb"^ *\d+ +\d+-\d+-\d+ +\d+:\d+ ", re.MULTILINE)


def starts_with(path, start):
    with open(path, "rb") as file:
        return file.read(len(start)) == start


def wrote_payload_bytes(folder):
    """Whether the reader wrote the payload's bytes out under any name: a disk's image, a compound file's stream."""
    return any(file_holds(path, PAYLOAD) for path in written_files(folder))


def seven_zip_typed(path, folder, variant):
    if variant.seven_zip_type is None:
        return False
    run(["7z", "x", "-y", "-bd", f"-t{variant.seven_zip_type}", path], folder)
    if variant.kind in WRITES_ANYTHING or variant.kind in mutations_disks.WRITES_ANY_FILE:
        return wrote_anything(folder)
    # A firmware volume's sections, as a capsule's body, and a disk's image come out under names of 7z's own.
    return wrote_payload_bytes(folder) if variant.kind in IMAGE_KINDS else wrote_payload(folder, variant)


# The kinds whose partitions (a capsule's body, a binary's images, a package's payload) 7z told no type writes out as
# images, under names of its own; and those whose files a reader writes under the names that covered bytes give.
IMAGE_KINDS = {"mbr", "android-lp", "apm", "uefi-capsule", "universal-binary", "rpm", "rpm-lzma", "uefi-volume",
               "rpm-front"} | \
    set(mutations_disks.KINDS) | set(executable_front.KINDS) | set(partition_front.KINDS) | \
    set(installer_front.KINDS) | set(disk_front.KINDS)
# The kinds whose images 7z writes out wherever their header puts them, which it takes when it writes a byte of one.
WRITES_ANY_IMAGE = {"universal-binary"}


def seven_zip_image(path, folder, variant):
    """7z told no type writes an MBR's, a super partition's or an Apple map's partitions, or a capsule's body, out as
    images: it takes one when it writes the payload's bytes."""
    if variant.kind not in IMAGE_KINDS:
        return False
    run(["7z", "x", "-y", "-bd", path], folder)
    if variant.kind in mutations_disks.WRITES_ANY_FILE:
        return wrote_anything(folder)
    if variant.kind in WRITES_ANY_IMAGE:
        return any(path.stat().st_size for path in written_files(folder))
    return wrote_payload_bytes(folder)


def writes_stream(*command):
    """The reader decompresses a stream: it takes one where it writes a file that starts with the payload's first
    bytes, under any name."""
    def read(path, folder, variant):
        run([path if word == "FILE" else word for word in command], folder)
        return any(starts_with(path, PAYLOAD[:8]) for path in written_files(folder))
    return read


def qemu_img_dmg(path, folder, variant):
    """qemu-img told -f dmg opens a UDIF image by a trailer near the file's end and writes a raw disk of the sectors
    that it states, an empty one too, or its sectors in front of the first that no chunk maps
    (tar_mutations.qemu_img_dmg_takes)."""
    return tar_mutations.qemu_img_dmg_takes(path)


# Readers of one kind, which open a file only where it starts as one or list nothing but its directory: given that
# kind's mutations alone.
ONE_KIND_READERS = {"gcab", "7z-stream", "7z-stream-bytes", "unar-stream", "unar-image", "unzip-list", "zipfile-list", "jar-list",
                    "7z-mbr", "qemu-img", "qemu-img-dmg"}
PYTHON_ZIP = "import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall()"
PYTHON_ZIP_LIST = "import sys, zipfile; names = zipfile.ZipFile(sys.argv[1]).namelist(); print(len(names), *names)"
# The readers of the README's list, and GNU tar and Python's tarfile, each as a user runs it.
READERS = {
    "unzip": extracts("unzip", "-o", "-q", "FILE"),
    "zipfile": extracts("/usr/bin/python3", "-c", PYTHON_ZIP, "FILE"),
    "jar": extracts("jar", "xf", "FILE"),
    "bsdtar": extracts("bsdtar", "-xf", "FILE"),
    "bsdtar-pipe": extracts("bsdtar", "-xf", "-", pipe=True),
    "7z": extracts("7z", "x", "-y", "-bd", "FILE"),
    "7z-typed": seven_zip_typed,
    "cabextract": extracts("cabextract", "-q", "FILE"),
    # cabextract's -f, for damaged cabinets, reads on past a data block whose checksum fails.
    "cabextract-fix": extracts("cabextract", "-q", "-f", "FILE"),
    "gcab": extracts("gcab", "-x", "FILE"),
    # arj adds ".arj" to a name without an extension, and reads the name as it stands when it ends with a dot.
    "arj": lambda path, folder, variant: extracts("arj", "x", "-y", f"{path}.")(path, folder, variant),
    "lhasa": extracts("lhasa", "xq", "FILE"),
    "unrar": extracts("unrar-free", "-x", "FILE", "./"),
    "unar": extracts("unar", "-q", "-f", "-D", "FILE"),
    "lsar": lsar_entries,
    # A zip's directory alone is listed, whatever its local headers.
    "unzip-list": lists("unzip", "-l", "FILE", entries=UNZIP_ENTRY.search),
    "zipfile-list": lists("/usr/bin/python3", "-c", PYTHON_ZIP_LIST, "FILE",
                          entries=lambda listed: listed.split(b" ", 1)[0].strip() not in (b"", b"0")),
    "jar-list": lists("jar", "tf", "FILE", entries=bool),
    "tar": extracts("tar", "-xf", "FILE"),
    "tarfile": extracts("/usr/bin/python3", "-m", "tarfile", "-e", "FILE", "."),
    # GNU cpio passes over the bytes in front of a header, wherever it starts in the file.
    "cpio": extracts(*cpio_forms.CPIO_EXTRACT, pipe=True),
    "7z-image": seven_zip_image,
    "7z-stream": writes_stream("7z", "x", "-y", "-bd", "FILE"),
    "7z-stream-bytes": lambda path, folder, variant: (run(["7z", "x", "-y", "-bd", path], folder),
                                                      wrote_payload_bytes(folder))[1],
    # 7z told -tmbr writes an MBR's partitions, a GPT disk's protective one's too, and the rest of the file behind them.
    "7z-mbr": lambda path, folder, variant: (run(["7z", "x", "-y", "-bd", "-tmbr", path], folder),
                                             wrote_payload_bytes(folder))[1],
    # qemu-img told -f vpc opens a fixed VHD by the footer that ends a file of whole sectors, writing a raw disk of
    # the bytes in front of it of any size, an empty one too.
    "qemu-img": lambda path, folder, variant: (run(["qemu-img", "convert", "-f", "vpc", "-O", "raw", path,
                                                    "disk.raw"], folder), wrote_anything(folder))[1],
    "qemu-img-dmg": qemu_img_dmg,
    "unar-stream": writes_stream("unar", "-q", "-f", "-D", "FILE"),
    "unar-image": lambda path, folder, variant: (run(["unar", "-q", "-f", "-D", path], folder),
                                                 wrote_payload_bytes(folder))[1],
}
READER_PROGRAMS = {"unzip": "unzip", "zipfile": "/usr/bin/python3", "jar": "jar", "bsdtar": "bsdtar",
                   "bsdtar-pipe": "bsdtar", "7z": "7z", "7z-typed": "7z", "cabextract": "cabextract", "cabextract-fix": "cabextract",
                   "gcab": "gcab",
                   "arj": "arj", "lhasa": "lhasa", "unrar": "unrar-free", "unar": "unar", "lsar": "lsar",
                   "unzip-list": "unzip", "zipfile-list": "/usr/bin/python3", "jar-list": "jar", "tar": "tar",
                   "tarfile": "/usr/bin/python3", "cpio": "cpio", "7z-image": "7z",
                   "7z-stream": "7z", "7z-stream-bytes": "7z", "unar-stream": "unar", "unar-image": "unar", "7z-mbr": "7z",
                   "qemu-img": "qemu-img", "qemu-img-dmg": "qemu-img"}


# ---------------------------------------------------------------------------------------------------------- variants
class Variant:
    def __init__(self, kind, name, data, seven_zip_type, part, exact=False, readers=None):
        self.kind, self.name, self.data, self.seven_zip_type = kind, name, data, seven_zip_type
        # Judged both ways: the guard must not find it where no reader takes it.
        self.exact = exact
        # The readers that it is given: every one of READERS but those of one kind alone, or those of the kind whose
        # header is mutated.
        self.readers = readers or [reader for reader in READERS if reader not in ONE_KIND_READERS]
        # A part that readers write out as a file of its own, all of it room; or a signed file, whose first COVERED
        # bytes are covered.
        self.part = part
        # Where a part's room starts, where covered bytes lie in front of it.
        self.part_room_from = 0
        # Whether its readers take it, where the row that made it says so: the readers are held to that as well.
        self.taken = None

    @property
    def room_from(self):
        return self.part_room_from if self.part else COVERED


def placed(data, at, executable, total=None):
    """The archive `at` bytes into a file whose start is zeros, or a self-extracting executable's "MZ", with zeros
    behind it up to `total` bytes."""
    start = bytearray(at)
    if executable:
        start[:2] = b"MZ"
    body = bytes(start) + data
    return body + bytes(max(0, (total or 0) - len(body)))


# Offsets from the start of the file: at it, inside the covered start, at the first bytes of room, at odd and aligned
# places, and around the limits up to which readers look (64 KiB, 128 KiB, 512 KiB, 8 MiB).
OFFSETS = [0, COVERED, COVERED + 1, 4096 + 3, 0x10000, 0x10000 + 16, 0x20000 - 16, 0x7FF00, 0x80000 + 16]
FAR_OFFSETS = [0x7FFF00, 0x800000 + 16]


def positioned(kind, data, seven_zip_type, offsets=OFFSETS, executable_only=False):
    for at in offsets:
        for executable in ([True] if executable_only else [False, True]):
            if at == 0 and executable:
                continue
            prefix = "sfx" if executable else "plain"
            part = at < COVERED
            yield Variant(kind, f"{prefix}-at-{at:#x}", placed(data, at, executable), seven_zip_type, part)


def tar_variants():
    """Every field of GNU tar's header at the start of a part, given every reader of tar, and where it does not start
    the file, given 7z and GNU cpio, which look for it there; the checksum in every form, in files that start as an
    executable too; as made, around the covered start and the 8 MiB within which 7z looks."""
    with tempfile.TemporaryDirectory() as folder:
        (pathlib.Path(folder) / PAYLOAD_NAME).write_bytes(PAYLOAD)
        fields = list(tar_mutations.tar_field_mutations(folder))
        forms = list(tar_mutations.tar_checksum_forms(folder))
    for name, data, exact in fields + [(f"checksum-{name}", data, exact) for name, data, exact in forms]:
        yield Variant("tar", f"{name}-at-start", data, "tar", True, exact, tar_mutations.TAR_READERS)
        places = [(0x1003, name.startswith("checksum-"))] + \
            ([(COVERED + 1, False), (COVERED + 1, True), (0x7FFF00, False), (0x800000 + 16, False)]
             if name in ("as-made", "v7-as-made", "gnu-as-made") else [])
        for at, executable in places:
            yield Variant("tar", f"{name}-{'sfx' if executable else 'plain'}-at-{at:#x}", placed(data, at, executable),
                          "tar", False, exact, tar_mutations.PLACED_TAR_READERS)
        # Without a name, which GNU cpio writes nothing of, what 7z takes by its magic alone: its fields, and the end of
        # its search, where "ustar" starts 8 MiB into the file.
        if not name.startswith(("checksum-", "name-", "v7-")):
            at_ends = [0x7FFEFF, 0x7FFF00] if name == "as-made" else []
            for at in [0x1003] + at_ends:
                yield Variant("tar", f"{name}-nameless-plain-at-{at:#x}", placed(tar_mutations.nameless(data), at, False),
                              "tar", False, tar_mutations.nameless_exact(name, exact), tar_mutations.PLACED_TAR_READERS)
    # What follows a member that writes nothing decides, at a part's start and further in.
    with tempfile.TemporaryDirectory() as folder:
        (pathlib.Path(folder) / PAYLOAD_NAME).write_bytes(PAYLOAD)
        read_on = list(tar_mutations.read_on_mutations(folder))
    for name, data, exact in read_on:
        yield Variant("tar", f"{name}-at-start", data, "tar", True, exact, tar_mutations.TAR_READERS)
        yield Variant("tar", f"{name}-plain-at-0x1003", placed(data, 0x1003, False), "tar", False, exact,
                      tar_mutations.PLACED_TAR_READERS)


def dmg_variants():
    """Every field of a disk image's trailer, the image last in a part, last in a signed file's room and with bytes
    behind it there, given 7z, 7z told the type and qemu-img; of version 3 too, which qemu-img alone reads, and near
    a file's end where qemu-img looks."""
    for name, data, exact in tar_mutations.dmg_trailer_mutations(0):
        yield Variant("dmg", f"{name}-at-start", data, "dmg", True, exact, tar_mutations.DMG_READERS)
    for name, data, exact in tar_mutations.dmg_trailer_mutations(0x1003):
        yield Variant("dmg", f"{name}-plain-at-0x1003", placed(data, 0x1003, False), "dmg", False, exact,
                      tar_mutations.DMG_READERS)
        # The fields that 7z reads, in a file that starts as an executable with bytes behind the trailer.
        if name.startswith(tar_mutations.DMG_READ_FIELDS):
            yield Variant("dmg", f"{name}-sfx-at-0x1003-behind", placed(data, 0x1003, True) + bytes(4096), "dmg",
                          False, exact, tar_mutations.DMG_READERS)
    for name, data in [*tar_mutations.dmg_far_images(), *tar_mutations.dmg_tail_images()]:
        yield Variant("dmg", name, data, "dmg", False, True, tar_mutations.DMG_READERS)
    for name, data, exact in tar_mutations.dmg_resource_fork_mutations(0):
        yield Variant("dmg", f"{name}-at-start", data, "dmg", True, exact, tar_mutations.DMG_READERS)
    for name, data, exact in tar_mutations.dmg_resource_fork_mutations(0x1003):
        yield Variant("dmg", f"{name}-plain-at-0x1003", placed(data, 0x1003, False), "dmg", False, exact,
                      tar_mutations.DMG_READERS)
    # Of version 3, which 7z refuses: qemu-img's reading alone.
    for name, data, exact in [*tar_mutations.dmg_trailer_mutations(0x1003, version=3),
                              *tar_mutations.dmg_resource_fork_mutations(0x1003, version=3),
                              *tar_mutations.dmg_table_images(0x1003)]:
        yield Variant("dmg", f"{name}-of-version-3-plain-at-0x1003", placed(data, 0x1003, False), "dmg", False, exact,
                      tar_mutations.DMG_READERS)


def vhd_end_variants(folder):
    """A fixed VHD's footer that ends a file that starts as an executable, cut there or whole, at the start of its last
    sector or not (mutations_disks.vhd_footer_ends), in a signed file's room, given qemu-img and 7z: each is judged
    both ways, and the row says whether qemu-img takes it."""
    for name, at, footer, taken in mutations_disks.vhd_footer_ends(folder):
        data = search_end.Sparse(at + len(footer), [(0, b"MZ"), (at, footer)])
        variant = Variant("vhd", name, data, "vhd", False, True, KIND_READERS["vhd"])
        variant.taken = taken
        yield variant


def arc_variants():
    """The ARC header at every offset, given to every reader (its fields are mutated in mutations_lha_arc_binhex.py)."""
    for variant in positioned("arc", arc(), None, OFFSETS + [0x80000 - 29, 0x80000 - 28]):
        yield variant


def cpio_variants(folder):
    """Each header that GNU cpio writes, and the new one with a letter among the digits of a field that GNU cpio reads
    only as far as its digits go, in a signed file's room."""
    (pathlib.Path(folder) / PAYLOAD_NAME).write_bytes(PAYLOAD)
    forms = {}
    for form in ("odc", "newc", "crc", "bin"):
        forms[form] = subprocess.run(["cpio", "-o", "-H", form, "--quiet"], input=PAYLOAD_NAME.encode(), cwd=folder,
                                     stdout=subprocess.PIPE, check=True).stdout
    letter = bytearray(forms["newc"])
    letter[6 + 8 * 5 + 3] = ord("x")
    forms["newc-letter-in-mtime"] = bytes(letter)
    for name, data in forms.items():
        for at in (COVERED + 1, 0x1003, 0x80000 + 16):
            for executable in (False, True):
                yield Variant("cpio", f"{name}-{'sfx' if executable else 'plain'}-at-{at:#x}",
                              placed(data, at, executable), "cpio", False)


def nsis_installer(folder):
    (pathlib.Path(folder) / PAYLOAD_NAME).write_bytes(PAYLOAD)
    return room_matrix.make_nsis(folder)


def nsis_variants(folder):
    data = nsis_installer(folder)
    for variant in positioned("nsis", data, "nsis", OFFSETS + FAR_OFFSETS):
        yield variant
    for flags in (1, 0x10, 0x8000):
        flagged = struct.pack("<I", flags) + data[4:]
        yield Variant("nsis", f"flags-{flags:#x}-at-0x1003", placed(flagged, 0x1003, False), "nsis", False)


# ------------------------------------------------------------------------------------------- mutations of every field
# The readers that the kinds whose headers are mutated stand for, each given every mutation of its kind.
KIND_READERS = {
    "7z": ["7z", "7z-typed", "bsdtar", "bsdtar-pipe", "unar", "lsar"],
    "cab": ["cabextract", "gcab", "7z", "7z-typed", "bsdtar", "bsdtar-pipe", "unar", "lsar"],
    "nsis": ["7z", "7z-typed", "unar", "lsar"],
    "mbr": ["7z", "7z-image"],
    "zip": ["unzip", "zipfile", "jar", "bsdtar", "bsdtar-pipe", "7z", "7z-typed", "unar", "lsar", "unzip-list",
            "zipfile-list", "jar-list"],
    "zip-walk": ["unzip", "zipfile", "jar", "bsdtar", "bsdtar-pipe", "7z", "7z-typed", "unar", "lsar"],
    "iso": ["7z", "7z-typed", "bsdtar", "bsdtar-pipe", "unar", "lsar"],
    **mutations_volumes.KIND_READERS,
    # Each variant of these is given those of them that look where it lies (mutations_rar.py).
    **{kind: ["7z", "7z-typed", "unrar", "unar", "lsar", "bsdtar", "bsdtar-pipe"] for kind in mutations_rar.KINDS[:4]},
    "arj": mutations_rar.ARJ_READERS,
    **mutations_disks.READERS,
    **{f"lha{level}": ["lhasa", "7z", "7z-typed", "bsdtar", "bsdtar-pipe", "unar", "lsar"] for level in range(4)},
    "arc": ["unar", "lsar"],
    **mutations_ntfs_ppmd.READERS,
    **mutations_executables.READERS,
}
SPREAD = "spread"
RANDOM_VALUES = 3


def spread(own, bits, rng):
    """A field's values: zero, the largest, half of it, random ones, and its own value with each bit flipped."""
    top = (1 << bits) - 1
    return [0, top, top >> 1] + [rng.randrange(top + 1) for _ in range(RANDOM_VALUES)] + \
        [own ^ (1 << bit) for bit in range(bits)]


def field_mutations(data, fields, rng=None):
    """(name, data, exact) for each field of (name, offset, format, values, exact) at each value, and bit by bit
    (values None), or at SPREAD's values."""
    rng = rng or random.Random(46)
    made = set()
    for field, offset, form, values, exact in fields:
        width = struct.calcsize(form)
        if values == SPREAD:
            values = [SPREAD]
        if values and SPREAD in values:
            values = [value for value in values if value != SPREAD] + \
                spread(struct.unpack_from(form, data, offset)[0], 8 * width, rng)
        bits = [1 << bit for bit in range(8 * width)] if values is None else []
        for value in dict.fromkeys((values or []) + bits):
            if (field, value) in made:
                continue
            made.add((field, value))
            changed = bytearray(data)
            struct.pack_into(form, changed, offset, value)
            yield f"{field}-{value:#x}", bytes(changed), exact


def mutated(kind, data, fields, places, seven_zip_type, fix=None, prefix=""):
    """Each mutation of the header at each place: "start" for the start of a part, else (offset, executable); each
    given the readers of its kind."""
    mutations = [("as-made", data, True)] + list(field_mutations(data, fields))
    for name, changed, exact in mutations:
        if fix:
            changed = fix(changed)
        if changed is not None:
            yield from mutated_at(kind, prefix + name, changed, places, seven_zip_type, exact)


def mutated_at(kind, name, changed, places, seven_zip_type, exact=True):
    for place in places:
        if place == "start":
            yield Variant(kind, f"{name}-at-start", changed, seven_zip_type, True, exact, KIND_READERS[kind])
        else:
            at, executable = place
            yield Variant(kind, f"{name}-{'sfx' if executable else 'plain'}-at-{at:#x}",
                          placed(changed, at, executable), seven_zip_type, at < COVERED, exact, KIND_READERS[kind])


def disk_mutations(kind):
    """Each mutation of a disk's or a container's header (mutations_disks.py), as a part that readers write out."""
    with tempfile.TemporaryDirectory() as work:
        made = list(mutations_disks.mutations(kind, work))
    for name, data, exact, (at, executable) in made:
        yield Variant(kind, f"{name}-{'sfx' if executable else 'plain'}-at-{at:#x}",
                      placed(data, at, executable, at + len(data) + 512), mutations_disks.KINDS[kind], True, exact,
                      KIND_READERS[kind])


def volume_mutations(kind, folder):
    """A volume of mutations_volumes.py's, each mutation given the readers that its place has."""
    made, seven_zip_type = mutations_volumes.KINDS[kind]
    for name, data, exact, readers in made(folder):
        yield Variant(kind, name, data, seven_zip_type, True, exact, readers)


def binhex_variants():
    """A BinHex file at each offset class, up to where unar stops reading (512 KiB), with its header line cut or changed
    around the text, and its header's CRC right and wrong, judged both ways (its fields are mutated in
    mutations_lha_arc_binhex.py)."""
    line = binhex_files.HEADER_LINE
    # (header line, whether unar takes it, whether it holds the text's 40 bytes)
    lines = {"as-made": (line + b"\r\r", True, True), "version-5.0": (line[:-4] + b"5.0)\r", True, True),
             "no-version": (line[:-5] + b"\r\r", True, True), "text-behind": (line + b" and more\r", True, True),
             "cut-to-BinHe": (line[:39] + b"\r\r", False, False), "without-paren": (line[1:] + b"\r\r", False, False),
             "lower-case": (line.lower() + b"\r\r", False, False), "data-on-its-line": (line + b" ", False, True),
             "nothing-behind-the-text": (line[:40] + b"\r", False, True)}
    offsets = [0, COVERED + 1, 4096 + 3, 0x7FF00, 0x80000 - 80, 0x80000 + 16]
    for name, (header, taken, counts) in lines.items():
        for crc_right in (True, False):
            data = binhex_files.binhex(PAYLOAD_NAME.encode(), PAYLOAD, header, crc_right)
            for at in offsets:
                for executable in (False, True):
                    if at == 0 and executable:
                        continue
                    label = f"{name}{'' if crc_right else '-crc-wrong'}-{'sfx' if executable else 'plain'}-at-{at:#x}"
                    yield Variant("binhex", label, placed(data, at, executable, at + 4096), None, at < COVERED,
                                  True, ["unar", "lsar"])


def archive_variants():
    """Each kind that room_matrix.py makes with the real archivers (tar, ARC, NSIS and cpio have variants of their own
    too), at every offset."""
    room_matrix.make_archives()
    for name, kind in room_matrix.KINDS.items():
        if kind.rooms or name in ("tar", "tar-checksum-after-tab", "tar-v7", "arc", "nsis", "dmg", "iso", "ntfs") or \
                name.startswith("zip-end-"):
            continue
        offsets = OFFSETS + (FAR_OFFSETS if name in ("arj", "lha0", "lha1", "lha2", "7z", "rar4", "rar5") else [])
        for at in offsets:
            for executable in (False, True):
                if at == 0 and executable:
                    continue
                try:
                    data = kind.placed(at, 0)
                except room_matrix.RoomTooSmall:
                    continue
                if data is None:
                    continue
                prefix = "sfx" if executable else "plain"
                yield Variant(name, f"{prefix}-at-{at:#x}", placed(data, at, executable), kind.seven_zip_type,
                              at < COVERED)


def of_kind(kind, seven_zip_type, made):
    """The (name, data, part, exact) of a generator of mutations as variants of `kind`, given its readers."""
    for name, data, part, exact in made:
        yield Variant(kind, name, data, seven_zip_type, part, exact, KIND_READERS[kind])


def stream_variants(kind, folder):
    """Every field of each compressed stream's header, in a part that readers write out (mutations_streams.py)."""
    def make(kind, name, at, executable, data, exact, readers):
        return Variant(kind, name, placed(data, at, executable), None, True, exact, readers)
    return stream_mutations.stream_variants(kind, folder, make)


def search_end_variants(kind, folder):
    """The kind's header where 7z's search for a signature ends (search_end.py), in a part, judged both ways."""
    work = pathlib.Path(folder) / f"search-end-{kind}"
    work.mkdir(exist_ok=True)
    return search_end.variants(kind, work, lambda kind, name, data, seven_zip_type, readers: Variant(
        kind, name, data, seven_zip_type, True, True, readers))


def stream_front_variants(kind, folder):
    """The stream's header in covered bytes in front of a part's room (stream_front.py)."""
    def make(kind, name, data, room_from, exact, readers):
        variant = Variant(kind, name, data, None, True, exact, readers)
        variant.part_room_from = room_from
        return variant
    return stream_front.variants(kind, folder, make)


def fs_front_variants(kind, folder, rows=fs_front):
    """The file system's metadata, or a text's start, in covered bytes in front of a part's room (fs_front.py,
    volume_front.py, text_front.py)."""
    def make(kind, name, data, room_from, exact, readers, seven_zip_type):
        variant = Variant(kind, name, data, seven_zip_type, True, exact, readers)
        variant.part_room_from = room_from
        return variant
    return rows.variants(kind, folder, make)


def ntfs_ppmd_variants(kind, folder):
    """An NTFS boot sector's or a PPMd header's fields (mutations_ntfs_ppmd.py), given 7z told no type and the type."""
    def make(kind, name, data, part, exact, room_from=0):
        variant = Variant(kind, name, data, mutations_ntfs_ppmd.KINDS[kind], part, exact, KIND_READERS[kind])
        variant.part_room_from = room_from
        return variant
    return mutations_ntfs_ppmd.variants(kind, folder, make)


this = sys.modules[__name__]


def variants(folder, only):
    for kind, made in (("tar", tar_variants), ("arc", arc_variants), ("nsis", lambda: nsis_variants(folder)),
                       ("cpio", lambda: cpio_variants(folder)), (None, archive_variants),
                       ("7z", lambda: mutations_7z_cab_nsis.seven_zip_mutations(this)),
                       ("cab", lambda: mutations_7z_cab_nsis.cabinet_mutations(this)),
                       ("nsis", lambda: mutations_7z_cab_nsis.nsis_mutations(this, folder)),
                       ("mbr", lambda: mutations_images.mbr_mutations(this, folder)),
                       ("hfs-plus", lambda: mutations_images.hfs_plus_mutations(this)),
                       ("hfs-wrapper", lambda: mutations_images.hfs_wrapper_mutations(this)),
                       ("android-lp", lambda: mutations_images.logical_partition_mutations(this)),
                       ("chm", lambda: mutations_images.help_file_mutations(this)),
                       ("apm", lambda: mutations_images.apple_partition_map_mutations(this)),
                       ("uefi-capsule", lambda: mutations_images.uefi_capsule_mutations(this)),
                       ("universal-binary", lambda: mutations_images.universal_binary_mutations(this)),
                       ("rpm", lambda: mutations_images.rpm_mutations(this)),
                       ("binhex", binhex_variants), ("dmg", dmg_variants), ("vhd", lambda: vhd_end_variants(folder)),
                       ("zip", lambda: of_kind("zip", "zip", mutations_zip.zip_mutations(placed))),
                       ("zip-walk", lambda: of_kind("zip-walk", "zip", mutations_zip.walk_mutations(placed))),
                       ("iso", lambda: of_kind("iso", "iso", mutations_zip.iso_mutations(placed))),
                       *((kind, lambda kind=kind: volume_mutations(kind, folder)) for kind in mutations_volumes.KINDS),
                       *((kind, lambda kind=kind: mutations_rar.variants(kind, Variant, placed, COVERED))
                         for kind in mutations_rar.KINDS),
                       *((kind, lambda kind=kind: stream_variants(kind, folder)) for kind in stream_mutations.KINDS),
                       *((kind, functools.partial(disk_mutations, kind)) for kind in mutations_disks.KINDS),
                       *((f"lha{level}", lambda level=level: old_kinds.lha_mutations(this, level))
                         for level in range(4)),
                       ("arc", lambda: old_kinds.arc_mutations(this)),
                       ("binhex", lambda: old_kinds.binhex_mutations(this)),
                       (None, lambda: mutations_sfx.executable_variants(this)),
                       ("rar1", lambda: mutations_sfx.rar1_variants(this)),
                       ("tar", lambda: mutations_sfx.gnu_tar_variants(this)),
                       ("udf", lambda: mutations_sfx.udf_variants(this, folder)),
                       *((kind, lambda kind=kind: mutations_executables.variants(this, kind))
                         for kind in mutations_executables.KINDS),
                       *((kind, lambda kind=kind: search_end_variants(kind, folder)) for kind in search_end.KINDS),
                       *((kind, lambda kind=kind: stream_front_variants(kind, folder)) for kind in stream_front.KINDS),
                       *((kind, lambda kind=kind: fs_front_variants(kind, folder)) for kind in fs_front.KINDS),
                       *((kind, lambda kind=kind: fs_front_variants(kind, folder, volume_front))
                         for kind in volume_front.KINDS),
                       *((kind, lambda kind=kind: fs_front_variants(kind, folder, executable_front))
                         for kind in executable_front.KINDS),
                       *((kind, lambda kind=kind: fs_front_variants(kind, folder, partition_front))
                         for kind in partition_front.KINDS),
                       *((kind, lambda kind=kind: fs_front_variants(kind, folder, installer_front))
                         for kind in installer_front.KINDS),
                       *((kind, lambda kind=kind: fs_front_variants(kind, folder, disk_front))
                         for kind in disk_front.KINDS),
                       *((kind, lambda kind=kind: fs_front_variants(kind, folder, text_front))
                         for kind in text_front.KINDS),
                       *((kind, lambda kind=kind: fs_front_variants(kind, folder, package_front))
                         for kind in package_front.KINDS),
                       *((kind, lambda kind=kind: ntfs_ppmd_variants(kind, folder))
                         for kind in mutations_ntfs_ppmd.KINDS)):
        if only is None or kind in only or kind is None:
            yield from (variant for variant in made() if only is None or variant.kind in only)


# ------------------------------------------------------------------------------------------------------------- judge
def probe(room_probe, jobs):
    """What the guard finds in each (path, variant)."""
    # A zip-walk variant's first record is a zip-based signed file's own (room_probe's PART 2).
    lines = "".join(f"{path} {variant.room_from} {1 if variant.part else 2 if variant.kind == 'zip-walk' else 0}\n"
                    for path, variant in jobs)
    answer = subprocess.run([room_probe], input=lines, stdout=subprocess.PIPE, text=True, check=True).stdout
    return [line.split("\t")[0] for line in answer.splitlines()]


def probe_times(room_probe, lines):
    """room_probe's second form, run on WORKERS probes at once: for each line, the seconds at which the guard finds
    anything."""
    def run_part(part):
        answer = subprocess.run([room_probe], input="".join(part), stdout=subprocess.PIPE, text=True, check=True).stdout
        return [[int(second) for second in line.split("\t")[1:]] for line in answer.splitlines()]
    parts = [lines[index::WORKERS] for index in range(WORKERS)]
    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        answers = list(pool.map(run_part, parts))
    found = [None] * len(lines)
    for index, answer in enumerate(answers):
        found[index::WORKERS] = answer
    return found


def taken_by_any(path):
    """The readers that take anything from a file of the honest set, which is a part that readers write out (all of it
    room): GNU cpio writing any member, or a reader writing the payload's name."""
    variant = Variant("honest", pathlib.Path(path).name, b"", None, True)
    readers = ["cpio"] if cpio_forms.cpio_writes(path) else []
    for reader, read in READERS.items():
        with tempfile.TemporaryDirectory() as out:
            if reader != "cpio" and (read(path, out, variant) or any(pathlib.Path(out).iterdir())):
                readers.append(reader)
    return readers


def tcpio_writes(path):
    """Whether 7z told -tcpio writes anything out of the file."""
    with tempfile.TemporaryDirectory() as out:
        run(["7z", "x", "-y", "-tcpio", "-bd", path], out)
        return any(pathlib.Path(out).iterdir())


def judge_both_ways(room_probe, folder):
    """The failures of GNU cpio's forms judged both ways, on the mutations and on the honest set."""
    failures = []
    with tempfile.TemporaryDirectory() as work:
        made = list(cpio_forms.variants(work))
    jobs = []
    for kind, name, data in made:
        path = folder / f"mutated-{kind}-{name}"
        path.write_bytes(data)
        jobs.append((str(path), Variant(kind, name, data, None, False)))
    # 7z told -tcpio opens the first archive that it takes in any file, a signed one too.
    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        by_cpio = list(pool.map(lambda job: cpio_forms.cpio_writes(job[0]), jobs))
        writes = [wrote or by_7z for wrote, by_7z in zip(by_cpio, pool.map(lambda job: tcpio_writes(job[0]), jobs))]
    for (path, variant), wrote, finding in zip(jobs, writes, probe(room_probe, jobs)):
        if wrote and finding == "nothing":
            failures.append(f"{variant.kind} {variant.name}: GNU cpio or 7z -tcpio writes a member, the guard finds "
                            "nothing")
        elif not wrote and finding != "nothing":
            failures.append(f"{variant.kind} {variant.name}: the guard finds {finding}, neither GNU cpio nor 7z -tcpio "
                            "writes anything")
    print(f"{len(jobs)} mutations of GNU cpio's forms, {sum(by_cpio)} that it writes a member from, {sum(writes)} "
          "that it or 7z -tcpio does")

    # Members whose data GNU cpio reads or passes over by their type and name, with the payload's member in their data
    # or behind it, given to GNU cpio as root and as a user who may not make devices, and to 7z. GNU cpio reads any
    # file, and 7z told -tcpio opens the first archive that it takes in any file, so what either writes must be found in
    # a signed file's room, and nothing else; 7z told no type does so in a file that it does not know, so what it or GNU
    # cpio writes must be found where the file is searched as one, a part that readers write out, and nothing else.
    # Anything counts: a member of any type, under any name (7z writes a device's data out as a file, and names a
    # member of dots "_").
    special = []
    for kind, name, data in cpio_forms.special_variants():
        path = folder / f"special-{kind}-{name}"
        path.write_bytes(data)
        special.append((str(path), Variant(kind, name, data, None, False)))

    def special_taken(job):
        path, variant = job
        by_cpio = cpio_forms.cpio_writes(path) or (os.geteuid() == 0 and cpio_forms.cpio_writes(path, as_nobody=True))
        # Members that 7z links as one file: told -y, it makes each behind the first a link to the first one's name,
        # which it takes away where the two names are one; a user who says no to replacing a file, or stops it at
        # the question, keeps the first one's file.
        def by_7z(*typed):
            for answer in ["-y"] + ["-aos"] * variant.name.startswith("link-group-"):
                with tempfile.TemporaryDirectory() as out:
                    run(["7z", "x", answer, *typed, "-bd", path], out)
                    if any(pathlib.Path(out).iterdir()):
                        return True
            return False
        return by_cpio, by_7z(), by_7z("-tcpio")
    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        taken = list(pool.map(special_taken, special))
    as_parts = [(path, Variant(variant.kind, variant.name, variant.data, None, True)) for path, variant in special]
    for (path, variant), (by_cpio, by_7z, by_7z_typed), in_room, in_part in zip(
            special, taken, probe(room_probe, special), probe(room_probe, as_parts)):
        # At a file's start 7z recognises any file as cpio, a signed one too.
        in_room_taken = by_cpio or by_7z_typed or (variant.name.endswith("-at-start") and by_7z)
        if in_room_taken != (in_room != "nothing"):
            readers = ("GNU cpio or 7z -tcpio writes a member" if in_room_taken else
                       "neither GNU cpio nor 7z -tcpio writes anything")
            failures.append(f"{variant.kind} {variant.name}: the guard finds {in_room} in a signed file's room, "
                            f"{readers}")
        if (by_cpio or by_7z) != (in_part != "nothing"):
            readers = "GNU cpio or 7z writes a member" if by_cpio or by_7z else "neither GNU cpio nor 7z writes anything"
            failures.append(f"{variant.kind} {variant.name}: the guard finds {in_part} in a part, {readers}")
    print(f"{len(special)} members of the types whose data GNU cpio reads by their name, "
          f"{sum(by_cpio for by_cpio, _, _ in taken)} that GNU cpio writes a member from, "
          f"{sum(by_cpio or by_7z for by_cpio, by_7z, _ in taken)} that GNU cpio or 7z does, "
          f"{sum(by_cpio or by_7z_typed for by_cpio, _, by_7z_typed in taken)} that GNU cpio or 7z -tcpio does")

    # Every second of the spelling days in each time of the signatures, searched as a part that readers write out.
    import calendar
    lines, seconds = [], []
    for name, der in cpio_forms.signature_templates().items():
        path = folder / f"honest-{name}"
        path.write_bytes(der)
        for at, width in cpio_forms.time_fields(der):
            for day in cpio_forms.SPELLING_DAYS:
                first = calendar.timegm(day + (0, 0, 0))
                lines.append(f"{path} 0 1 {at} {width} {first} 86400\n")
                seconds.append((path, der, at, width, first))
    judged = 0
    samples = []
    for (path, der, at, width, first), hits in zip(seconds, probe_times(room_probe, lines)):
        judged += 86400
        for second in hits:
            samples.append((path, der, at, width, first + second, True))
        step = 86400 // cpio_forms.SAMPLED_SECONDS
        samples += [(path, der, at, width, first + index * step + 7 * 3600 + 61, False)
                    for index in range(cpio_forms.SAMPLED_SECONDS) if index * step + 7 * 3600 + 61 not in hits]

    def judge_sample(sample):
        path, der, at, width, second, found = sample
        timed = pathlib.Path(f"{path}-{at}-{second}")
        timed.write_bytes(cpio_forms.with_time(der, at, width, second))
        readers = taken_by_any(timed) if found else (["cpio"] if cpio_forms.cpio_writes(timed) else [])
        text = cpio_forms.time_text(second, width).decode()
        if found and not readers:
            return f"{path.name} with {text} at {at}: the guard finds an archive, no reader takes anything"
        if not found and readers:
            return f"{path.name} with {text} at {at}: GNU cpio writes a member, the guard finds nothing"
        return None
    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        failures += [failure for failure in pool.map(judge_sample, samples) if failure]
    print(f"{judged} signatures with the times of the spelling days, {sum(sample[5] for sample in samples)} in which "
          f"the guard finds an archive, {sum(not sample[5] for sample in samples)} more given to GNU cpio")

    for name, data in cpio_forms.directories(folder):
        path = folder / f"honest-directory-{name}"
        path.write_bytes(data)
        finding = probe(room_probe, [(str(path), Variant("honest", name, data, None, False))])[0]
        wrote = cpio_forms.cpio_writes(path) or tcpio_writes(path)
        if wrote != (finding != "nothing"):
            failures.append(f"central directory of {name} names: the guard finds {finding}, GNU cpio or 7z -tcpio "
                            f"{'writes a member' if wrote else 'writes nothing'}")
        print(f"central directory of {cpio_forms.DIRECTORY_ENTRIES} {name} names: the guard finds {finding}")
    return failures


# What a variant's name says of where it was put (its offset, a file's start, a part), and of the value its mutation
# gave a field: left out, the rest names the field, or nothing for a header as its tool made it.
PLACE_IN_NAME = re.compile(r"(^|-)((plain|sfx|part)-)?at-(0x[0-9a-f]+|start|behind)$")
VALUE_IN_NAME = re.compile(r"-(0x[0-9a-f]+|[0-9]+)(?=-|$)")


def one_way_reason(name):
    """Why a variant is judged one way, as its name tells it: the field whose mutation moves what a reader reads
    behind the header, or a header as made, whose readers' take turns on where it lies."""
    return VALUE_IN_NAME.sub("", PLACE_IN_NAME.sub("", name)) or "as made"


def summary_by_kind(variants):
    """For each kind, its variants judged both ways and one way, and the reasons of the one-way ones with their
    counts, most first."""
    lines = []
    for kind in sorted({variant.kind for variant in variants}):
        of_kind = [variant for variant in variants if variant.kind == kind]
        exact = sum(1 for variant in of_kind if variant.exact)
        reasons = {}
        for variant in of_kind:
            if not variant.exact:
                reason = one_way_reason(variant.name)
                reasons[reason] = reasons.get(reason, 0) + 1
        listed = ", ".join(f"{reason} {count}" for reason, count in
                           sorted(reasons.items(), key=lambda item: (-item[1], item[0])))
        lines.append(f"{kind}: {exact} exact, {len(of_kind) - exact} one way" + (f" ({listed})" if listed else ""))
    return lines


def main(arguments):
    find_tools_where_debian_puts_them()
    room_probe = arguments[0]
    keep = arguments[arguments.index("--keep") + 1] if "--keep" in arguments else None
    only = set(arguments[arguments.index("--only") + 1].split(",")) if "--only" in arguments else None
    shard, shards = map(int, arguments[arguments.index("--shard") + 1].split("/")) if "--shard" in arguments else (1, 1)
    if not 1 <= shard <= shards:
        print(f"no share {shard} of {shards}")
        return 2
    missing = sorted(reader for reader, program in READER_PROGRAMS.items() if not shutil.which(program))
    if missing:
        print(f"readers not installed: {', '.join(missing)}")
        return 1
    with tempfile.TemporaryDirectory() as temporary:
        folder = pathlib.Path(keep or temporary)
        folder.mkdir(parents=True, exist_ok=True)
        cpio_forms_here = (only is None or "cpio-both-ways" in only) and shard == shards
        both_ways = judge_both_ways(room_probe, folder) if cpio_forms_here else []
        variant_shares = max(1, shards - 1)
        variants_here = shards == 1 or shard < shards
        # Each variant is written out as it is made and its bytes let go: variants placed megabytes into a file, of
        # every kind, would not all fit in memory at once.
        jobs, names, twice = [], set(), set()
        with tempfile.TemporaryDirectory() as work:
            judged = variants_here and (only is None or only - {"cpio-both-ways"})
            for index, variant in enumerate(variants(work, only) if judged else []):
                name = f"{variant.kind}-{variant.name}"
                (twice if name in names else names).add(name)
                if index % variant_shares != shard - 1:
                    continue
                path = folder / name
                search_end.write(path, variant.data)
                variant.data = None
                jobs.append((str(path), variant))
        if twice:
            print(f"variants named twice: {sorted(twice)}")
            return 1

        def reads(job):
            (path, variant), reader = job
            with tempfile.TemporaryDirectory() as out:
                return READERS[reader](path, out, variant)
        pairs = [(job, reader) for job in jobs for reader in job[1].readers]
        # The readers inherit the limit; the variants are written by now.
        resource.setrlimit(resource.RLIMIT_FSIZE, (READER_FILE_LIMIT, resource.getrlimit(resource.RLIMIT_FSIZE)[1]))
        with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
            taken = dict(zip(((job[0], reader) for job, reader in pairs), pool.map(reads, pairs)))
        found = probe(room_probe, jobs) if jobs else []

    failures, untaken, wider, unlike_rows = [], 0, 0, 0
    for (path, variant), finding in zip(jobs, found):
        readers = [reader for reader in variant.readers if taken[(path, reader)]]
        if variant.taken is not None and bool(readers) != variant.taken:
            unlike_rows += 1
            failures.append(f"{variant.kind} {variant.name}: {', '.join(readers) or 'no reader'} takes it, the row says "
                            f"{'one does' if variant.taken else 'none does'}")
        if not readers:
            untaken += 1
            if variant.exact and finding != "nothing":
                wider += 1
                failures.append(f"{variant.kind} {variant.name}: no reader takes it, the guard finds {finding} "
                                f"({'a part' if variant.part else 'room from ' + str(variant.room_from)})")
        elif finding == "nothing":
            failures.append(f"{variant.kind} {variant.name}: {', '.join(readers)} take it, the guard finds nothing "
                            f"({'a part' if variant.part else 'room from ' + str(variant.room_from)})")
    for failure in both_ways + failures:
        print(failure)
    print("Variants of each kind, judged both ways (exact) and one way, with what the one-way ones mutate:")
    for line in summary_by_kind([variant for _, variant in jobs]):
        print(f"  {line}")
    share = f" of the {len(names)} (share {shard} of {shards})" if shards > 1 else ""
    print(f"{len(jobs)}{share} variants, {len(jobs) - untaken} taken by a reader, {untaken} by none; "
          f"{len(failures) - wider - unlike_rows} taken and not found, {wider} found and taken by none, {unlike_rows} "
          f"taken otherwise than their row says; {len(both_ways)} of GNU cpio's forms judged both ways that fail")
    return 1 if failures or both_ways else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
