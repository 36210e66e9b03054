#!/usr/bin/python3
"""image_carry.py VYRCHECK [--keep DIR]: headers that lie whole in the covered bytes of a signed file's own image and
whose reading runs on into its room, opened by their readers, judged both ways.

7z told a kind's type (-t7z, -tzip, -tgzip, -txz, -tzstd, -tcab, -ttar, -tcpio, -tlzh, -tarj) looks for that kind at
every byte of the first 8 MiB of any file, a PE image that it recognises among them: in its headers, its sections and
its overlay (the bytes behind the last section, which the image's digest covers, in front of the certificate table). GNU
cpio (an ASCII header), lhasa, cabextract, bsdtar and unar take such headers there too, GNU tar at every 512th byte, and
unar a 7z signature header at every 512th byte of an executable. Where the header's own fields carry the reader on into
the certificate table (a 7z next header there; a zip, cabinet, tar, cpio, LHA or ARJ member's stored data by its size; a
gzip, xz or zstd block stored as it is; a file's data that an ISO 9660 directory, a squashfs inode, an HFS+ catalogue's
extent, a WIM lookup table's entry, an ELF section's header or a universal binary's table places there, or a UEFI
firmware volume's file, read by 7z -tiso, -tsquashfs, -thfs, -twim, -telf, -tmub and -tuefif; a partition that a
GPT's, an Apple partition map's or a super partition's covered table names, read by 7z -tgpt, -tapm and -tlp; a help
file's stored file, an NSIS installer's file, an ARC member's data and a compound file's stream, read by 7z -tchm,
-tnsis and -tcompound and unar, the installer signed itself; a BinHex text's data fork, whose characters unar decodes
through the table's bytes up to a colon, where the forger puts a certificate in front of the signer's), a forger who
finds
such a header signed writes the rest into the table, which no signature covers: each row here is an image that
osslsigncode signed with the header placed, and the table grown behind its signature as a forger grows it, its entry
with it and the image's checksum made again, so that osslsigncode verifies the forged image. The readers, run as users
run them, must write the payload out of the table, and the module must trust the file on neither `verify` nor
`module`. The same holds in a JAR, whose zip comment is room: a stored member that holds a 7z signature header whose
next header lies in the comment, signed by jarsigner, which verifies the forged JAR. And in an installer's binary stream
and an APK's stored entry, 17 MiB in, where cabextract still looks: a cabinet whose block runs on into an unsigned
attribute of the installer's signature, attached again by osslsigncode, or into a pair of an id that no scheme knows,
added to the APK's signing block, which apksigner passes over. A library that lld-link links, cut where its data
section's raw data runs on, at a JAR's member's end, as an APK's last entry (the pair in front of the schemes), in a
signed cabinet's file and in the overlay of an image whose headers lie further in than 7z looks for them: 7z -tPE writes
the section out of the room; a library whose debug entry's data runs on from its end into a JAR's comment, which
7z -tPE writes; and signed libraries whose own debug entry's data or COFF symbols start in the table behind the
signature, where the forger puts an LZMA stream, so that 7z -tPE writes a file that starts with it and 7z, run on what
it writes, opens it. 7z -ttar and -tcpio write the data
of a member that runs past the file's end as far as the file goes, where GNU cpio writes none of fewer than 513 bytes,
and 7z -ttar a FIFO's data, which GNU cpio does not: a tar FIFO in the overlay and in a JAR's member, and a tar or cpio
member at a JAR's member's end whose data runs past the file's end, the zip comment in it. 7z -tzip opens a zip-based
file by its directory and -tcab a cabinet at its start, so a local header or a cabinet header in their covered bytes
carries neither on.

Beside them, the honest side: files that hold whole archives, streams and images that their own tools made (7z, stored
and PPMd-compressed, zip, gzip, xz, zstd, gcab, GNU tar and cpio, jlha, genisoimage, mksquashfs, xorriso, wimcapture,
chmcmd, wixl, rpmbuild, bsdtar, mkfs.cramfs) where the format's digest covers them: an image's overlay, at a 512th
byte as self-extracting archives put theirs, signed by osslsigncode; a JAR's stored members, signed by jarsigner; an
APK's, signed by apksigner; an installer's binary streams, built by wixl and signed by osslsigncode; a cabinet's files,
made by gcab and signed by osslsigncode; an NSIS installer as makensis makes it, signed by osslsigncode; and images
whose program's name and page, given to osslsigncode, hold a cabinet's signature or a bzip2 stream's header and first
block's magic; and a shared object that gcc links, Mach-O libraries that ld64.lld links and llvm-lipo joins, a terse
executable, a firmware volume and a capsule, whole in an overlay and stored in an APK beside its native libraries; a
library that lld-link links and osslsigncode signs, whole among the other archives; the cut library in the overlay of
an image that 7z opens, which 7z reads alone; and the library whose debug entry's data lies in a section, signed with
its COFF symbols in front of the table and stored in a JAR; and xorriso's image that boots a hard disk's image, of which 7z
writes the sectors that the boot catalogue states and no more, in an overlay, a JAR and an APK. Each format's own tool
verifies the file, and the module must trust it on both roads.

Disk images carry 7z so too: a QCOW2 disk cut where a file's data starts, whose tables place its clusters in the
certificate table and in a JAR's zip comment (7z -tqcow), and a UDIF image whose block table places a chunk behind its
trailer, in the table (7z -tdmg), and a fixed VHD's footer that ends the table, of a size that reaches back over
covered bytes to the file's start (7z -tvhd), or past it in a file of whole sectors, or cut by the file's end where
it starts the file's last sector, in the table and in a JAR's zip comment (qemu-img -f vpc); beside them,
whole disks that qemu-img and img2simg made in an overlay, a fixed VHD among them and a dynamic VHD's last, its footer
right in front of the table, and a UDIF image that ends an overlay.

qemu-img -f dmg reads a UDIF trailer near a file's end of any version and size: the forged rows end a grown table, a
JAR's comment (in a JAR of 9 MiB too, with bytes behind the trailer) and a cabinet's signature with trailers that 7z
-tdmg refuses or does not look for there, and the test holds 7z -tdmg to writing nothing of them; so do images whose
block table maps the disk's first 2 MiB and not its last sector, whose base64 text holds '=', or whose sectors wrap
when added, in a grown table, a JAR's comment and an APK's signing block, judged by the disk's bytes that qemu-img
writes before it fails. The honest ones hold "koly" where qemu-img looks, in a signature's program page, a JAR's entry
name and a UDIF image stored as a JAR's last entry, and qemu-img writes no disk of them.
"""
import os
import pathlib
import random
import struct
import subprocess
import sys
import tempfile
import zlib

import binhex_files
import disk_front
import executable_front
import package_front
import partition_front
import installer_front
import mutations_tar
import reach_across
import room_matrix
import stream_front
import volume_front
from debian_tools import find_tools_where_debian_puts_them, kept_or, run_reader
from fixed_clock import clock_fixed_at, run_at  # noqa: E402  (on the path that room_matrix laid)

sys.path.insert(0, str(room_matrix.SOURCE / "tests/fixtures"))
import make_pe  # noqa: E402

PKI = room_matrix.SOURCE / "tests/fixtures/pki"
PAYLOAD = room_matrix.PAYLOAD
IMAGE = make_pe.image(True, b"an example program")
# Bytes that no tool wrote, in front of each header and behind it in the overlay.
FOREIGN = random.Random(46).randbytes(0x3000)
# Bytes of the room that the forger writes between the signature and what he places.
SLACK = 40
# How far into an image's overlay a header lies past 7z's search of 8 MiB: a cabinet past arj's of 16 MiB too.
FAR_CABINET = 17 << 20
FAR_ARJ = 9 << 20


def signed(folder, name, image, suffix=".exe", described=()):
    """The image (or installer, or cabinet) signed by osslsigncode, the clock fixed; `described` adds its options that
    name the program and its page."""
    unsigned, path = folder / f"{name}-unsigned{suffix}", folder / f"{name}{suffix}"
    unsigned.write_bytes(image)
    path.unlink(missing_ok=True)
    subprocess.run(["osslsigncode", "sign", "-certs", PKI / "rsa-chain.pem", "-key", PKI / "rsa.key", *described,
                    "-in", unsigned, "-out", path], check=True, stdout=subprocess.DEVNULL,
                   env=clock_fixed_at("2023-06-01 00:00:00"))
    return path.read_bytes()


def table(image):
    return struct.unpack_from("<II", image, room_matrix.certificate_table_entry(image))


def grown(image, extra):
    """The certificate table grown behind its signature by `extra`, to a size of whole 8-byte units as the digest
    pads, as a forger grows it: the table's one entry grown with it and the image's checksum made again, so that
    osslsigncode verifies the forged image as it verifies the signed one."""
    start, size = table(image)
    assert struct.unpack_from("<I", image, start)[0] == size, "the table holds one entry"
    extra += bytes(-len(extra) % 8)
    forged = bytearray(image + extra)
    struct.pack_into("<II", forged, room_matrix.certificate_table_entry(image), start, size + len(extra))
    struct.pack_into("<I", forged, start, size + len(extra))
    return make_pe.with_checksum(forged)


# ---------------------------------------------------------------------------------------------------------- forgeries
def number_7z(value):
    """A number as 7z's headers write it (7zFormat.txt: REAL_UINT64), for values below 2**21."""
    if value < 0x80:
        return bytes([value])
    if value < 0x4000:
        return bytes([0x80 | value >> 8, value & 0xFF])
    return bytes([0xC0 | value >> 16]) + struct.pack("<H", value & 0xFFFF)


def next_header_7z(pack_position):
    """A plain next header of one file stored as it is, the payload, whose packed stream lies `pack_position` bytes
    behind the signature header, with its CRC, as 7z writes one with -m0=copy -mhc=off."""
    name = room_matrix.PAYLOAD_NAME.encode("utf-16-le") + b"\0\0"
    size = number_7z(len(PAYLOAD))
    return (b"\x01\x04\x06" + number_7z(pack_position) + b"\x01\x09" + size + b"\x00" +
            b"\x07\x0B\x01\x00\x01\x01\x00\x0C" + size + b"\x00" +
            b"\x08\x0A\x01" + struct.pack("<I", zlib.crc32(PAYLOAD)) + b"\x00\x00" +
            b"\x05\x01\x11" + number_7z(len(name) + 1) + b"\x00" + name + b"\x15\x06\x01\x00\x20\x80\xA4\x81\x00\x00")


def signature_header_7z(next_offset, header):
    start = struct.pack("<QQI", next_offset, len(header), zlib.crc32(header))
    return b"7z\xBC\xAF\x27\x1C\x00\x04" + struct.pack("<I", zlib.crc32(start)) + start


def seven_zip_in(folder, name, at, far=0x8000):
    """A 7z signature header at `at` of the image's covered bytes, whose next header and packed stream lie `far` bytes
    behind it, in the certificate table."""
    header = next_header_7z(far - len(PAYLOAD))
    image = bytearray(IMAGE + FOREIGN[:max(0, at + 32 - len(IMAGE))] + FOREIGN[:100])
    image[at:at + 32] = signature_header_7z(far, header)
    done = signed(folder, name, bytes(image))
    room = bytearray(at + 32 + far - len(done))
    room[-len(PAYLOAD):] = PAYLOAD
    return grown(done, bytes(room) + header)


def zip_in(folder, name, at, size=0x3000):
    """A zip local header at `at` of the image's covered bytes whose stored data runs on by its size into the
    certificate table, the payload at its end."""
    header = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0x5621, 0, size, size,
                         len(room_matrix.PAYLOAD_NAME), 0) + room_matrix.PAYLOAD_NAME.encode()
    image = bytearray(IMAGE + FOREIGN[:max(0, at + len(header) - len(IMAGE))] + FOREIGN[:100])
    image[at:at + len(header)] = header
    done = signed(folder, name, bytes(image))
    room = bytearray(at + len(header) + size - len(done))
    room[-len(PAYLOAD):] = PAYLOAD
    return grown(done, bytes(room))


def stored_behind_descriptor_in(folder, name, descriptor):
    """A zip local header in the overlay whose member is stored behind a data descriptor, as bsdtar stores one, its
    sizes 0: 7z copies its data up to a descriptor whose compressed size is the data's and behind which a local or a
    central header lies, and up to the file's end, the certificate table's payload with it, where none does. The
    member's data lies in covered bytes, followed by `descriptor(data)`."""
    name_bytes = room_matrix.PAYLOAD_NAME.encode()
    data = FOREIGN[:0x800]
    header = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 8, 0, 0, 0x5621, 0, 0, 0, len(name_bytes), 0) + name_bytes
    at = len(IMAGE) + 0x810
    overlay = header + data + descriptor(data) + FOREIGN[0x800:0x900]
    image = IMAGE + FOREIGN[:at - len(IMAGE)] + overlay
    done = signed(folder, name, image)
    return grown(done, bytes(SLACK) + PAYLOAD)


def data_descriptor(data, size=None, crc=None):
    return struct.pack("<IIII", 0x08074B50, zlib.crc32(data) if crc is None else crc,
                       len(data) if size is None else size, len(data))


def stored_block_in(folder, name, kind, lead=0x800):
    """A gzip, xz or zstd stream in the overlay whose first block stores the bytes behind its header as they are, over
    the rest of the overlay, the certificate table's entry and SLACK bytes of the room, where its next block holds the
    payload (stream_front.stored_blocks). The block's size depends on where the table ends, so a first signing of the
    same size tells."""
    head_size = len(stream_front.stored_blocks(b"\0", 13 << 3)[kind][0]) - 1
    overlay = lambda head: FOREIGN[:lead] + head + FOREIGN[:100]
    start, size = table(signed(folder, name, IMAGE + overlay(bytes(head_size))))
    data = len(IMAGE) + lead + head_size
    stored = start + size + SLACK - data
    head, rest = stream_front.stored_blocks(bytes(stored), 13 << 3)[kind]
    done = signed(folder, name, IMAGE + overlay(head[:head_size]))
    assert table(done) == (start, size)
    if kind == "gzip":
        covered = done[data:] + bytes(SLACK)
        rest = rest[:-8] + struct.pack("<II", zlib.crc32(covered + PAYLOAD), stored + len(PAYLOAD))
    return grown(done, bytes(SLACK) + rest)


# The most that a cabinet's data block holds, as gcab writes them.
CABINET_BLOCK = 0x8000


def cabinet_made(folder, content):
    """A cabinet of one file stored as it is, as gcab writes it, with no checksum in its data block (0 says none)."""
    work = folder / "cabinet"
    work.mkdir(exist_ok=True)
    (work / room_matrix.PAYLOAD_NAME).write_bytes(content)
    with_file_time(work / room_matrix.PAYLOAD_NAME)
    room_matrix.tool("gcab", "-c", "-n", "made.cab", room_matrix.PAYLOAD_NAME, cwd=work)
    made = bytearray(room_matrix.made(work, "made.cab"))
    (work / "made.cab").unlink()
    struct.pack_into("<I", made, struct.unpack_from("<I", made, 36)[0], 0)
    return bytes(made)


def cabinet_in(folder, name, lead=0x800, far=0):
    """A cabinet in the overlay, `far` zeros and `lead` bytes in, whose one stored data block runs on over the
    certificate table's entry into the room, the payload at its end: its header, folder, file entry and block header
    covered."""
    head_size = struct.unpack_from("<I", cabinet_made(folder, b"x"), 36)[0] + 8
    overlay = lambda head: bytes(far) + FOREIGN[:lead] + head + FOREIGN[:100]
    start, size = table(signed(folder, name, IMAGE + overlay(bytes(head_size))))
    stored = start + size + SLACK - (len(IMAGE) + far + lead + head_size)
    head = cabinet_made(folder, bytes(stored) + PAYLOAD)[:head_size]
    done = signed(folder, name, IMAGE + overlay(head))
    assert table(done) == (start, size)
    return grown(done, bytes(SLACK) + PAYLOAD)


# 2023-01-01 00:00:00, the time of every file that an archiver here stores, as 1970's seconds and as MS-DOS's date and
# time, which jlha writes as the clock says: a fixed clock would stall the start of a Java program.
FILE_TIME = 1672531200
DOS_FILE_TIME = struct.pack("<HH", 0, (2023 - 1980) << 9 | 1 << 5 | 1)


def with_file_time(path):
    os.utime(path, (FILE_TIME, FILE_TIME))
    return path


def lha_at_file_time(archive):
    """jlha's archive of level 0 with its header's time set to FILE_TIME and its checksum righted."""
    fixed = bytearray(archive)
    fixed[15:19] = DOS_FILE_TIME
    fixed[1] = sum(fixed[2:2 + fixed[0]]) & 0xFF
    return bytes(fixed)


def arj_headers_end(archive, at):
    """Where the ARJ header at `at` ends: its basic header, its CRC-32 and its extended headers, each with its CRC."""
    end = at + 4 + struct.unpack_from("<H", archive, at + 2)[0] + 4
    while extended := struct.unpack_from("<H", archive, end)[0]:
        end += 2 + extended + 4
    return end + 2


def member_header(folder, kind, size):
    """The header, with its name, of a member of `size` bytes as the kind's archiver writes it, stored as it is: GNU
    tar's ustar header, GNU cpio's newc header and name padded to 4 bytes, jlha's header of level 0,
    arj's main header and file header."""
    work = folder / "member"
    work.mkdir(exist_ok=True)
    (work / room_matrix.PAYLOAD_NAME).write_bytes(bytes(size))
    with_file_time(work / room_matrix.PAYLOAD_NAME)
    for made in work.glob("made.*"):
        made.unlink()
    if kind == "tar":
        room_matrix.tool("tar", "--format=ustar", "-cf", "made.tar", room_matrix.PAYLOAD_NAME, cwd=work)
        return room_matrix.made(work, "made.tar")[:512]
    if kind == "cpio":
        archive = run_at(room_matrix.ARCHIVE_TIME, ["cpio", "-o", "-H", "newc", "--quiet", "--reproducible"], cwd=work,
                         input=room_matrix.PAYLOAD_NAME.encode() + b"\n", stdout=subprocess.PIPE, check=True).stdout
        return archive[:(110 + len(room_matrix.PAYLOAD_NAME) + 1 + 3) // 4 * 4]
    if kind == "arj":
        room_matrix.tool("arj", "a", "-m0", "-y", "made.arj", room_matrix.PAYLOAD_NAME, cwd=work)
        archive = room_matrix.made(work, "made.arj")
        return archive[:arj_headers_end(archive, arj_headers_end(archive, 0))]
    room_matrix.tool("jlha", "a0z", "made.lzh", room_matrix.PAYLOAD_NAME, cwd=work, clock=False)
    archive = lha_at_file_time(room_matrix.made(work, "made.lzh"))
    return archive[:archive[0] + 2]


CRC_POLYNOMIAL = 0x104C11DB7


def crc_multiply(x, y):
    """x times y modulo CRC-32's polynomial, the bits in the order of the polynomial's powers."""
    z = 0
    while y:
        z ^= x * (y & 1)
        y >>= 1
        x <<= 1
        if x >> 32 & 1:
            x ^= CRC_POLYNOMIAL
    return z


def crc_reciprocal(x):
    """The inverse of x modulo CRC-32's polynomial, by Euclid's algorithm over GF(2)."""
    def divide(x, y):
        quotient = 0
        for shift in range(x.bit_length() - y.bit_length(), -1, -1):
            if x >> (shift + y.bit_length() - 1) & 1:
                x ^= y << shift
                quotient |= 1 << shift
        return quotient, x
    y, x, a, b = x, CRC_POLYNOMIAL, 0, 1
    while y:
        quotient, remainder = divide(x, y)
        x, y, a, b = y, remainder, b, a ^ crc_multiply(quotient, b)
    return a


def with_crc(data, at, crc):
    """`data` with the 4 bytes at `at` set so that its CRC-32 is `crc`, as a forger sets 4 bytes of the room."""
    reverse = lambda value: int(f"{value:032b}"[::-1], 2)
    data = bytearray(data)
    power, base, exponent = 1, 2, (len(data) - at) * 8
    while exponent:
        if exponent & 1:
            power = crc_multiply(power, base)
        base, exponent = crc_multiply(base, base), exponent >> 1
    delta = crc_multiply(crc_reciprocal(power), reverse(zlib.crc32(data)) ^ reverse(crc))
    data[at:at + 4] = bytes(x ^ y for x, y in zip(data[at:at + 4], reverse(delta).to_bytes(4, "little")))
    assert zlib.crc32(data) == crc
    return bytes(data)


def as_fifo(header):
    """A tar header of GNU tar's made a FIFO's, its size kept, its checksum righted: GNU cpio makes the FIFO, 7z -ttar
    writes its data."""
    fifo = bytearray(header)
    fifo[156:157] = b"6"
    fifo[148:156] = b" " * 8
    fifo[148:156] = b"%06o\0 " % sum(fifo)
    return bytes(fifo)


def member_in(folder, name, kind, lead=0x800, behind=1000, far=0, made=lambda header: header):
    """A tar, cpio, LHA or ARJ member's header in the overlay, `far` zeros and `lead` bytes in, `behind` covered bytes
    in front of the certificate table (further than a header there counts by its signature alone), whose data runs on
    by its size over them and the table's entry into the room, the payload at its end. lead 0x800 puts the header at a
    512th byte of the image, where GNU tar reads one."""
    head_size = len(member_header(folder, kind, 1))
    overlay = lambda head: bytes(far) + FOREIGN[:lead] + head + FOREIGN[:behind]
    start, size = table(signed(folder, name, IMAGE + overlay(bytes(head_size))))
    stored = start + size + SLACK + len(PAYLOAD) - (len(IMAGE) + far + lead + head_size)
    done = signed(folder, name, IMAGE + overlay(made(member_header(folder, kind, stored))))
    assert table(done) == (start, size)
    forged = grown(done, bytes(SLACK) + PAYLOAD + bytes(1024))
    if kind != "arj":
        return forged
    # arj writes no member whose CRC fails: the forger sets it by 4 bytes of the room in front of the payload, and
    # makes the image's checksum again.
    data = len(IMAGE) + far + lead + head_size
    member = with_crc(forged[data:data + stored], start + size - data, zlib.crc32(bytes(stored)))
    return make_pe.with_checksum(forged[:data] + member + forged[data + stored:])


def seven_zip_in_jar(folder, far_in_comment=0x100):
    """A JAR with a stored member that holds a 7z signature header, signed by jarsigner; its next header and packed
    stream lie in the zip comment, which no signature covers. jarsigner deflates the manifest and the signature file,
    whose sizes so depend on the member's digest, so the header is signed until where it says lands in the comment."""
    far = 0x1000
    for _ in range(8):
        header = next_header_7z(far - len(PAYLOAD))
        member = FOREIGN[:0x400] + signature_header_7z(far, header) + FOREIGN[:0x400]
        jar = reach_across.signed_jar(folder, "7z-jar", [("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\r\n\r\n"),
                                                         ("lib/data.bin", member)])
        reaches = len(jar) + far_in_comment - (jar.index(member) + 0x400 + 32)
        if reaches == far:
            comment = bytearray(far_in_comment) + header
            comment[far_in_comment - len(PAYLOAD):far_in_comment] = PAYLOAD
            return room_matrix.zip_end_comment(jar, bytes(comment))
        far = reaches
    raise RuntimeError("jarsigner's layout does not settle")


def member_in_jar(folder, name, head_of, in_comment=0x100, far=0):
    """A JAR whose stored member ends with the header that head_of(size) gives of a member of `size` bytes, `far` zeros
    in, signed by jarsigner: its data runs on over the directory into the zip comment, which no signature covers, and
    ends there with the payload. jarsigner deflates the manifest and the signature file, whose sizes so depend on the
    member's digest, so the header is signed until its data's end lands in the comment."""
    size = 0x1000
    for _ in range(8):
        member = FOREIGN[:0x400] + bytes(far) + head_of(size)
        jar = reach_across.signed_jar(folder, name, [("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\r\n\r\n"),
                                                     ("lib/data.bin", member)])
        reaches = len(jar) + in_comment - (jar.index(member) + len(member))
        if reaches == size:
            comment = bytearray(in_comment)
            comment[in_comment - len(PAYLOAD):] = PAYLOAD
            return room_matrix.zip_end_comment(jar, bytes(comment))
        size = reaches
    raise RuntimeError("jarsigner's layout does not settle")


def past_the_end_in_jar(folder, name, head):
    """A JAR whose stored member ends with `head`, a header whose member's data runs on over the directory and the zip
    comment past the file's end, signed by jarsigner; the comment holds the payload. From the data's start to the
    file's end lie fewer than 513 bytes, of which GNU cpio writes none, while 7z writes what there is."""
    member = FOREIGN[:0x400] + head
    jar = reach_across.signed_jar(folder, name, [("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\r\n\r\n"),
                                                 ("lib/data.bin", member)])
    comment = bytearray(200)
    comment[50:50 + len(PAYLOAD)] = PAYLOAD
    forged = room_matrix.zip_end_comment(jar, bytes(comment))
    assert len(forged) - (jar.index(member) + len(member)) < 513
    return forged


def iso_made(folder, content):
    """genisoimage's image of the payload's name holding `content`, and where that file's extent starts."""
    work = folder / "iso"
    (work / "tree").mkdir(parents=True, exist_ok=True)
    (work / "tree" / room_matrix.PAYLOAD_NAME).write_bytes(content)
    with_file_time(work / "tree" / room_matrix.PAYLOAD_NAME)
    run_at(room_matrix.ARCHIVE_TIME, ["genisoimage", "-quiet", "-o", "made.iso", "tree"], cwd=work, check=True,
           env=dict(os.environ, TZ="UTC"))
    image = (work / "made.iso").read_bytes()
    return image, image.index(content[:64])


def iso_in(folder):
    """An image whose overlay holds an ISO 9660 image's descriptors and directories at their own offsets, the image
    standing in its system area, cut where the file's extent starts: osslsigncode puts the certificate table there, and
    the forger grows the table over the rest of the extent, which 7z -tiso, bsdtar and unar write out."""
    content = FOREIGN[:0x2800]
    iso, extent = iso_made(folder, content)
    image = signed(folder, "iso-overlay", IMAGE + bytes(0x8000 - len(IMAGE)) + iso[0x8000:extent])
    start, size = table(image)
    assert start == extent
    return grown(image, bytes(SLACK) + PAYLOAD * ((len(content) - size) // len(PAYLOAD) + 1))


def moved_into_table(folder, name, image, move):
    """An image whose overlay holds `image` at a 4 KiB boundary, its field that places the payload's file's data
    changed by move(image, at) to place it at `at` from the image's start, SLACK bytes into the room behind the
    certificate table, which the forger grows over it: 7z told the kind's type writes the room's bytes out."""
    lead = 0x1000 - len(IMAGE)
    start, size = table(signed(folder, name, IMAGE + bytes(lead) + image))
    at = start + size + SLACK - len(IMAGE) - lead
    moved = move(image, at)
    done = signed(folder, name, IMAGE + bytes(lead) + moved)
    assert table(done) == (start, size)
    data_at = len(IMAGE) + lead + at
    return grown(done, bytes(data_at - len(done)) + PAYLOAD * (len(volume_front.HONEST) // len(PAYLOAD) + 1))


def squashfs_in(folder):
    """mksquashfs's image, its inodes stored, whose payload's block the inode places behind the image."""
    make = next(volume_front.squashfs_images(folder, fragments=False))[1]
    return moved_into_table(folder, "squashfs-overlay", make(volume_front.HONEST),
                            lambda image, at: volume_front.squashfs_moved(image, 16, at))


def hfs_plus_in(folder):
    """xorriso's HFS+ volume whose payload's data fork's first extent is moved behind the volume, to a block that the
    room holds."""
    volume = volume_front.hfs_plus_volume(folder, volume_front.HONEST)
    block = struct.unpack_from(">I", volume, 1024 + 40)[0]
    return moved_into_table(folder, "hfs-overlay", volume, lambda image, at: volume_front.hfs_plus_extent_moved(
        image, at // block + 1))


def wim_in(folder):
    """wimcapture's image, stored, whose lookup table places the payload's resource behind the image."""
    make = next(volume_front.wim_images(folder))[1]

    def move(image, at):
        entries = struct.unpack_from("<Q", image, 56)[0]
        entry = next(entries + index * 50 for index, (flags, offset) in enumerate(volume_front.wim_resources(image))
                     if image[offset:offset + 64] == volume_front.HONEST[:64])
        return image[:entry + 8] + struct.pack("<Q", at) + image[entry + 16:]
    return moved_into_table(folder, "wim-overlay", make(volume_front.HONEST), move)


def rpm_in(folder):
    """rpmbuild's package whose lead and headers lie in the overlay: 7z -trpm writes the payload behind them up to the
    size that the signature header states, the table and the forger's bytes."""
    package = package_front.rpm_package(folder, package_front.RANDOM)
    return cut_in(folder, "rpm-overlay", package, package_front.rpm_headers(package)[1])


def xar_in(folder):
    """bsdtar's archive of stored data cut 200 bytes into the payload's file's data, which runs on over the table."""
    archive = package_front.xar_archive(folder, volume_front.HONEST * 2)
    return cut_in(folder, "xar-overlay", archive, package_front.xar_data(archive) + 200)


def cramfs_in(folder):
    """mkfs.cramfs's image whose payload's inode places its block pointers in the room behind the certificate table,
    its size grown over them: the forger writes the pointers and blocks that inflate to his pages there, and keeps
    the image's CRC by 4 bytes behind them; 7z -tcramfs writes the pages out."""
    image = package_front.cramfs_image(folder, volume_front.HONEST)
    image_at = 0x1000
    start, size = table(signed(folder, "cramfs-overlay", IMAGE + bytes(image_at - len(IMAGE)) + image))
    at = (start + size + SLACK - image_at + 3) // 4 * 4
    pages = (PAYLOAD * (len(volume_front.HONEST) // len(PAYLOAD) + 1))[:len(volume_front.HONEST)]
    blocks = [zlib.compress(pages[page:page + 4096]) for page in range(0, len(pages), 4096)]
    ends, end = [], at + 4 * len(blocks)
    for block in blocks:
        end += len(block)
        ends.append(end)
    written = struct.pack(f"<{len(ends)}I", *ends) + b"".join(blocks) + bytes(4)
    entry = package_front.cramfs_layout(image)[2]
    moved = bytearray(image)
    struct.pack_into("<I", moved, entry + 8, struct.unpack_from("<I", image, entry + 8)[0] & 0x3F | at // 4 << 6)
    struct.pack_into("<I", moved, 4, at + len(written))
    done = signed(folder, "cramfs-overlay", IMAGE + bytes(image_at - len(IMAGE)) + bytes(moved))
    assert table(done) == (start, size)
    forged = bytearray(grown(done, bytes(image_at + at - len(done)) + written))
    # The CRC-32 over the image's size, its own field taken as zeros.
    crc = struct.unpack_from("<I", forged, image_at + 32)[0]
    body = forged[image_at:image_at + at + len(written)]
    body[32:36] = bytes(4)
    body = bytearray(with_crc(body, len(body) - 4, crc))
    body[32:36] = struct.pack("<I", crc)
    return make_pe.with_checksum(forged[:image_at] + body + forged[image_at + len(body):])


def udf_made(folder, content, alone=False):
    """genisoimage -udf's image of the payload's name holding `content`, a UDF volume bridged with ISO 9660; `alone`,
    with its ISO 9660 descriptors zeroed and the recognition sequence's first descriptor moved to the sector of the
    first of them, a UDF volume alone. And where that file's data starts."""
    work = folder / "udf"
    (work / "tree").mkdir(parents=True, exist_ok=True)
    (work / "tree" / room_matrix.PAYLOAD_NAME).write_bytes(content)
    with_file_time(work / "tree" / room_matrix.PAYLOAD_NAME)
    run_at(room_matrix.ARCHIVE_TIME, ["genisoimage", "-quiet", "-udf", "-o", "made.udf", "tree"], cwd=work,
           check=True, env=dict(os.environ, TZ="UTC"))
    image = bytearray((work / "made.udf").read_bytes())
    if alone:
        for sector in range(16, 32):
            if image[sector * 2048 + 1:sector * 2048 + 6] in (b"CD001", b"BEA01"):
                image[sector * 2048:sector * 2048 + 2048] = bytes(2048)
        image[16 * 2048:16 * 2048 + 8] = b"\x00BEA01\x01\x00"
    return bytes(image), image.index(content[:64])


def udf_in(folder):
    """An image whose overlay holds a UDF volume alone at its own offsets, the image standing in its system area, cut
    where the file's data starts: the forger grows the certificate table over the rest of the data, which 7z -tudf
    writes out, reading the volume by its anchor and its descriptors, file entries and file identifiers in covered
    bytes."""
    content = FOREIGN[:0x2800]
    udf, extent = udf_made(folder, content, alone=True)
    image = signed(folder, "udf-overlay", IMAGE + bytes(0x8000 - len(IMAGE)) + udf[0x8000:extent])
    start, size = table(image)
    assert start == extent
    return grown(image, bytes(SLACK) + PAYLOAD * ((len(content) - size) // len(PAYLOAD) + 1))


def elf_in(folder):
    """gcc's shared object whose data section its section header places behind the image."""
    return moved_into_table(folder, "elf-overlay", executable_front.filled(
        executable_front.shared_object(folder), volume_front.HONEST), executable_front.elf_section_moved)


def universal_in(folder):
    """llvm-lipo's universal binary whose second image its table places behind the binary."""
    return moved_into_table(folder, "universal-overlay", executable_front.filled(
        executable_front.universal(), volume_front.HONEST), executable_front.universal_image_moved)


def firmware_volume_in(folder):
    """A firmware volume cut 200 bytes into its RAW file's data: the forger grows the certificate table by the rest
    of the volume as it was laid out, the payload in the file's data and the free space behind it, which 7z -tuefif
    writes out, the file's data over the table."""
    lead = 0x1000 - len(IMAGE)
    content = volume_front.HONEST[:200] + volume_front.FORGED
    fv = executable_front.volume(content)
    cut = fv.index(content) + 200
    image = signed(folder, "volume-overlay", IMAGE + bytes(lead) + fv[:cut])
    start, size = table(image)
    return grown(image, fv[start + size - len(IMAGE) - lead:])


def cut_in(folder, name, image, cut):
    """An image whose overlay holds `image` at a 4 KiB boundary, cut `cut` bytes in, within a partition's data, or a
    payload or a file's data that its covered fields run on over the cut: the forger grows the certificate table over
    the rest, which 7z told the image's type writes out."""
    done = signed(folder, name, IMAGE + bytes(0x1000 - len(IMAGE)) + image[:cut])
    return grown(done, bytes(SLACK) + PAYLOAD * 100)


def partitions_in(folder):
    """A GPT disk that sgdisk made, an Apple partition map and an Android super partition, each cut 200 bytes into its
    partition's data."""
    work = folder / "partitions"
    work.mkdir(exist_ok=True)
    data = partition_front.FIRST * partition_front.SECTOR + 200
    return [("gpt", cut_in(folder, "gpt-overlay", partition_front.gpt_disk(work, FOREIGN), data)),
            ("apm", cut_in(folder, "apm-overlay", partition_front.apple_map(FOREIGN), data)),
            ("lp", cut_in(folder, "lp-overlay", partition_front.super_partition(FOREIGN),
                          partition_front.FIRST_LOGICAL * partition_front.SECTOR + 200))]


def gpt_in_jar(folder):
    """A JAR whose stored member is sgdisk's disk cut 200 bytes into its partition's data, which runs on over the
    directory into the zip comment."""
    disk = partition_front.gpt_disk(folder, FOREIGN)[:partition_front.FIRST * partition_front.SECTOR + 200]
    return member_in_jar(folder, "gpt-jar", lambda size: disk)


def cut_and_grown(folder, name, data, cut, forged, lead=0):
    """`data` cut at `cut` and signed, `lead` bytes into the image's overlay, or the image itself where `lead` is None;
    the forger grows the certificate table by the rest of `forged`, from where the table ends."""
    done = signed(folder, name, data[:cut] if lead is None else IMAGE + bytes(lead) + data[:cut])
    start, size = table(done)
    return grown(done, forged[start + size - (0 if lead is None else len(IMAGE) + lead):])


def help_file_in(folder):
    """chmcmd's help file in the overlay at a 4 KiB boundary, cut 200 bytes into its #SYSTEM file, which is stored:
    the forger grows the table over the rest of it, which 7z -tchm writes out."""
    data = installer_front.HELP_FILE.read_bytes()
    at, size = installer_front.help_file_entry(data, b"/#SYSTEM")
    cut = at + installer_front.CUT
    return cut_and_grown(folder, "chm-overlay", data, cut, installer_front.forged_from(data, cut, at + size),
                         0x1000 - len(IMAGE))


def installer_in(folder):
    """makensis's installer, stored, cut 200 bytes into its file's data and signed: the forger grows the table over the
    rest of the data, which unar and 7z -tnsis write out."""
    made = installer_front.installer(folder, "SetCompress off", volume_front.HONEST)
    at = made.index(volume_front.HONEST[:64])
    cut = at + installer_front.CUT
    return cut_and_grown(folder, "nsis-cut", made, cut,
                         installer_front.forged_from(made, cut, at + len(volume_front.HONEST)), None)


def bzip2_installer_in(folder):
    """makensis's installer compressed by bzip2, of a file that it keeps stored, its stated data length cut short
    (installer_front.cut_short), in the overlay at a 4 KiB boundary and cut behind its file's block's length: the forger
    grows the table over the rest of the file's data, which unar writes out by the installer's header."""
    made = installer_front.installer(folder, "SetCompressor bzip2", installer_front.STORED_BY_BZIP2)
    cut, first = installer_front.cut_short(made)
    data = cut[first:]
    files = 32 + (struct.unpack_from("<I", data, 28)[0] & 0x7FFFFFFF)
    return cut_and_grown(folder, "nsis-bzip2-cut", data, files + 4, data, 0x1000 - len(IMAGE))


def solid_bzip2_installer_in(folder):
    """A solid installer of NSIS's bzip2, its stated data length cut short (installer_front.cut_short), in the overlay
    at a 4 KiB boundary, as a forger makes it of makensis's solid installer by zlib of random bytes in front of the
    payload: its stream a block of the header and those bytes, then one whose symbols any bits spell, cut where they
    start, so that the signature's table lies among them. The forger grows the table by the rest of that block and one
    of the payload and the bytes behind it, the stream's end behind them; unar decodes the stream by the installer's
    header and writes the payload within the file's length."""
    front, back = random.Random(7).randbytes(3000), random.Random(8).randbytes(16000)
    made = installer_front.installer(folder, "SetCompressor /SOLID zlib", front + PAYLOAD + back)
    cut, first = installer_front.cut_short(made)
    data = zlib.decompressobj(-15).decompress(cut[first + 28:])
    payload = data.index(PAYLOAD)
    bits = installer_front.nsis_bzip2_block(data[:payload]) + installer_front.nsis_bzip2_any_block()
    bits += "0" * (-len(bits) % 8)
    covered = IMAGE + bytes(0x1000 - len(IMAGE)) + cut[first:first + 28] + int(bits, 2).to_bytes(len(bits) // 8, "big")
    done = signed(folder, "nsis-solid-bzip2-cut", covered)
    start, size = table(done)
    extra = 0x8000
    held = bytearray(done[len(covered):])
    struct.pack_into("<I", held, start - len(covered), size + extra)
    rest = installer_front.nsis_bzip2_any_end("".join(f"{byte:08b}" for byte in held))
    rest += installer_front.nsis_bzip2_block(data[payload:]) + f"{0x17:08b}"
    rest += "0" * (-len(rest) % 8)
    forged = grown(done, (int(rest, 2).to_bytes(len(rest) // 8, "big") + bytes(4)).ljust(extra, b"\0"))
    assert table(forged)[1] == size + extra
    return forged


def installer_head(folder):
    """The first header of makensis's stored installer, and what follows it up to its file's data, of `size` bytes."""
    def head_of(size):
        made = installer_front.installer(folder, "SetCompress off", FOREIGN[:size])
        return made[made.index(b"\xef\xbe\xad\xdeNullsoftInst") - 4:made.index(FOREIGN[:64])]
    return head_of


def arc_in(folder):
    """An ARC header in the overlay at a 4 KiB boundary, 200 bytes of its member's data behind it, whose packed size
    runs on over the table into the room, which unar writes out."""
    lead, body = 0x1000 - len(IMAGE), bytes(0x1000) + PAYLOAD
    archive = room_matrix.arc(name=b"MEMBER.TXT", body=body)
    cut = 29 + installer_front.CUT
    return cut_and_grown(folder, "arc-overlay", archive, cut, archive, lead)


def compound_in(folder):
    """wixl's installer in the overlay at a 4 KiB boundary, cut 200 bytes into its Binary stream's data: the forger
    grows the table over the rest of the installer, the stream's data his, which 7z -tcompound writes out."""
    made = installer_front.compound_file(folder, volume_front.HONEST)
    at = made.index(volume_front.HONEST[:64])
    cut = at + installer_front.CUT
    return cut_and_grown(folder, "compound-overlay", made, cut,
                         installer_front.forged_from(made, cut, at + len(volume_front.HONEST)), 0x1000 - len(IMAGE))


def qcow_cut(folder):
    """qemu-img's QCOW2 disk of clusters of 4 KiB whose raw disk holds 12 KiB of foreign bytes, cut where they start:
    what lies behind the cut 7z -tqcow reads as their clusters."""
    content = FOREIGN[:0x3000]
    disk = disk_front.qemu_image("qcow2", "-o", "cluster_size=4096")(folder, content)
    return disk[:disk.index(content[:64])], len(content)


def qcow_in(folder):
    """An image whose overlay holds the cut disk at a 4 KiB boundary, the certificate table starting where its data
    does: the forger grows the table over the rest of the data, which 7z -tqcow writes out, reading the disk by its
    L1 and L2 tables in covered bytes."""
    cut, length = qcow_cut(folder)
    image = signed(folder, "qcow-overlay", IMAGE + bytes(0x1000 - len(IMAGE)) + cut)
    start, size = table(image)
    assert start == 0x1000 + len(cut)
    return grown(image, bytes(SLACK) + PAYLOAD * ((length - size - SLACK) // len(PAYLOAD)))


def qcow_in_jar(folder):
    """A JAR whose stored member ends with the cut disk, its data running on over the directory into the zip comment."""
    cut, length = qcow_cut(folder)

    def head(size):
        assert size < length, "the disk's clusters end in front of the payload"
        return cut
    return member_in_jar(folder, "qcow-jar", head)


def dmg_in(folder):
    """An image whose overlay holds a UDIF image at a 4 KiB boundary whose raw chunk the block table places behind the
    trailer, SLACK bytes into the room behind the certificate table, which the forger grows over it: 7z -tdmg writes
    the partition out of the table."""
    sys.path.insert(0, str(room_matrix.VERIFIER / "core/fixtures"))
    honest = disk_front.dmg_image(disk_front.HONEST)
    start, size = table(signed(folder, "dmg-overlay", IMAGE + bytes(0x1000 - len(IMAGE)) + honest))
    image = signed(folder, "dmg-overlay", IMAGE + bytes(0x1000 - len(IMAGE)) +
                   disk_front.dmg_image(disk_front.HONEST, chunk_at=start + size + SLACK - 0x1000))
    assert table(image) == (start, size)
    return grown(image, bytes(SLACK) + PAYLOAD * (len(disk_front.HONEST) // len(PAYLOAD) + 1))


def fixed_vhd_footer(folder, size, features=None, cut=512):
    """The footer of a fixed disk that qemu-img made, its disk's size and geometry (from which qemu-img takes the size)
    set to `size`, its features to `features` where given, and its checksum made again; cut `cut` bytes in, its
    checksum taken over zeros in place of the bytes cut, as qemu-img reads a footer that the file's end cuts."""
    footer = bytearray(disk_front.qemu_image("vpc", "-o", "subformat=fixed")(folder, FOREIGN[:0x100])[-512:])
    struct.pack_into(">QQHBB", footer, 40, size, size, min(size // 512 // (16 * 63), 0xFFFF), 16, 63)
    if features is not None:
        struct.pack_into(">I", footer, 8, features)
    footer[cut:] = bytes(512 - cut)
    struct.pack_into(">I", footer, 64, 0)
    struct.pack_into(">I", footer, 64, ~sum(footer) & 0xFFFFFFFF)
    return bytes(footer[:cut])


def vhd_footer_in(folder, name, whole_sectors):
    """An image whose certificate table the forger grows by the payload and, as its last 512 bytes, a fixed disk's
    footer. 7z -tvhd finds the footer and writes a disk of as many of the file's bytes in front of it as the footer
    states: its offset in the file, the whole file in front, where the table's bytes in front of it hold fewer. Or, the
    file grown to whole sectors, a disk of 1 MiB, larger than the file, and features that 7z refuses, which qemu-img
    -f vpc opens by the footer at the file's end whatever its size and features, writing the bytes in front and
    zeros."""
    image = signed(folder, name, IMAGE)
    room = bytes(SLACK) + PAYLOAD * 40
    room += bytes(-(len(image) + len(room) + (512 if whole_sectors else 0)) % (512 if whole_sectors else 8))
    footer_at = len(image) + len(room)
    footer = fixed_vhd_footer(folder, 1 << 20, 0xFFFFFFFF) if whole_sectors else fixed_vhd_footer(folder, footer_at)
    forged = grown(image, room + footer)
    assert forged.endswith(footer) and (len(forged) % 512 == 0) == whole_sectors
    return forged


def cut_vhd_footer_in(folder, name):
    """An image whose certificate table the forger grows by the payload, zeros up to a sector of the file, and the
    first 88 bytes of a fixed disk's footer, the file's last: qemu-img -f vpc reads the footer from the start of the
    file's last sector, zeros behind its end, and writes a disk of the bytes in front (7z takes no footer cut)."""
    image = signed(folder, name, IMAGE)
    room = bytes(SLACK) + PAYLOAD * 40
    room += bytes(-(len(image) + len(room)) % 512)
    footer = fixed_vhd_footer(folder, 1 << 20, cut=88)
    forged = grown(image, room + footer)
    assert forged.endswith(footer) and len(forged) % 512 == len(footer)
    return forged


def cut_vhd_footer_in_jar(folder):
    """A JAR whose zip comment holds the payload, zeros up to a sector of the file, and the first 100 bytes of a fixed
    disk's footer, which qemu-img -f vpc reads as it reads the image's (cut_vhd_footer_in)."""
    jar = reach_across.signed_jar(folder, "vhd-cut-jar", [("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\r\n\r\n"),
                                                          ("lib/data.bin", FOREIGN[:0x400])])
    head = PAYLOAD * 40
    footer = fixed_vhd_footer(folder, 1 << 20, cut=100)
    forged = room_matrix.zip_end_comment(jar, head + bytes(-(len(jar) + len(head)) % 512) + footer)
    assert forged.endswith(footer) and len(forged) % 512 == len(footer)
    return forged


def udif_image(at, version=4, header_size=512):
    """room_matrix's UDIF image of the payload, for its start `at` bytes into the file, its trailer of `version` and
    of a trailer size of `header_size`: 7z -tdmg takes version 4 and 512 alone, qemu-img -f dmg any."""
    image = bytearray(room_matrix.dmg_at(at, PAYLOAD))
    struct.pack_into(">II", image, len(image) - 512 + 4, version, header_size)
    return bytes(image)


def udif_at_the_end(folder):
    """(name, forged file) for UDIF images whose trailer ends a signed file, where qemu-img -f dmg reads it and 7z
    -tdmg does not: the certificate table of an image grown by one of version 3, a JAR's zip comment of one of trailer
    size 0, and an unsigned attribute of a cabinet's signature, the signature's last, of version 5; and a JAR of 9 MiB
    whose comment holds one of version 4 and 100 bytes behind it, past where 7z looks for a trailer that does not end
    the file."""
    image = signed(folder, "udif-table", IMAGE)
    lead = bytes(SLACK + -(len(image) + SLACK) % 8)
    yield "udif-trailer-of-version-3-ending-the-grown-table", grown(image, lead + udif_image(len(image) + len(lead), 3))
    manifest = ("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\r\n\r\n")
    jar = reach_across.signed_jar(folder, "udif-jar", [manifest, ("lib/text.txt", b"text\n")])
    yield ("udif-trailer-of-trailer-size-0-in-a-jar-comment",
           room_matrix.zip_end_comment(jar, udif_image(len(jar), 4, 0)))
    work = folder / "udif-cabinet"
    work.mkdir(exist_ok=True)
    (work / "text.txt").write_bytes(b"text\n")
    with_file_time(work / "text.txt")
    room_matrix.tool("gcab", "-c", "-n", "made.cab", "text.txt", cwd=work)
    cabinet = signed(work, "udif-cabinet-signed", room_matrix.made(work, "made.cab"), ".cab")
    stand_in = random.Random(5).randbytes(len(udif_image(0, 5)))
    at = room_matrix.cabinet("unsigned-attribute", cabinet, stand_in).index(stand_in)
    yield ("udif-trailer-of-version-5-in-an-unsigned-attribute-of-cabinets",
           room_matrix.cabinet("unsigned-attribute", cabinet, udif_image(at, 5)))
    far = reach_across.signed_jar(folder, "udif-far-jar", [manifest, ("lib/data.bin", FOREIGN * 0x300)])
    yield ("udif-trailer-past-8-mib-with-bytes-behind-in-a-jar-comment",
           room_matrix.zip_end_comment(far, udif_image(len(far)) + b"\x55" * 100))


def udif_tables_at_the_end(folder):
    """(name, forged file) for UDIF images of version 3 ending a signed file whose block table qemu-img -f dmg reads
    as the guard once did not: one that maps the disk's first 2 MiB and not its last sector, of which qemu-img writes
    the first 2 MiB before it fails; one whose base64 text holds '=' for a symbol of value 0; one whose sectors wrap
    when added. In a grown certificate table, a JAR's zip comment and a pair added to an APK's signing block."""
    held = -(-len(PAYLOAD) // 512)
    tables = {"mapping-the-first-2-mib": (4097, [(1, 0, held), (2, held, 4096 - held)], 0, lambda text: text),
              "whose-text-holds-equals": (4096, [(1, 0, held), (2, held, 4096 - held)], 0,
                                          lambda text: text[:8] + "=" + text[9:]),
              "whose-sectors-wrap": (4096, [(1, -8, held), (2, held - 8, 4096 - held)], 8, lambda text: text)}

    def image(at, kind):
        sectors, chunks, first, edit = tables[kind]
        return mutations_tar.dmg_of_table(at, sectors, chunks, first, edit)
    signed_image = signed(folder, "udif-tables", IMAGE)
    lead = bytes(SLACK + -(len(signed_image) + SLACK) % 8)
    manifest = ("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\r\n\r\n")
    jar = reach_across.signed_jar(folder, "udif-tables-jar", [manifest, ("lib/text.txt", b"text\n")])
    apk = apk_signed(folder, "udif-tables-apk", [("assets/a.bin", random.Random(2).randbytes(3000))])
    for kind in tables:
        yield (f"udif-table-{kind}-ending-the-grown-table",
               grown(signed_image, lead + image(len(signed_image) + len(lead), kind)))
        yield f"udif-table-{kind}-in-a-jar-comment", room_matrix.zip_end_comment(jar, image(len(jar), kind))
        stand_in = image(0, kind)
        at = room_matrix.apk_signing_block_pair("pair", apk, stand_in).index(stand_in)
        yield f"udif-table-{kind}-in-an-apk-signing-block-pair", room_matrix.apk_signing_block_pair(
            "pair", apk, image(at, kind))


def chance_udif_trailers(folder):
    """(name, signed file) whose last KiB holds "koly" where qemu-img -f dmg looks for a trailer: by chance, in the
    page that an image's signature names, given to osslsigncode, and in a name of a JAR's entry; and a UDIF image
    stored as a JAR's last entry, whose offsets count from the image's start, not the JAR's. qemu-img opens no image
    of any."""
    page = ("-n", "koly", "-i", "https://example.com/" + "k" * 200)
    yield "chance-udif-trailer-in-a-signatures-program-name", signed(folder, "udif-name", IMAGE, described=page)
    # "koly" every 255 bytes of the name, so that one lies where qemu-img looks whatever the signature's length.
    entries = [("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\r\n\r\n"),
               ("assets/" + "/".join(["koly" + "n" * 250] * 4) + ".txt", b"text\n")]
    yield "chance-udif-trailer-in-a-jar-entrys-name", reach_across.signed_jar(folder, "udif-name", entries)
    entries = [("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\r\n\r\n"),
               ("images/disk.dmg", disk_front.dmg_image(FOREIGN))]
    yield "chance-udif-trailer-of-an-image-stored-last-in-a-jar", reach_across.signed_jar(folder, "udif-last", entries)


def cabinet_head(folder):
    """The header, folder, file entry and block header of a cabinet whose one stored block holds `size` bytes, the
    payload at their end."""
    head_size = struct.unpack_from("<I", cabinet_made(folder, b"x"), 36)[0] + 8
    return lambda size: cabinet_made(folder, bytes(size - len(PAYLOAD)) + PAYLOAD)[:head_size]


def wixl_installer(folder, name, binary):
    """An installer that wixl builds with one binary stream holding `binary`, unsigned."""
    work = folder / name
    work.mkdir(exist_ok=True)
    (work / "made.bin").write_bytes(binary)
    with_file_time(work / "made.bin")
    (work / "product.wxs").write_text(
        '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi"><Product Id="11111111-2222-3333-4444-555555555555" '
        'UpgradeCode="11111111-2222-3333-4444-666666666666" Name="Example" Manufacturer="Example Org" '
        'Version="1.0.0" Language="1033"><Package Id="11111111-2222-3333-4444-777777777777" InstallerVersion="200"/>'
        '<Binary Id="made" SourceFile="made.bin"/><Directory Id="TARGETDIR" Name="SourceDir"/></Product></Wix>')
    room_matrix.tool("wixl", "-o", "product.msi", "product.wxs", cwd=work)
    return (work / "product.msi").read_bytes()


def with_unsigned_payload(folder, name, installer, suffix=".msi"):
    """The installer (or cabinet, of `suffix`) signed by osslsigncode and its signature attached again with the payload
    in an unsigned attribute of its signer, the signature's room, as a forger attaches it: osslsigncode verifies it."""
    work = folder / name
    work.mkdir(parents=True, exist_ok=True)
    signed(work, "signed", installer, suffix)
    der = work / "signature.der"
    der.unlink(missing_ok=True)
    (work / f"forged{suffix}").unlink(missing_ok=True)
    subprocess.run(["osslsigncode", "extract-signature", "-in", work / f"signed{suffix}", "-out", der], check=True,
                   stdout=subprocess.DEVNULL)
    der.write_bytes(room_matrix.in_signature(der.read_bytes(), PAYLOAD, "unsigned-attribute"))
    subprocess.run(["osslsigncode", "attach-signature", "-CAfile", PKI / "root.pem", "-sigin", der, "-in",
                    work / f"signed-unsigned{suffix}", "-out", work / f"forged{suffix}"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return (work / f"forged{suffix}").read_bytes()


def cabinet_in_installer(folder):
    """An installer whose binary stream ends with a cabinet FAR_CABINET bytes in, where only cabextract still looks,
    whose one stored data block runs on over the rest of the stream's last sector and the small streams that
    osslsigncode writes behind it into the signature's unsigned attribute, where the forger puts the payload. The
    block's size depends on where the attribute lands, so a first signing of the same sizes tells."""
    head_size = struct.unpack_from("<I", cabinet_made(folder, b"x"), 36)[0] + 8
    installer = lambda head: wixl_installer(folder, "installer-cabinet", bytes(FAR_CABINET) + head)
    first = with_unsigned_payload(folder, "installer-cabinet", installer(bytes(head_size)))
    data = first.index(bytes(FAR_CABINET)) + FAR_CABINET + head_size
    stored = first.index(PAYLOAD) + len(PAYLOAD) - data
    assert stored <= CABINET_BLOCK, "the signature lands further than one data block reaches"
    head = cabinet_made(folder, bytes(stored - len(PAYLOAD)) + PAYLOAD)[:head_size]
    forged = with_unsigned_payload(folder, "installer-cabinet", installer(head))
    assert forged.index(PAYLOAD) == first.index(PAYLOAD)
    return forged


def apk_signed(folder, name, entries):
    """An APK of the stored `entries` behind its manifest and code, as Python's zipfile writes it and apksigner signs
    it with its schemes 2 and 3 alone, so that the last entry's data lies right in front of the signing block."""
    unsigned, path, key = folder / f"{name}-unsigned.apk", folder / f"{name}.apk", folder / "rsa.pk8"
    manifest = folder / "AndroidManifest.xml"
    subprocess.run([room_matrix.VERIFIER / "apk/fixtures/forms/manifest.py", "24", manifest], check=True)
    with room_matrix.zipfile.ZipFile(unsigned, "w") as apk:
        for entry, data in [("AndroidManifest.xml", manifest.read_bytes()), ("classes.dex", b"the code"), *entries]:
            apk.writestr(room_matrix.zipfile.ZipInfo(entry, (2023, 6, 1, 0, 0, 0)), data)
    if not key.exists():
        subprocess.run(["openssl", "pkcs8", "-topk8", "-nocrypt", "-in", PKI / "rsa.key", "-outform", "DER", "-out",
                        key], check=True)
    run_at("2023-06-01 00:00:00", ["apksigner", "sign", "--min-sdk-version", "24", "--v1-signing-enabled", "false",
                                   "--v4-signing-enabled", "false", "--key", key, "--cert", PKI / "rsa-chain.pem",
                                   "--out", path, unsigned], check=True, stdout=subprocess.DEVNULL)
    return path.read_bytes()


def cabinet_in_apk(folder):
    """An APK whose last stored entry ends with a cabinet FAR_CABINET bytes in, whose one stored data block runs on
    over the signing block's schemes into a pair of an id that no scheme knows, which the forger appends to the block
    with the payload: apksigner verifies it."""
    head_size = struct.unpack_from("<I", cabinet_made(folder, b"x"), 36)[0] + 8
    forge = lambda head: room_matrix.apk_signing_block_pair(
        "signing-block-pair", apk_signed(folder, "cabinet-apk", [("assets/data.bin", bytes(FAR_CABINET) + head)]),
        PAYLOAD)
    first = forge(bytes(head_size))
    data = first.index(bytes(FAR_CABINET)) + FAR_CABINET + head_size
    stored = first.index(PAYLOAD) + len(PAYLOAD) - data
    assert stored <= CABINET_BLOCK, "the pair lands further than one data block reaches"
    forged = forge(cabinet_made(folder, bytes(stored - len(PAYLOAD)) + PAYLOAD)[:head_size])
    assert forged.index(PAYLOAD) == first.index(PAYLOAD)
    return forged


# A library that lld-link links (executable_fixtures/blob.dll), its data section holding honest bytes, and the same
# cut 200 bytes into that section, whose raw data runs on 9,016 bytes further: 7z -tPE writes .data as far as the file
# goes from there, whatever follows.
LIBRARY = executable_front.filled(executable_front.library(), volume_front.HONEST)
CUT_LIBRARY = LIBRARY[:LIBRARY.index(volume_front.HONEST) + 200]
CUT_LIBRARY_RUNS_ON = 0x2400 - 200


def runs_over_payload(forged, cut_at):
    """`forged`, where the cut library starts at `cut_at` and its data section's raw data reaches over the payload."""
    assert forged.index(PAYLOAD) + len(PAYLOAD) <= cut_at + len(CUT_LIBRARY) + CUT_LIBRARY_RUNS_ON, \
        "the payload lies further than the library's data section reaches"
    return forged


def library_in_jar(folder):
    """A JAR whose stored member ends with the cut library, signed by jarsigner: its data section runs on over the
    directory into the zip comment, which holds the payload."""
    member = FOREIGN[:0x400] + CUT_LIBRARY
    jar = reach_across.signed_jar(folder, "library-jar", [("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\r\n\r\n"),
                                                          ("lib/blob.dll", member)])
    return runs_over_payload(room_matrix.zip_end_comment(jar, bytes(0x100) + PAYLOAD), jar.index(member) + 0x400)


def library_in_apk(folder):
    """An APK whose last stored entry is the cut library: its data section runs on into the signing block, where the
    forger puts a pair of an id that no scheme knows, holding the payload, in front of the schemes."""
    apk = apk_signed(folder, "library-apk", [("lib/x86_64/libblob.dll", CUT_LIBRARY)])
    return runs_over_payload(room_matrix.apk_signing_block_pair("signing-block-pair", apk, PAYLOAD, first=True),
                             apk.index(CUT_LIBRARY))


def library_in_cabinet(folder):
    """A cabinet that gcab stores the cut library in, signed by osslsigncode: the library's data section runs on over
    the cabinet's end into the signature, where the forger puts the payload in an unsigned attribute."""
    cabinet = cabinet_made(folder, CUT_LIBRARY)
    return runs_over_payload(with_unsigned_payload(folder, "library-cabinet", cabinet, ".cab"),
                             cabinet.index(CUT_LIBRARY))


def far_headers(image, at):
    """The image with its headers from "PE\0\0" moved `at` bytes in, its section behind them: further than 7z looks
    for them, so that 7z -tPE takes no image at the file's start, while osslsigncode signs and verifies it."""
    nt = struct.unpack_from("<I", image, 60)[0]
    optional_size = struct.unpack_from("<H", image, nt + 20)[0]
    end = nt + 24 + optional_size + 40
    headers = (at + end - nt + 0x1FF) // 0x200 * 0x200
    moved = bytearray((image[:60] + struct.pack("<I", at) + image[64:nt]).ljust(at, b"\0") + image[nt:end])
    moved = moved.ljust(headers, b"\0") + image[0x200:]
    struct.pack_into("<I", moved, at + 24 + 60, headers)
    struct.pack_into("<I", moved, at + 24 + optional_size + 20, headers)
    return make_pe.with_checksum(bytes(moved))


def library_in_overlay(folder, name, image):
    """`image` signed by osslsigncode with the cut library at a 4 KiB boundary of its overlay, the certificate table
    grown over the rest of its data section: 7z -tPE writes .data out of the table unless it takes `image` itself."""
    lead = -len(image) % 0x1000
    return grown(signed(folder, name, image + bytes(lead) + CUT_LIBRARY), bytes(SLACK) + PAYLOAD * 100)


def library_with_debug_data_in_jar(folder):
    """A JAR whose stored member ends with the library, its debug entry's data stated from the library's end over 64
    KiB: 7z -tPE writes it out over the directory into the zip comment, which holds the payload."""
    member = FOREIGN[:0x400] + executable_front.with_debug_data(LIBRARY, 0x10000, len(LIBRARY))
    jar = reach_across.signed_jar(folder, "library-debug-jar", [("META-INF/MANIFEST.MF",
                                                                 b"Manifest-Version: 1.0\r\n\r\n"),
                                                                ("lib/blob.dll", member)])
    return room_matrix.zip_end_comment(jar, bytes(0x100) + PAYLOAD)


# The payload as xz --format=lzma compresses it: a stream that 7z and xz open only at a file's start.
LZMA_PAYLOAD = subprocess.run(["xz", "--format=lzma", "-c"], input=PAYLOAD * 20, stdout=subprocess.PIPE,
                              check=True).stdout


def own_part_in_table(folder, name, placed, stream):
    """The library signed by osslsigncode, `placed(image, at)` stating a part that 7z writes out of it from `at`, 64
    bytes behind the signature, where the forger grows the table over `stream` and what follows it: 7z writes a file
    that starts with the forger's bytes, and a reader that takes what starts there opens it. Signed once to learn where
    the table lies, then again with the part placed there."""
    start, size = table(signed(folder, name, make_pe.with_checksum(placed(LIBRARY, 0)), ".dll"))
    at = start + size + 64
    image = signed(folder, name, make_pe.with_checksum(placed(LIBRARY, at)), ".dll")
    assert table(image) == (start, size), "the signature keeps its size"
    return grown(image, bytes(64) + stream)


def symbols_at(image, at, count):
    """The image with `count` COFF symbols stated at `at`."""
    nt = struct.unpack_from("<I", image, 60)[0]
    return image[:nt + 12] + struct.pack("<II", at, count) + image[nt + 20:]


def own_symbols_in_table(folder):
    """The signed library whose COFF symbols start in its table: the forger puts the stream there, the string table's
    size behind the symbols."""
    count = len(LZMA_PAYLOAD) // 18 + 1
    return own_part_in_table(folder, "own-symbols", lambda image, at: symbols_at(image, at, count),
                             LZMA_PAYLOAD.ljust(count * 18, b"\0") + struct.pack("<I", 4))


def der_field(der, at):
    """The tag of the DER field at `at`, where its content starts, and its length."""
    length, start = der[at + 1], at + 2
    if length & 0x80:
        start += length & 0x7F
        length = int.from_bytes(der[at + 2:start], "big")
    return der[at], start, length


def der_encoded(tag, content):
    length = len(content)
    size = length.to_bytes((length.bit_length() + 7) // 8 or 1, "big")
    return bytes([tag]) + (size if length < 0x80 else bytes([0x80 | len(size)]) + size) + content


def with_certificate_in_front(image, certificate):
    """The signed image whose signature holds `certificate` in front of the signer's, as a forger puts it there: no
    signature covers the certificates that a signature carries; the table's entry, its size and the image's checksum
    made again, so that osslsigncode verifies the image as it verifies the signed one."""
    start, size = table(image)
    der = image[start + 8:start + size]
    _, content_info, _ = der_field(der, 0)
    _, type_start, type_length = der_field(der, content_info)
    _, signed_at, _ = der_field(der, type_start + type_length)
    _, fields_at, fields_length = der_field(der, signed_at)
    fields, at = [], fields_at
    while at < fields_at + fields_length:
        tag, content, length = der_field(der, at)
        fields.append(der_encoded(tag, certificate + der[content:content + length]) if tag == 0xA0 else
                      der[at:content + length])
        at = content + length
    signed_data = der_encoded(0x30, b"".join(fields))
    der = der_encoded(0x30, der[content_info:type_start + type_length] + der_encoded(0xA0, signed_data))
    entry = der + bytes(-(8 + len(der)) % 8)
    forged = bytearray(image[:start] + struct.pack("<IHH", 8 + len(entry), 0x0200, 0x0002) + entry)
    struct.pack_into("<II", forged, room_matrix.certificate_table_entry(image), start, 8 + len(entry))
    return make_pe.with_checksum(forged)


def binhex_over_the_table(folder, name="binhex-overlay", text=None, cut=0x1000):
    """A BinHex text in the overlay whose data fork, as its header states it, runs on over the certificate table: unar
    decodes its characters through the table's bytes as far as a colon (a byte 0x3A, which the certificates of the
    signer's chain hold), and the forger puts a certificate of his own in front of the signer's, whose issuer's name
    holds the payload's characters, at a place among the alphabet's characters in front that decodes them to it. The
    text is the one given, else one of a small data fork, cut `cut` bytes behind its header line."""
    if text is None:
        text = binhex_files.binhex(room_matrix.PAYLOAD_NAME.encode(), FOREIGN[:0x800] + bytes(0x10000))
    covered = text[:len(binhex_files.HEADER_LINE) + 2 + cut]
    image = signed(folder, name, IMAGE + bytes(0x1000 - len(IMAGE)) + covered + bytes(-len(covered) % 8))
    # Decoded from the start of the last line that the overlay holds whole, where a line of 64 characters, a whole
    # number of groups of three bytes, puts the decoding in step.
    line = image.rindex(b"\r", 0, 0x1000 + len(covered)) + 1
    payload = binhex_files.characters(PAYLOAD)
    for lead in range(8):
        issuer = b"A" * lead + payload
        run_at("2023-06-01 00:00:00", ["openssl", "req", "-x509", "-new", "-key", PKI / "stranger.key", "-subj",
                                       f"/OU={issuer.decode()}/CN=x", "-set_serial", "1", "-days", "30", "-outform",
                                       "DER", "-out", folder / "own.der"], check=True, stdout=subprocess.DEVNULL,
               stderr=subprocess.DEVNULL)
        forged = with_certificate_in_front(image, (folder / "own.der").read_bytes())
        if PAYLOAD in binhex_files.decoded(forged[line:]):
            return forged
    raise RuntimeError("no place of the payload's characters decodes to it")


def forged_rows(folder):
    """(name, forged image, readers that write the payload out of it)."""
    overlay = len(IMAGE)
    return [
        ("7z-in-the-overlay", seven_zip_in(folder, "7z-overlay", overlay + 0x810), ["7z-t7z"]),
        ("7z-at-a-512th-byte-of-the-overlay", seven_zip_in(folder, "7z-aligned", 0x1000), ["7z-t7z", "unar"]),
        ("7z-in-the-headers", seven_zip_in(folder, "7z-headers", 0x1C0), ["7z-t7z"]),
        ("7z-in-a-section", seven_zip_in(folder, "7z-section", 0x280), ["7z-t7z"]),
        ("zip-in-the-overlay", zip_in(folder, "zip-overlay", overlay + 0x810), ["7z-tzip"]),
        ("zip-in-a-section", zip_in(folder, "zip-section", 0x280), ["7z-tzip"]),
        # A member stored behind a data descriptor whose end 7z does not find in covered bytes: no descriptor, one of
        # another size and one that no header follows.
        ("zip-stored-behind-no-descriptor-in-the-overlay",
         stored_behind_descriptor_in(folder, "zip-no-descriptor", lambda data: b""), ["7z-tzip"]),
        ("zip-stored-behind-a-descriptor-of-another-size-in-the-overlay",
         stored_behind_descriptor_in(folder, "zip-descriptor-size", lambda data: data_descriptor(data, len(data) - 1) +
                                     b"PK\3\4"), ["7z-tzip"]),
        ("zip-stored-behind-a-descriptor-that-no-header-follows-in-the-overlay",
         stored_behind_descriptor_in(folder, "zip-descriptor-alone", data_descriptor), ["7z-tzip"]),
        *((f"{kind}-in-the-overlay", stored_block_in(folder, f"{kind}-overlay", kind), [f"7z-t{kind}"])
          for kind in ("gzip", "xz", "zstd")),
        ("cabinet-in-the-overlay", cabinet_in(folder, "cabinet-overlay"), ["7z-tcab", "cabextract", "bsdtar"]),
        ("tar-at-a-512th-byte-of-the-overlay", member_in(folder, "tar-overlay", "tar"), ["7z-ttar", "tar"]),
        ("tar-fifo-in-the-overlay", member_in(folder, "tar-fifo-overlay", "tar", 0x810, made=as_fifo), ["7z-ttar"]),
        ("cpio-in-the-overlay", member_in(folder, "cpio-overlay", "cpio", 0x810), ["7z-tcpio", "cpio"]),
        ("lha-in-the-overlay", member_in(folder, "lha-overlay", "lha", 0x810), ["7z-tlzh", "lhasa", "bsdtar"]),
        # Past lhasa's and bsdtar's 64 KiB, where 7z alone takes it.
        ("lha-past-64-kib-into-the-overlay", member_in(folder, "lha-far", "lha", 0x810, far=0x20000), ["7z-tlzh"]),
        ("arj-in-the-overlay", member_in(folder, "arj-overlay", "arj", 0x810), ["7z-tarj", "unar"]),
        # Past 7z's search, where cabextract looks anywhere and arj in the first 16 MiB.
        ("cabinet-17-mib-into-the-overlay", cabinet_in(folder, "cabinet-far", far=FAR_CABINET), ["cabextract"]),
        ("arj-9-mib-into-the-overlay", member_in(folder, "arj-far", "arj", 0x810, far=FAR_ARJ), ["arj"]),
        ("iso-in-the-overlay", iso_in(folder), ["7z-tiso", "bsdtar", "unar"]),
        ("squashfs-in-the-overlay", squashfs_in(folder), ["7z-tsquashfs"]),
        ("hfs-plus-in-the-overlay", hfs_plus_in(folder), ["7z-thfs"]),
        ("wim-in-the-overlay", wim_in(folder), ["7z-twim"]),
        ("udf-in-the-overlay", udf_in(folder), ["7z-tudf"]),
        ("elf-in-the-overlay", elf_in(folder), ["7z-telf"]),
        ("universal-binary-in-the-overlay", universal_in(folder), ["7z-tmub"]),
        ("firmware-volume-in-the-overlay", firmware_volume_in(folder), ["7z-tuefif"]),
        ("elf-in-a-jar-member", member_in_jar(folder, "elf-jar", executable_front.elf_head), ["7z-telf"]),
        *((f"{kind}-partition-in-the-overlay", image, [f"7z-t{kind}"]) for kind, image in partitions_in(folder)),
        ("gpt-partition-in-a-jar-member", gpt_in_jar(folder), ["7z-tgpt"]),
        ("chm-in-the-overlay", help_file_in(folder), ["7z-tchm"]),
        ("nsis-installer-cut-in-its-data", installer_in(folder), ["7z-tnsis", "unar"]),
        ("nsis-bzip2-installer-cut-short", bzip2_installer_in(folder), ["unar"]),
        ("nsis-solid-bzip2-cut-short", solid_bzip2_installer_in(folder), ["unar"]),
        ("arc-in-the-overlay", arc_in(folder), ["unar"]),
        ("compound-file-in-the-overlay", compound_in(folder), ["7z-tcompound"]),
        ("qcow-in-the-overlay", qcow_in(folder), ["7z-tqcow"]),
        ("qcow-in-a-jar-member", qcow_in_jar(folder), ["7z-tqcow"]),
        ("dmg-in-the-overlay", dmg_in(folder), ["7z-tdmg"]),
        ("fixed-vhd-footer-ending-the-table-whose-disk-starts-in-covered-bytes",
         vhd_footer_in(folder, "vhd-footer", False), ["7z-tvhd"]),
        ("fixed-vhd-footer-ending-a-file-of-whole-sectors", vhd_footer_in(folder, "vhd-footer-sectors", True),
         ["qemu-img"]),
        ("fixed-vhd-footer-cut-by-the-end-of-the-table", cut_vhd_footer_in(folder, "vhd-footer-cut"), ["qemu-img"]),
        ("fixed-vhd-footer-cut-by-the-end-of-a-jar-comment", cut_vhd_footer_in_jar(folder), ["qemu-img"]),
        ("binhex-over-the-certificate-table", binhex_over_the_table(folder), ["unar"]),
        ("rpm-in-the-overlay", rpm_in(folder), ["7z-trpm"]),
        ("xar-in-the-overlay", xar_in(folder), ["7z-txar"]),
        ("cramfs-in-the-overlay", cramfs_in(folder), ["7z-tcramfs"]),
        ("7z-in-a-jar-member", seven_zip_in_jar(folder), ["7z-t7z"]),
        ("lha-in-a-jar-member", member_in_jar(folder, "lha-jar", lambda size: member_header(folder, "lha", size)),
         ["lhasa"]),
        ("tar-fifo-in-a-jar-member",
         member_in_jar(folder, "tar-fifo-jar", lambda size: as_fifo(member_header(folder, "tar", size))), ["7z-ttar"]),
        ("tar-past-the-end-in-a-jar-member",
         past_the_end_in_jar(folder, "tar-past-end-jar", member_header(folder, "tar", 0x10000)), ["7z-ttar"]),
        ("cpio-past-the-end-in-a-jar-member",
         past_the_end_in_jar(folder, "cpio-past-end-jar", member_header(folder, "cpio", 0x10000)), ["7z-tcpio"]),
        ("cabinet-in-a-jar-member", member_in_jar(folder, "cabinet-jar", cabinet_head(folder)), ["cabextract"]),
        ("nsis-in-a-jar-member", member_in_jar(folder, "nsis-jar", installer_head(folder)), ["7z-tnsis"]),
        # Far into the member, where the search goes by what the JAR's hashing saw of the member's bytes.
        ("cabinet-17-mib-into-a-jar-member",
         member_in_jar(folder, "cabinet-jar-far", cabinet_head(folder), far=FAR_CABINET), ["cabextract"]),
        # Far into an installer's binary stream and an APK's stored entry, where the search goes by what their
        # hashing saw of the stream's and the entry's bytes.
        ("cabinet-17-mib-into-an-installers-stream", cabinet_in_installer(folder), ["cabextract"]),
        ("cabinet-17-mib-into-an-apk-entry", cabinet_in_apk(folder), ["cabextract"]),
        # A library cut where its data section runs on into the room, on each road; in an image's overlay where 7z
        # takes no image at the file's start.
        ("pe-library-in-a-jar-member", library_in_jar(folder), ["7z-tpe"]),
        ("pe-library-in-an-apk-entry", library_in_apk(folder), ["7z-tpe"]),
        ("pe-library-in-a-cabinets-file", library_in_cabinet(folder), ["7z-tpe"]),
        ("pe-library-in-the-overlay-of-an-image-whose-headers-lie-past-4-kib",
         library_in_overlay(folder, "library-far-headers", far_headers(IMAGE, 0x1100)), ["7z-tpe"]),
        # A library whose debug entry's data runs on into the room; a signed library whose own debug entry's data or
        # COFF symbols start in its table, so that the room's bytes start a file that 7z writes.
        ("pe-library-whose-debug-data-runs-on-in-a-jar-member", library_with_debug_data_in_jar(folder), ["7z-tpe"]),
        ("pe-library-whose-own-debug-data-starts-in-its-table",
         own_part_in_table(folder, "own-debug", lambda image, at: executable_front.with_debug_data(image, 0x1000, at),
                           LZMA_PAYLOAD), ["7z-tpe-and-what-it-writes"]),
        ("pe-library-whose-own-symbols-start-in-its-table", own_symbols_in_table(folder),
         ["7z-tpe-and-what-it-writes"]),
    ] + [(name, data, ["qemu-img-dmg"])
         for name, data in [*udif_at_the_end(folder), *udif_tables_at_the_end(folder)]]


# ------------------------------------------------------------------------------------------------------- honest side
def made_by_tools(folder):
    """Archives and streams of random bytes, each as its own tool makes it, stored as they are where the tool can."""
    work = folder / "made"
    work.mkdir(exist_ok=True)
    (work / "content.bin").write_bytes(FOREIGN)
    with_file_time(work / "content.bin")
    (work / "text.txt").write_bytes(b"".join(b"line %d of a text that compresses\n" % line for line in range(20000)))
    with_file_time(work / "text.txt")
    archived = lambda name, *command: (room_matrix.tool(*command, name, "content.bin", cwd=work),
                                       room_matrix.made(work, name))[1]
    streamed = lambda *command: subprocess.run([*command, "content.bin"], cwd=work, check=True,
                                               stdout=subprocess.PIPE).stdout
    return {"7z": archived("made.7z", "7z", "a", "-bd", "-m0=copy", "-mtm=off", "-mtc=off", "-mta=off"),
            "zip": archived("made.zip", "zip", "-0", "-X", "-q"),
            # bsdtar stores each member behind a data descriptor, and so does zip writing to a pipe.
            "bsdtar.zip": archived("made-bsdtar.zip", "bsdtar", "--format", "zip", "--options",
                                   "zip:compression=store", "-cf"),
            "pipe.zip": streamed("zip", "-0", "-X", "-q", "-"),
            # A member that bzip2 compresses, which zip writing to a pipe puts behind a data descriptor too.
            "bzip2-pipe.zip": subprocess.run(["zip", "-Z", "bzip2", "-X", "-q", "-", "text.txt"], cwd=work, check=True,
                                             stdout=subprocess.PIPE).stdout,
            "gz": streamed("gzip", "-1", "-n", "-c"), "xz": streamed("xz", "-c"), "zst": streamed("zstd", "-q", "-c"),
            "cab": archived("made.cab", "gcab", "-c", "-n"),
            "tar": archived("made.tar", "tar", "--format=ustar", "-cf"),
            "cpio": run_at(room_matrix.ARCHIVE_TIME, ["cpio", "-o", "-H", "newc", "--quiet", "--reproducible"],
                           cwd=work, input=b"content.bin\n", stdout=subprocess.PIPE, check=True).stdout,
            "iso": iso_made(folder, FOREIGN)[0],
            "sqfs": next(volume_front.squashfs_images(folder, fragments=True))[1](FOREIGN),
            "hfs": volume_front.hfs_plus_volume(folder, FOREIGN),
            "wim": next(volume_front.wim_images(folder))[1](FOREIGN),
            "udf": udf_made(folder, FOREIGN)[0],
            "gpt": partition_front.gpt_disk(work, FOREIGN),
            "rpm": package_front.rpm_package(folder, FOREIGN),
            "xar": package_front.xar_archive(folder, FOREIGN),
            "cramfs": package_front.cramfs_image(folder, FOREIGN),
            "lzh": lha_at_file_time((room_matrix.tool("jlha", "a0z", "made.lzh", "content.bin", cwd=work, clock=False),
                                     room_matrix.made(work, "made.lzh"))[1]),
            # No tool at hand writes BinHex: its writer here, whose text unar decodes to the file.
            "hqx": binhex_files.binhex(b"content.bin", FOREIGN),
            "ppmd7z": archived("made-ppmd.7z", "7z", "a", "-bd", "-m0=PPMd", "-mtm=off", "-mtc=off", "-mta=off"),
            # A library that lld-link links and osslsigncode signs, its certificate table at its end.
            "dll": signed(folder, "made-library", LIBRARY, ".dll"),
            # An LZMA member behind a data descriptor, as Python's zipfile writes one to a pipe.
            "lzma-pipe.zip": subprocess.run([sys.executable, "-c", stream_front.ZIPFILE_LZMA_TO_PIPE],
                                            input=(work / "text.txt").read_bytes(), check=True,
                                            stdout=subprocess.PIPE).stdout}


def hard_disk_boot_made(folder):
    """xorriso's image that boots a hard disk's image of one partition, of which 7z writes the sector that the boot
    catalogue says."""
    work = folder / "hard-disk-boot"
    (work / "tree").mkdir(parents=True, exist_ok=True)
    disk = bytearray(FOREIGN[:0x2000])
    disk[446:512] = struct.pack("<B3sB3sII", 0x80, bytes(3), 0x83, bytes(3), 1, 15) + bytes(48) + b"\x55\xAA"
    (work / "tree" / "disk.img").write_bytes(disk)
    with_file_time(work / "tree" / "disk.img")
    (work / "made.iso").unlink(missing_ok=True)
    run_at(room_matrix.ARCHIVE_TIME, ["xorriso", "-as", "mkisofs", "-quiet", "-b", "disk.img", "-hard-disk-boot",
                                      "-o", "made.iso", "tree"], cwd=work, check=True, stdout=subprocess.DEVNULL,
           stderr=subprocess.DEVNULL, env=dict(os.environ, TZ="UTC"))
    return (work / "made.iso").read_bytes()


def honest_hard_disk_boot(folder):
    """xorriso's image that boots a hard disk's image, in an overlay, stored in a JAR and in an APK."""
    image = hard_disk_boot_made(folder)
    entries = [("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\r\n\r\n"), ("lib/boot.iso", image)]
    return [("hard-disk-boot-iso-in-an-overlay",
             signed(folder, "honest-hard-disk-boot", IMAGE + bytes(0x1000 - len(IMAGE)) + image), ".exe"),
            ("hard-disk-boot-iso-stored-in-a-jar", reach_across.signed_jar(folder, "hard-disk-boot", entries), ".jar"),
            ("hard-disk-boot-iso-stored-in-an-apk",
             *honest_apk(folder, {"iso": image}, "hard-disk-boot", "assets/boot.")[0][1:])]


def xorriso_made(folder, content):
    """xorriso's image of a single session of a file holding `content`, as `xorriso -outdev` writes it to a file: the
    session's descriptors 96 KiB in, and their copy at 32 KiB."""
    work = folder / "xorriso"
    (work / "tree").mkdir(parents=True, exist_ok=True)
    (work / "tree" / "content.bin").write_bytes(content)
    with_file_time(work / "tree" / "content.bin")
    (work / "made.iso").unlink(missing_ok=True)
    run_at(room_matrix.ARCHIVE_TIME, ["xorriso", "-outdev", "made.iso", "-map", "tree", "/"], cwd=work, check=True,
           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=dict(os.environ, TZ="UTC"))
    return (work / "made.iso").read_bytes()


def honest_images(folder, made):
    """Each archive and image whole in an overlay; and xorriso's image of a file of 1 MiB, whose descriptors' copy,
    taken as an image 64 KiB further on, places its root in the file's data."""
    return [(f"whole-{kind}-in-an-overlay", signed(folder, f"honest-{kind}", IMAGE + bytes(0x1000 - len(IMAGE)) + data),
             ".exe") for kind, data in made.items()] + [
        ("whole-xorriso-iso-in-an-overlay", signed(folder, "honest-xorriso", IMAGE + bytes(0x1000 - len(IMAGE)) +
                                                   xorriso_made(folder, random.Random(96).randbytes(1 << 20))), ".exe")]


def far_images(folder, made):
    """A cabinet and an ARJ archive whole in an overlay as far in as the forged ones lie, which end in front of the
    room, and a cabinet as far into an installer's binary stream and an APK's stored entry."""
    work = folder / "made"
    arj = (room_matrix.tool("arj", "a", "-m0", "-y", "made.arj", "content.bin", cwd=work),
           room_matrix.made(work, "made.arj"))[1]
    return [(f"whole-{kind}-{far >> 20}-mib-into-an-overlay",
             signed(folder, f"honest-far-{kind}", IMAGE + bytes(far) + data), ".exe")
            for kind, far, data in (("cab", FAR_CABINET, made["cab"]), ("arj", FAR_ARJ, arj))] + [
        (f"whole-cab-{FAR_CABINET >> 20}-mib-into-an-installers-stream",
         signed(folder / "installer-far", "signed", wixl_installer(folder, "installer-far",
                                                                   bytes(FAR_CABINET) + made["cab"]), ".msi"), ".msi"),
        (f"whole-cab-{FAR_CABINET >> 20}-mib-into-an-apk-entry",
         apk_signed(folder, "honest-far-cab", [("assets/data.bin", bytes(FAR_CABINET) + made["cab"])]), ".apk")]


def honest_disks(folder, made):
    """qemu-img's and img2simg's disks whole in an overlay, a dynamic VHD last, its footer at its end right in front of
    the certificate table: 7z opens that disk by the footer's copy at its start."""
    disks = [make(folder, FOREIGN) for make in (disk_front.qemu_image("qcow2", "-o", "cluster_size=4096"),
                                                disk_front.qemu_image("vmdk"), disk_front.sparse_image,
                                                disk_front.qemu_image("vpc", "-o", "subformat=fixed"),
                                                disk_front.qemu_image("vpc", "-o", "subformat=dynamic"))]
    return [("whole-virtual-disks-in-an-overlay",
             signed(folder, "honest-disks", IMAGE + bytes(0x1000 - len(IMAGE)) + b"".join(disks)), ".exe"),
            ("whole-udif-image-ending-an-overlay",
             signed(folder, "honest-udif", IMAGE + bytes(0x1000 - len(IMAGE)) + disk_front.dmg_image(FOREIGN)), ".exe")]


def honest_jar(folder, made):
    entries = [("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\r\n\r\n")]
    entries += [(f"lib/made.{kind}", data) for kind, data in made.items()]
    return [("archives-stored-in-a-jar", reach_across.signed_jar(folder, "honest", entries), ".jar")]


def honest_disk_in_jar(folder):
    """qemu-img's qcow2 and dynamic VHD disks of an ext2 volume that mke2fs -d filled, stored in a JAR: the qcow2's
    clusters skip the volume's empty blocks, so the volume read raw from its superblock has other bytes where its root
    directory would be, and the VHD's blocks each have a bitmap in front, so that other bytes stand where its later
    groups' inodes would; 7z, which opens the disks, opens no volume there."""
    work = folder / "disk-jar"
    (work / "tree" / "sub").mkdir(parents=True, exist_ok=True)
    (work / "tree" / "content.bin").write_bytes(random.Random(48).randbytes(3 << 20))
    (work / "tree" / "sub" / "text.txt").write_bytes(b"a line of text\n" * 70000)
    room_matrix.tool("sh", "-c", "truncate -s 16M volume.ext && mke2fs -q -F -t ext2 -b 1024 "
                     "-U 46464646-4646-4646-4646-464646464646 -E hash_seed=46464646-4646-4646-4646-464646464646,"
                     "root_owner=0:0 -d tree volume.ext && qemu-img convert -O qcow2 volume.ext disk.qcow2 && "
                     "qemu-img convert -O vpc -o subformat=dynamic volume.ext disk.vhd", cwd=work)
    entries = [("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\r\n\r\n"),
               ("images/disk.qcow2", room_matrix.made(work, "disk.qcow2")),
               ("images/disk.vhd", room_matrix.made(work, "disk.vhd"))]
    return [("disks-of-an-ext2-volume-stored-in-a-jar", reach_across.signed_jar(folder, "disk", entries), ".jar")]


def honest_apk(folder, made, name="honest", place="assets/made."):
    unsigned, path, key = folder / f"{name}-unsigned.apk", folder / f"{name}.apk", folder / "rsa.pk8"
    manifest = folder / "AndroidManifest.xml"
    subprocess.run([room_matrix.VERIFIER / "apk/fixtures/forms/manifest.py", "24", manifest], check=True)
    with room_matrix.zipfile.ZipFile(unsigned, "w") as apk:
        entries = [("AndroidManifest.xml", manifest.read_bytes()), ("classes.dex", b"the code of an application")]
        for entry, data in entries + [(f"{place}{kind}", data) for kind, data in made.items()]:
            apk.writestr(room_matrix.zipfile.ZipInfo(entry, (2023, 6, 1, 0, 0, 0)), data)
    subprocess.run(["openssl", "pkcs8", "-topk8", "-nocrypt", "-in", PKI / "rsa.key", "-outform", "DER", "-out", key],
                   check=True)
    run_at("2023-06-01 00:00:00", ["apksigner", "sign", "--min-sdk-version", "24", "--v4-signing-enabled", "false",
                                   "--key", key, "--cert", PKI / "rsa-chain.pem", "--out", path, unsigned], check=True,
           stdout=subprocess.DEVNULL)
    return [("archives-stored-in-an-apk", path.read_bytes(), ".apk")]


def honest_executables(folder):
    """Executables, universal binaries and firmware volumes, whole, in an image's overlay and in an APK, whose native
    libraries apksigner signs stored under lib/."""
    images = executable_front.honest_images(folder)
    overlay = b"".join(data + bytes(-len(data) % 512) for _, data in images)
    rows = [("executables-in-an-overlay", signed(folder, "honest-executables", IMAGE + bytes(0x1000 - len(IMAGE)) +
                                                 overlay), ".exe")]
    return rows + [("native-libraries-in-an-apk", *honest_apk(folder, dict(images), "native", "lib/x86_64/")[0][1:])]


def honest_installer(folder, made):
    work = folder / "installer"
    work.mkdir(exist_ok=True)
    binaries = ""
    for kind, data in made.items():
        (work / f"made.{kind}").write_bytes(data)
        with_file_time(work / f"made.{kind}")
        binaries += f'<Binary Id="made{kind}" SourceFile="made.{kind}"/>'
    (work / "product.wxs").write_text(
        '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi"><Product Id="11111111-2222-3333-4444-555555555555" '
        'UpgradeCode="11111111-2222-3333-4444-666666666666" Name="Example" Manufacturer="Example Org" '
        f'Version="1.0.0" Language="1033"><Package Id="11111111-2222-3333-4444-777777777777" InstallerVersion="200"/>'
        f'{binaries}'
        '<Directory Id="TARGETDIR" Name="SourceDir"/></Product></Wix>')
    room_matrix.tool("wixl", "-o", "product.msi", "product.wxs", cwd=work)
    return [("archives-in-an-installers-streams", signed(work, "product-signed", (work / "product.msi").read_bytes(),
                                                          ".msi"), ".msi")]


# Zips whose members are stored behind data descriptors: where a cabinet's data block header cuts such a member, 7z
# no longer finds its descriptor at the member's size and copies it on to the file's end, through the signature, so the
# cabinet holds none of them.
BEHIND_DESCRIPTORS = ("bsdtar.zip", "pipe.zip", "bzip2-pipe.zip", "lzma-pipe.zip")


def honest_cabinet(folder, made):
    work = folder / "cabinet-files"
    work.mkdir(exist_ok=True)
    made = {kind: data for kind, data in made.items() if kind not in BEHIND_DESCRIPTORS}
    for kind, data in made.items():
        (work / f"made.{kind}").write_bytes(data)
        with_file_time(work / f"made.{kind}")
    room_matrix.tool("gcab", "-c", "-n", "made.cab", *(f"made.{kind}" for kind in made), cwd=work)
    return [("archives-in-a-cabinets-files", signed(work, "cabinet-signed", room_matrix.made(work, "made.cab"),
                                                     ".cab"), ".cab")]


def split_image_cabinets(folder, made):
    """gcab's cabinets, stored, of a filler, a squashfs image or an HFS+ volume and a file behind it, the filler so
    long that a data block's header splits the image `split` bytes in: the squashfs image's indexes, in front of its
    tables, read other bytes, which place the fragment or the ids' table past the file's end; the volume's catalogue
    leaf reads other bytes, in its descriptor or its records' offsets, and 7z opens nothing of either; or the header
    node of the volume's extents overflow file does, whose records 7z then reads none of."""
    rows = []
    for kind, image, splits in (("squashfs", "sqfs", (200, 4096)), ("hfs-plus", "hfs", (4096, 8192, 10240))):
        for split in splits:
            work = folder / f"cabinet-{kind}-split-{split}"
            work.mkdir(exist_ok=True)
            for name, data in (("filler.bin", bytes((32768 - split) % 32768)), (f"made.{image}", made[image]),
                               ("behind.bin", FOREIGN)):
                (work / name).write_bytes(data)
                with_file_time(work / name)
            room_matrix.tool("gcab", "-c", "-n", "made.cab", "filler.bin", f"made.{image}", "behind.bin", cwd=work)
            rows.append((f"{kind}-split-{split}-in-a-cabinets-files",
                         signed(work, "cabinet-signed", room_matrix.made(work, "made.cab"), ".cab"), ".cab"))
    return rows


# Names of programs and of their pages that hold a cabinet's signature or a bzip2 stream's header and first block's
# magic, as users give them: the bytes behind it, the name's and the encoding's, make a cabinet's size and reserved
# fields that neither cabextract nor 7z takes, or a block's pointer past the most that its level holds, and no reader
# writes anything there.
SIGNATURE_NAMES = ["MSCF", "xMSCFx", "Contoso MSCF", "MSCF Setup Utility", "Example MSCF cabinet maker 2.0",
                   "BZh91AY&SY", "BZh11AY&SY tools"]


def honest_names(folder):
    described = lambda text: ("-n", text, "-i", f"https://example.com/{text}")
    return [(f"name-{index}-holding-a-signature", signed(folder, f"name-{index}", IMAGE, described=described(text)),
             ".exe") for index, text in enumerate(SIGNATURE_NAMES)]


def long_streams(folder):
    """Streams and a stored zip member of 20 MiB of bytes that do not compress, each as its tool makes it, in an
    image's overlay: longer than the covered bytes that the guard holds at once, so that its walk of each reads on."""
    work = folder / "long"
    work.mkdir(exist_ok=True)
    (work / "content.bin").write_bytes(random.Random(20).randbytes(20 << 20))
    with_file_time(work / "content.bin")
    streamed = lambda *command: subprocess.run([*command, "content.bin"], cwd=work, check=True,
                                               stdout=subprocess.PIPE).stdout
    made = {"gz": streamed("gzip", "-1", "-n", "-c"), "xz": streamed("xz", "-0", "-T1", "-c"),
            "zst": streamed("zstd", "-1", "-q", "-c"),
            "zip": (room_matrix.tool("zip", "-0", "-X", "-q", "made.zip", "content.bin", cwd=work),
                    room_matrix.made(work, "made.zip"))[1]}
    return [(f"long-{kind}-in-an-overlay", signed(folder, f"long-{kind}", IMAGE + bytes(0x1000 - len(IMAGE)) + data),
             ".exe") for kind, data in made.items()]


def library_in_own_image(folder):
    """The cut library in the overlay of an image that 7z takes, the table grown over its data section: 7z -tPE and 7z
    read the image at the file's start alone, and write nothing of the library. And the library signed, its debug
    entry's data in its .rdata section as a linker puts it, and its COFF symbols and string table in front of its
    table, in a JAR's member too."""
    debug = executable_front.with_debug_data(LIBRARY, 0x40, executable_front.pe_section(LIBRARY, b".rdata")[4] + 0x100)
    symbols, strings = executable_front.with_symbols(debug, b"blob\0")
    entries = [("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\r\n\r\n"), ("lib/blob.dll", debug)]
    return [("cut-pe-library-in-the-overlay-of-an-image-that-7z-opens",
             library_in_overlay(folder, "library-own-image", IMAGE), ".exe"),
            ("signed-pe-library-with-debug-data-and-symbols",
             signed(folder, "library-debug", make_pe.with_checksum(symbols + strings + bytes(-len(strings) % 8)),
                    ".dll"), ".dll"),
            ("pe-library-with-debug-data-in-its-section-in-a-jar",
             reach_across.signed_jar(folder, "library-debug-honest", entries), ".jar")]


def lha_fields(method, level, checksum_holds, packed=0x3C85E3CA):
    """An LHA header's fixed fields, a name of 8 bytes and the data's CRC, as chance bytes in deflated or random data
    spell one: a method's letters and a packed size of some hundreds of MiB, which runs past the file's end."""
    name = b"chance.b"
    fields = method + struct.pack("<IIHHBB", packed, 0xD4466D7A, 0, 0x5621, 0x20, level) + bytes([len(name)]) + name
    fields += b"\x12\x34"
    checksum = (sum(fields) + (0 if checksum_holds else 1)) & 0xFF
    return bytes([len(fields), checksum]) + fields


# Chance LHA headers that no reader takes where they lie, each at a place in lhasa's and bsdtar's first 64 KiB and one
# past it, where 7z alone looks: the bytes of a deflated stream that spell "-pm" and two more bytes that make no method,
# a method whose header's checksum does not hold, and, past 64 KiB, one whose checksum holds of a method that lhasa
# opens but 7z does not there.
CHANCE_LHA = [(0x2000, lha_fields(b"-pm\xd9\x95", 1, False)), (0x4000, lha_fields(b"-lh5-", 0, False)),
              (0x22000, lha_fields(b"-pm\xd9\x95", 1, False)), (0x24000, lha_fields(b"-lh5-", 0, False)),
              (0x26000, lha_fields(b"-lhx-", 0, True))]
LHA_READERS = ["7z-tlzh", "lhasa", "unar", "bsdtar"]


def chance_lha_in_overlay(folder):
    """An overlay of random bytes that holds CHANCE_LHA, signed: the LHA readers write nothing out of it."""
    overlay = bytearray(random.Random(47).randbytes(0x30000))
    for at, header in CHANCE_LHA:
        overlay[at:at + len(header)] = header
    return [("chance-lha-headers-in-an-overlay", signed(folder, "chance-lha", IMAGE + bytes(0x1000 - len(IMAGE)) +
                                                        bytes(overlay)), ".exe")]


def writes_anything(reader, path):
    """Whether the reader, run as users run it, writes any file out of the file."""
    with tempfile.TemporaryDirectory() as out:
        run_reader(READERS[reader] + [str(path)], cwd=out, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return any(found.is_file() for found in pathlib.Path(out).rglob("*"))


def qemu_finds_trailer(name, path):
    """The failures of a file that stands for a trailer where qemu-img -f dmg looks: "koly" must start from 1023 to
    512 bytes in front of its length rounded up to whole sectors, and qemu-img must take nothing of it (where it
    finds no block table it makes the disk and fails as it writes it, leaving the disk zeros)."""
    data = path.read_bytes()
    end = -(-len(data) // 512) * 512
    failures = [] if b"koly" in data[end - 1023:end - 511] else [f"{name}: no \"koly\" where qemu-img looks"]
    if mutations_tar.qemu_img_dmg_takes(path):
        failures.append(f"{name}: qemu-img -f dmg writes a disk of it")
    return failures


def honest_installer_as_made(folder):
    """Installers as makensis makes them, compressed as it does by default and by bzip2, solid and not, signed; of
    bzip2 ones whose file it keeps stored too, and solid ones by zlib of random bytes, whose stored blocks unar
    misreads, and of 24 MB of text, whose stream the checks' budget holds as 7z and as unar read it; solid ones by LZMA,
    of a few MB of text and of random bytes too, whose stream is decoded as unar reads it, and by bzip2 of 5 MB of text
    and random bytes, whose stream of blocks is walked to its end."""
    rows = []
    for name, options, content in (("", "", volume_front.HONEST),
                                   ("-solid-zlib", "SetCompressor /SOLID zlib", volume_front.HONEST),
                                   ("-solid-zlib-random", "SetCompressor /SOLID zlib",
                                    random.Random(1).randbytes(300000)),
                                   ("-solid-zlib-long", "SetCompressor /SOLID zlib",
                                    b"".join(b"line of text %d\n" % line for line in range(1500000))),
                                   ("-solid-lzma", "SetCompressor /SOLID lzma", volume_front.HONEST),
                                   ("-solid-lzma-random", "SetCompressor /SOLID lzma",
                                    random.Random(2).randbytes(1000000)),
                                   ("-solid-lzma-long", "SetCompressor /SOLID lzma",
                                    b"".join(b"line of text %d\n" % line for line in range(250000))),
                                   ("-bzip2", "SetCompressor bzip2", volume_front.HONEST),
                                   ("-bzip2-stored", "SetCompressor bzip2", installer_front.STORED_BY_BZIP2),
                                   ("-solid-bzip2", "SetCompressor /SOLID bzip2", volume_front.HONEST),
                                   ("-solid-bzip2-stored", "SetCompressor /SOLID bzip2",
                                    installer_front.STORED_BY_BZIP2),
                                   ("-solid-bzip2-long", "SetCompressor /SOLID bzip2",
                                    b"".join(b"line of text %d\n" % line for line in range(200000)) +
                                    random.Random(2).randbytes(2000000))):
        made = installer_front.installer(folder, options, content)
        rows.append((f"nsis-installer{name}-as-made", signed(folder, f"nsis-made{name}", made), ".exe"))
    return rows


def honest_rows(folder):
    """(name, file, suffix): files whose covered bytes hold whole archives and streams that their tools made, signed
    by each format's own tool."""
    made = made_by_tools(folder)
    return [row for honest in (honest_images, far_images, honest_disks, honest_jar, honest_apk, honest_installer,
                               honest_cabinet, split_image_cabinets)
            for row in honest(folder, made)] + long_streams(folder) + honest_names(folder) + \
        honest_executables(folder) + honest_installer_as_made(folder) + library_in_own_image(folder) + \
        chance_lha_in_overlay(folder) + honest_disk_in_jar(folder) + honest_hard_disk_boot(folder) + \
        [(name, data, ".jar" if "jar" in name else ".exe") for name, data in chance_udif_trailers(folder)]


# ---------------------------------------------------------------------------------------------------------- judging
READERS = {
    **{f"7z-t{kind}": ["7z", "x", "-y", "-bd", f"-t{kind}"]
       for kind in ("7z", "zip", "gzip", "xz", "zstd", "cab", "tar", "cpio", "lzh", "arj", "iso", "squashfs", "hfs",
                    "wim", "udf", "elf", "mub", "uefif", "gpt", "apm", "lp", "chm", "nsis", "compound", "qcow",
                    "dmg", "rpm", "xar", "cramfs", "pe", "vhd")},
    "tar": ["tar", "-xf"],
    "lhasa": ["lhasa", "x"],
    "unar": ["unar", "-q", "-f"],
    "cabextract": ["cabextract", "-q"],
    "arj": ["arj", "x", "-y"],
    "bsdtar": ["bsdtar", "-xf"],
}


# qemu-img, told the format of each disk that it reads.
QEMU_FORMATS = {"qemu-img": "vpc", "qemu-img-dmg": "dmg"}
# The readers that write nothing of a forged row that a reader reads: the row stands for that reader's reading alone.
ALONE = {"qemu-img-dmg": ["7z-tdmg"]}


def writes_payload(reader, path):
    """Whether the reader, run as users run it (GNU cpio on its standard input), writes the payload out."""
    with tempfile.TemporaryDirectory() as out:
        if reader == "cpio":
            run_reader(["cpio", "-id", "--quiet"], cwd=out, input=path.read_bytes(), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        elif reader in QEMU_FORMATS:
            run_reader(["qemu-img", "convert", "-f", QEMU_FORMATS[reader], "-O", "raw", str(path), "disk.raw"],
                       cwd=out, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        elif reader == "7z-tpe-and-what-it-writes":
            # 7z -tPE, and 7z run on each file that it writes, as a user opens what it writes.
            run_reader(READERS["7z-tpe"] + [str(path)], cwd=out, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for written in [found for found in pathlib.Path(out).rglob("*") if found.is_file()]:
                run_reader(["7z", "x", "-y", "-bd", f"-o{written}.out", str(written)], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        else:
            run_reader(READERS[reader] + [str(path)], cwd=out, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return any(PAYLOAD in found.read_bytes() for found in pathlib.Path(out).rglob("*") if found.is_file())


def verified_by_own_tool(path):
    """Whether the format's own tool verifies the file: jarsigner a JAR, apksigner an APK, osslsigncode the rest."""
    if path.suffix == ".jar":
        command = ["jarsigner", "-verify", path]
    elif path.suffix == ".apk":
        command = ["apksigner", "verify", path]
    else:
        command = ["osslsigncode", "verify", "-CAfile", PKI / "root.pem", "-time", "1735689600", "-in", path]
    ran = run_at("2025-01-01 00:00:00", command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return ran.returncode == 0 and (path.suffix != ".jar" or b"jar verified" in ran.stdout)


def judged(verdicts, forged, honest):
    """The failures and the lines of signed files judged both ways by the module's `verdicts` on each road: each
    forged one, {path: (name, its readers, those of them that write no payload out of it)}, must be verified by its
    own tool, have its readers write the room's bytes out and be trusted on no road; each honest one, {path: name},
    must be verified by its own tool and trusted on every road."""
    failures, lines = [], []
    for path, (name, readers, missing) in forged.items():
        trusted_on = [road for road, trusted in verdicts[str(path)].items() if trusted]
        if missing:
            failures.append(f"{name}: {', '.join(missing)} write no payload out of {path}")
        elif not verified_by_own_tool(path):
            failures.append(f"{name}: its own tool does not verify {path}, where it verifies a forger's")
        elif trusted_on:
            failures.append(f"{name}: trusted on {', '.join(trusted_on)}; {', '.join(readers)} write the room's "
                            "bytes out")
        else:
            lines.append(f"{name}: its own tool verifies it, not trusted; {', '.join(readers)} write the room's "
                         "bytes out")
    for path, name in honest.items():
        refused_on = [road for road, trusted in verdicts[str(path)].items() if not trusted]
        if not verified_by_own_tool(path):
            failures.append(f"{name}: its own tool does not verify {path}")
        elif refused_on:
            failures.append(f"{name}: not trusted on {', '.join(refused_on)}, as its own tool signed it "
                            f"({reach_across.REFUSED_BECAUSE.get(str(path), 'no reason given')})")
        else:
            lines.append(f"{name}: trusted")
    return failures, lines


def main(arguments):
    find_tools_where_debian_puts_them()
    vyrcheck = arguments[0]
    with tempfile.TemporaryDirectory() as temporary:
        folder = kept_or(arguments, temporary)
        forged = {}
        for name, data, readers in forged_rows(folder):
            suffix = next((suffix for word, suffix in (("jar", ".jar"), ("installer", ".msi"), ("apk", ".apk"),
                                                         ("cabinets", ".cab"))
                           if word in name), ".exe")
            path = folder / f"{name}-forged{suffix}"
            forged[path] = (name, readers)
            path.write_bytes(data)
        honest = {}
        for name, data, suffix in honest_rows(folder):
            honest[folder / f"{name}{suffix}"] = name
            (folder / f"{name}{suffix}").write_bytes(data)
        verdicts = reach_across.own_verdicts(vyrcheck, [*forged, *honest])
        failures, lines = judged(verdicts, {
            path: (name, readers, [reader for reader in readers if not writes_payload(reader, path)])
            for path, (name, readers) in forged.items()}, honest)
        for path, (name, readers) in forged.items():
            failures += [f"{name}: {other} writes the payload out of it, which stands for {reader} alone"
                         for reader in readers for other in ALONE.get(reader, []) if writes_payload(other, path)]
        for path, name in honest.items():
            if name.startswith("chance-lha"):
                failures += [f"{name}: {reader} writes a file out of it" for reader in LHA_READERS
                             if writes_anything(reader, path)]
            if name.startswith("chance-udif"):
                failures += qemu_finds_trailer(name, path)
    for line in lines + failures:
        print(line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
