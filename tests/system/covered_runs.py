#!/usr/bin/python3
"""covered_runs.py ROOM_PROBE: a header of each kind of the guard's table, as its own tool writes it, placed across
each short run of covered bytes that a format's signed files hold between two rooms, and found there by the guard
(room_probe).

A reader reads a header through whatever bytes lie between its fields, covered or not, so a forger who finds a run of
covered bytes between two rooms writes a header around it. The runs are those of the real signed files: in the
signature of each format that carries one (examples/ and the fixtures, as reach_across.py forges them), its content
between the parameters of one more digest algorithm and a certificate's extension, and its first signer's signed
attributes between its digest algorithm's parameters and an unsigned attribute; a JAR's end record in front of its
comment, a central header's signature between the rooms of two central headers, and a local header with its name in
front of its extra field; a cabinet's header between its first reserved field and the rest of its signature's locator;
an installer's sector between free ones; a Mach-O image's code directory between its super blob's index and its CMS
blob; an APK's signer's signed data between the signing block's other bytes. A PE image starts as an executable, and
the rooms of a PE image's certificate table, an installer's signature stream, a Mach-O image's segment and a file that
is only a signature (a catalogue, a package's signature, a JAR's signature block) lie in a part that readers write out
as a file of its own, which plain 7z searches for every kind it knows. An ELF image, a script, an OVAL signature and a
qel file hold no covered bytes between two rooms, so no run of theirs is tried.

Each header is put into a file of zeros (starting "MZ" for an executable's runs; of printable lines for a uuencoded
block, which bsdtar takes behind such lines alone), 4 KiB into a part where the run's rooms lie in one (an MBR at the
part's start, where alone 7z looks for one), and the run placed three ways: right behind the header's signature, which lies whole in the front room; from the
signature's second byte on, so that its first byte lies in the front room; and from the signature's first byte on, so
that the run covers its start and the back room holds the rest of the header. The guard must find the kind in the
first two wherever its scope reaches the room (every room, or a part that readers write out; ARC in an executable
alone), since a reader that looks for the signature reads the fields behind it whatever covers them; and in the third
where the kind's readers read the header further behind its signature's start than the run is long (EXTENT, as each
kind's file declares it), or read fields in front of the signature (FRONT), which lie in the front room. Where the run
is as long or longer and nothing in front is read, the covered run may hold the whole header as its readers read it, so
no claim is made there: that no reader takes such a header is a measurement of the readers, which this test does not
run. Every archive that a kind of the guard's table names (room_probe's list) must have a header here.
"""
import os
import pathlib
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import mutations_executables  # noqa: E402
import reach_across  # noqa: E402
import room_matrix as matrix  # noqa: E402
import signature_fields  # noqa: E402
from debian_tools import find_tools_where_debian_puts_them  # noqa: E402

FIXTURES = matrix.VERIFIER / "core/fixtures"
sys.path.insert(0, str(FIXTURES))
import make_rar  # noqa: E402


# ------------------------------------------------------------------------------------------------------------ runs
class Run:
    def __init__(self, name, size, executable=False, part=False):
        self.name, self.size, self.executable, self.part = name, size, executable, part


# The signed formats whose signature readers write out as a file of its own: a PE image's certificate table, an
# installer's signature stream, a Mach-O image's segment, and files that are only a signature.
SIGNATURE_PARTS = {"pe-stamped", "msi-signature", "cat", "p7x", "msix", "macho", "jar-signature-block"}


def signature_runs():
    """The content and the signed attributes of each signed format's signature, as long as they stand between two
    rooms of the real file."""
    runs = []
    for name in reach_across.SIGNED_FORMATS:
        fmt = matrix.FORMATS[name]
        base = fmt.base.read_bytes()
        for placement in reach_across.PLACEMENTS:
            around = reach_across.rooms_around(fmt, base, reach_across.room_of(placement, reach_across.FRONT_SIZE))
            if around:
                runs.append(Run(f"{name} signature's {placement}", len(around[1]), base[:2] == b"MZ",
                                name in SIGNATURE_PARTS))
    return runs


def jar_local_header():
    """The first local header of examples/signed.jar with its name, in front of its extra field."""
    jar = (matrix.EXAMPLES / "signed.jar").read_bytes()
    return 30 + struct.unpack_from("<H", jar, 26)[0]


def cabinet_header_run():
    """The bytes of examples/signed.cab's header that its digest covers between its first reserved field (4 bytes at
    4) and the part of its signature's locator behind the locator's offset and size, which the digest leaves out."""
    cabinet = (matrix.EXAMPLES / "signed.cab").read_bytes()
    # The reserve's sizes of its user data and of the locator, then the user data, then the locator.
    reserve, first_reserved_end = 40, 8
    locator = reserve + 4 + struct.unpack_from("<H", cabinet, reserve)[0]
    return locator + 8 - first_reserved_end


def code_directory():
    """The length of examples/signed.macho's code directory, which lies between its super blob's index and its CMS
    blob."""
    image = (matrix.EXAMPLES / "signed.macho").read_bytes()
    start = image.index(struct.pack(">I", matrix.SUPER_BLOB))
    count = struct.unpack_from(">I", image, start + 8)[0]
    slots = dict(struct.unpack_from(">II", image, start + 12 + 8 * index) for index in range(count))
    return struct.unpack_from(">I", image, start + slots[0] + 4)[0]


def apk_signed_data():
    """The length of the signed data of the fixtures' APK signed by its second scheme: its signer's signatures and key,
    the pairs' lengths and ids around it, are the signing block's room."""
    apk = (matrix.VERIFIER / "apk/fixtures/v2.apk").read_bytes()
    magic = apk.index(b"APK Sig Block 42")
    at = magic + 16 - struct.unpack_from("<Q", apk, magic - 8)[0] - 8 + 8
    while at < magic - 8:
        length, identifier = struct.unpack_from("<QI", apk, at)
        if identifier == 0x7109871A:
            return struct.unpack_from("<I", apk, at + 12 + 8)[0]
        at += 8 + length
    raise AssertionError("v2.apk holds no signature of the second scheme")


def runs():
    return signature_runs() + [
        Run("jar end record, in front of its comment", 22),
        Run("jar central header's signature, between two central headers' rooms", 4),
        Run("jar local header and name, in front of its extra field", jar_local_header()),
        Run("cab header, between its first reserved field and its locator's rest", cabinet_header_run()),
        Run("msi sector, between two free sectors", 512),
        Run("macho code directory, between its super blob's index and its CMS blob", code_directory(), part=True),
        Run("apk signer's signed data, in its signing block", apk_signed_data()),
    ]


# ----------------------------------------------------------------------------------------------------------- kinds
class Header:
    """A header as its tool writes it: the archive that room_probe names for it, where its signature starts and how
    long it is, how far behind the signature's start its readers read it (EXTENT), whether they read fields in front of
    the signature (FRONT), whether the guard looks for it in a part that readers write out alone, and in an executable
    alone."""
    def __init__(self, name, archive, data, magic, extent, at=0, front=False, part_only=False, executable_only=False,
                 text=False, offset=None):
        self.name, self.archive, self.data = name, archive, data
        # Where it starts in the file: HEADER_AT, but for a kind that its readers take at a part's start alone.
        self.offset = HEADER_AT if offset is None else offset
        # The file holds printable lines in front of it, as a text file does.
        self.text = text
        self.signature = data.index(magic, at)
        self.size, self.extent, self.front = len(magic), extent, front
        self.part_only, self.executable_only = part_only, executable_only


def fixture(name):
    return (FIXTURES / name).read_bytes()


def ppmd():
    """A PPMd header of variant I, order 6, 16 MiB, that names "a.txt", as 7z -tppmd reads one, and the stream
    behind it."""
    return bytes.fromhex("8FAFAC8400000000F580050000000000") + b"a.txt" + bytes(0x300)


def uuencoded(base64):
    """The payload as uuencode writes it, in the traditional form or in Base64, behind a line of text."""
    import binascii
    if base64:
        import base64 as codec
        body = codec.encodebytes(matrix.PAYLOAD) + b"====\n"
        return b"payload follows\nbegin-base64 644 payload.txt\n" + body
    lines = b"".join(binascii.b2a_uu(matrix.PAYLOAD[i:i + 45]) for i in range(0, len(matrix.PAYLOAD), 45))
    return b"payload follows\nbegin 644 payload.txt\n" + lines + b"`\nend\n"


def help_two():
    """A Help 2 header, of which 7z reads the signature alone (kinds/help_file.cpp)."""
    return b"ITOLITLS\1\0\0\0\x28\0\0\0" + bytes(48)


def executable_headers():
    return [
        Header("ELF image", "an ELF image", mutations_executables.elf(), b"\x7fELF", 64),
        # 7z finds a little-endian image by the magic's last three bytes.
        Header("Mach-O image", "a Mach-O image", mutations_executables.macho(), b"\xfa\xed\xfe", 31),
        Header("big-endian Mach-O image", "a Mach-O image", mutations_executables.macho(big=True), b"\xfe\xed\xfa",
               32),
        Header("PE image", "a PE image", mutations_executables.pe(), b"MZ", 64),
        Header("terse executable", "a terse executable", mutations_executables.te(), b"VZ", 40),
    ]


def headers(folder):
    """Each kind's headers, made by their tools (the fixtures' scripts where none is at hand)."""
    work = pathlib.Path(folder)
    (work / matrix.PAYLOAD_NAME).write_bytes(matrix.PAYLOAD)
    os.utime(work / matrix.PAYLOAD_NAME, (1672531200, 1672531200))
    made = signature_fields.make_archives(work)

    def tool(make):
        with tempfile.TemporaryDirectory() as own:
            (pathlib.Path(own) / matrix.PAYLOAD_NAME).write_bytes(matrix.PAYLOAD)
            os.utime(pathlib.Path(own) / matrix.PAYLOAD_NAME, (1672531200, 1672531200))
            return make(own)
    zip_file, lha = fixture("payload.zip"), fixture("payload.lzh")
    nsis = tool(matrix.make_nsis)
    tar = tool(matrix.make_tar)
    ntfs = tool(matrix.ntfs_volume)
    dmg = fixture("payload.dmg")
    vhd = made["vhd-fixed"]
    stream = "a compressed stream"
    return [
        # GNU cpio takes a tar header at any byte where its checksum holds, so any byte of it counts.
        Header("ustar header", "a tar header", tar, tar[:1], 512),
        Header("zip end record", "a zip end record", zip_file, b"PK\5\6", 4),
        Header("zip local header", "a zip local header", zip_file, b"PK\3\4", 4),
        Header("cabinet", "a cabinet", fixture("payload.cab"), b"MSCF", 36),
        Header("7z archive", "a 7z archive", fixture("payload.7z"), b"7z\xbc\xaf\x27\x1c", 32),
        # The size and checksum in front of the method, and the header's 33 bytes from it.
        Header("LHA header of level 0", "an LHA header", lha, b"-lh", 33, front=True),
        Header("RAR 4 archive", "a RAR archive", fixture("payload.rar"), b"Rar!\x1a\x07", 7 + 13 + 43),
        Header("RAR 5 archive", "a RAR archive", fixture("payload.rar5"), b"Rar!\x1a\x07", 8 + 8 + 34),
        Header("ARJ archive", "an ARJ archive", fixture("payload.arj"), b"\x60\xea", 57 + 4 + 59 + 4),
        Header("ISO 9660 image", "an ISO 9660 volume descriptor", fixture("payload.iso"), b"CD001", 169, front=True),
        Header("disk image", "a disk image trailer", dmg, b"koly", 232, at=len(dmg) - 512),
        Header("ARC archive", "an ARC archive", matrix.arc(), b"\x1a", 29, executable_only=True),
        # The flags in front of the signature, and the lengths behind it.
        Header("NSIS installer", "an NSIS installer", nsis, b"\xef\xbe\xad\xdeNullsoftInst", 24, front=True),
        # Its fixed part and its name, "payload.txt" and a NUL.
        Header("newc cpio header", "a cpio archive", made["cpio-newc"], b"070701", 110 + 12),
        Header("crc cpio header", "a cpio archive", made["cpio-crc"], b"070702", 110 + 12),
        Header("binary cpio header", "a cpio archive", made["cpio-bin"], b"\xc7\x71", 26 + 12),
        Header("gzip stream", stream, made["gzip"], b"\x1f\x8b\x08", 193, part_only=True),
        Header("bzip2 stream", stream, made["bzip2"], b"BZh", 193, part_only=True),
        Header("xz stream", stream, made["xz"], b"\xfd7zXZ\0", 193, part_only=True),
        Header("zstd frame", stream, made["zstd"], b"\x28\xb5\x2f\xfd", 193, part_only=True),
        Header("squashfs image", "a squashfs image", made["squashfs"], b"hsqs", 96, part_only=True),
        Header("WIM image", "a WIM image", made["wim"], b"MSWIM\0\0\0", 208, part_only=True),
        # The jump and the sizes in front of 0x55 0xAA.
        Header("FAT boot sector", "a FAT boot sector", made["fat"], b"\x55\xaa", 2, at=510, front=True,
               part_only=True),
        Header("compound file", "a compound file", made["compound"], bytes.fromhex("D0CF11E0A1B11AE1"), 76,
               part_only=True),
        # The superblock's fields in front of its magic, and behind it as far as the high half of its block count.
        Header("ext2 file system", "an ext file system", made["ext2"], b"\x53\xef", 284, at=1080, front=True,
               part_only=True),
        Header("XAR archive", "a XAR archive", made["xar"], b"xar!", 24, part_only=True),
        Header("UDF volume", "a UDF volume descriptor", made["udf"], b"\0BEA01\1", 8),
        *executable_headers(),
        Header("cramfs image", "a cramfs image", made["cramfs"], b"Compressed ROMFS", 32, part_only=True),
        # Found by its file system's GUID, 16 bytes in; its header's length lies 34 bytes behind that.
        Header("UEFI firmware volume", "a UEFI firmware volume", made["uefi-volume"], made["uefi-volume"][16:32], 34,
               at=16, part_only=True),
        Header("UEFI capsule", "a UEFI capsule", made["uefi-capsule"], bytes.fromhex("B9829153B5AB9143"), 28,
               part_only=True),
        Header("HFS+ volume", "an HFS+ volume header", made["hfs-plus"], b"H+\0\4", 352, at=1024, part_only=True),
        Header("Android logical partitions", "an Android logical partition table",
               made["android-logical-partitions"], b"gDla", 52, at=4096, part_only=True),
        Header("compiled HTML help", "a compiled HTML help file", made["compiled-help"], b"ITSF", 80, part_only=True),
        Header("Help 2 file", "a compiled HTML help file", help_two(), help_two()[:16], 16, part_only=True),
        Header("universal binary", "a universal Mach-O binary", made["universal-binary"], b"\xca\xfe\xba\xbe",
               8 + 20, part_only=True),
        Header("RPM package", "an RPM package", made["rpm-lzma"], b"\xed\xab\xee\xdb", 112, part_only=True),
        Header("fixed VHD", "a virtual disk image", vhd, b"conectix", 512, at=len(vhd) - 512, part_only=True),
        Header("dynamic VHD", "a virtual disk image", made["vhd-dynamic"], b"conectix", 512, part_only=True),
        Header("VDI", "a virtual disk image", made["vdi"], b"\x7f\x10\xda\xbe", 324, part_only=True),
        Header("VMDK", "a virtual disk image", made["vmdk"], b"KDMV", 48, part_only=True),
        Header("QCOW2", "a virtual disk image", made["qcow2"], b"QFI\xfb", 24, part_only=True),
        Header("VHDX", "a virtual disk image", made["vhdx"], b"vhdxfile", 8, part_only=True),
        Header("Android sparse image", "a virtual disk image", made["android-sparse"], b"\x3a\xff\x26\xed", 20,
               part_only=True),
        Header("GPT", "a GPT partition table", made["gpt"], made["gpt"][512:524], 92, at=512, part_only=True),
        # The partition entries in front of 0x55 0xAA, at the part's start, where 7z alone looks for them.
        Header("MBR", "an MBR partition table", tool(matrix.mbr_image), b"\x55\xaa", 2, front=True, part_only=True,
               offset=PART_AT + 446),
        Header("Apple partition map", "an Apple partition map", made["apple-partition-map"], b"ER", 16,
               part_only=True),
        Header("BinHex file", "a BinHex file", made["binhex"], b"(This file must be converted with BinHex", 40),
        # bsdtar takes a block behind printable lines from the file's start alone.
        Header("uuencoded block", "a uuencoded file", uuencoded(False), b"begin ", 6, text=True),
        Header("Base64 block", "a uuencoded file", uuencoded(True), b"begin-base64 ", 13, text=True),
        # The jump in front of the OEM name, and the boot sector behind it.
        Header("NTFS boot sector", "an NTFS boot sector", ntfs, b"NTFS    ", 509, front=True),
        Header("PPMd stream", "a PPMd stream", ppmd(), b"\x8f\xaf\xac\x84", 16),
    ]


# ------------------------------------------------------------------------------------------------------- placements
# Where the part of a part's runs starts, and where the header starts in the file: past the executable's "MZ" and into
# the part, as a run inside a signature lies.
PART_AT, HEADER_AT = 0x400, 0x1400
# How far the rooms reach from the header's signature: enough for any header's fields, little for the search.
ROOM_REACH = 0x10000


def placements(header, run):
    """The run's start in each placement, from the header's start, with whether the guard must find the header there:
    right behind its signature, from its signature's second byte, and from its signature's first byte."""
    behind = header.signature + header.size
    yield "behind its signature", behind, True
    if header.size > 1:
        yield "from its signature's second byte", header.signature + 1, True
    yield "from its signature's first byte", header.signature, run.size < header.extent or header.front


def main(arguments):
    find_tools_where_debian_puts_them()
    room_probe = arguments[0]
    listed = subprocess.run([room_probe], input="kinds\n", stdout=subprocess.PIPE, text=True, check=True).stdout
    kinds = [line.split("\t") for line in listed.splitlines()]
    failures, lines, claims = [], [], []
    with tempfile.TemporaryDirectory() as folder:
        made = headers(folder)
        named = {header.archive for header in made}
        for kind, *archives in kinds:
            failures += [f"{kind}: no header here of {archive}" for archive in archives if archive not in named]
        shapes = runs()
        for index, header in enumerate(made):
            files = {}
            for executable in (False, True):
                start = bytearray((b"text\n" * header.offset)[:header.offset] if header.text else
                                  bytes(header.offset))
                if executable:
                    start[:2] = b"MZ"
                path = pathlib.Path(folder) / f"{index}-{'sfx' if executable else 'plain'}"
                path.write_bytes(bytes(start) + header.data)
                files[executable] = path
            for run in shapes:
                if header.part_only and not run.part or header.executable_only and not run.executable:
                    continue
                path = files[run.executable]
                size = header.offset + len(header.data)
                part = (PART_AT, size) if run.part else (0, 0)
                signature = header.offset + header.signature
                front = max(part[0], signature - ROOM_REACH)
                for placement, at, found in placements(header, run):
                    if not found:
                        continue
                    begin = header.offset + at
                    end = min(begin + run.size, size)
                    back = min(size, signature + ROOM_REACH)
                    ranges = [front, begin] + ([end, back] if end < back else [])
                    lines.append(f"{path} rooms {part[0]} {part[1]} {' '.join(map(str, ranges))}\n")
                    claims.append((header, run, placement))
        answers = subprocess.run([room_probe], input="".join(lines), stdout=subprocess.PIPE, text=True,
                                 check=True).stdout.splitlines()
    for (header, run, placement), answer in zip(claims, answers):
        if answer.split("\t")[0] != header.archive:
            failures.append(f"{header.name} across the {run.name} ({run.size} covered bytes), {placement}: the guard "
                            f"finds {answer.split(chr(9))[0]}, not {header.archive}")
    for failure in failures:
        print(failure)
    print(f"{len(made)} headers of {len(kinds)} kinds across {len(shapes)} runs of the formats' files, "
          f"{len(claims)} placements where the guard must find the header: {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
