"""Mutations of a tar header's fields and of a UDIF disk image's trailer, for detector_variants.py.

A tar header is made by GNU tar (ustar, GNU and v7 formats), and each of its fields is set to nothing, to spaces, to
its limits, to digits that are not octal, to base 256, to random values and with each bit of its first byte flipped,
with the checksum made right in GNU tar's form behind each; the checksum field is written in each form that some
reader reads, summed as unsigned or as signed bytes. Readers of tar take a header at the start of a file or of a part
alone, 7z also around its "ustar" anywhere in the first 8 MiB, and GNU cpio a 512-byte block whose checksum holds at
any byte of its standard input. A disk image's trailer is made as room_matrix.dmg_at lays it out.
"""
import base64
import os
import pathlib
import random
import struct
import subprocess
import tempfile

import room_matrix
from debian_tools import run_reader

PAYLOAD_NAME, PAYLOAD = room_matrix.PAYLOAD_NAME, room_matrix.PAYLOAD
# Kinds whose readers take a variant wherever they write anything from it, as a member of any type or name does.
WRITES_ANYTHING = {"tar", "dmg"}
# lsar lists what unar writes, and unar writes members of any name.
TAR_READERS = ["tar", "tarfile", "bsdtar", "bsdtar-pipe", "7z", "7z-typed", "unar", "cpio"]
# A tar header that does not start the file: 7z finds it by its magic, GNU cpio by its checksum.
PLACED_TAR_READERS = ["7z", "7z-typed", "cpio"]
DMG_READERS = ["7z", "7z-typed", "qemu-img-dmg"]
DMG_READ_FIELDS = ("as-made", "version", "header-size", "signature", "data-fork", "resource-fork", "xml")

# The fields of a header, (name, offset, size), and which hold octal numbers.
TAR_FIELDS = {"name": (0, 100), "mode": (100, 8), "uid": (108, 8), "gid": (116, 8), "size": (124, 12),
              "mtime": (136, 12), "checksum": (148, 8), "typeflag": (156, 1), "linkname": (157, 100),
              "magic": (257, 6), "version": (263, 2), "uname": (265, 32), "gname": (297, 32),
              "devmajor": (329, 8), "devminor": (337, 8), "prefix": (345, 155)}
NUMBERS = ("mode", "uid", "gid", "size", "mtime", "devmajor", "devminor")


def checksum_sum(header, signed=False):
    """The sum of the header's bytes with its checksum field taken as spaces."""
    return 256 + sum((byte - 256 if byte >= 128 else byte) if signed else byte
                     for index, byte in enumerate(header[:512]) if not 148 <= index < 156)


def octal(value, width=6):
    return b"%0*o" % (width, value) if value >= 0 else b"-%0*o" % (width, -value)


def with_checksum(tar, form, signed=False):
    header = bytearray(tar)
    field = form(checksum_sum(header, signed))
    if field is None:
        return None
    header[148:156] = field.ljust(8, b"\0")[:8]
    return bytes(header)


# Checksum fields in the forms that some reader may take: the standard one, white space of every kind in front and
# behind, signs, Python's prefix and underscores, base 256 positive and negative, a NUL in front, bytes behind.
CHECKSUM_FORMS = {
    "standard": lambda s: octal(s) + b"\0 ",
    "spaces-in-front": lambda s: b"  " + octal(s, 5),
    "tab-in-front": lambda s: b"\t" + octal(s) + b"\0",
    "newline-in-front": lambda s: b"\n" + octal(s) + b"\0",
    "vertical-tab-in-front": lambda s: b"\x0b" + octal(s) + b"\0",
    "carriage-return-in-front": lambda s: b"\r" + octal(s) + b"\0",
    "separator-in-front": lambda s: b"\x1c" + octal(s) + b"\0",
    "tab-behind": lambda s: octal(s) + b"\t\0",
    "plus": lambda s: b"+" + octal(s) + b"\0",
    "minus-of-the-negative": lambda s: b"-" + octal(-s) + b"\0",
    "underscore": lambda s: octal(s)[:3] + b"_" + octal(s)[3:] + b"\0",
    "prefix": lambda s: b"0o" + octal(s, 5) + b"\0",
    "prefix-underscore": lambda s: b"0o_" + octal(s, 5),
    "base-256": lambda s: b"\x80" + s.to_bytes(7, "big") if s >= 0 else None,
    "base-256-negative": lambda s: b"\xff" + (s + (1 << 56)).to_bytes(7, "big") if s < 0 else None,
    "nul-in-front": lambda s: b"\0" + octal(s) + b"\0",
    "letter-behind": lambda s: octal(s) + b"x ",
    "eight-digits": lambda s: octal(s, 8),
    "seven-digits-and-space": lambda s: octal(s, 7) + b" ",
    "one-more": lambda s: octal(s + 1) + b"\0 ",
    "one-less": lambda s: octal(s - 1) + b"\0 ",
    "empty": lambda s: b"",
    "spaces": lambda s: b" " * 8,
}


def gnu_tar(folder, form):
    """The archive that GNU tar writes of the payload in `form` (ustar, gnu, v7)."""
    room_matrix.tool("tar", f"--format={form}", "--owner=0", "--group=0", "--mtime=2023-01-01 00:00:00Z", "-cf",
                     f"out-{form}.tar", PAYLOAD_NAME, cwd=folder, clock=False)
    return room_matrix.made(folder, f"out-{form}.tar")


def set_field(header, field, value):
    offset, size = TAR_FIELDS[field]
    changed = bytearray(header)
    changed[offset:offset + size] = value.ljust(size, b"\0")[:size]
    return changed


def number_values(header, field, rng):
    """A numeric field's values: nothing, spaces, its limits, digits that are not octal, base 256, random ones, and its
    own value with each bit of its first byte flipped."""
    offset, size = TAR_FIELDS[field]
    own = bytes(header[offset:offset + size])
    value = int(own.rstrip(b"\0 ") or b"0", 8)
    values = {"nuls": b"", "spaces": b" " * size, "largest": b"7" * (size - 1), "full": b"7" * size,
              "digit-8": b"8" + own[1:], "letter": b"x" + own[1:], "spaces-in-front": b"  " + own[:size - 3],
              "base-256": b"\x80" + value.to_bytes(size - 1, "big"),
              "base-256-negative": b"\xff" * size, "random": octal(rng.randrange(8 ** (size - 1)), size - 1)}
    values.update({f"bit-{bit}": bytes([own[0] ^ (1 << bit)]) + own[1:] for bit in range(8)})
    if field not in ("mode", "size", "mtime"):
        # Fields that no reader checks further than its digits: a sample of those values.
        values = {name: values[name] for name in ("nuls", "spaces", "full", "letter", "base-256", "bit-0", "bit-6")}
    return values


TEXT_VALUES = {
    "name": {"empty": b"", "slash-in-front": b"/" + PAYLOAD_NAME.encode(), "dot-dot": b"../" + PAYLOAD_NAME.encode(),
             "dot": b"./" + PAYLOAD_NAME.encode(), "folder": b"a/" + PAYLOAD_NAME.encode(),
             "no-nul": PAYLOAD_NAME.encode().rjust(100, b"a"), "high": b"\xc8" + PAYLOAD_NAME.encode(),
             "dot-alone": b".", "slash-alone": b"/"},
    "linkname": {"named": b"target", "no-nul": b"t" * 100},
    "magic": {"nuls": b"", "gnu": b"ustar ", "upper": b"USTAR\0", "no-nul": b"ustarx", "spaces": b" " * 6},
    "version": {"nuls": b"", "gnu": b" \0", "one": b"01", "spaces": b"  "},
    "uname": {"empty": b"", "no-nul": b"u" * 32, "high": b"\xc8\xc8", "unknown": b"nosuchuser"},
    "gname": {"empty": b"", "no-nul": b"g" * 32, "unknown": b"nosuchgroup"},
    "prefix": {"folder": b"a", "no-nul": b"p" * 155, "slash": b"/", "high": b"\xc8"},
}
TYPEFLAGS = b"0\x001234567xgLKADMSVN\xff"


def tar_field_mutations(folder, rng=None):
    """(name, header and what follows it, exact) for every field of GNU tar's ustar header, with the checksum made
    right in GNU tar's form behind each, and for a GNU header's magic and a v7 header without one."""
    rng = rng or random.Random(46)
    ustar = bytearray(gnu_tar(folder, "ustar"))
    standard = CHECKSUM_FORMS["standard"]

    def righted(changed):
        return with_checksum(changed, standard)
    yield "as-made", bytes(ustar), True
    for field in NUMBERS:
        for name, value in number_values(ustar, field, rng).items():
            yield f"{field}-{name}", righted(set_field(ustar, field, value)), True
    # A member that writes nothing (a name of a slash alone) leads readers on to the header behind its data, here
    # blocks of zeros. A hard link to a name that is not there 7z writes where a member in front of it wrote that
    # name: judged one way.
    for field, values in TEXT_VALUES.items():
        for name, value in values.items():
            yield f"{field}-{name}", righted(set_field(ustar, field, value)), True
    for flag in TYPEFLAGS:
        for linkname in (b"", b"target") if flag in b"0127" else (b"",):
            changed = set_field(set_field(ustar, "typeflag", bytes([flag])), "linkname", linkname)
            yield (f"typeflag-{flag:#x}{'-linked' if linkname else ''}", righted(changed),
                   flag != ord("1") or not linkname)
    # The end of the archive: no zero blocks, one, the data cut short of its block, a block of other bytes behind.
    member = bytes(ustar[:1024])
    yield "no-end-blocks", member, True
    yield "one-end-block", member + bytes(512), True
    yield "data-unpadded", member[:512 + len(PAYLOAD)], True
    yield "data-cut-short", member[:512 + len(PAYLOAD) - 1], True
    yield "other-block-behind", member + b"\x01" * 512, True
    gnu = gnu_tar(folder, "gnu")
    yield "gnu-as-made", gnu, True
    v7 = gnu_tar(folder, "v7")
    yield "v7-as-made", v7, True
    for field in ("size", "mode"):
        for name in ("nuls", "letter", "base-256"):
            value = number_values(v7, field, rng)[name]
            yield f"v7-{field}-{name}", with_checksum(set_field(v7, field, value), standard), True


def nameless(header):
    """The header with no name, which GNU cpio writes nothing of: what 7z alone takes by its magic."""
    return with_checksum(set_field(header, "name", b""), CHECKSUM_FORMS["standard"]) + bytes(header[512:])


def nameless_exact(name, exact):
    """Whether a mutation without a name is judged both ways. 7z reads the numbers of a header that it finds by its
    magic in ways of its own for each field (spaces alone pass in a mode, not in a device number; base 256 in a size
    and a time, not in a mode), which GNU cpio, taking each such header that has a name, hides elsewhere: these rows
    judge them both ways, and the types that write nothing without a name (folders, extended and long-name headers) or
    under a prefix of a slash alone, behind which 7z reads on to the blocks of zeros. A sparse file without a name,
    which 7z writes nothing of as its map of the data says, is judged one way."""
    return exact and name != "typeflag-0x53"


def read_on_mutations(folder):
    """(name, file, exact) for a member that no reader writes anything of (a file named by a slash alone, a folder, a
    long name's and an extended header without a name), with its data, and what follows it, which decides: the
    payload's member as GNU tar writes it, without magic (and without a name), or with a checksum that Python's tarfile
    alone reads, right behind its data; the member behind a block of other bytes or of zeros; the file's end."""
    ustar = gnu_tar(folder, "ustar")
    member, data = ustar[:1024], ustar[512:1024]
    standard = CHECKSUM_FORMS["standard"]
    without_magic = with_checksum(set_field(set_field(member, "magic", b""), "version", b""), standard)
    # A member without a name, which 7z alone writes, under the archive's name.
    nameless_member = with_checksum(set_field(without_magic, "name", b""), standard)[:512] + data
    behinds = {"member": member, "member-without-magic": without_magic[:512] + data,
               "nameless-member-without-magic": nameless_member,
               "member-of-python-checksum": with_checksum(member, CHECKSUM_FORMS["prefix"])[:512] + data,
               "other-block-then-member": b"\x01" * 512 + member, "zeros-then-member": bytes(512) + member,
               "end-of-file": None}
    nameless = set_field(ustar[:512], "name", b"")
    heads = {"slash-alone": set_field(ustar[:512], "name", b"/"), "folder": set_field(nameless, "typeflag", b"5"),
             "long-name": set_field(nameless, "typeflag", b"L"), "extended": set_field(nameless, "typeflag", b"x")}
    for head_name, head in heads.items():
        written = with_checksum(head, standard)[:512] + data
        for behind_name, behind in behinds.items():
            # 7z opens the archive of a member in front, one that it writes nothing of too, and looks for no header by
            # its magic behind it; Python's tarfile reads on behind an extended header only where its records parse;
            # behind a folder's data, 7z, which alone writes a member without a name, does not read on: judged one way.
            exact = (head_name in ("long-name", "extended") or behind_name != "zeros-then-member") and \
                (head_name, behind_name) not in (("extended", "member-of-python-checksum"),
                                                 ("folder", "nameless-member-without-magic"))
            yield f"read-on-{head_name}-{behind_name}", written + (behind + bytes(1024) if behind else b""), exact


def tar_checksum_forms(folder):
    """(name, header, exact) for each checksum form, summed as unsigned bytes, and as unsigned and as signed bytes of
    a header whose name's padding holds bytes from 0x80 up; in a ustar header and in one without magic."""
    ustar = bytearray(gnu_tar(folder, "ustar"))
    high = bytearray(ustar)
    # Bytes from 0x80 up in the name's padding tell a signed sum from an unsigned one.
    high[20:100] = b"\xc8" * 80
    magicless = set_field(ustar, "magic", b"")
    magicless = set_field(magicless, "version", b"")
    for form_name, form in CHECKSUM_FORMS.items():
        bodies = [(ustar, "", False), (high, "-high-signed-sum", True)]
        if form_name == "standard":
            bodies.append((high, "-high", False))
        if form_name in ("standard", "spaces-in-front", "tab-in-front", "eight-digits", "letter-behind",
                         "nul-in-front", "one-more"):
            bodies.append((magicless, "-no-magic", False))
        for body, body_name, signed in bodies:
            header = with_checksum(body, form, signed)
            if header is not None:
                yield f"{form_name}{body_name}", header, True


# The fields of a UDIF trailer, big-endian, from its start: (name, offset, struct format).
DMG_FIELDS = {"version": (4, ">I"), "header-size": (8, ">I"), "flags": (12, ">I"), "running-offset": (16, ">Q"),
              "data-fork-offset": (24, ">Q"), "data-fork-length": (32, ">Q"), "resource-fork-offset": (40, ">Q"),
              "resource-fork-length": (48, ">Q"), "segment-number": (56, ">I"), "segment-count": (60, ">I"),
              "data-checksum-type": (80, ">I"), "data-checksum-size": (84, ">I"), "xml-offset": (216, ">Q"),
              "xml-length": (224, ">Q"), "checksum-type": (352, ">I"), "checksum-size": (356, ">I"),
              "checksum": (360, ">I"), "image-variant": (488, ">I"), "sector-count": (492, ">Q")}


# The header of a partition's block table ("mish") of no chunks, and the shortest property list that 7z takes it from:
# the header in base64, 272 bytes of text, which the guard asks for at least.
BLOCK_TABLE_HEADER = b"mish" + struct.pack(">IQQQII", 1, 0, 1, 0, 0, 2) + bytes(24 + 8 + 128) + struct.pack(">I", 0)
DMG_SHORTEST_PROPERTY_LIST = len(base64.b64encode(BLOCK_TABLE_HEADER))
SHORTEST_PROPERTY_LIST = (b"<plist><dict><key>resource-fork</key><dict><key>blkx</key><array><dict><key>Data</key>"
                          b"<data>" + base64.b64encode(BLOCK_TABLE_HEADER) +
                          b"</data></dict></array></dict></dict></plist>")


def with_property_list(image, text):
    """The image with `text` for its property list, which starts where the data fork ends."""
    trailer = len(image) - 512
    fork_end = trailer - struct.unpack_from(">Q", image, trailer + 224)[0]
    changed = bytearray(image[:fork_end] + text + image[trailer:])
    struct.pack_into(">Q", changed, len(changed) - 512 + 224, len(text))
    return bytes(changed)


def dmg_trailer_mutations(at, rng=None, version=4):
    """(name, image, exact) for each field of the trailer of an image whose start lies `at` bytes into the file: each
    at 0, at its limits, at random values, around its own and around the trailer's place, its signature's bytes
    flipped; and the shortest property list that 7z takes, a block table's header of 204 bytes of no chunks in base64
    under the keys that name it, whose text alone is 272 bytes long. 7z parses the property list's text, which the
    guard does not: a property list moved or cut within the bytes in front of the trailer, to 272 bytes or more, is
    judged one way. Of another `version`, which 7z refuses, the image stands for qemu-img's reading alone, and a
    resource fork of more than its header in front of the trailer is judged one way, as qemu-img reads the block
    tables from its bytes."""
    rng = rng or random.Random(46)
    image = with_version(room_matrix.dmg_at(at, PAYLOAD), version)
    trailer = len(image) - 512
    place = at + trailer
    yield "as-made", image, True
    for field, (offset, form) in DMG_FIELDS.items():
        width = struct.calcsize(form)
        own = struct.unpack_from(form, image, trailer + offset)[0]
        top = (1 << (8 * width)) - 1
        values = [0, 1, top, top >> 1, own + 1, max(0, own - 1), rng.randrange(top + 1)]
        ranged = field.endswith(("-offset", "-length")) and field != "running-offset"
        if ranged:
            # The values that end the range at the trailer and one byte behind it.
            other = struct.unpack_from(form, image, trailer + offset + (8 if field.endswith("-offset") else -8))[0]
            values += [place - other, place - other + 1]
        if field == "xml-length":
            values += [DMG_SHORTEST_PROPERTY_LIST - 1, DMG_SHORTEST_PROPERTY_LIST]
        for value in dict.fromkeys(values):
            if value == own or not 0 <= value <= top:
                continue
            changed = bytearray(image)
            struct.pack_into(form, changed, trailer + offset, value)
            exact = True
            if field.startswith("xml-"):
                start, length = struct.unpack_from(">QQ", changed, trailer + 216)
                exact = start + length > place or length < DMG_SHORTEST_PROPERTY_LIST
            if field.startswith("resource-fork-") and version != 4:
                # qemu-img reads the block tables from a fork of more than its header, whose bytes decide.
                start, length = struct.unpack_from(">QQ", changed, trailer + 40)
                exact = start + length > place or length <= 0x100
            yield f"{field}-{value:#x}", bytes(changed), exact
    yield "shortest-property-list", with_property_list(image, SHORTEST_PROPERTY_LIST), True
    for index in range(4):
        for bit in (0, 5):
            changed = bytearray(image)
            changed[trailer + index] ^= 1 << bit
            yield f"signature-byte-{index}-bit-{bit}", bytes(changed), True


def with_version(image, version):
    """The image with its trailer's version set to `version`."""
    changed = bytearray(image)
    struct.pack_into(">I", changed, len(changed) - 512 + 4, version)
    return bytes(changed)


def dmg_with_resource_fork(at, xml_length=0, fork_cut=0):
    """An image whose partition's block table lies in the resource fork, as 7z reads it where the property list's length
    is 0: the fork's 256-byte header, its data (the table's length and the table) and a map that names one `blkx`
    resource; `fork_cut` takes bytes off the fork's length in the trailer. The image starts `at` bytes into the file,
    its offsets from the file's start."""
    sectors = -(-len(PAYLOAD) // 512)
    data = PAYLOAD.ljust(sectors * 512, b"\0")
    chunks = (struct.pack(">IIQQQQ", 1, 0, 0, sectors, 0, len(data)) +
              struct.pack(">IIQQQQ", 0xFFFFFFFF, 0, sectors, 0, len(data), 0))
    table = (b"mish" + struct.pack(">IQQQII", 1, 0, sectors, 0, 0, 2) + bytes(24) + bytes(8) + bytes(128) +
             struct.pack(">I", 2) + chunks)
    fork_data = struct.pack(">I", len(table)) + table
    head_size, name = 0x100, PAYLOAD_NAME.encode()
    type_list = struct.pack(">H", 0) + struct.pack(">IHH", 0x626C6B78, 0, 0x0A)
    resource_map = bytearray(0x1C) + type_list + struct.pack(">HHII", 0, 0, 0x50 << 24, 0)
    names_at = len(resource_map)
    resource_map += bytes([len(name)]) + name
    header = struct.pack(">IIII", head_size, head_size + len(fork_data), len(fork_data), len(resource_map))
    resource_map[0:16] = header
    struct.pack_into(">HH", resource_map, 0x18, 0x1C, names_at)
    fork = header.ljust(head_size, b"\0") + fork_data + bytes(resource_map)
    xml = b"<plist></plist>".ljust(xml_length, b" ")[:xml_length]
    fork_at, xml_at = at + len(data), at + len(data) + len(fork)
    trailer = (b"koly" + struct.pack(">III", 4, 512, 1) +
               struct.pack(">QQQQQ", 0, at, len(data), fork_at, len(fork) - fork_cut) + struct.pack(">II", 1, 1) +
               bytes(16) + bytes(8) + bytes(128) + struct.pack(">QQ", xml_at if xml_length else 0, xml_length) +
               bytes(120) + bytes(8) + bytes(128) + struct.pack(">IQ", 1, sectors) + bytes(12))
    return data + fork + xml + trailer


def dmg_resource_fork_mutations(at, version=4):
    """(name, image, exact): an image whose block table lies in its resource fork, with a property list of no bytes,
    of one and of the fewest that 7z reads otherwise less one, and with the fork's length cut to its header and below;
    of another `version`, for qemu-img alone."""
    yield "resource-fork", with_version(dmg_with_resource_fork(at), version), True
    for length in (1, DMG_SHORTEST_PROPERTY_LIST - 1):
        yield (f"resource-fork-xml-length-{length:#x}",
               with_version(dmg_with_resource_fork(at, xml_length=length), version), True)
    full = len(dmg_with_resource_fork(at)) - 512 - 512
    for keep in (0x100, 0xFF):
        yield (f"resource-fork-length-{keep:#x}",
               with_version(dmg_with_resource_fork(at, fork_cut=full - keep), version), True)


def holds_other_than_zeros(path):
    """Whether a disk that a reader wrote holds a byte other than zero, read over its data alone (a disk of a huge
    size is sparse)."""
    with open(path, "rb") as disk:
        size, at = os.fstat(disk.fileno()).st_size, 0
        while at < size:
            try:
                at = os.lseek(disk.fileno(), at, os.SEEK_DATA)
            except OSError:
                return False
            end = os.lseek(disk.fileno(), at, os.SEEK_HOLE)
            disk.seek(at)
            while at < end:
                if any(disk.read(min(1 << 20, end - at))):
                    return True
                at = min(end, at + (1 << 20))
    return False


def qemu_img_dmg_takes(path):
    """Whether qemu-img told -f dmg takes the file: convert writes its raw disk and ends well, an empty disk too, or
    writes a byte other than zero before it fails at a sector that no chunk maps, having written each 2 MiB request in
    front; where convert fails, dd, which writes each 512-byte block in front of that sector, is judged so too. It runs
    in a folder of its own, so a relative path is made absolute first."""
    path = pathlib.Path(path).resolve()
    with tempfile.TemporaryDirectory() as out:
        disk = pathlib.Path(out) / "disk.raw"
        ran = run_reader(["qemu-img", "convert", "-f", "dmg", "-O", "raw", str(path), disk], cwd=out,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if disk.exists() and (ran.returncode == 0 or holds_other_than_zeros(disk)):
            return True
        copied = pathlib.Path(out) / "dd.raw"
        run_reader(["qemu-img", "dd", "-f", "dmg", "-O", "raw", f"if={path}", f"of={copied}"], cwd=out,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return copied.exists() and holds_other_than_zeros(copied)


def dmg_of_table(at, sectors, chunks, first=0, edit=lambda text: text):
    """An image of version 3, which qemu-img -f dmg alone reads, of a disk of `sectors` whose one block table's first
    sector is `first` and whose `chunks` (type, first sector, count; raw ones hold the payload) precede its end; `edit`
    rewrites the table's base64 text. It starts `at` bytes into the file, its offsets from the file's start."""
    held = -(-len(PAYLOAD) // 512)
    data = PAYLOAD.ljust(held * 512, b"\0")
    rows = b"".join(struct.pack(">IIQQQQ", kind, 0, start % (1 << 64), count, 0, len(data) if kind == 1 else 0)
                    for kind, start, count in chunks)
    rows += struct.pack(">IIQQQQ", 0xFFFFFFFF, 0, sectors, 0, len(data), 0)
    table = (b"mish" + struct.pack(">IQQQII", 1, first, sectors, 0, 0, 2) + bytes(24 + 8 + 128) +
             struct.pack(">I", len(chunks) + 1) + rows)
    text = edit(base64.b64encode(table).decode())
    plist = (f"<plist><dict><key>resource-fork</key><dict><key>blkx</key><array><dict><key>Data</key><data>{text}"
             "</data></dict></array></dict></dict></plist>\n").encode()
    trailer = (b"koly" + struct.pack(">III", 3, 512, 1) + struct.pack(">QQQQQ", 0, at, len(data), 0, 0) +
               struct.pack(">II", 1, 1) + bytes(16 + 8 + 128) + struct.pack(">QQ", at + len(data), len(plist)) +
               bytes(120 + 8 + 128) + struct.pack(">IQ", 1, sectors) + bytes(12))
    return data + plist + trailer


def dmg_table_images(at):
    """(name, image, exact) for block tables as qemu-img -f dmg reads them, which reads the disk from its first sector
    and fails at the first that no chunk maps, having written what it read in front: convert each request of 2 MiB,
    dd each block of 512 bytes. Tables that map the first 2 MiB of a larger disk, or its first sectors alone, or
    leave its first sector unmapped; whose first sector and chunks' first sectors wrap when added, or whose chunk's
    end wraps; whose base64 text holds '=' in a group's first, second or third place in its middle, which qemu-img
    reads as a symbol of value 0, dropping a byte at the third (where it reads past the table; counted, one way), or
    a group with '=' in front of it (it dies)."""
    held = -(-len(PAYLOAD) // 512)
    raw_then_zeros = lambda mapped, start=0: [(1, start, held), (2, start + held, mapped - held)]  # noqa: E731

    def equals(place):
        return lambda text: text[:place] + "=" + text[place + 1:]
    yield "table-maps-the-first-2-mib-of-4097-sectors", dmg_of_table(at, 4097, raw_then_zeros(4096)), True
    yield "table-maps-the-first-2-mib-of-20000-sectors", dmg_of_table(at, 20000, raw_then_zeros(4096)), True
    yield "table-maps-the-first-sectors-of-4097", dmg_of_table(at, 4097, raw_then_zeros(held + 1)), True
    yield "table-leaves-the-first-sector-unmapped", dmg_of_table(at, 4096, [(1, 1, held), (2, 1 + held, 64)]), True
    for first in (8, 1 << 63):
        yield (f"table-sectors-wrap-from-{first:#x}", dmg_of_table(at, 4096, raw_then_zeros(4096, -first), first),
               True)
    yield ("table-chunk-end-wraps", dmg_of_table(at, 4096, [(1, -held, 2 * held), (2, held, 4096 - held)]), True)
    # "bWlzaAAAAAEAAAAA...": symbols 8 to 11 are 'A's, one group.
    for place in (8, 9):
        yield f"table-text-equals-at-{place}", dmg_of_table(at, 4096, raw_then_zeros(4096), edit=equals(place)), True
    yield "table-text-equals-at-10", dmg_of_table(at, 4096, raw_then_zeros(4096), edit=equals(10)), False
    yield ("table-text-equals-in-front", dmg_of_table(at, 4096, raw_then_zeros(4096), edit=lambda t: "AAA=" + t),
           False)


def dmg_tail_images():
    """(name, file) for images whose trailer qemu-img -f dmg looks for, or does not, near a file's end, version 3 so
    that 7z takes none of them: the file's length rounded up to whole sectors, qemu-img reads its last 1024 bytes and
    takes a trailer that starts among their first 513, the bytes past the file's end zeros. A trailer on a sector
    boundary with a sector's bytes behind it and a byte more, one a byte behind the boundary with a byte fewer and
    with that byte, and trailers cut by the file's end: on a boundary, where the rounding gives back what is cut, to
    the fields that qemu-img reads and a byte into them, and a byte behind a boundary, where it does not. And in a file
    past 8 MiB, where 7z looks only at its last 512 bytes, version 4 with 100 bytes behind and cut at its last byte
    that is not zero."""
    body = len(room_matrix.dmg_at(0, PAYLOAD)) - 512

    def at(start, behind=0, cut=0, version=3):
        lead = start - body
        data = with_version(room_matrix.dmg_at(lead, PAYLOAD), version)
        return bytes(lead) + data[:len(data) - cut] + b"\x55" * behind
    sector = 0x1000
    yield "tail-on-a-sector-with-a-sector-behind", at(sector, behind=512)
    yield "tail-on-a-sector-with-a-sector-and-a-byte-behind", at(sector, behind=513)
    yield "tail-a-byte-past-a-sector-with-511-behind", at(sector + 1, behind=511)
    yield "tail-a-byte-past-a-sector-with-512-behind", at(sector + 1, behind=512)
    for cut in (12, 512 - 0xE8, 512 - 0xE7):
        yield f"tail-on-a-sector-cut-by-{cut}", at(sector, cut=cut)
    yield "tail-a-byte-past-a-sector-cut-by-12", at(sector + 1, cut=12)
    far = (8 << 20) + 0x1003
    yield "tail-past-8m-with-100-behind", at(far, behind=100, version=4)
    yield "tail-past-8m-cut-by-12", at(far, cut=12, version=4)


def dmg_far_images():
    """(name, file) for an image whose trailer starts at 8 MiB and one byte behind it, with a byte behind the trailer,
    and for one past 8 MiB that ends the file: 7z looks for a trailer that does not end the file in its first 8 MiB."""
    length = len(room_matrix.dmg_at(0, PAYLOAD))
    for name, place, behind in (("trailer-at-8m-with-a-byte-behind", 0x800000, 1),
                                ("trailer-past-8m-with-a-byte-behind", 0x800001, 1),
                                ("trailer-past-8m-ending-the-file", 0x800001, 0)):
        at = place - (length - 512)
        yield name, bytes(at) + room_matrix.dmg_at(at, PAYLOAD) + bytes(behind)
