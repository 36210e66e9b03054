"""Packages and images whose headers lie in covered bytes in front of a part's room, for detector_variants.py, as
fs_front.py lays them out: an RPM package's lead and headers, behind which 7z writes the payload out up to the size
that the signature header states, or to the file's end, and bsdtar and unar read an LZMA payload at a part's start
whatever that size says; a XAR archive's header and table of contents, which place each file's data in the heap
behind them; a cramfs image's superblock, inodes and block pointers, which 7z reads no further than the size that
the superblock states. Each is made by its tool (rpmbuild, bsdtar, mkfs.cramfs) and placed behind 0 and 4 KiB of a
part. The forged rows hold the room where the payload, a file's data, the main header, the table of contents or the
folders' entries start or run on, or move a file's data into it by the field that places it (the payload's size, a
file's offset in the heap); the honest rows hold the whole package or image in covered bytes in front of the room.
Each is judged both ways.
"""
import hashlib
import os
import pathlib
import random
import re
import shutil
import struct
import subprocess
import zlib

import fs_front

HONEST, FORGED, PAYLOAD = fs_front.HONEST, fs_front.FORGED, fs_front.PAYLOAD
KINDS = ("rpm-front", "xar-front", "cramfs-front")
SEVEN_ZIP = ["7z", "7z-typed"]
# The readers that read a package's payload as a stream at a part's start, whatever its size tag says.
STREAM_READERS = ["bsdtar", "unar"]
# Bytes that compress as badly as a program's do, so that a package's payload is as long as its content.
RANDOM = random.Random(46).randbytes(len(HONEST))


# ---------------------------------------------------------------------------------------------------------------- RPM
SPEC = """Name: payload
Version: 1
Release: 1
Summary: a package
License: MIT
BuildArch: noarch
%description
a package
%install
mkdir -p %{buildroot}/opt
cp %{_sourcedir}/payload.txt %{buildroot}/opt/payload.txt
%files
%defattr(-,root,root)
/opt/payload.txt
"""


def rpm_package(folder, content, payload=None):
    """rpmbuild's package of payload.txt holding `content`, its payload compressed as rpmbuild does by default, or
    as `payload` says (w0.ufdio: a cpio archive stored as it is); the build time fixed."""
    work = pathlib.Path(folder) / "rpm-front"
    shutil.rmtree(work, ignore_errors=True)
    (work / "top/SOURCES").mkdir(parents=True)
    (work / "top/SOURCES/payload.txt").write_bytes(content)
    (work / "payload.spec").write_text(SPEC)
    defines = ["_topdir " + str(work / "top"), "use_source_date_epoch_as_buildtime 1", "_buildhost example",
               "clamp_mtime_to_source_date_epoch 1"]
    if payload:
        defines.append("_binary_payload " + payload)
    subprocess.run(["rpmbuild", "-bb", "--quiet", *(word for define in defines for word in ("--define", define)),
                    "payload.spec"], cwd=work, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   env=dict(os.environ, SOURCE_DATE_EPOCH=str(fs_front.TIME), TZ="UTC"))
    return (work / "top/RPMS/noarch/payload-1-1.noarch.rpm").read_bytes()


def rpm_headers(package):
    """Where the main header starts and where it ends, the payload's start; where the signature header's size tag
    (1000) keeps its entry, and where that header's data starts."""
    def header(at):
        entries, length = struct.unpack_from(">II", package, at + 8)
        return at + 16, entries, at + 16 + 16 * entries + length
    entries_at, entries, signature_end = header(96)
    size_entry = next(entries_at + 16 * index for index in range(entries)
                      if struct.unpack_from(">I", package, entries_at + 16 * index)[0] == 1000)
    main = (signature_end + 7) // 8 * 8
    return main, header(main)[2], size_entry, entries_at + 16 * entries


def rpm_size_set(package, size):
    """The package with its size tag set to `size` bytes of main header and payload."""
    _, _, entry, data = rpm_headers(package)
    at = data + struct.unpack_from(">I", package, entry + 8)[0]
    return package[:at] + struct.pack(">I", size) + package[at + 4:]


def rpm_rows(folder):
    """The forger's bytes behind the headers, as the payload (which 7z writes whatever it holds), over the main header,
    200 bytes into the payload, behind a package whose size tag is grown over them or that has none (7z writes to the
    file's end); beside them whole packages, their payload compressed and stored. An LZMA payload, which bsdtar and
    unar read at a part's start whatever the size tag says, cut 300 bytes in behind a size tag that ends in front of
    the room, and whole."""
    honest = rpm_package(folder, RANDOM)
    main, payload, entry, _ = rpm_headers(honest)
    yield "payload-in-room", honest[:payload] + FORGED, payload, True
    yield "main-header-in-room", honest[:payload] + FORGED, main + 8, True
    yield "payload-over-200", honest[:payload + 200] + FORGED, payload + 200, True
    yield "size-grown-over-room", rpm_size_set(honest, len(honest) - main + len(FORGED)) + FORGED, len(honest), True
    unsized = honest[:entry] + struct.pack(">I", 999) + honest[entry + 4:]
    yield "without-size", unsized + FORGED, len(honest), True
    yield "whole-in-front", honest + FORGED, len(honest), True
    stored = rpm_package(folder, HONEST, "w0.ufdio")
    yield "stored-whole-in-front", stored + FORGED, len(stored), True
    lzma = rpm_package(folder, RANDOM + FORGED, "w9.lzdio")
    main, payload, _, _ = rpm_headers(lzma)
    yield "lzma-read-past-size", rpm_size_set(lzma, payload - main + 100), payload + 300, True, STREAM_READERS
    lzma = rpm_package(folder, HONEST, "w9.lzdio")
    yield "lzma-whole-in-front", lzma + FORGED, len(lzma), True, STREAM_READERS


# ---------------------------------------------------------------------------------------------------------------- XAR
def xar_archive(folder, content, compression="none"):
    """bsdtar's archive of payload.txt holding `content` and a second file, their data stored or compressed; the
    table's times and the files' owners, inode and device numbers, which bsdtar takes from the system, set as the row
    fixes them, so that the table compresses to the same bytes wherever and by whomever the row is made."""
    made = fs_front.made(folder, ["bsdtar", "--format", "xar", "--options", f"xar:compression={compression}", "-cf",
                                  "out.xar", "-C", "tree", "."], content, "out.xar")
    toc = xar_parts(made)[1]
    fixed = ((b"creation-time", b"2023-01-01T00:00:00"), *((time, b"2023-01-01T00:00:00Z") for time in
                                                            (b"atime", b"mtime", b"ctime")),
             (b"inode", b"1"), (b"deviceno", b"1"), (b"uid", b"0"), (b"gid", b"0"), (b"user", b"root"),
             (b"group", b"root"))
    for element, value in fixed:
        toc = re.sub(b"<%s>[^<]*</%s>" % (element, element), b"<%s>%s</%s>" % (element, value, element), toc)
    return xar_made_again(made, toc)


def xar_parts(archive):
    """The header's size, the table of contents (inflated) and the heap."""
    size, _, compressed = struct.unpack_from(">HHQ", archive, 4)
    return size, zlib.decompress(archive[size:size + compressed]), archive[size + compressed:]


def xar_made_again(archive, toc):
    """The archive with the table of contents `toc`, its header's sizes and its checksum (SHA-1 at the heap's start,
    as bsdtar writes it) made anew."""
    size, _, heap = xar_parts(archive)
    compressed = zlib.compress(toc)
    header = archive[:8] + struct.pack(">QQ", len(compressed), len(toc)) + archive[24:size]
    return header + compressed + hashlib.sha1(compressed).digest() + heap[20:]


def xar_data(archive):
    """Where the payload's file's data starts, from the archive's start."""
    size, toc, _ = xar_parts(archive)
    file = toc.index(b"<name>payload.txt</name>")
    offset = toc.index(b"<offset>", file) + len(b"<offset>")
    return size + struct.unpack_from(">Q", archive, 8)[0] + int(toc[offset:toc.index(b"<", offset)])


def xar_moved(archive, at):
    """The archive with the payload's file's data placed about `at` bytes from its start: the offset's digits change
    the table's compressed length, and so the heap's start, by a few bytes (xar_data says where)."""
    size, toc, heap = xar_parts(archive)
    offset = toc.index(b"<offset>", toc.index(b"<name>payload.txt</name>")) + len(b"<offset>")
    toc = toc[:offset] + str(at - (len(archive) - len(heap))).encode() + toc[toc.index(b"<", offset):]
    return xar_made_again(archive, toc)


def xar_rows(folder):
    """The room 200 bytes into the payload's stored data, over the table of contents, behind an archive whose table
    moves the payload's data behind it; beside them whole archives, stored and compressed by gzip."""
    forged = xar_archive(folder, HONEST[:200] + FORGED)
    yield "data-over-200", forged, xar_data(forged) + 200, True
    for compression in ("none", "gzip"):
        forged = xar_archive(folder, FORGED, compression)
        yield f"{compression}-toc-in-room", forged, 28 + 16, True
        honest = xar_archive(folder, HONEST, compression)
        yield f"{compression}-whole-in-front", honest + FORGED, len(honest), True
    honest = xar_archive(folder, HONEST)
    moved = xar_moved(honest, len(honest) + 512)
    room = xar_data(moved)
    yield "data-moved-into-room", moved + bytes(room - len(moved)) + FORGED, room, True


# ------------------------------------------------------------------------------------------------------------- cramfs
def cramfs_image(folder, content):
    return fs_front.made(folder, ["mkfs.cramfs", "tree", "out.cramfs"], content, "out.cramfs")


def cramfs_layout(image):
    """Where the root folder's entries start, where the payload's file's first block starts (behind its block
    pointers), and where its entry lies."""
    def inode(at):
        mode_uid, size_gid, name_offset = struct.unpack_from("<III", image, at)
        return size_gid & 0xFFFFFF, (name_offset & 0x3F) * 4, (name_offset >> 6) * 4
    size, _, entries = inode(64)
    at = entries
    while at < entries + size:
        file_size, name_length, offset = inode(at)
        if image[at + 12:at + 12 + name_length].rstrip(b"\0") == fs_front.PAYLOAD_NAME.encode():
            return entries, offset + 4 * ((file_size + 4095) // 4096), at
        at += 12 + name_length
    raise RuntimeError("no payload's file in the root folder")


def cramfs_rows(folder):
    """The room over the payload's first block or the root folder's entries, which 7z reads within the image's size;
    beside them the whole image."""
    forged = cramfs_image(folder, FORGED)
    entries, block, _ = cramfs_layout(forged)
    yield "blocks-in-room", forged, block, True
    yield "entries-in-room", forged, entries, True
    honest = cramfs_image(folder, HONEST)
    yield "whole-in-front", honest + FORGED, len(honest), True


PACKAGES = {"rpm-front": (rpm_rows, "rpm"), "xar-front": (xar_rows, "xar"), "cramfs-front": (cramfs_rows, "cramfs")}


def variants(kind, folder, make):
    """Each row behind each front, through make(kind, name, data, room_from, exact, readers, seven_zip_type)."""
    rows, seven_zip_type = PACKAGES[kind]
    for name, image, room, exact, *more in rows(folder):
        readers = SEVEN_ZIP + (["bsdtar"] if kind == "xar-front" else []) + (more[0] if more else [])
        for front in (0, 4096):
            yield make(kind, f"{name}-behind-{front}", bytes(front) + image, front + room, exact, readers,
                       seven_zip_type)
