#!/usr/bin/python3
"""reach_across.py VYRCHECK: headers that a short covered run of a real signed file lies inside, opened by their
readers, judged both ways.

A reader reads a header through whatever bytes lie between its fields, covered or not. In the signature of each format
that carries one (examples/ and the fixtures, made by the format's own tools: a PE image, a cabinet, an installer, a
catalogue, a .p7x file, an AppX package, a XAR archive, a Mach-O image, a JAR's signature block), two runs of covered
bytes lie between rooms that a forger may write without changing the verdict: the encapsulated content, between the
parameters of one more digest algorithm and the extension of a certificate at the start of the certificate set; and
the first signer's signed attributes, between the parameters of its digest algorithm and an unsigned attribute in
front of its others (the signature value lies between them too). Each kind is built around the bytes there as they
stand: a tar header without magic (its name, sizes, checksum and type in front, its last bytes and the member behind,
where the run is short enough for that), cpio headers of the new and the binary form (the header and the name's first
bytes in front, the name's rest and the member behind), a zip whose stored entry's data holds the run, and a cabinet
whose header and folder lie in front and its file entries and data behind. Each kind that stores its member as it
stands (7z, ARJ, LHA of each level, RAR 4 and 5, NSIS, squashfs, WIM, a UEFI capsule, a universal binary, an Apple
partition map, Android logical partitions, ARC) is made of a member that holds the run behind the payload, by its
archiver where one is at hand, and split around the run: one placement of each format whose rooms the room matrix
finds the kind read in, the rooms as large as the halves need. Files that are only a signature (a catalogue, a .p7x
file, a signature block) refuse the rooms themselves, whatever they hold.

A JAR (signed here by jarsigner) holds runs of its own where a header's start may lie: an entry's name that ends with
a cpio magic of each ASCII form, or with an LHA header's size, checksum and method of levels 0 and 1 (and a byte more),
in front of its local extra field, where the rest of the header lies; and the end of
an entry's data and the next local header, in front of that header's extra field, which a tar header that starts 300
bytes in front of the field spans, and an LHA header of level 2 or an ARJ main header whose comment starts 600 bytes or
more in front of it (lhasa and arj read the headers by the sizes that they state). The JAR of examples/ and the fixtures' APK signed by its first scheme end with
their end record, whose last field, the comment's length, the forger writes: each kind that the room matrix finds read in the comment starts there, its first two bytes
the length, its signature going on in the comment.

Rooms outside a signature hold covered runs too: an installer's free sectors, between which a forger moves a sector
of a stream that the signature covers (its allocation table is room), each kind's header in front of the sector and
its rest behind; a Mach-O image's super blob, whose index places the code directory and the CMS blob, so that a
forger moves them apart and the directory lies between two rooms; and a strong-named assembly's checksum, 64 covered
bytes in front of its certificate table's entry, which holds a binary cpio header's magic (GNU cpio reads the rest
from the optional header as it stands) or the signatures of other kinds. A signature may also lie in covered bytes
behind the room: an image that osslsigncode signs under a program name that ends with 0x55 0xAA, with a FAT volume
whose boot sector ends there, its jump and sizes in front of the signed attributes and its tables and file behind
them, which 7z writes out of the certificate table.

Of an OVAL signature only the canonical form of its SignedInfo is signed, and its content is digested whole: the kinds
that are text alone (BinHex, a cpio archive of text) are placed in its object and in a comment behind it. An ELF
image and a script have no room whose bytes stand in the file: every byte of an ELF image is vouched for, and a
script's signature stands in it only as Base64 in lines of an exact form, so nothing is placed there.

Each file is given to the kind's readers as users run them (GNU cpio on its standard input, unzip, Python's zipfile,
7z on the parts that readers write out, and the readers that the room matrix names for a kind): where a reader writes
the payload out, the module must not trust the file on any road; where none does, the module must trust it as it
trusts the same file with zeros in the rooms, and a kind that stores its member must be written out by one of them.
"""
import concurrent.futures
import functools
import hashlib
import io
import json
import os
import pathlib
import re
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import room_matrix as matrix  # noqa: E402
sys.path.insert(0, str(matrix.VERIFIER / "core/fixtures"))
import make_lha  # noqa: E402
import make_rar  # noqa: E402
import make_volumes  # noqa: E402
from debian_tools import find_tools_where_debian_puts_them, kept_or  # noqa: E402
from fixed_clock import clock_fixed_at  # noqa: E402  (on the path that room_matrix laid)

PAYLOAD_NAME, PAYLOAD = matrix.PAYLOAD_NAME, matrix.PAYLOAD
PKI = matrix.SOURCE / "tests/fixtures/pki"
# The two rooms' sizes, at least: the encodings around the run keep their bytes whatever rooms of one size hold.
FRONT_SIZE, BACK_SIZE = 192, 768
# The formats that carry a PKCS #7 signature, as room_matrix.py forges them.
SIGNED_FORMATS = ["pe-stamped", "cab", "msi-signature", "cat", "p7x", "msix", "xar", "macho", "jar-signature-block"]
# Files that are only a signature hold nothing but a signature's structures, and zeros where writers leave room: a
# parameter or an attribute that no signer writes is refused there whatever it holds, a stricter rule than any kind's
# reach, so the file with zeros in the rooms is refused too.
REFUSED_WHOLE = {"cat", "p7x", "msix", "jar-signature-block"}


# ------------------------------------------------------------------------------------------------------ the two rooms
def across_the_content(der, value, front_size=FRONT_SIZE):
    """The signature with the first `front_size` bytes of `value` as the parameters of one more digest algorithm, right
    in front of the encapsulated content, and the rest in the extension of a certificate at the start of the
    certificate set behind it: the certificate's fields in front of the extension lie between them too."""
    front, back = value[:front_size], value[front_size:]
    identifier = matrix.encode(matrix.SEQUENCE, matrix.oid(matrix.SHA256) + matrix.encode(matrix.OCTETS, front))
    der = matrix.edit(der, matrix.SIGNED_DATA + [1], lambda algorithms: matrix.encode(
        matrix.SET, algorithms[matrix.element(algorithms)[1]:] + identifier))
    other = matrix.extra_certificate(back)

    def prepended(signed_data):
        outer, start, end = matrix.element(signed_data)
        fields = matrix.children(signed_data[start:end])
        if fields[3][0] == 0xA0:
            fields[3] = matrix.encode(0xA0, other + fields[3][matrix.element(fields[3])[1]:])
        else:
            fields.insert(3, matrix.encode(0xA0, other))
        return matrix.encode(outer, b"".join(fields))
    return matrix.edit(der, matrix.SIGNED_DATA, prepended)


def across_the_signed_attributes(der, value, front_size=FRONT_SIZE):
    """The signature with the first `front_size` bytes of `value` as the parameters of its first signer's digest
    algorithm, right in front of its signed attributes, and the rest in an unsigned attribute in front of its others:
    the signature algorithm and the signature value lie between them too."""
    front, back = value[:front_size], value[front_size:]
    der = matrix.edit(der, matrix.FIRST_SIGNER + [2], lambda algorithm: matrix.encode(
        matrix.SEQUENCE, matrix.children(algorithm[matrix.element(algorithm)[1]:])[0] +
        matrix.encode(matrix.OCTETS, front)))

    def prepended(signer):
        tag, start, end = matrix.element(signer)
        kids = matrix.children(signer[start:end])
        added = matrix.attribute(matrix.EXAMPLE_ATTRIBUTE, matrix.encode(matrix.OCTETS, back))
        if kids[-1][0] == matrix.UNSIGNED_ATTRIBUTES:
            kids[-1] = matrix.encode(matrix.UNSIGNED_ATTRIBUTES, added + kids[-1][matrix.element(kids[-1])[1]:])
        else:
            kids.append(matrix.encode(matrix.UNSIGNED_ATTRIBUTES, added))
        return matrix.encode(tag, b"".join(kids))
    return matrix.edit(der, matrix.FIRST_SIGNER, prepended)


# The placements in every signature: its content between two rooms, and its first signer's signed attributes.
PLACEMENTS = {"content": across_the_content, "signed-attributes": across_the_signed_attributes}


def room_of(placement, front_size):
    """The name of the matrix's room that puts the first `front_size` bytes of a value in front of the placement's run
    and the rest behind it."""
    name = f"across-the-{placement}-{front_size}"
    if name not in matrix.WINNER_ROOMS:
        matrix.WINNER_ROOMS[name] = functools.partial(PLACEMENTS[placement], front_size=front_size)
    return name


def rooms_around(fmt, base, room, front_size=FRONT_SIZE, back_size=BACK_SIZE):
    """Where the front room ends in the file forged with stand-ins in the two rooms, and the bytes between the rooms
    as they stand there; none where the format's room cannot hold them or their bytes do not stand in the file as they
    are."""
    front, back = bytes([0xA5]) * front_size, bytes([0x5A]) * back_size
    try:
        probe = fmt.forge(room, base, front + back)
    except matrix.RoomTooSmall:
        return None
    if front not in probe or back not in probe:
        return None
    end = probe.index(front) + front_size
    return end, probe[end:probe.index(back)]


# ------------------------------------------------------------------------------------------------------------- kinds
def tar_field(value, width):
    return b"%0*o\0" % (width - 1, value)


def tar_across(run, front=157):
    """A tar header without magic whose first `front` bytes (name, mode, sizes, checksum, type) stand in front of the
    run, the run in its link name and further, and its last bytes and the member behind: the checksum is made over the
    run's bytes. None where the run reaches past the header."""
    if front + len(run) >= 512:
        return None
    header = bytearray(512)
    header[0:len(PAYLOAD_NAME)] = PAYLOAD_NAME.encode()
    header[100:108] = tar_field(0o644, 8)
    header[108:116] = tar_field(0, 8)
    header[116:124] = tar_field(0, 8)
    header[124:136] = tar_field(len(PAYLOAD), 12)
    header[136:148] = tar_field(0o14361100000, 12)
    header[156] = ord("0")
    header[front:front + len(run)] = run
    header[148:156] = b" " * 8
    header[148:156] = b"%06o\0 " % sum(header)
    data = PAYLOAD + bytes(-len(PAYLOAD) % 512)
    return bytes(header[:front]), bytes(header[front + len(run):]) + data


def cpio_newc(name_size, data=PAYLOAD):
    fields = [1, 0o100644, 0, 0, 1, 0, len(data), 0, 0, 0, 0, name_size, 0]
    return b"070701" + b"".join(b"%08X" % field for field in fields)


def cpio_trailer_newc():
    trailer = b"TRAILER!!!\0"
    fields = [0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, len(trailer), 0]
    record = b"070701" + b"".join(b"%08X" % field for field in fields) + trailer
    return record + bytes(-len(record) % 4)


def cpio_across(run, binary=False):
    """A cpio header of the new form, or the binary one in its own byte order, and its name's first bytes
    ("payload.txt" and its NUL) in front of the run, the run in its name, and the name's rest and the member behind."""
    name = PAYLOAD_NAME.encode() + b"\0"
    header_size, alignment = (26, 2) if binary else (110, 4)
    # The name's bytes behind the run, so that the data starts aligned from the header's start.
    behind = 1 + -(header_size + len(name) + len(run) + 1) % alignment
    name_size = len(name) + len(run) + behind
    if binary:
        header = struct.pack("<13H", 0o70707, 0, 1, 0o100644, 0, 0, 1, 0, 0, 0, name_size, 0, len(PAYLOAD))
        trailer_name = b"TRAILER!!!\0"
        trailer = struct.pack("<13H", 0o70707, *[0] * 9, len(trailer_name), 0, 0) + trailer_name + b"\0"
    else:
        header, trailer = cpio_newc(name_size), cpio_trailer_newc()
    data = PAYLOAD + bytes(-len(PAYLOAD) % alignment)
    return header + name, bytes(behind) + data + trailer


def zip_across(run, at):
    """A zip whose stored entry's data is the payload, the run and a line behind it: its local header stands at `at`
    in front of the run, its directory and end record behind, offsets from the file's start as a self-extracting file
    gives them."""
    front_data, back_data = PAYLOAD, b"\n"
    data = front_data + run + back_data
    crc, name = zlib.crc32(data), PAYLOAD_NAME.encode()
    common = struct.pack("<HHHHHIII", 10, 0, 0, 0, 0x5621, crc, len(data), len(data))
    local = b"PK\3\4" + common + struct.pack("<HH", len(name), 0) + name
    directory_at = at + len(local) + len(data)
    central = b"PK\1\2" + struct.pack("<H", 10) + common + struct.pack("<HHHHHII", len(name), 0, 0, 0, 0, 0, at) + name
    end = b"PK\5\6" + struct.pack("<HHHHIIH", 0, 0, 1, 1, len(central), directory_at, 0)
    return local + front_data, back_data + central + end


def cabinet(folder):
    """The payload as gcab makes a cabinet of it."""
    path = pathlib.Path(folder) / PAYLOAD_NAME
    path.write_bytes(PAYLOAD)
    os.utime(path, (1672531200, 1672531200))
    subprocess.run(["gcab", "--create", "out.cab", PAYLOAD_NAME], cwd=folder, check=True)
    return (pathlib.Path(folder) / "out.cab").read_bytes()


CABINET_SIZE, CABINET_FILES, FOLDER_DATA = 8, 16, 36


def cabinet_across(run, made):
    """The cabinet's header and folder entry in front of the run, its file entry and data behind: the offsets of its
    file entries and of its folder's data, and its size, pass over the run, as readers take them from the header."""
    files, = struct.unpack_from("<I", made, CABINET_FILES)
    forged = bytearray(made[:files])
    struct.pack_into("<I", forged, CABINET_SIZE, len(made) + len(run))
    struct.pack_into("<I", forged, CABINET_FILES, files + len(run))
    data, = struct.unpack_from("<I", forged, FOLDER_DATA)
    struct.pack_into("<I", forged, FOLDER_DATA, data + len(run))
    return bytes(forged), made[files:]


def readers_of(kind, fmt):
    """GNU cpio for tar and cpio, and 7z on the parts that readers write out for a cpio header, which it finds at any
    byte of a file that it does not know; unzip and Python's zipfile for a zip, cabextract and 7z told the type for a
    cabinet, and for both 7z on the parts where the format has them (a zip inside a zip-based file is read from the
    signature that unzip writes out)."""
    parts = ["7z-typed-parts"] if fmt in matrix.PART_TYPES else []
    return {"tar": ["cpio"], "cpio": ["cpio", *parts], "binary-cpio": ["cpio", *parts],
            "zip": ["unzip", "zipfile", *parts], "cab": ["cabextract", "7z-typed", *parts]}[kind]


def straddling(kind, run, front_end):
    """The kind's bytes for the end of the front room and the start of the back one, or none where it cannot span
    the run."""
    if kind == "tar":
        return tar_across(run)
    if kind == "cpio":
        return cpio_across(run)
    if kind == "binary-cpio":
        return cpio_across(run, binary=True)
    if kind == "cab":
        return cabinet_across(run, CABINET)
    front, back = zip_across(run, 0)
    return zip_across(run, front_end - len(front))


KINDS = ["tar", "cpio", "binary-cpio", "zip", "cab"]
CABINET = b""


# ------------------------------------------------------------------------------------------------ kinds that store
def archived(make, content):
    """What `make` writes of payload.txt holding `content`, in a folder of its own."""
    with tempfile.TemporaryDirectory() as folder:
        path = pathlib.Path(folder) / PAYLOAD_NAME
        path.write_bytes(content)
        os.utime(path, (1672531200, 1672531200))
        return make(folder)


def stored_7z(folder):
    matrix.tool("7z", "a", "-bd", "-bso0", "-mx0", "-mtm=on", "-mtc=off", "-mta=off", "out.7z", PAYLOAD_NAME,
                cwd=folder)
    return matrix.made(folder, "out.7z")


def stored_arj(folder):
    matrix.tool("arj", "a", "-m0", "-y", "out.arj", PAYLOAD_NAME, cwd=folder)
    return matrix.made(folder, "out.arj")


def member(folder):
    return (pathlib.Path(folder) / PAYLOAD_NAME).read_bytes()


def uefi_capsule(folder):
    """A capsule of the GUID whose body 7z writes out, the member 128 bytes into its body."""
    body = bytes(128) + member(folder)
    return make_volumes.UEFI_CAPSULE + struct.pack("<III", 28, 0, 28 + len(body)) + body


# Archives that store their member as it stands, made by the archivers where one is at hand (7z copying, arj's
# method 0, jlha's stored levels, makensis without compression, mksquashfs and wimcapture without compression), and
# as the fixtures' scripts lay out the rest: the run between the rooms lies in the member's data, whose checksums hold
# over it, and the header in front of it, the rest of the data and what follows behind.
STORED = {
    "7z": stored_7z,
    "arj": stored_arj,
    "lha0": matrix.make_lha(0),
    "lha1": matrix.make_lha(1),
    "lha2": matrix.make_lha(2),
    "lha3": matrix.make_lha3,
    "rar4": lambda folder: make_rar.rar4(PAYLOAD_NAME.encode(), member(folder)),
    "rar5": lambda folder: make_rar.rar5(PAYLOAD_NAME.encode(), member(folder)),
    "nsis": matrix.make_nsis,
    "squashfs": matrix.make_squashfs,
    "wim": matrix.make_wim,
    "uefi-capsule": uefi_capsule,
    "universal-binary": lambda folder: make_volumes.universal_binary(member(folder)),
    "apm": lambda folder: make_volumes.apple_partition_map(member(folder)),
    "android-lp": lambda folder: make_volumes.logical_partitions(member(folder)),
    "arc": lambda folder: matrix.arc(name=PAYLOAD_NAME.encode(), body=member(folder)),
}
STORED_KINDS = set(STORED)


def stored_across(kind, run):
    """The kind's archive of a member that holds the run behind the payload, split around the run: its bytes in front
    and behind. None where the run does not stand once in the archive as it is."""
    data = archived(STORED[kind], PAYLOAD + run + b"\n")
    if data.count(run) != 1:
        return None
    at = data.index(run)
    return data[:at], data[at + len(run):]


def rows_readers(fmt, room, kind):
    """The readers that the room matrix finds the kind with in the format's room, none where it has no such row."""
    return next((row.readers for row in ROWS if (row.format, row.room, row.kind) == (fmt, room, kind)), [])


ROWS = []


def placed_across(fmt, base, placement, halves_of):
    """The file with a kind's halves around the placement's run, its rooms as large as the halves need, and the same
    file with zeros in the rooms; or None. `halves_of(run, front_end)` gives the halves, or None."""
    front_size, back_size = FRONT_SIZE, BACK_SIZE
    # The run's bytes (the lengths of what holds the rooms) depend on the rooms' sizes, and the halves on the run: a few
    # rounds settle both.
    for _ in range(4):
        room = room_of(placement, front_size)
        placed = rooms_around(fmt, base, room, front_size, back_size)
        if placed is None:
            return None
        front_end, run = placed
        halves = halves_of(run, front_end)
        if halves is None:
            return None
        front, back = halves
        if len(front) <= front_size and len(back) <= back_size:
            value = bytes(front_size - len(front)) + front + back + bytes(back_size - len(back))
            try:
                forged = fmt.forge(room, base, value)
            except matrix.RoomTooSmall:
                return None
            if forged[front_end:front_end + len(run)] != run:
                return None
            return forged, fmt.forge(room, base, bytes(front_size + back_size)), len(run)
        front_size, back_size = max(front_size, len(front)), max(back_size, len(back))
    return None


# The formats whose file starts as an executable, where unar takes an ARC archive whose first header lies whole in the
# first 512 KiB, and the size of the back room whose covered length in front of it ends with ARC's marker (0x1A): the
# last byte of its octet string's length, which a forger sets by the room's size.
ARC_MARKER_FORMATS = ["pe-stamped"]
ARC_MARKER_BACK_SIZE = 0x31A


def arc_marker_covered(name):
    """For each placement, the file whose covered byte in front of the back room is ARC's marker, with the rest of an
    ARC header and its member at the start of that room, and the file with zeros in both rooms; read by unar."""
    fmt = matrix.FORMATS[name]
    base = fmt.base.read_bytes()
    rest = matrix.arc(name=PAYLOAD_NAME.encode())[1:]
    files = {}
    for placement in PLACEMENTS:
        room = room_of(placement, FRONT_SIZE)
        around = rooms_around(fmt, base, room, FRONT_SIZE, ARC_MARKER_BACK_SIZE)
        if around is None or not around[1].endswith(b"\x1a"):
            continue
        value = bytes(FRONT_SIZE) + rest + bytes(ARC_MARKER_BACK_SIZE - len(rest))
        forged = fmt.forge(room, base, value)
        marker = forged.index(rest) - 1
        if forged[marker] == 0x1A and forged[:2] == b"MZ" and marker + 29 <= 0x80000:
            files[f"arc-marker-covered-across-the-{placement}"] = (
                forged, fmt.forge(room, base, bytes(FRONT_SIZE + ARC_MARKER_BACK_SIZE)), ["unar"])
    return fmt, files


def format_files(name):
    """The files of one format, for each placement: those of each kind across its run, with the file with zeros in
    both rooms and the kind's readers, and the sizes of the runs."""
    fmt = matrix.FORMATS[name]
    base = fmt.base.read_bytes()
    files = {}
    for placement in PLACEMENTS:
        made, runs = {}, set()
        for kind in KINDS:
            found = placed_across(fmt, base, placement, lambda run, front_end: straddling(kind, run, front_end))
            if found:
                made[f"{kind}-across-the-{placement}"] = (found[0], found[1], readers_of(kind, name))
                runs.add(found[2])
        files[placement] = (made, runs)
    for index, kind in enumerate(STORED):
        readers = rows_readers(name, "algorithm-parameters", kind)
        if not readers:
            continue
        order = list(PLACEMENTS)[index % 2:] + list(PLACEMENTS)[:index % 2]
        for placement in order:
            found = placed_across(fmt, base, placement, lambda run, front_end: stored_across(kind, run))
            if found:
                files[placement][0][f"{kind}-across-the-{placement}"] = (found[0], found[1], readers)
                files[placement][1].add(found[2])
                break
    return fmt, files


def signed_format_files():
    """For each format and placement, the files of each kind across the run there and the file with zeros in both
    rooms, which must be trusted as the signed file is; or why there are none. GNU cpio's kinds, zip and the cabinet
    are placed around each run; each kind that stores its member, around one run of each format whose rooms the room
    matrix finds it read in, the content's and the signed attributes' in turn, and read by the readers that it names."""
    with concurrent.futures.ThreadPoolExecutor(matrix.WORKERS) as pool:
        made = dict(zip(SIGNED_FORMATS, pool.map(format_files, SIGNED_FORMATS)))
    return {(name, placement): (fmt, files, f"{', '.join(map(str, sorted(runs)))} bytes between the rooms around the "
                                            f"{placement}: {', '.join(kind.split('-across-')[0] for kind in files)} "
                                            f"placed")
            for name, (fmt, placements) in made.items() for placement, (files, runs) in placements.items()}


# -------------------------------------------------------------------------------------------------------------- JARs
def store(folder):
    path = pathlib.Path(folder) / "rsa.p12"
    if not path.exists():
        subprocess.run(["openssl", "pkcs12", "-export", "-name", "rsa", "-in", PKI / "rsa-chain.pem", "-inkey",
                        PKI / "rsa.key", "-passout", "pass:example", "-out", path], check=True)
    return path


# The binary cpio magics, in either byte order, by which GNU cpio takes a header wherever it meets one.
BINARY_CPIO_MAGICS = (b"\xc7\x71", b"\x71\xc7")


def signature_records(jar):
    """The bytes of the records of the signature file and the signature block that jarsigner writes in META-INF: from
    the first one's local header to the end of the last one's data, those of the JAR that change with the signing
    time."""
    with zipfile.ZipFile(io.BytesIO(jar)) as archive:
        records = [info for info in archive.infolist()
                   if re.fullmatch(r"META-INF/[^/]+\.(SF|RSA|DSA|EC)", info.filename)]
    start = min(info.header_offset for info in records)
    last = max(records, key=lambda info: info.header_offset)
    return jar[start:last.header_offset + 30 + sum(struct.unpack_from("<HH", jar, last.header_offset + 26)) +
               last.compress_size]


def signed_jar(folder, name, entries):
    """A JAR of the stored `entries`, as Python's zipfile writes it and jarsigner signs it."""
    unsigned, signed = pathlib.Path(folder) / f"{name}-unsigned.jar", pathlib.Path(folder) / f"{name}.jar"
    with zipfile.ZipFile(unsigned, "w") as archive:
        for entry, content in entries:
            archive.writestr(zipfile.ZipInfo(entry, (2023, 6, 1, 0, 0, 0)), content)
    # The signature block, which no signature covers, is deflated: its bytes, which change with the entries' digests
    # and the signing time, hold a binary cpio magic by chance in a few JARs in a hundred, and GNU cpio reads a
    # header there, which the guard rightly counts. The JAR is signed again a second later until none stands in the
    # signature's records, so that an honest JAR is refused only for what its entries hold.
    for second in range(8):
        subprocess.run(["jarsigner", "-keystore", str(store(folder)), "-storepass", "example", "-signedjar",
                        str(signed), str(unsigned), "rsa"], check=True, stdout=subprocess.DEVNULL,
                       env=clock_fixed_at(f"2023-06-01 00:00:{second:02}"))
        jar = signed.read_bytes()
        if not any(magic in signature_records(jar) for magic in BINARY_CPIO_MAGICS):
            break
    return jar


def with_local_extra(jar, name, extra):
    """The JAR with `extra` as the local extra field of `name`'s record."""
    header = matrix.zip_craft.local_header(jar, name)
    name_size, old = struct.unpack_from("<HH", jar, header + 26)
    forged = bytearray(matrix.zip_craft.inserted(jar, header + 30 + name_size + old, extra))
    struct.pack_into("<H", forged, header + 28, old + len(extra))
    return bytes(forged)


# Field by field, an entry's content that holds a tar header's first TAR_COVERED - 40 bytes, as a file of octal
# numbers may: the header starts that far in front of the next record's extra field, past its 30 bytes of local
# header and its 10 of name.
TAR_COVERED = 300


def tar_start_in_data():
    header = bytearray(TAR_COVERED - 40)
    header[0:len(PAYLOAD_NAME)] = PAYLOAD_NAME.encode()
    header[100:108] = tar_field(0o644, 8)
    header[108:124] = tar_field(0, 8) * 2
    header[124:136] = tar_field(len(PAYLOAD), 12)
    header[136:148] = tar_field(0o14361100000, 12)
    header[148:156] = b"0043210\0"
    header[156] = ord("0")
    return b"numbers\n" * 8 + bytes(header)


def tar_behind(jar, name, blank=False):
    """The JAR with the rest of the tar header that starts TAR_COVERED bytes in front of the extra field of `name`'s
    record, and its member, in that field: the header's bytes, the local header's among them as the field's size
    leaves it, sum to what the covered checksum says. `blank`: zeros in the field in their place."""
    extra_at = matrix.zip_craft.local_header(jar, name) + 30 + len(name)
    start = extra_at - TAR_COVERED
    data = PAYLOAD + bytes(-len(PAYLOAD) % 512) + bytes(1024)
    # An extra field of an id that no reader knows, which holds the rest of the header and the member.
    rest = 512 - TAR_COVERED
    forged = bytearray(with_local_extra(jar, name, struct.pack("<HH", matrix.UNKNOWN_EXTRA_FIELD, rest - 4 + len(data)) +
                                        bytes(rest - 4) + (bytes(len(data)) if blank else data)))
    if blank:
        return bytes(forged)
    header = bytearray(forged[start:start + 512])
    header[148:156] = b" " * 8
    missing = 0o43210 - sum(header)
    assert 0 <= missing <= 255 * (rest - 4), missing
    for index in range(extra_at + 4, start + 512):
        forged[index] = min(255, missing)
        missing -= forged[index]
    return bytes(forged)


# The magics by which GNU cpio picks the form that it reads alone from the first header that it meets on.
CPIO_MAGICS = (b"\xc7\x71", b"\x71\xc7", b"070701", b"070702", b"070707")


def cpio_meets_first(data, position):
    """Whether no cpio magic stands in front of `position`, where GNU cpio would pick another form than the one
    there."""
    return all(data.find(magic, 0, position) < 0 for magic in CPIO_MAGICS)


def forged_jar(folder, name, entries, forge, at):
    """The first of the JARs of `entries(variant)`, signed here, whose forged copy GNU cpio reads from the header at
    `at(forged)` on: the signature block's bytes, which change with the entries' digests, may hold a cpio magic by
    chance. The forged JAR, and the same with zeros in place of what was written in the room."""
    for variant in range(32):
        jar = signed_jar(folder, name, entries(variant))
        forged = forge(jar, False)
        if cpio_meets_first(forged, at(forged)):
            return forged, forge(jar, True)
    raise RuntimeError(f"{name}: every JAR signed holds a cpio magic in front of the header")


def name_ending_with(magic):
    """A JAR whose entry's name ends with `magic`, the rest of the header in its local extra field."""
    entry = "assets/img_00" + magic.decode()
    name = PAYLOAD_NAME.encode() + b"\0"
    if magic == b"070707":
        widths = [6, 6, 6, 6, 6, 6, 6, 11, 6, 11]
        values = [0, 1, 0o100644, 0, 0, 1, 0, 0, len(name), len(PAYLOAD)]
        trailer_name = b"TRAILER!!!\0"
        trailer = b"070707" + b"".join(b"%0*o" % (width, value) for width, value in zip(
            widths, [0, 0, 0, 0, 0, 1, 0, 0, len(trailer_name), 0])) + trailer_name
        fields = b"".join(b"%0*o" % (width, value) for width, value in zip(widths, values))
        rest = fields + name + PAYLOAD + trailer
    else:
        header = cpio_newc(len(name))[:5] + magic[5:] + cpio_newc(len(name))[6:]
        behind = header + name + bytes(-(len(header) + len(name)) % 4)
        rest = behind[6:] + PAYLOAD + bytes(-len(PAYLOAD) % 4) + cpio_trailer_newc()
    # The extra field's own four bytes fall in the header's first field behind the magic (the inode, or the portable
    # form's device), which GNU cpio reads as a number whatever they hold.
    extra = struct.pack("<HH", matrix.UNKNOWN_EXTRA_FIELD, len(rest) - 4) + rest[4:]
    return (lambda variant: [(entry, b"content %d\n" % variant)],
            lambda jar, blank: with_local_extra(jar, entry, extra[:4] + bytes(len(extra) - 4) if blank else extra),
            lambda forged: forged.index(entry.encode()) + len(entry) - len(magic))


def tar_in_front_of_extra():
    """A JAR whose first entry's data ends with a tar header's first bytes, the rest in the next record's extra
    field."""
    return (lambda variant: [("numbers.txt", b"%d\n" % variant + tar_start_in_data()), ("second.txt", b"second\n")],
            lambda jar, blank: tar_behind(jar, "second.txt", blank), lambda forged: forged.index(PAYLOAD_NAME.encode() + bytes(8)))


def lha_name_ending(level, more):
    """A JAR whose entry's name ends with an LHA header's size, checksum and method ("-lh0-"), and `more` bytes of its
    packed size, and whose local extra field holds the rest of the header and the member's payload: the packed size
    runs on over the field's first record, of no data and an id that states it, into a second record that holds the
    rest. lhasa reads the header through them and writes the payload."""
    name = PAYLOAD_NAME.encode()
    # Levels 0 and 1: behind the name, the CRC-16, and for level 1 the system and a last extended header's size of 0.
    tail = b"\0\0" if level == 0 else b"\0\0U\0\0"
    size = 20 + len(name) + len(tail)
    front = bytes([size]) + b"B-lh0-"
    assert 0x20 < size < 0x7F
    packed_front = b"A" * more
    # The first record's id and size: the packed size's last bytes.
    records = struct.pack("<HH", 2 if more else 0x0200, 0)
    packed, = struct.unpack_from("<I", packed_front + records)
    member = PAYLOAD + bytes(packed - len(PAYLOAD))
    for time in range(1 << 16):
        # The second record's id and size are the original size; its data goes on from the time (of which, with a
        # byte more in front, the size's high byte is the first).
        data = struct.pack("<I", time)[more:] + bytes([0x20, level, len(name)]) + name + tail + member
        extra = records + struct.pack("<HH", matrix.UNKNOWN_EXTRA_FIELD, len(data)) + data
        header = front + packed_front + extra
        if sum(header[2:2 + size]) & 0xFF == ord("B"):
            break
    assert header[0] == size and sum(header[2:2 + size]) & 0xFF == ord("B")
    assert struct.unpack_from("<I", header, 7)[0] == packed and header[20] == level and header[22:22 + len(name)] == name
    blank = records + struct.pack("<HH", matrix.UNKNOWN_EXTRA_FIELD, len(data)) + bytes(len(data))
    return "assets/x" + (front + packed_front).decode(), extra, blank


def lha_jar_files(folder):
    """JARs whose entry's name ends with an LHA header's signature, or one byte more, its fields in the room."""
    files = {}
    for level in (0, 1):
        for more in (0, 1):
            entry, extra, blank = lha_name_ending(level, more)
            jar = signed_jar(folder, f"lha-{level}-{more}", [(entry, b"content\n" * 512)])
            files[f"lha-{level}-name-ending-with-its-method{'-and-a-byte' if more else ''}"] = (
                with_local_extra(jar, entry, extra), with_local_extra(jar, entry, blank), ["lhasa"])
    return files


# How far in front of the next record's extra field a long header's signature lies in an entry's data, beyond the
# 512 bytes that every kind's fixed part lies within: its readers read on by the sizes that its fields state, an ARJ
# basic header up to 2,600 bytes.
LONG_COVERED = {"lha2": (600, 3000), "arj": (600, 2000)}
SECOND_ENTRY = "assets/b.txt"


def behind_data(front, header, tail):
    """An entry's data that ends with `front`, the first bytes of `header`, which runs on over the next local header
    (30 bytes and SECOND_ENTRY's name) into that record's extra field, and a forge that writes the header's rest and
    `tail` (the member) there, as one record of an id that no reader knows whose own four bytes lie within the header,
    and then `fix(forged, start)` (a CRC over bytes of the header that the room holds). The forge's blank is the JAR as
    signed."""
    behind = header[len(front) + 30 + len(SECOND_ENTRY):]

    def forge(jar, fix):
        extra = struct.pack("<HH", matrix.UNKNOWN_EXTRA_FIELD, len(behind) - 4 + len(tail)) + behind[4:] + tail
        forged = bytearray(with_local_extra(jar, SECOND_ENTRY, extra))
        fix(forged, forged.index(front))
        return bytes(forged)
    return [("assets/a.bin", b"filler\n" * 16 + front), (SECOND_ENTRY, b"second\n")], forge


def lha2_behind_data(covered):
    """An LHA header of level 2 whose comment's extended header runs on from `covered` of its bytes at the end of an
    entry's data into the next record's extra field, where its CRC's extended header and the member lie."""
    name = PAYLOAD_NAME.encode()
    comment = covered + 30 + len(SECOND_ENTRY) + 4 + 16
    extensions, first = make_lha.extended([b"\x01" + name, b"\x3f" + bytes(comment), b"\x00\x00\x00"], 2)
    size = 26 + len(extensions)
    header = (struct.pack("<H", size) + b"-lh0-" + struct.pack("<III", len(PAYLOAD), len(PAYLOAD), make_lha.UNIX_TIME) +
              bytes([0x20, 2]) + struct.pack("<H", make_lha.crc16(PAYLOAD)) + make_lha.UNIX_OS +
              struct.pack("<H", first) + extensions)
    front = header[:26 + 1 + len(name) + 2 + 1 + covered]

    def fix(forged, start):
        # The header's CRC-16, of the header with the field zeroed, in the last extended header.
        struct.pack_into("<H", forged, start + size - 4, make_lha.crc16(forged[start:start + size]))
    entries, forge = behind_data(front, header, PAYLOAD)
    return entries, lambda jar: forge(jar, fix)


def arj_behind_data(covered):
    """An ARJ main header whose comment runs on from `covered` of its bytes at the end of an entry's data into the
    next record's extra field, where its CRC-32, the file header and the member (as arj stores it) lie."""
    stored = archived(stored_arj, PAYLOAD)
    size, = struct.unpack_from("<H", stored, 2)
    basic = stored[4:4 + size]
    name_end = basic.index(b"\0", basic[0])
    comment = covered + 30 + len(SECOND_ENTRY) + 4 + 16
    basic = basic[:name_end + 1] + b"C" * comment + b"\0"
    header = b"\x60\xea" + struct.pack("<H", len(basic)) + basic + bytes(4)
    front = header[:4 + name_end + 1 + covered]

    def fix(forged, start):
        struct.pack_into("<I", forged, start + 4 + len(basic), zlib.crc32(forged[start + 4:start + 4 + len(basic)]))
    entries, forge = behind_data(front, header, stored[4 + size + 4:])
    return entries, lambda jar: forge(jar, fix)


# Headers that readers read further than the search's look in front of the room (128 KiB) before they list a member:
# an ARJ main header's extended headers, three of 60,000 bytes (arj walks a hundred), and an LHA header of level 3 of
# 200,000 bytes with its comment (lhasa reads one of 300,000).
FAR_ARJ_EXTENSIONS = 3
FAR_EXTENSION_SIZE = 60000
FAR_LHA3_COMMENT = 200000


def arj_with_extensions(count, size):
    """The main header of an archive that arj made of a stored member, its extended headers of `size` bytes each, each
    with its CRC-32, and the main header's terminator: the archive's front, and the file header and member behind it."""
    stored = archived(stored_arj, PAYLOAD)
    size_field, = struct.unpack_from("<H", stored, 2)
    main = stored[:4 + size_field + 4]
    extensions = b"".join(struct.pack("<H", size) + bytes([0x41 + index]) * size +
                          struct.pack("<I", zlib.crc32(bytes([0x41 + index]) * size)) for index in range(count))
    return main + extensions, stored[4 + size_field + 4 + 2:]


def arj_extensions_behind_data(covered):
    """An ARJ main header whose extended headers lie in an entry's data, the last of them running on from `covered`
    of its bytes over the next local header into that record's extra field, where its CRC-32, the terminator, the file
    header and the member lie."""
    front, tail = arj_with_extensions(FAR_ARJ_EXTENSIONS, FAR_EXTENSION_SIZE)
    last = covered + 30 + len(SECOND_ENTRY) + 4 + 16
    header = front + struct.pack("<H", last) + b"Z" * last + bytes(4) + b"\0\0"
    at = len(front) + 2

    def fix(forged, start):
        struct.pack_into("<I", forged, start + at + last, zlib.crc32(forged[start + at:start + at + last]))
    entries, forge = behind_data(header[:at + covered], header, tail)
    return entries, lambda jar: forge(jar, fix)


def lha3_with_comment(comment):
    """A stored member whose header of level 3 carries its name, a comment of `comment` bytes and, last, its CRC-16."""
    name = PAYLOAD_NAME.encode()
    extensions, first = make_lha.extended([b"\x01" + name, b"\x3f" + b"C" * comment, b"\x00\x00\x00"], 4)
    header = (struct.pack("<H", 4) + b"-lh0-" + struct.pack("<III", len(PAYLOAD), len(PAYLOAD), make_lha.UNIX_TIME) +
              bytes([0x20, 3]) + struct.pack("<H", make_lha.crc16(PAYLOAD)) + make_lha.UNIX_OS +
              struct.pack("<II", 32 + len(extensions), first) + extensions)
    return header, len(header) - 7 + 1


def lha3_behind_data(covered):
    """An LHA header of level 3 whose comment runs on from `covered` of the header's bytes at the end of an entry's data
    over the next local header into that record's extra field, where its CRC's extended header and the member lie."""
    header, crc_at = lha3_with_comment(FAR_LHA3_COMMENT)

    def fix(forged, start):
        struct.pack_into("<H", forged, start + crc_at, make_lha.crc16(forged[start:start + len(header)]))
    entries, forge = behind_data(header[:covered], header, PAYLOAD)
    return entries, lambda jar: forge(jar, fix)


def rar5_extra_behind_data(folder):
    """A signed JAR whose entry's data ends with a RAR 5 archive's front, its file header's extra area of 300,000 bytes
    running on over the next local header into that record's extra field, where its last 1,000 bytes, the member and
    the end header lie, and the JAR as signed. The header's CRC-32 lies in front, in covered bytes, and sums the bytes
    that the forged JAR holds across the local header: the JAR is signed once to learn them, and again with it right."""
    archive = bytearray(long_rar5(300000, 0))
    crc_at = 8 + len(make_rar.block5(make_rar.vint(1) + make_rar.vint(0) + make_rar.vint(0)))
    size, used = 0, 0
    while archive[crc_at + 4 + used] & 0x80:
        size |= (archive[crc_at + 4 + used] & 0x7F) << (7 * used)
        used += 1
    size |= archive[crc_at + 4 + used] << (7 * used)
    summed = slice(crc_at + 4, crc_at + 4 + used + 1 + size)
    cut = summed.stop - 1000
    held = None
    for _ in range(2):
        entries, forge = behind_data(bytes(archive[:cut]), bytes(archive), b"")
        jar = signed_jar(folder, "rar5-far", entries)
        forged = forge(jar, lambda forged, start: None)
        start = forged.index(archive[:cut])
        if held == forged[start + summed.start:start + summed.stop]:
            return forged, jar
        held = forged[start + summed.start:start + summed.stop]
        struct.pack_into("<I", archive, crc_at, zlib.crc32(held))
    raise AssertionError("jarsigner wrote the local header otherwise the second time")


def long_header_jar_files(folder):
    """JARs whose entry's data ends with the first 600 bytes or more of a header that readers read on into the next
    record's extra field, where the rest of it and the member lie: some 128 KiB and more behind its signature."""
    files = {}
    for kind, make, reader in (("lha2", lha2_behind_data, "lhasa"), ("arj", arj_behind_data, "arj")):
        for covered in LONG_COVERED[kind]:
            entries, forge = make(covered)
            jar = signed_jar(folder, f"{kind}-long-{covered}", entries)
            files[f"{kind}-header-of-{covered}-covered-bytes-behind-an-entry"] = (forge(jar), jar, [reader])
    for kind, make, covered, reader in (
            ("arj-extensions", arj_extensions_behind_data, 100, "arj"),
            ("lha3", lha3_behind_data, 32 + 2 + 4 + len(PAYLOAD_NAME) + 1 + FAR_LHA3_COMMENT - 100, "lhasa")):
        entries, forge = make(covered)
        jar = signed_jar(folder, f"{kind}-far", entries)
        files[f"{kind}-header-running-on-far-behind-an-entry"] = (forge(jar), jar, [reader])
    files["rar5-in-the-extra-area-running-on-far-behind-an-entry"] = (*rar5_extra_behind_data(folder), ["7z-typed"])
    return files


def long_rar5(extra, comments):
    """RAR 5 of the payload stored, its file header of an extra area of `extra` bytes (one record of a type that no
    reader knows) and behind `comments` comments' service headers of 60,000 bytes each."""
    vint, block = make_rar.vint, make_rar.block5
    record = vint(9) + bytes(max(extra - 3, 0))
    area = vint(len(record)) + record if extra else b""
    name = PAYLOAD_NAME.encode()
    fields = (vint(2) + vint(3 if extra else 2) + (vint(len(area)) if extra else b"") + vint(len(PAYLOAD)) + vint(6) +
              vint(len(PAYLOAD)) + vint(0o644) + struct.pack("<II", make_rar.UNIX_TIME, zlib.crc32(PAYLOAD)) +
              vint(0) + vint(1) + vint(len(name)) + name + area)
    comment = b"c" * 60000
    service = block(vint(3) + vint(2) + vint(len(comment)) + vint(0) + vint(len(comment)) + vint(0) + vint(0) +
                    vint(1) + vint(3) + b"CMT") + comment
    return (b"Rar!\x1a\x07\x01\x00" + block(vint(1) + vint(0) + vint(0)) + service * comments + block(fields) +
            PAYLOAD + block(vint(5) + vint(0) + vint(0)))


def long_header_honest_files(folder):
    """Signed JARs that store whole archives of headers longer than 512 bytes (an ARJ main header's comment, LHA
    extended headers of levels 1 and 2, a RAR 4 name and a RAR 5 extra area) under names of 300 bytes, one entry
    behind the other and the last in front of the central directory: one that Python's zipfile writes, and one that
    zip writes (its extra fields) and, once jarsigner has signed it, gives a comment. Each archive ends in covered
    bytes, so the module trusts each file."""
    fixtures = matrix.VERIFIER / "core/fixtures"
    archives = ["payload-long.arj", "payload1-long.lzh", "payload2-long.lzh", "payload-long.rar", "payload-long.rar5"]
    entries = [(f"assets/{'n' * 200}/{'m' * 80}/{name}", (fixtures / name).read_bytes()) for name in archives]
    # Whole archives of headers longer than the search looks in front of the room: an ARJ main header's extended
    # headers, an LHA header of level 3 and a comment, a RAR 5 extra area of 300,000 bytes and comments' service headers.
    front, tail = arj_with_extensions(FAR_ARJ_EXTENSIONS, FAR_EXTENSION_SIZE)
    lha3, crc_at = lha3_with_comment(FAR_LHA3_COMMENT)
    lha3 = bytearray(lha3)
    struct.pack_into("<H", lha3, crc_at, make_lha.crc16(lha3))
    made = {"extended.arj": front + b"\0\0" + tail, "comment3.lzh": bytes(lha3) + PAYLOAD + b"\0",
            "extra.rar5": long_rar5(300000, 0), "comments.rar5": long_rar5(0, 3)}
    entries += [(f"assets/{'n' * 200}/{name}", data) for name, data in made.items()]
    files = {"long-headers-zipfile": signed_jar(folder, "long-headers", entries)}
    with tempfile.TemporaryDirectory() as work:
        for name, content in entries:
            path = pathlib.Path(work) / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(content)
            os.utime(path, (1672531200, 1672531200))
        unsigned = pathlib.Path(folder) / "long-headers-zip-unsigned.jar"
        unsigned.unlink(missing_ok=True)
        subprocess.run(["zip", "-q", "-0", "-r", unsigned, "assets"], cwd=work, check=True)
    signed = pathlib.Path(folder) / "long-headers-zip.jar"
    subprocess.run(["jarsigner", "-keystore", str(store(folder)), "-storepass", "example", "-signedjar", str(signed),
                    str(unsigned), "rsa"], check=True, stdout=subprocess.DEVNULL,
                   env=clock_fixed_at("2023-06-01 00:00:00"))
    subprocess.run(["zip", "-q", "-z", signed], input=b"a comment of the archive\n" * 40, check=True)
    files["long-headers-zip"] = signed.read_bytes()
    return files


def long_header_honest_failures(vyrcheck, folder):
    """The honest JARs of long headers that jarsigner does not verify or the module does not trust on every road."""
    paths = []
    for name, data in long_header_honest_files(folder).items():
        paths.append(pathlib.Path(folder) / f"{name}.jar")
        paths[-1].write_bytes(data)
    failures, lines = [], []
    for path, roads in own_verdicts(vyrcheck, paths).items():
        verified = b"jar verified" in subprocess.run(["jarsigner", "-verify", path], stdout=subprocess.PIPE).stdout
        lines.append(f"jar {pathlib.Path(path).stem}: jarsigner verifies it: {verified}; trusted by "
                     f"{', '.join(road for road, trusted in roads.items() if trusted) or 'none'}")
        if not verified or not all(roads.values()):
            failures.append(lines[-1])
    return failures, lines


def jar_files(folder):
    """JARs whose covered bytes hold a header's start: a name that ends with a cpio magic of each ASCII form in front
    of its local extra field, and entry data that holds a tar header's first bytes in front of the next record."""
    files = {}
    for magic in (b"070701", b"070702", b"070707"):
        files[f"jar-name-ending-with-{magic.decode()}"] = forged_jar(folder, f"magic-{magic.decode()}",
                                                                     *name_ending_with(magic))
    files[f"jar-tar-header-{TAR_COVERED}-bytes-in-front-of-a-local-extra-field"] = forged_jar(
        folder, "tar-start", *tar_in_front_of_extra())
    return files


def across_the_end_record(jar, kind):
    """The JAR with the kind's archive from the end record's last field on, the comment's length, and zeros behind it
    to the length that its first two bytes state: the forger writes that field, so a header's first bytes lie in
    covered bytes and its rest in the comment. None where those bytes state less than the archive's rest."""
    at = len(jar) - 2
    data = kind.placed(at, 0)
    if data is None or len(data) < 2:
        return None
    length, = struct.unpack_from("<H", data)
    if length < len(data) - 2:
        return None
    placed = kind.placed(at, length - (len(data) - 2))
    if placed is None or placed[:2] != data[:2] or len(placed) != len(data):
        return None
    return jar[:at] + placed + bytes(length - (len(placed) - 2)), jar[:at] + struct.pack("<H", length) + bytes(length)


# The zip-based formats whose end record ends the signed file.
END_RECORD_FORMATS = ["jar", "apk-v1"]


def end_record_files(name):
    """The format's signed file with each kind that the room matrix finds its readers taking in its comment placed
    across its end record, with those readers, and the same file with zeros in the comment."""
    jar = matrix.FORMATS[name].base.read_bytes()
    assert matrix.end_of_directory(jar) == len(jar) - 22
    files = {}
    for row in ROWS:
        # A row that the matrix holds open, which the module still trusts there, is its concern alone.
        if (row.format, row.room) == (name, "end-comment") and not row.open:
            placed = across_the_end_record(jar, matrix.KINDS[row.kind])
            if placed:
                files[f"{row.kind}-across-the-end-record"] = (*placed, row.readers)
    return files


# ------------------------------------------------------------------------------------------------------ installers
# An installer's free sectors are room, and its allocation table says where each stream's sectors lie: a forger moves a
# sector of a stream that the signature covers between two runs of free sectors, and readers that take an archive at
# any byte of the file read its header in front of that sector and the rest behind. Zeros then fill the file's last
# 74,191 bytes, the widest window in which a reader looks for a zip's end record, where the room is padding.
installers = matrix.forge_installers
INSTALLER_TAIL = 66000 + 8192 - 1


def covered_sector(data):
    """The first stream in sectors of its own that the signature covers (not the signature's streams): its sectors."""
    file = installers.Installer(data)
    for sector in file.chain(file.get(installers.DIR_START)):
        for entry in range(file.at(sector), file.at(sector + 1), installers.ENTRY):
            name = bytes(file.data[entry:entry + 2])
            size = file.get(entry + installers.SIZE)
            if file.data[entry + 66] == 2 and name != b"\x05\x00" and size >= matrix.MINI_STREAM_CUTOFF:
                return file.chain(file.get(entry + installers.START))
    raise RuntimeError("the installer has no stream in sectors of its own")


def installer_around(data, front, back):
    """The installer with `front` at the end of free sectors behind its last one, the second sector of a covered
    stream moved right behind them, `back` in free sectors behind that, and zeros to the end but for the allocation
    table's new sectors."""
    sector = installers.SECTOR
    chain = covered_sector(data)
    padded = data + bytes(-len(data) % sector)
    in_front = -(-len(front) // sector)
    value = (bytes(in_front * sector - len(front)) + front + bytes(sector) + back + bytes(-len(back) % sector) +
             bytes(INSTALLER_TAIL))
    file = installers.Installer(installers.with_free_sectors(padded, value))
    moved = len(padded) // sector - 1 + in_front
    file.data[file.at(moved):file.at(moved + 1)] = data[file.at(chain[1]):file.at(chain[1] + 1)]
    file.data[file.at(chain[1]):file.at(chain[1] + 1)] = bytes(sector)
    file.put(file.fat(chain[0]), moved)
    file.put(file.fat(moved), chain[2] if len(chain) > 2 else installers.END_OF_CHAIN)
    file.put(file.fat(chain[1]), installers.FREE)
    return bytes(file.data), file.at(moved)


def installer_files():
    """The example installer with each kind across a sector of a covered stream between free sectors, with the same
    file with zeros in place of the kind, and the readers that the room matrix finds taking the kind in free sectors
    in front of the file's tail."""
    data = matrix.FORMATS["msi"].base.read_bytes()
    chain = covered_sector(data)
    run = data[installers.Installer(data).at(chain[1]):][:installers.SECTOR]
    files = {}
    halves = {"cpio": lambda: cpio_across(run), "binary-cpio": lambda: cpio_across(run, binary=True),
              "cab": lambda: cabinet_across(run, CABINET), **{kind: functools.partial(stored_across, kind, run)
                                                             for kind in STORED}}
    for kind, make in [*halves.items(), ("zip", None)]:
        readers = ["cpio"] if "cpio" in kind else rows_readers("msi", "free-sectors-before-the-tail", kind)
        if not readers:
            continue
        if kind == "zip":
            front, back = zip_across(run, 0)
            _, at = installer_around(data, front, back)
            front, back = zip_across(run, at - len(front))
        else:
            placed = make()
            if placed is None:
                continue
            front, back = placed
        forged, at = installer_around(data, front, back)
        assert forged[at:at + len(run)] == run
        files[f"{kind}-across-a-covered-sector"] = (forged, installer_around(data, bytes(len(front)),
                                                                            bytes(len(back)))[0], readers)
    return files


# ----------------------------------------------------------------------------------------------------- Mach-O image
# A Mach-O image's super blob places its blobs by the offsets of its index, which no signature covers, and the room of
# the signature that the load command gives holds zeros behind it: a forger moves the code directory away from the
# index and the CMS blob away from the directory, and what lies between them is room, the directory a covered run.


def mach_o_around(data, front, back):
    """The image with `front` between its super blob's index and its code directory, and `back` between that and its
    CMS blob; and where the directory starts. None where the room that the load command gives does not hold them."""
    start = data.index(struct.pack(">I", matrix.SUPER_BLOB))
    size, count = struct.unpack_from(">II", data, start + 4)
    slots = dict(struct.unpack_from(">II", data, start + 12 + 8 * index) for index in range(count))
    directory, cms = slots[0], slots[matrix.CMS_SLOT]
    index_end = 12 + 8 * count
    assert count == 2 and directory == index_end and cms > directory, "a super blob of another layout"
    moved = index_end + len(front)
    blob = (struct.pack(">III", matrix.SUPER_BLOB, size + len(front) + len(back), count) +
            struct.pack(">IIII", 0, moved, matrix.CMS_SLOT, cms + len(front) + len(back)) + front +
            data[start + directory:start + cms] + back + data[start + cms:start + size])
    if start + len(blob) > len(data):
        return None
    return data[:start] + blob + bytes(len(data) - start - len(blob)), start + moved


def mach_o_files():
    """The example Mach-O image with each kind across its code directory, with the same file with zeros in place of
    the kind, and the readers that the room matrix finds taking the kind in its signature, or GNU cpio's and those of
    the parts for its own kinds."""
    data = matrix.FORMATS["macho"].base.read_bytes()
    start = data.index(struct.pack(">I", matrix.SUPER_BLOB))
    directory, = struct.unpack_from(">I", data, start + 16)
    run = data[start + directory:][:struct.unpack_from(">I", data, start + directory + 4)[0]]
    halves = {"tar": lambda: tar_across(run), "cpio": lambda: cpio_across(run),
              "binary-cpio": lambda: cpio_across(run, binary=True), "cab": lambda: cabinet_across(run, CABINET),
              **{kind: functools.partial(stored_across, kind, run) for kind in STORED}}
    files = {}
    for kind, make in [*halves.items(), ("zip", None)]:
        readers = readers_of(kind, "macho") if kind in KINDS else rows_readers("macho", "algorithm-parameters", kind)
        if not readers:
            continue
        if kind == "zip":
            front, back = zip_across(run, 0)
            placed = mach_o_around(data, front, back)
            front, back = zip_across(run, placed[1] - len(front)) if placed else (front, back)
        else:
            halves_made = make()
            if halves_made is None:
                continue
            front, back = halves_made
        placed = mach_o_around(data, front, back)
        if placed is None:
            continue
        assert placed[0][placed[1]:placed[1] + len(run)] == run
        files[f"{kind}-across-the-code-directory"] = (placed[0], mach_o_around(data, bytes(len(front)),
                                                                               bytes(len(back)))[0], readers)
    return files


# ---------------------------------------------------------------------------------------------------- strong names
# A strong-named image's hash leaves out its checksum and its certificate table's entry, 64 covered bytes of the
# optional header apart (its subsystem, sizes and first directories), and the certificate table, which stands behind
# its last section, far from both. The entry points at the table, so only the checksum's four bytes are the forger's
# to write: a header whose signature fits there (a binary cpio header's magic and device, a zip local header's, a
# cabinet's, an ARJ archive's) reads its other fields from the optional header, which GNU cpio takes as they stand.
STRONG_NAME_MAGICS = {"binary-cpio": b"\xc7\x71\0\0", "binary-cpio-big-endian": b"\x71\xc7\0\0",
                      "zip-local-header": b"PK\3\4", "cab": b"MSCF", "arj": b"\x60\xea\0\0"}


def strong_name_files():
    """The example assembly with each signature in its checksum, the assembly as it is, and the readers that the room
    matrix finds taking the kind in its certificate table, or GNU cpio."""
    dll = matrix.FORMATS["strong-name"].base.read_bytes()
    checksum = struct.unpack_from("<I", dll, 0x3C)[0] + 24 + 64
    files = {}
    for name, magic in STRONG_NAME_MAGICS.items():
        kind = name.removesuffix("-big-endian")
        readers = ["cpio"] if kind == "binary-cpio" else rows_readers("strong-name", "certificate-table", kind)
        forged = dll[:checksum] + magic + dll[checksum + len(magic):]
        files[f"{kind}-in-the-checksum{name.removeprefix(kind)}"] = (forged, dll, readers)
    return files


# ------------------------------------------------------------------------------ signatures behind the room, covered
# A program name that osslsigncode writes into the signed attributes as it is given, whose last two bytes are those
# that end a FAT boot sector: 7z, told no type, takes a boot sector at any byte of the certificate table that it writes
# out, whatever its boot code holds, so the sector's jump and sizes in the room in front of the signed attributes and
# its tables and file in the room behind them make a volume whose last two bytes of its first sector a signer wrote.
PROGRAM_NAME = b"Example Tool U\xaa"
FAT_FIELDS = 62
# A program name that is a gzip stream's header (no flags but the text's, a time, the compression and the system) and
# the header of a final stored block of 3855 bytes, with no NUL among them, as osslsigncode takes a name: 7z reads the
# block through the rest of the signed attributes, the signature and into the room behind, where the forger writes
# the payload and the stream's CRC and size.
GZIP_NAME = bytes([0x1F, 0x8B, 0x08, 0x01, 1, 1, 1, 1, 0x02, 0x03, 0x01]) + struct.pack("<HH", 0x0F0F, 0xF0F0)
STORED_BLOCK = 0x0F0F


def named_image(folder, name=PROGRAM_NAME, stem="named"):
    """An image signed by osslsigncode under a program name, as examples/make.sh signs its own."""
    unsigned, signed = folder / f"{stem}-unsigned.exe", folder / f"{stem}.exe"
    subprocess.run([matrix.SOURCE / "tests/fixtures/make_pe.py", "64", "an example program", unsigned], check=True)
    signed.unlink(missing_ok=True)
    subprocess.run([b"osslsigncode", b"sign", b"-certs", bytes(PKI / "rsa-chain.pem"), b"-key", bytes(PKI / "rsa.key"),
                    b"-n", name, b"-in", bytes(unsigned), b"-out", bytes(signed)], check=True,
                   stdout=subprocess.DEVNULL, env=clock_fixed_at("2023-06-01 00:00:00"))
    return signed


def fat_volume(reserved):
    """The payload in a FAT volume of 32 KiB whose tables lie `reserved` sectors on, as mformat and mcopy write it."""
    with tempfile.TemporaryDirectory() as work:
        path = pathlib.Path(work) / PAYLOAD_NAME
        path.write_bytes(PAYLOAD)
        os.utime(path, (1672531200, 1672531200))
        matrix.tool("mformat", "-C", "-i", "out.fat", "-T", "64", "-h", "1", "-s", "32", "-R", str(reserved), "-N",
                    "12345678", "::", cwd=work)
        subprocess.run(["mcopy", "-m", "-i", "out.fat", PAYLOAD_NAME, f"::{PAYLOAD_NAME}"], cwd=work, check=True,
                       env=dict(os.environ, TZ="UTC", MTOOLS_SKIP_CHECK="1"))
        return matrix.made(work, "out.fat")


def fat_ending_in(run, front_end):
    """A FAT volume whose boot sector ends with the first 0x55 0xAA of the run: its jump and sizes in front of the run,
    its tables, as many reserved sectors on as reach past the run, and its file behind. None where the run holds no
    such bytes so close to its start that the sector's fields lie in front of it."""
    at = run.find(b"\x55\xaa")
    if at < 0 or 510 - at < FAT_FIELDS:
        return None
    in_front = 510 - at
    reserved = -(-(in_front + len(run)) // 512)
    volume = fat_volume(reserved)
    return volume[:in_front], bytes(reserved * 512 - in_front - len(run)) + volume[reserved * 512:]


def gzip_from(run, front_end):
    """The rest of the gzip stream that the run's program name starts: the stored block's data on from the name's end,
    the payload among it, and the stream's CRC-32 and size."""
    at = run.find(GZIP_NAME)
    if at < 0 or len(run) - at - len(GZIP_NAME) + len(PAYLOAD) > STORED_BLOCK:
        return None
    covered = run[at + len(GZIP_NAME):]
    data = covered + PAYLOAD + bytes(STORED_BLOCK - len(covered) - len(PAYLOAD))
    return b"", data[len(covered):] + struct.pack("<II", zlib.crc32(data), len(data))


def signature_behind_files(folder):
    """The signed image with the FAT volume whose boot sector's last two bytes its signed attributes hold, and the
    same with zeros in the rooms; and the program name's bytes as they stand in the image."""
    fmt = matrix.Format("pe-named", named_image(folder), matrix.pe, [])
    matrix.PART_TYPES[fmt.name] = "pe"
    base = fmt.base.read_bytes()
    assert PROGRAM_NAME in base
    placed = placed_across(fmt, base, "signed-attributes", fat_ending_in)
    files = {"fat-across-the-signed-attributes": (placed[0], placed[1], ["7z-parts"])} if placed else {}
    gzip = named_image(folder, GZIP_NAME, "gzip-named")
    placed = placed_across(matrix.Format(fmt.name, gzip, matrix.pe, []), gzip.read_bytes(), "signed-attributes",
                           gzip_from)
    if placed:
        files["gzip-across-the-signed-attributes"] = (placed[0], placed[1], ["7z-parts"])
    return fmt, files


# -------------------------------------------------------------------------------------------------------------- OVAL
OVAL = matrix.VERIFIER / "oval/fixtures"


def text_cpio():
    """A cpio archive of the new form that is text alone, as XML may hold it: names without their NUL and padding
    of spaces, which GNU cpio reads as they stand, writing the member out."""
    def record(name, data, fields):
        header = b"070701" + b"".join(b"%08X" % field for field in fields(len(data), len(name))) + name
        return header + b" " * (-len(header) % 4) + data + b" " * (-len(data) % 4)
    member = record(PAYLOAD_NAME.encode(), PAYLOAD, lambda size, name: [1, 0o100644, 0, 0, 1, 0, size, 0, 0, 0, 0,
                                                                          name, 0])
    return member + record(b"TRAILER!!!", b"", lambda size, name: [0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, name, 0])


def encoded_tar(base64):
    """A tar archive of the payload as uuencode writes it, in lines of its own form or of base64 ("begin-base64"),
    opened on a line of its own, which bsdtar decodes in a file of text and reads as the archive it is."""
    import base64 as codec
    import binascii
    import io
    import tarfile
    archive = io.BytesIO()
    with tarfile.open(fileobj=archive, mode="w", format=tarfile.USTAR_FORMAT) as tar:
        member = tarfile.TarInfo(PAYLOAD_NAME)
        member.size, member.mtime = len(PAYLOAD), 1672531200
        tar.addfile(member, io.BytesIO(PAYLOAD))
    data = archive.getvalue()
    if base64:
        return b"\nbegin-base64 644 payload.tar\n" + codec.encodebytes(data) + b"====\n"
    lines = [binascii.b2a_uu(data[at:at + 45]) for at in range(0, len(data), 45)]
    return b"\nbegin 644 payload.tar\n" + b"".join(lines) + b"`\nend\n"


# The kinds that are text alone, and their readers: unar takes a BinHex file in a file that it does not know, GNU cpio
# a cpio header wherever it comes to one, bsdtar a uuencoded archive in a file of text.
TEXT_KINDS = {"binhex": (lambda: matrix.binhex(PAYLOAD_NAME.encode(), PAYLOAD), ["unar"]),
              "cpio": (text_cpio, ["cpio"]),
              "uuencoded": (lambda: encoded_tar(False), ["bsdtar", "bsdtar-pipe"]),
              "base64-block": (lambda: encoded_tar(True), ["bsdtar", "bsdtar-pipe"])}


def oval_files():
    """xmlsec1's signature of OVAL content with each kind that is text alone where nothing of the signature is signed:
    in the text of its object, and in a comment behind its element; and the signature as it was made."""
    signature = (OVAL / "rsa.xml").read_bytes()
    note = b'<Object Id="note">a note</Object>'
    assert note in signature
    rooms = {"object": lambda text: signature.replace(note, note[:-9] + b"<![CDATA[" + text + b"]]>" + note[-9:]),
             "comment": lambda text: None if b"--" in text else signature.rstrip(b"\n") + b"<!--" + text + b"-->\n"}
    files = {}
    for kind, (make, readers) in TEXT_KINDS.items():
        for room, place in rooms.items():
            if (placed := place(make())) is not None:
                files[f"{kind}-in-the-{room}"] = (placed, signature, readers)
    return files


def oval_verdicts(vyrcheck, paths):
    """`oval`'s verdict of each signature over the content, under the thumbprint of its signer's certificate."""
    certificate = subprocess.run(["openssl", "x509", "-in", PKI / "rsa.pem", "-outform", "DER"], check=True,
                                 stdout=subprocess.PIPE).stdout
    thumbprint = hashlib.sha1(certificate).hexdigest()
    found = {}
    for path in paths:
        ran = subprocess.run([vyrcheck, "oval", "--json", "--thumbprint", thumbprint, path, OVAL / "content.xml"],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        found[str(path)] = {"oval": json.loads(ran.stdout.splitlines()[-1])["trusted"]}
    return found


# ------------------------------------------------------------------------------------------------------------ judging
def own_verdicts(vyrcheck, paths):
    """`verify`'s and `module`'s verdicts of JARs signed here, under the root of their signer."""
    roots = paths[0].parent / "pki-roots.dat"
    if not roots.exists():
        subprocess.run([matrix.SOURCE / "scripts/make-database", "roots", roots, PKI / "root.pem"], check=True,
                       stdout=subprocess.DEVNULL)
    found = {}
    for path in paths:
        roads = {"verify": ["verify", "--root", PKI / "root.pem"], "module": ["module", "--root-db", roots]}
        found[str(path)] = {}
        for road, words in roads.items():
            ran = subprocess.run([vyrcheck, *words[:1], "--json", "--trace", "300", "--at", matrix.CLOCK, *words[1:],
                                  path], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            found[str(path)][road] = ran.returncode == 0
            if ran.returncode != 0:
                REFUSED_BECAUSE[str(path)] = refusal_reason(ran.stderr)
    return found


# Why the module refused each file that own_verdicts judged, for the failure of a file that it should have trusted.
REFUSED_BECAUSE = {}


def refusal_reason(trace):
    """The line of the module's trace that names what it found in bytes that no signature covers, else its last."""
    lines = [line.split("\t")[-1].strip() for line in trace.decode(errors="replace").splitlines() if line.strip()]
    return next((line for line in reversed(lines) if "no signature covers" in line), lines[-1] if lines else "")


def judged(vyrcheck, fmt, files, folder, own):
    """Each road's verdict of each file: `own`, a function of the program and the paths that gives them, in place of
    the matrix's roads."""
    paths = {}
    for name, data in files.items():
        paths[name] = folder / f"{name}{matrix.suffix(fmt)}"
        paths[name].write_bytes(data)
    verdicts = (own(vyrcheck, list(paths.values())) if own else
                matrix.verdicts(vyrcheck, fmt, list(paths.values()), folder.parent))
    return {name: verdicts[str(path)] for name, path in paths.items()}, paths


# An OVAL signature as the checks name it; its content is digested whole, the signature alone holds room.
OVAL_FORMAT = matrix.Format("oval", OVAL / "rsa.xml", None, [])


def kind_of(name):
    return name.split("-across-")[0].split("-in-the-")[0]


def check(vyrcheck, fmt, files, folder, own=None, closed=()):
    """Failures of the files of one format: `files` maps a name to the forged bytes, those of the same file without
    the header, which the module must trust as it trusts the signed file, and the readers that may write the payload.
    `closed` names the files whose signed bytes hold the header whole, so that the module refuses the file whatever
    the room holds."""
    out = folder / fmt.name
    out.mkdir(exist_ok=True)
    genuine = {f"{name}-blank": base for name, (_, base, _) in files.items()}
    forged = {name: data for name, (data, _, _) in files.items()}
    verdicts, paths = judged(vyrcheck, fmt, {**forged, **genuine}, out, own)
    jobs = [(name, reader) for name, (_, _, readers) in files.items() for reader in readers
            if fmt.name not in REFUSED_WHOLE]
    with concurrent.futures.ThreadPoolExecutor(matrix.WORKERS) as pool:
        opened = dict(zip(jobs, pool.map(lambda job: matrix.finds(job[1], paths[job[0]], matrix.KINDS.get(kind_of(job[0]))),
                                         jobs)))
    failures, lines = [], []
    for name, (_, _, readers) in files.items():
        blank = [road for road, trusted in verdicts[f"{name}-blank"].items() if trusted]
        if fmt.name in REFUSED_WHOLE:
            still = [road for road, trusted in verdicts[name].items() if trusted]
            lines.append(f"{fmt.name} {name}: the rooms refused whole; trusted by {', '.join(still) or 'none'}")
            if blank or still:
                failures.append(f"{fmt.name} {name}: rooms that a file that is only a signature may not have are "
                                f"trusted by {', '.join(blank + still)}")
            continue
        if name in closed:
            lines.append(f"{fmt.name} {name}: its signed bytes hold the header whole; with zeros in the rooms trusted "
                         f"by {', '.join(blank) or 'none'}")
            if blank:
                failures.append(f"{fmt.name} {name}: a header that the signed bytes hold whole, which its reader reads "
                                f"on into the room, is trusted by {', '.join(blank)} with zeros there")
        elif len(blank) != len(verdicts[f"{name}-blank"]):
            failures.append(f"{fmt.name} {name}: the file without the header is not trusted: {verdicts[name + '-blank']}")
            continue
        kind = kind_of(name)
        taken = [reader for reader in readers if opened[name, reader]]
        still = [road for road, trusted in verdicts[name].items() if trusted]
        lines.append(f"{fmt.name} {name}: read by {', '.join(taken) or 'none'}; trusted by {', '.join(still) or 'none'}")
        if taken and still:
            failures.append(f"{fmt.name} {name}: trusted by {', '.join(still)}; read by {', '.join(taken)}")
        # A kind that stores its member is placed across a run where the room matrix finds its readers taking it, and a
        # kind that is text alone where its reader finds it: one that none of them takes shows nothing of the guard. A
        # strong name's checksum holds a signature alone, whose header's other fields the optional header gives.
        if not taken and ((kind in STORED_KINDS and "-across-" in name) or kind == "arc-marker-covered" or
                          fmt is OVAL_FORMAT):
            failures.append(f"{fmt.name} {name}: no reader of {', '.join(readers)} writes the payload")
        # The guard's zip and cabinet stand for readers besides these (7z finds a cabinet anywhere in a file that it does
        # not know, which a reader that writes the format's parts may not hand it), so only GNU cpio's kinds are held
        # to finding nothing that their readers leave.
        if not taken and len(still) != len(verdicts[name]) and kind in ("tar", "cpio", "binary-cpio"):
            failures.append(f"{fmt.name} {name}: no reader of {', '.join(readers)} writes the payload, and the "
                            f"module trusts it on {', '.join(still) or 'no road'} alone")
    return failures, lines


def main(arguments):
    find_tools_where_debian_puts_them()
    vyrcheck = arguments[0]
    failures, lines = [], []
    with tempfile.TemporaryDirectory() as temporary:
        folder = kept_or(arguments, temporary)
        matrix.prepare(folder)
        global CABINET
        with tempfile.TemporaryDirectory() as work:
            CABINET = cabinet(work)
        ROWS[:] = matrix.read_rows()
        matrix.make_archives()
        placed = signed_format_files()
        for name in SIGNED_FORMATS:
            if not any(placed[name, placement][1] for placement in PLACEMENTS):
                failures.append(f"{name}: nothing placed")
        for (name, placement), (fmt, made, note) in placed.items():
            if not made:
                # A signature of detached content in a room of fixed size (XAR, Mach-O) has no bytes between the
                # two rooms around its content that a signer covers.
                lines.append(f"{name} {placement}: nothing placed: {note}")
                continue
            lines.append(f"{name}: {note}")
            found, said = check(vyrcheck, fmt, made, folder)
            failures += found
            lines += said
        jars = jar_files(folder)
        found, said = check(vyrcheck, matrix.FORMATS["jar"], {name: (forged, blank, ["cpio"]) for name, (forged, blank)
                                                             in jars.items()}, folder, own=own_verdicts)
        failures += found
        lines += said
        lha = {**lha_jar_files(folder), **long_header_jar_files(folder)}
        # A level 2 or 3 header or an ARJ extended header whose covered front states a size that runs on into the room
        # counts by its carry whatever the room holds, as 7z, lhasa and arj read on by that size into what the forger
        # writes there.
        found, said = check(vyrcheck, matrix.FORMATS["jar"], lha, folder, own=own_verdicts,
                            closed={name for name in lha if name.startswith(("lha2-header-of-", "lha3-", "arj-ext", "rar5-"))})
        failures += found + [f"jar {name}: {readers[0]} writes no payload" for name, (_, _, readers) in lha.items()
                             if not any(f"jar {name}: read by {readers[0]}" in line for line in said)]
        lines += said
        found, said = long_header_honest_failures(vyrcheck, folder)
        failures += found
        lines += said
        for name in ARC_MARKER_FORMATS:
            fmt, covered = arc_marker_covered(name)
            lines.append(f"{name}: an ARC marker covered in front of the back room, placed around the "
                         f"{', '.join(covered_name.split('-across-the-')[1] for covered_name in covered) or 'nothing'}")
            if not covered:
                failures.append(f"{name}: no ARC marker covered in front of a room")
            found, said = check(vyrcheck, fmt, covered, folder)
            failures += found
            lines += said
        for name in END_RECORD_FORMATS:
            ends = end_record_files(name)
            lines.append(f"{name}: across the end record: {', '.join(map(kind_of, ends))} placed")
            found, said = check(vyrcheck, matrix.FORMATS[name], ends, folder)
            failures += found
            lines += said
        found, said = check(vyrcheck, OVAL_FORMAT, oval_files(), folder, own=oval_verdicts)
        failures += found
        lines += said
        found, said = check(vyrcheck, matrix.FORMATS["msi"], installer_files(), folder)
        failures += found
        lines += said
        found, said = check(vyrcheck, matrix.FORMATS["macho"], mach_o_files(), folder)
        failures += found
        lines += said
        found, said = check(vyrcheck, matrix.FORMATS["strong-name"], strong_name_files(), folder)
        failures += found
        lines += said
        fmt, behind = signature_behind_files(folder)
        if len(behind) != 2:
            failures.append(f"{fmt.name}: a FAT volume and a gzip stream not both placed around program names")
        found, said = check(vyrcheck, fmt, behind, folder, closed={"gzip-across-the-signed-attributes"})
        failures += found + [f"{fmt.name} {name}: 7z writes no payload" for name in behind
                             if not any(f"{name}: read by 7z-parts" in line for line in said)]
        lines += said
    for line in lines + failures:
        print(line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
