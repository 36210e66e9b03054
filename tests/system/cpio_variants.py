"""The headers that GNU cpio reads from its standard input, mutated field by field, for detector_variants.py to judge
both ways: a variant that GNU cpio writes anything from must be found, and one that it writes nothing from must not.

GNU cpio, given any file on its standard input, passes over bytes until a header of one of its forms starts (the
ASCII forms "070701", "070702" and "070707", the binary one in either byte order, or a 512-byte block whose tar
checksum holds), reads that form alone from then on, and writes each member whose header it takes. Every field of
each form is mutated: at zero, at its limits, at random values, with each bit of its value flipped, and written in the
ways that its reading may take or refuse (spaces, a NUL, a letter at each place); tar headers with their checksum
made right again and left wrong. The variants stand in a file of zeros or behind a self-extracting executable's "MZ",
at offsets of each remainder that the padding of a name or of data depends on.
"""
import os
import pathlib
import random
import re
import struct
import subprocess
import sys
import tempfile

from debian_tools import run_reader

PAYLOAD_NAME, PAYLOAD = "payload.txt", b"not covered by any signature\n"
# A plain file and an executable, at offsets of different remainders by 4.
PLACES = [(0x1003, False), (0x1002, True)]
NEW_FIELDS = ["ino", "mode", "uid", "gid", "nlink", "mtime", "filesize", "devmajor", "devminor", "rdevmajor",
              "rdevminor", "namesize", "check"]
OLD_FIELDS = [("dev", 6), ("ino", 6), ("mode", 6), ("uid", 6), ("gid", 6), ("nlink", 6), ("rdev", 6), ("mtime", 11),
              ("namesize", 6), ("filesize", 11)]
BINARY_FIELDS = ["magic", "dev", "ino", "mode", "uid", "gid", "nlink", "rdev", "mtime-high", "mtime-low", "namesize",
                 "filesize-high", "filesize-low"]
TAR_FIELDS = [("name", 0, 100), ("mode", 100, 8), ("uid", 108, 8), ("gid", 116, 8), ("size", 124, 12),
              ("mtime", 136, 12), ("chksum", 148, 8), ("typeflag", 156, 1), ("linkname", 157, 100)]
RANDOM_VALUES = 3


def written_by_cpio(form, folder):
    """What `cpio -o -H FORM` writes of the payload, with inode and device numbers of zero."""
    path = pathlib.Path(folder) / PAYLOAD_NAME
    path.write_bytes(PAYLOAD)
    os.utime(path, (1672531200, 1672531200))
    return subprocess.run(["cpio", "-o", "-H", form, "--quiet", "--reproducible"], input=PAYLOAD_NAME.encode(),
                          cwd=folder, stdout=subprocess.PIPE, check=True).stdout


def written_by_tar(folder):
    """An old tar header, without magic, as GNU tar writes it."""
    path = pathlib.Path(folder) / PAYLOAD_NAME
    path.write_bytes(PAYLOAD)
    return subprocess.run(["tar", "--format=v7", "--owner=0", "--group=0", "--mtime=2023-01-01 00:00:00Z", "-cf", "-",
                           PAYLOAD_NAME], cwd=folder, stdout=subprocess.PIPE, check=True).stdout


def values(bits, rng):
    """Values of a field of `bits` bits: zero, the largest, random ones, and the field's own with each bit flipped
    (flip is applied by the caller)."""
    top = (1 << bits) - 1
    return [("zero", 0), ("largest", top), ("half", top >> 1)] + \
        [(f"random-{index}", rng.randrange(top + 1)) for index in range(RANDOM_VALUES)]


def texts(width, digits):
    """Texts of a field beyond its values: spaces in front, a NUL and a letter at each place, a sign, lower case."""
    forms = [("spaces-in-front", b"  " + digits[2:]), ("spaces-behind", digits[2:] + b"  "),
             ("all-spaces", b" " * width), ("plus", b"+" + digits[1:]), ("lower-case", digits.lower())]
    for place in range(width):
        forms.append((f"nul-at-{place}", digits[:place] + b"\0" + digits[place + 1:]))
        forms.append((f"letter-at-{place}", digits[:place] + b"x" + digits[place + 1:]))
    return forms


def ascii_variants(data, magic_size, fields, base, rng):
    """The header's fields, each of (name, width), mutated in place; `base` is 16 or 8."""
    header_size = magic_size + sum(width for _, width in fields)
    for bit in range(8 * magic_size):
        changed = bytearray(data)
        changed[bit // 8] ^= 1 << (bit % 8)
        yield f"magic-bit-{bit}", bytes(changed)
    at = magic_size
    for name, width in fields:
        digits = data[at:at + width]
        own = int(digits, base)
        bits = width * (4 if base == 16 else 3)
        spelled = (lambda value: b"%0*X" % (width, value)) if base == 16 else (lambda value: b"%0*o" % (width, value))
        forms = [(label, spelled(value)) for label, value in values(bits, rng)]
        forms += [(f"bit-{bit}", spelled(own ^ (1 << bit))) for bit in range(bits)]
        forms += texts(width, digits)
        for label, text in forms:
            yield f"{name}-{label}", data[:at] + text + data[at + width:]
        at += width
    assert at == header_size


def binary_variants(data, big_endian, rng):
    order = ">" if big_endian else "<"
    header = list(struct.unpack("<13H", data[:26]))
    rest = data[26:]

    def packed(fields):
        return struct.pack(order + "13H", *fields) + rest
    yield "as-written", packed(header)
    for index, name in enumerate(BINARY_FIELDS):
        forms = values(16, rng) + [(f"bit-{bit}", header[index] ^ (1 << bit)) for bit in range(16)]
        for label, value in forms:
            fields = list(header)
            fields[index] = value
            yield f"{name}-{label}", packed(fields)


def named_binary(data, name, big_endian):
    """The binary archive's first member under another name field: its size, then the name and its padding."""
    order = ">" if big_endian else "<"
    fields = list(struct.unpack("<13H", data[:26]))
    old = fields[10]
    old_end = 26 + old + (old % 2)
    fields[10] = len(name)
    return struct.pack(order + "13H", *fields) + name + bytes(len(name) % 2) + data[old_end:]


def named_new(data, name):
    old = int(data[94:102], 16)
    old_end = 110 + old + (-(110 + old) % 4)
    start = data[:94] + b"%08X" % len(name) + data[102:110] + name
    return start + bytes(-len(start) % 4) + data[old_end:]


def tar_checksum(header):
    changed = bytearray(header)
    changed[148:156] = b" " * 8
    return sum(changed)


def with_tar_checksum(header):
    changed = bytearray(header)
    changed[148:156] = b"%06o\0 " % tar_checksum(header)
    return bytes(changed)


def tar_variants(data, rng):
    header, rest = data[:512], data[512:]
    for name, at, width in TAR_FIELDS:
        field = header[at:at + width]
        forms = []
        if name in ("name", "linkname"):
            forms = [("empty", b""), ("nul-in-front", b"\0" + field[1:]), ("trailer", b"TRAILER!!!"),
                     ("dot", b"."), ("full", b"n" * width), ("high", b"\xc8" * 20)]
            forms += [(f"first-bit-{bit}", bytes([field[0] ^ (1 << bit)]) + field[1:]) for bit in range(8)]
            forms = [(label, text.ljust(width, b"\0")[:width]) for label, text in forms]
        elif name == "typeflag":
            forms = [(f"{value:#04x}", bytes([value])) for value in range(256)]
        else:
            digits = field.rstrip(b"\0 ")
            own = int(digits, 8)
            spaces = width - len(digits)
            bits = 3 * len(digits)

            def spelled(value):
                return (b"%0*o" % (len(digits), value)).ljust(width, b"\0")[:width]
            forms = [(label, spelled(value)) for label, value in values(bits, rng)]
            forms += [(f"bit-{bit}", spelled(own ^ (1 << bit))) for bit in range(bits)]
            forms += [(label, text.ljust(width, b"\0")[:width]) for label, text in texts(len(digits), digits)]
            forms += [("eight-digits", b"%0*o" % (width, own)), ("seven-digits-and-space", b"%0*o " % (width - 1, own)),
                      ("digits-and-space", digits + b" " * spaces), ("high", b"\xff" * width)]
        for label, text in forms:
            changed = header[:at] + text + header[at + width:]
            if name == "chksum":
                yield f"{name}-{label}", changed + rest
                continue
            yield f"{name}-{label}-checksum-right", with_tar_checksum(changed) + rest
            if changed != header:
                yield f"{name}-{label}-checksum-wrong", changed + rest
    # Links of each kind to a name that is not there.
    for kind, label in ((b"1", "hard"), (b"2", "symbolic")):
        linked = header[:156] + kind + b"target".ljust(100, b"\0") + header[257:]
        yield f"{label}-link-to-a-name", with_tar_checksum(linked) + rest
    # A checksum that a signed sum gives, which GNU cpio does not take.
    high = bytearray(header)
    high[20:100] = b"\xc8" * 80
    signed = sum(byte - 256 if byte >= 128 else byte for byte in high[:148] + b" " * 8 + high[156:])
    high[148:156] = b"%06o\0 " % signed
    yield "checksum-of-the-signed-sum", bytes(high) + rest


def member(form, name, mode, data, mtime=1672531200, ino=0, nlink=1, dev=0):
    """A header of `form` (newc, crc, odc, bin, bin-big-endian) for a member of that name, mode and data, as GNU cpio
    lays it out, with its name and data padded; of inode `ino` on device `dev` (the new forms' minor number)."""
    name = name + b"\0"
    if form in ("newc", "crc"):
        check = sum(data) & 0xFFFFFFFF if form == "crc" else 0
        fields = (ino, mode, 0, 0, nlink, mtime, len(data), 0, dev, 0, 0, len(name), check)
        out = (b"070702" if form == "crc" else b"070701") + b"".join(b"%08X" % value for value in fields) + name
        out += bytes(-len(out) % 4)
        return out + data + bytes(-len(data) % 4)
    if form == "odc":
        fields = ((dev, 6), (ino, 6), (mode, 6), (0, 6), (0, 6), (nlink, 6), (0, 6), (mtime, 11), (len(name), 6),
                  (len(data), 11))
        return b"070707" + b"".join(b"%0*o" % (width, value) for value, width in fields) + name + data
    order = ">" if form == "bin-big-endian" else "<"
    header = struct.pack(order + "13H", 0o70707, dev, ino, mode, 0, 0, nlink, 0, mtime >> 16, mtime & 0xFFFF,
                         len(name), len(data) >> 16, len(data) & 0xFFFF)
    return header + name + bytes(len(name) % 2) + data + bytes(len(data) % 2)


# The types whose data GNU cpio reads or passes over by the member's name, and a link and a regular file beside them.
SPECIAL_TYPES = {"fifo": 0o010000, "character-device": 0o020000, "folder": 0o040000, "block-device": 0o060000,
                 "socket": 0o140000, "link": 0o120000, "regular": 0o100000}
# Names that GNU cpio finds there already (dots and slashes alone, and an empty one, for which it takes "."), and one
# that it makes anew.
SPECIAL_NAMES = {"dot": b".", "dot-slash": b"./", "dots-and-slashes": b".//.", "empty": b"", "new": b"member"}


def special_members():
    """(form, name, archive) for a member of each type of SPECIAL_TYPES under each name of SPECIAL_NAMES, in each
    form, whose data holds the payload's member, a trailer or other bytes, with a trailer, the payload's member or
    nothing behind it, and with its data's size past the end of the file: what GNU cpio reads behind the member
    depends on its type and on whether its name is there already."""
    for form in ("newc", "odc", "bin", "bin-big-endian"):
        payload = member(form, PAYLOAD_NAME.encode(), 0o100644, PAYLOAD)
        trailer = member(form, b"TRAILER!!!", 0, b"")
        layouts = {"payload-in-data-trailer-behind": (payload, trailer),
                   "payload-in-data-nothing-behind": (payload, b""),
                   "bytes-in-data-payload-behind": (b"x" * 7, payload + trailer),
                   "trailer-in-data-payload-behind": (trailer, payload + trailer)}
        for type_name, kind in SPECIAL_TYPES.items():
            for label, name in SPECIAL_NAMES.items():
                mode = kind | 0o644
                for layout, (data, behind) in layouts.items():
                    yield form, f"{type_name}-named-{label}-{layout}", member(form, name, mode, data) + behind
                # Data past the end of the file, with the payload's member right behind the name.
                first = member(form, name, mode, bytes(0x7000))
                yield form, f"{type_name}-named-{label}-data-past-the-end", first[:-0x7000] + payload + trailer
        # A folder of a name that is there already, which gives the folder its mode, or of a new one, and a member of
        # another type behind it, which GNU cpio makes there as root.
        for label in ("dot", "dots-and-slashes", "new"):
            folder = member(form, SPECIAL_NAMES[label], SPECIAL_TYPES["folder"] | 0o644, b"")
            for type_name in ("fifo", "character-device", "folder", "link", "regular"):
                second = member(form, b"second", SPECIAL_TYPES[type_name] | 0o644, b"target" * (type_name == "link"))
                yield form, f"folder-named-{label}-then-{type_name}", folder + second + trailer


def stoppers():
    """(form, name, archive) for an archive that starts with a trailer, which 7z opens empty and then tries no place
    behind, and with one field of that trailer as 7z refuses it, where it goes on to the payload's archive behind: name
    padding that is not zeros, a mode past 16 bits and, in the new forms, a device's major number in a header of
    another type than a device (7z asks the last only of an archive's first header). GNU cpio ends at any of them."""
    trailer_name = b"TRAILER!!!"
    for form in ("newc", "crc", "odc", "bin", "bin-big-endian"):
        ascii_form = form in ("newc", "crc", "odc")
        new_form = form in ("newc", "crc")

        def made(mode=0, rdev_major=0, form=form, new_form=new_form):
            header = member("newc" if form == "crc" else form, trailer_name, mode, b"")
            if new_form:
                header = b"070702" * (form == "crc") + header[6 * (form == "crc"):]
                header = header[:6 + 8 * 9] + b"%08X" % rdev_major + header[6 + 8 * 10:]
            return header
        payload = member("newc" if form == "crc" else form, PAYLOAD_NAME.encode(), 0o100644, PAYLOAD)
        if form == "crc":
            payload = b"070702" + payload[6:]
        behind = payload + made()
        yield form, "trailer-then-payload", made() + behind
        fixed = {"newc": 110, "crc": 110, "bin": 26, "bin-big-endian": 26}
        if form in fixed:
            plain = made()
            name_end = fixed[form] + len(trailer_name) + 1
            pad_end = len(plain)
            yield form, "trailer-name-padded-with-ones", plain[:name_end] + b"\1" * (pad_end - name_end) + behind
        if ascii_form:
            yield form, "trailer-mode-past-16-bits", made(mode=0o100644 | 1 << 16) + behind
        if new_form:
            yield form, "trailer-device-major-of-a-regular-file", made(mode=0o100644, rdev_major=1) + behind
            yield form, "trailer-device-major-of-a-character-device", made(mode=0o020644, rdev_major=1) + behind


def mutated(folder, seed=46):
    """(form, name, archive) for each mutation, the archive starting with the mutated header."""
    rng = random.Random(seed)
    new, crc, old, binary = (written_by_cpio(form, folder) for form in ("newc", "crc", "odc", "bin"))
    new_fields = [(name, 8) for name in NEW_FIELDS]
    for form, data in (("newc", new), ("crc", crc)):
        yield from ((form, name, variant) for name, variant in ascii_variants(data, 6, new_fields, 16, rng))
        for label, name in (("nul-padded", b"payload.txt\0\0\0\0\0\0"), ("unterminated", b"payload.txt"),
                            ("empty", b"\0"), ("none", b""), ("trailer", b"TRAILER!!!\0")):
            yield form, f"name-{label}", named_new(data, name)
    yield from (("odc", name, variant) for name, variant in ascii_variants(old, 6, OLD_FIELDS, 8, rng))
    for big_endian in (False, True):
        form = "bin-big-endian" if big_endian else "bin"
        yield from ((form, name, variant) for name, variant in binary_variants(binary, big_endian, rng))
        for label, name in (("nul-padded", b"payload.txt\0\0\0\0\0\0"), ("unterminated", b"payload.txt"),
                            ("nuls-only", b"\0\0\0\0"), ("empty", b"\0"), ("none", b""),
                            ("trailer", b"TRAILER!!!\0")):
            yield form, f"name-{label}", named_binary(binary, name, big_endian)
    yield from (("tar-v7", name, variant) for name, variant in tar_variants(written_by_tar(folder), rng))


def placed(data, at, executable):
    start = bytearray(at)
    if executable:
        start[:2] = b"MZ"
    return bytes(start) + data


def variants(folder):
    """(kind, name, file) for each mutation at each place."""
    for form, name, data in mutated(folder):
        for at, executable in PLACES:
            yield form, f"{name}-{'sfx' if executable else 'plain'}-at-{at:#x}", placed(data, at, executable)


def trailer_files():
    """(form, name, archive) for a file that starts with a trailer in each form, as GNU cpio writes one of no member:
    alone, with zeros or the payload's member behind it, and the payload's member behind a trailer at a file's start,
    which 7z, recognising the file as cpio there, opens empty."""
    for form in ("newc", "crc", "odc", "bin", "bin-big-endian"):
        trailer = member(form, b"TRAILER!!!", 0, b"")
        if form == "crc":
            trailer = b"070702" + trailer[6:]
        payload = member(form, PAYLOAD_NAME.encode(), 0o100644, PAYLOAD)
        yield form, "trailer-alone", trailer
        yield form, "trailer-in-a-block", trailer + bytes(-len(trailer) % 512)
        yield form, "trailer-payload-behind", trailer + payload + trailer
        yield form, "trailer-at-0x1003-payload-behind", placed(trailer + payload + trailer, 0x1003, False)


# Members of one device and inode number, which 7z takes for links to one file: the empty ones in front of the next
# with data take its data, and each behind the first is made as a hard link to the first's name once the file of its
# own name is gone, which, told -y, leaves nothing where the two names are one. Told to skip a file that is there (as a
# user who answers no to its question, or stops it), it keeps the first one's. (name, inode, data, fields), in order;
# names long enough that a binary header behind the first reaches past a signed file's covered start.
A, B = PAYLOAD_NAME.encode(), b"payload-link.txt"
LINK_GROUPS = {
    "one-name-empty-then-data": [(A, 5, False, {}), (A, 5, True, {})],
    "one-name-both-empty": [(A, 5, False, {}), (A, 5, False, {})],
    "one-name-three": [(A, 5, False, {"nlink": 3}), (A, 5, False, {"nlink": 3}), (A, 5, True, {"nlink": 3})],
    "one-name-of-one-link": [(A, 5, False, {"nlink": 1}), (A, 5, True, {"nlink": 1})],
    "one-name-behind-a-file-of-that-name": [(A, 9, True, {}), (A, 5, False, {}), (A, 5, True, {})],
    "one-name-fifo-first": [(A, 5, False, {"mode": 0o010644}), (A, 5, True, {})],
    "two-names": [(A, 5, False, {}), (B, 5, True, {})],
    "names-a-b-a": [(A, 5, False, {}), (B, 5, False, {}), (A, 5, True, {})],
    "names-a-a-b": [(A, 5, False, {}), (A, 5, False, {}), (B, 5, True, {})],
    "one-name-data-then-empty": [(A, 5, True, {}), (A, 5, False, {})],
    "one-name-two-inodes": [(A, 5, False, {}), (A, 6, True, {})],
    "one-name-two-devices": [(A, 5, False, {"dev": 1}), (A, 5, True, {})],
    "one-name-symbolic-link-last": [(A, 5, False, {}), (A, 5, True, {"mode": 0o120777})],
}
# The forms in which each group is made: every form for the first, the new one for the others.
LINK_GROUP_FORMS = ("newc", "crc", "odc", "bin", "bin-big-endian")


def link_group_variants():
    """(form, name, file) for each of LINK_GROUPS, with the payload for data, at a file's start and behind a header of
    another form, which GNU cpio reads alone from then on, so that it never comes to the group and 7z alone reads it.
    The judge runs 7z on them told -y and told to skip files that are there."""
    for label, members in LINK_GROUPS.items():
        for form in LINK_GROUP_FORMS if label == "one-name-empty-then-data" else ("newc",):
            data = b"".join(member(form, name, fields.get("mode", 0o100644), PAYLOAD * has_data, ino=ino,
                                   nlink=fields.get("nlink", 2), dev=fields.get("dev", 0))
                            for name, ino, has_data, fields in members) + member(form, b"TRAILER!!!", 0, b"")
            yield form, f"link-group-{label}-at-start", data
            binary = form.startswith("bin")
            other = b"070707" if binary else b"\xc7\x71"
            at = 0x1002 if binary else 0x1003
            yield form, f"link-group-{label}-behind-another-form-at-{at:#x}", other + bytes(at - len(other)) + data


def special_variants():
    """(kind, name, file) for each of special_members at each place, and each of trailer_files at the start."""
    for form, name, data in list(special_members()) + list(stoppers()):
        for at, executable in PLACES:
            yield form, f"{name}-{'sfx' if executable else 'plain'}-at-{at:#x}", placed(data, at, executable)
    yield from ((form, f"{name}-at-start", data) for form, name, data in trailer_files())
    yield from link_group_variants()


# A user without the privilege to make devices, as whom GNU cpio is run too where the test runs as root.
NOBODY = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
# GNU cpio as users run it on an archive. It writes a member wherever its name leads, so a forged name such as ".."
# or "/" would change the folders around the test's, even /tmp's mode: members are written below the folder, as the
# names say from there on, which writes the same members.
CPIO_EXTRACT = ["cpio", "-i", "-d", "--quiet", "--no-absolute-filenames"]


def cpio_writes(path, as_nobody=False):
    """Whether GNU cpio, given the file on its standard input as users run it (cpio -id), writes anything: a member
    of any type, under any name, as it would as root."""
    with tempfile.TemporaryDirectory() as folder:
        data = pathlib.Path(path).read_bytes()
        if as_nobody:
            os.chmod(folder, 0o777)
        ran = run_reader((NOBODY if as_nobody else []) + CPIO_EXTRACT, input=data, cwd=folder,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        # A member named "." gives the folder its mode, which may deny its owner a look inside.
        os.chmod(folder, 0o700)
        wrote = any(True for _ in pathlib.Path(folder).iterdir())
        # Without root's privileges, an attempt counts too where only those privileges keep it from writing: a device
        # to make, or a member of any type in a folder whose mode a member named "." took away.
        refused = re.compile(rb"Cannot mknod: Operation not permitted|"
                             rb"Cannot (open|mknod|mkdir|symlink to [^:]*): Permission denied")
        return wrote or ((as_nobody or os.geteuid() != 0) and refused.search(ran.stderr) is not None)


# ------------------------------------------------------------------------------------------------------ honest set
VERIFIER = pathlib.Path(__file__).resolve().parents[1] / "component/crypto/file_signature_verifier"
# A cabinet, an installer and a catalogue that osslsigncode signs and stamps.
STAMPED = pathlib.Path(__file__).resolve().parents[1] / "cli/module/fixtures"
# Every second of the days whose dates spell a magic where signers write them: 2007-07-01, -02 and -07 (the date
# itself, and on the 7th the hours and minutes too), 2026-11-07 (07:01 on the 7th of a month) and 2026-12-01 (07:07:02
# on any day), in the certificates' validity and the stamps' times.
SPELLING_DAYS = [(2007, 7, 1), (2007, 7, 2), (2007, 7, 7), (2026, 11, 7), (2026, 12, 1)]
# Numbered and random names of a central directory, as Python's zipfile writes them.
DIRECTORY_ENTRIES = 100_000
# The seconds at which GNU cpio is run on a time where the guard finds nothing, from each day and field.
SAMPLED_SECONDS = 6


def signature_templates():
    """The signatures as their signers write them, stamped where the signer stamps: a PE image's certificate table, a
    cabinet's and an installer's signature and a catalogue (osslsigncode), a JAR's signature block (jarsigner), and an
    APK's signing block (apksigner), whose certificate holds its only times."""
    import zipfile
    sys.path.insert(0, str(VERIFIER / "msi/fixtures"))
    import forge_installers
    pe = (VERIFIER / "fixtures/stamped.exe").read_bytes()
    optional = struct.unpack_from("<I", pe, 0x3C)[0] + 24
    entry = optional + (112 if pe[optional:optional + 2] == b"\x0b\x02" else 96) + 4 * 8
    table, size = struct.unpack_from("<II", pe, entry)
    # The header's reserved bytes, behind its 36 bytes and the sizes of the reserved parts, hold the signature's offset
    # and size behind four bytes of their own.
    cabinet = (STAMPED / "stamped.cab").read_bytes()
    offset, length = struct.unpack_from("<II", cabinet, 36 + 4 + 4)
    installer = forge_installers.Installer((STAMPED / "stamped.msi").read_bytes())
    stream = installer.entry("\x05DigitalSignature")
    stream_size = installer.get(stream + forge_installers.SIZE)
    sectors = installer.chain(installer.get(stream + forge_installers.START))
    installer_signature = b"".join(installer.data[installer.at(sector):installer.at(sector + 1)] for sector in sectors)
    with zipfile.ZipFile(VERIFIER / "zip/fixtures/stamped.jar") as jar:
        block = next(name for name in jar.namelist() if name.endswith((".RSA", ".EC", ".DSA")))
        signature_block = jar.read(block)
    # An APK's signing block ends where its central directory starts, and is led by its size.
    apk = (VERIFIER / "apk/fixtures/v2.apk").read_bytes()
    directory = struct.unpack_from("<I", apk, apk.rfind(b"PK\x05\x06") + 16)[0]
    signing_block = apk[directory - 8 - struct.unpack_from("<Q", apk, directory - 24)[0]:directory]
    return {"pe-certificate-table": pe[table + 8:table + size], "cabinet-signature": cabinet[offset:offset + length],
            "installer-signature": bytes(installer_signature[:stream_size]),
            "catalogue": (STAMPED / "stamped.cat").read_bytes(), "jar-signature-block": signature_block,
            "apk-signing-block": signing_block}


def time_fields(der):
    """Where each UTCTime (13 bytes) and GeneralizedTime (15 bytes) of the structure holds its text: a certificate's
    notBefore and notAfter, a signer's signingTime, a stamp's genTime."""
    import re
    return [(match.start(1), 13) for match in re.finditer(rb"\x17\x0d(\d{12}Z)", der)] + \
        [(match.start(1), 15) for match in re.finditer(rb"\x18\x0f(\d{14}Z)", der)]


def time_text(second, width):
    import time
    text = time.strftime("%Y%m%d%H%M%SZ", time.gmtime(second)).encode()
    return text[2:] if width == 13 else text


def with_time(der, at, width, second):
    return der[:at] + time_text(second, width) + der[at + width:]


def numbered_directory(folder, names):
    """A zip of empty entries of those names, as Python's zipfile writes it, and where its central directory starts."""
    import zipfile
    path = pathlib.Path(folder) / "directory.zip"
    with zipfile.ZipFile(path, "w") as archive:
        for name in names:
            archive.writestr(zipfile.ZipInfo(name, (2026, 1, 1, 0, 0, 0)), b"")
    data = path.read_bytes()
    end = data.rfind(b"PK\x05\x06")
    return data, struct.unpack_from("<I", data, end + 16)[0]


def directories(folder):
    """The central directories, each with its end record, as files of their own: GNU cpio reads them as a stream from
    their first byte, and the guard searches all of them as room."""
    rng = random.Random(100_000)
    alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./"
    sets = {"numbered": [f"assets/img_{index:08d}.png" for index in range(DIRECTORY_ENTRIES)],
            "random": ["".join(rng.choice(alphabet) for _ in range(rng.randrange(4, 60))) + f"{index}"
                       for index in range(DIRECTORY_ENTRIES)]}
    for name, names in sets.items():
        data, start = numbered_directory(folder, names)
        yield name, data[start:]
