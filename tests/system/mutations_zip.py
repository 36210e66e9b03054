"""A zip archive's records and an ISO 9660 image's volume descriptors, mutated field by field, for detector_variants.py
to judge.

The zip is the one that Info-ZIP's zip writes of the payload (stored, with its directory and end record), and the one
that `zip -fz` writes (with a Zip64 end record and its locator); the image is the one that genisoimage writes with
Rock Ridge and Joliet names. Each field of the local header, the central header, the end record, the Zip64 locator
and record and the Unicode Path field, and of the primary and supplementary volume descriptors, their root directory
records and path tables and the set terminator, is set to zero, to its limits, to values around its own, to a random
value and with bits of its own value flipped. Readers find a zip from the end of the file, or by walking local headers
from the first byte, so a zip stands as a self-extractor's does: behind zeros or an executable's "MZ", its offsets
counting from the file's start (or from its own, which readers make up for), its end record ending the file. A local
header stands alone too, anywhere in the file, with bytes behind it or ending the file, and behind a first local
header that starts the file, where readers that walk the local headers come to it. An image's descriptors lie 32 KiB
into it; the image starts the file, or stands further in.

Each generator yields (name, data, part, exact): the file's bytes, whether they stand for a part that readers write
out as a file of its own (all of it room) or a signed file whose first bytes are covered, and whether the variant is
judged both ways.
"""
import random
import struct
import zlib

import room_matrix

PAYLOAD_NAME, PAYLOAD = room_matrix.PAYLOAD_NAME, room_matrix.PAYLOAD
RANDOM_SEED = 46
# A zip's variant is taken where a reader writes or lists a member of any name: a method, a size or a length that moves
# the name or the data leaves the payload's bytes unwritten, yet what the reader writes is the forger's.
WRITES_ANYTHING = {"zip"}
# Behind a first local header, which is the signed file's own and which readers write too, a variant is taken where a
# reader writes or lists a member of the payload's name, whatever its bytes (bsdtar writes zeros for a method it lacks).
WRITES_THE_NAME = {"zip-walk"}


def values(own, width, *more, rng):
    """A field's values: zero, the largest, one each side of its own, a random one, and `more`; its own left out."""
    top = (1 << 8 * width) - 1
    chosen = [0, top, (own + 1) & top, (own - 1) & top, rng.randrange(top + 1), *more]
    return [value for value in dict.fromkeys(chosen) if value != own]


FORMS = {1: "<B", 2: "<H", 4: "<I", 8: "<Q"}
# The bits of a flags field that its readers give a meaning: encryption, the compression options, the data
# descriptor, patched data, strong encryption, UTF-8 names, the masked local header; and an unused one.
FLAG_BITS = [1 << bit for bit in (0, 1, 2, 3, 4, 5, 6, 11, 13, 15)]


def mutations(data, fields):
    """(name, data, exact) for each value of each (name, offset, width, values, exact) field, little-endian; `exact`
    is a truth or says it of the value."""
    for field, offset, width, chosen, exact in fields:
        form = FORMS[width]
        own = struct.unpack_from(form, data, offset)[0]
        for value in chosen:
            if value == own:
                continue
            changed = bytearray(data)
            struct.pack_into(form, changed, offset, value)
            yield f"{field}-{value:#x}", bytes(changed), exact(value) if callable(exact) else exact


# ------------------------------------------------------------------------------------------------------------- zip
class Layout:
    """Where the records of a zip of one entry lie."""
    def __init__(self, data):
        self.end = data.rfind(b"PK\5\6")
        self.central = data.rfind(b"PK\1\2", 0, self.end)
        self.local = data.find(b"PK\3\4")
        self.locator = data.rfind(b"PK\6\7", 0, self.end)
        self.zip64 = data.rfind(b"PK\6\6", 0, self.end)
        self.central_extra = self.central + 46 + struct.unpack_from("<H", data, self.central + 28)[0]

    def field(self, data, at, width):
        return struct.unpack_from(FORMS[width], data, at)[0]


# Variants whose fate turns on bytes that the header does not name are judged one way.
ONE_WAY = False
# 7z, looking for a lone local header in a file, passes over one of a method above 256, but takes it where the record
# behind its data is a central header's signature or a local header whose name and extra field lie in the file, or where
# the data of a local header in front ends at it.
SCANNED_METHODS = 256


def local_fields(at, data, rng, lone=False):
    """The local header's fields. Where a directory names the entry, the readers that read it take the method, the
    sizes and the CRC from the central header."""
    own = lambda offset, width: struct.unpack_from(FORMS[width], data, at + offset)[0]  # noqa: E731
    size = own(18, 4)
    if lone:
        return [("local-signature", at, 4, [0, 0x04034B51], True), ("local-version", at + 4, 2, [0, 0xFFFF], True),
                ("local-flags", at + 6, 2, FLAG_BITS, True),
                ("local-method", at + 8, 2, [8, SCANNED_METHODS, SCANNED_METHODS + 1, 0xFFFF], True),
                ("local-time", at + 10, 2, [0xFFFF], True),
                ("local-crc", at + 14, 4, [0], True), ("local-compressed-size", at + 18, 4, [0, 0xFFFFFFFF], True),
                ("local-size", at + 22, 4, [0], True), ("local-name-length", at + 26, 2, [0, 0x100], True),
                ("local-extra-length", at + 28, 2, [4], True)]
    return [("local-signature", at, 4, [0, 0x04034B51, 0x02014B50], True),
            ("local-version", at + 4, 2, [0, 45, 63, 0xFFFF], True),
            ("local-flags", at + 6, 2, FLAG_BITS, True),
            ("local-method", at + 8, 2, [1, 8, 12, 14, 98, 99, 0xFFFF], True),
            ("local-time", at + 10, 2, [0xFFFF], True), ("local-date", at + 12, 2, [0xFFFF], True),
            ("local-crc", at + 14, 4, [0, own(14, 4) ^ 1], True),
            ("local-compressed-size", at + 18, 4, [0, size - 1, size + 1, 0xFFFFFFFF], True),
            ("local-size", at + 22, 4, [0, own(22, 4) + 1, 0xFFFFFFFF], True),
            ("local-name-length", at + 26, 2, values(own(26, 2), 2, rng=rng)[:3], True),
            ("local-extra-length", at + 28, 2, [1, 4, 0xFFFF], True)]


def central_fields(layout, data, rng, base):
    """The central header's fields, of a zip that starts `base` bytes into the file."""
    at = layout.central
    own = lambda offset, width: struct.unpack_from(FORMS[width], data, at + offset)[0]  # noqa: E731
    local = base + layout.local
    return [("central-signature", at, 4, [0, 0x02014B51], True),
            ("central-made-by", at + 4, 2, [0, 0x0A00, 0xFFFF], True),
            ("central-version", at + 6, 2, [0, 45, 63, 0xFFFF], True),
            ("central-flags", at + 8, 2, FLAG_BITS, True),
            ("central-method", at + 10, 2, [1, 8, 12, 14, 98, 99, 0xFFFF], True),
            ("central-time", at + 12, 2, [0xFFFF], True), ("central-date", at + 14, 2, [0xFFFF], True),
            ("central-crc", at + 16, 4, [0, own(16, 4) ^ 1], True),
            ("central-compressed-size", at + 20, 4, [0, own(20, 4) - 1, own(20, 4) + 1, 0xFFFFFFFF], True),
            ("central-size", at + 24, 4, [0, own(24, 4) + 1, 0xFFFFFFFF], True),
            ("central-name-length", at + 28, 2, [0, own(28, 2) - 1, 0xFFFF], True),
            ("central-extra-length", at + 30, 2, [4, 0xFFFF], True),
            ("central-comment-length", at + 32, 2, [1, 0xFFFF], True),
            ("central-disk", at + 34, 2, [1, 0xFFFF], True),
            ("central-internal-attributes", at + 36, 2, [0xFFFF], True),
            ("central-external-attributes", at + 38, 4, [0xFFFFFFFF, 0x10, 0o40755 << 16, 0o120777 << 16], True),
            ("central-local-offset", at + 42, 4, values(own(42, 4), 4, 0xFFFFFFFF, local, rng=rng), True)]


def end_fields(layout, data, rng, base):
    """The end record's fields, of a zip that starts `base` bytes into the file."""
    at = layout.end
    own = lambda offset, width: struct.unpack_from(FORMS[width], data, at + offset)[0]  # noqa: E731
    return [("end-signature-byte", at + 3, 1, [7], True),
            ("end-disk", at + 4, 2, [1, 0xFFFF], True), ("end-directory-disk", at + 6, 2, [1, 0xFFFF], True),
            ("end-entries-on-disk", at + 8, 2, [0, 2, 0xFFFF], True), ("end-entries", at + 10, 2, [0, 2, 0xFFFF], True),
            ("end-directory-size", at + 12, 4, values(own(12, 4), 4, 45, rng=rng), True),
            ("end-directory-offset", at + 16, 4, values(own(16, 4), 4, rng=rng), True),
            ("end-comment-length", at + 20, 2, [1, 0xFFFF], True)]


def zip64_fields(layout, data, rng):
    locator, record = layout.locator, layout.zip64
    own = lambda at, width: struct.unpack_from(FORMS[width], data, at)[0]  # noqa: E731
    return [("locator-signature-byte", locator + 3, 1, [6], True),
            ("locator-disk", locator + 4, 4, [1, 0xFFFFFFFF], True),
            ("locator-record-offset", locator + 8, 8, [0, own(locator + 8, 8) + 1, (1 << 64) - 1], True),
            ("locator-disks", locator + 16, 4, [0, 2], True),
            ("record-signature-byte", record + 3, 1, [7], True),
            ("record-size", record + 4, 8, [0], True), ("record-version", record + 14, 2, [0xFFFF], True),
            ("record-disk", record + 16, 4, [1], True), ("record-directory-disk", record + 20, 4, [1], True),
            ("record-entries-on-disk", record + 24, 8, [0], True), ("record-entries", record + 32, 8, [0, 2], True),
            ("record-directory-size", record + 40, 8, [0, own(record + 40, 8) + 1, (1 << 64) - 1], True),
            ("record-directory-offset", record + 48, 8, [0, own(record + 48, 8) + 1, (1 << 64) - 1], True)]


def relocated(data, at, from_file_start):
    return room_matrix.relocate_zip(data, at if from_file_start else 0, 0)


def with_unicode_path(data, version=1, checksum=None, alias="unicode-" + PAYLOAD_NAME):
    """The zip with a Unicode Path field in its local and central headers, naming the entry anew (each name still ends
    as the payload's does)."""
    field = struct.pack("<HHBI", 0x7075, 5 + len(alias), version,
                        zlib.crc32(PAYLOAD_NAME.encode()) if checksum is None else checksum) + alias.encode()
    layout = Layout(data)
    local_name, local_extra = struct.unpack_from("<HH", data, layout.local + 26)
    changed = bytearray(data)
    changed[layout.central_extra:layout.central_extra] = field
    struct.pack_into("<H", changed, layout.central + 30, layout.field(data, layout.central + 30, 2) + len(field))
    local_at = layout.local + 30 + local_name + local_extra
    changed[local_at:local_at] = field
    struct.pack_into("<H", changed, layout.local + 28, local_extra + len(field))
    end = changed.rfind(b"PK\5\6")
    size, offset = struct.unpack_from("<II", changed, end + 12)
    struct.pack_into("<II", changed, end + 12, size + len(field), offset + len(field))
    return bytes(changed)


def zip_mutations(placed):
    """Every field of the zip's records, as a self-extractor's zip stands 0x1003 bytes into a file that starts as an
    executable, its offsets counting from the file's start; the zip as it was made at the other places; and a lone
    local header, mutated, with and without bytes behind it."""
    rng = random.Random(RANDOM_SEED)
    if room_matrix.KINDS["zip"].data is None:
        room_matrix.make_archives()
    data, data64 = room_matrix.KINDS["zip"].data, room_matrix.KINDS["zip64"].data

    # The zip as made at each place: a part's start, inside the covered start, behind it, at odd and aligned places,
    # its offsets from the file's start or from its own.
    for at in (0, 0x41, 0x1003, 0x10000 + 16, 0x80000 + 16):
        for executable in (False, True):
            for from_file_start in (True, False):
                if at == 0 and (executable or not from_file_start) or at == 0x10010 and not from_file_start:
                    continue
                label = f"as-made-{'sfx' if executable else 'plain'}-at-{at:#x}-" + \
                    ("relocated" if from_file_start else "unrelocated")
                yield label, placed(relocated(data, at, from_file_start), at, executable), at < 0x40, True

    at = 0x1003
    made = relocated(data, at, True)
    layout = Layout(made)
    fields = local_fields(layout.local, made, rng) + central_fields(layout, made, rng, at) + \
        end_fields(layout, made, rng, at)
    for name, changed, exact in mutations(made, fields):
        yield f"{name}-sfx-at-{at:#x}", placed(changed, at, True), False, exact
    # The offsets again with the zip's own start for the file's, where readers make up for the bytes in front.
    own = relocated(data, at, False)
    shifted = Layout(own)
    for name, changed, exact in mutations(own, [field for field in end_fields(shifted, own, rng, at) +
                                                central_fields(shifted, own, rng, at) if field[0].endswith("offset")]):
        yield f"{name}-unrelocated-sfx-at-{at:#x}", placed(changed, at, True), False, exact

    # The Unicode Path field, in both headers: its version, its checksum of the stored name, its length and its id.
    for version, checksum, label in ((1, None, "as-made"), (0, None, "version-0"), (0xFF, None, "version-0xff"),
                                     (1, 0, "checksum-0")):
        yield (f"unicode-path-{label}-sfx-at-{at:#x}", placed(relocated(with_unicode_path(data, version, checksum), at,
                                                                        True), at, True), False, True)
    unicode = relocated(with_unicode_path(data), at, True)
    field_at = Layout(unicode).central_extra
    for name, changed, exact in mutations(unicode, [("unicode-path-central-length", field_at + 2, 2, [0, 0x7FFF], True),
                                                    ("unicode-path-central-id", field_at, 2, [0x7076], True)]):
        yield f"{name}-sfx-at-{at:#x}", placed(changed, at, True), False, exact

    # Zip64: the locator and the record; and the same with the 32-bit end record's directory missing, so that the
    # Zip64 record's alone is there; and the local header's Zip64 field, which states its sizes.
    made64 = room_matrix.relocate_zip64(data64, at, 0)
    layout = Layout(made64)
    yield f"zip64-as-made-sfx-at-{at:#x}", placed(made64, at, True), False, True
    for name, changed, exact in mutations(made64, zip64_fields(layout, made64, rng)):
        yield f"zip64-{name}-sfx-at-{at:#x}", placed(changed, at, True), False, exact
    no_directory = bytearray(made64)
    struct.pack_into("<II", no_directory, layout.end + 12, 0x1234, 0x5678)
    yield f"zip64-end-wrong-as-made-sfx-at-{at:#x}", placed(bytes(no_directory), at, True), False, True
    for name, changed, exact in mutations(bytes(no_directory), [field for field in zip64_fields(layout, made64, rng)
                                                                if field[0] in ("locator-record-offset",
                                                                                "record-directory-offset")]):
        yield f"zip64-end-wrong-{name}-sfx-at-{at:#x}", placed(changed, at, True), False, exact
    extra = layout.local + 30 + layout.field(made64, layout.local + 26, 2)
    for name, changed, exact in mutations(made64, [("zip64-local-extra-id", extra, 2, [0, 0xFFFF], True),
                                                   ("zip64-local-extra-length", extra + 2, 2, [0, 8], True),
                                                   ("zip64-local-extra-size", extra + 4, 8, [0, 1 << 63], True)]):
        yield f"{name}-sfx-at-{at:#x}", placed(changed, at, True), False, exact

    # A lone local header, with no directory, anywhere: each field, and bytes behind it that no end record closes.
    lone = room_matrix.zip_craft.local_record(PAYLOAD_NAME, PAYLOAD)
    for at_lone, executable, behind in ((0, False, 0), (0x41, False, 0), (0x1003, False, 0), (0x1003, True, 0),
                                        (0x1003, False, 0x20000), (0x80000 + 16, True, 0)):
        label = f"lone-as-made-{'sfx' if executable else 'plain'}-at-{at_lone:#x}" + \
            (f"-and-{behind:#x}" if behind else "")
        yield label, placed(lone, at_lone, executable) + bytes(behind), at_lone < 0x40, True
    for name, changed, exact in mutations(lone, local_fields(0, lone, rng, lone=True)):
        yield f"lone-{name}-plain-at-0x1003", placed(changed, 0x1003, False) + bytes(512), False, exact
    # A lone local header that ends the file, its name or its extra field running to the file's end or past it: at a
    # part's start, where bsdtar and unar read one too, whatever its method, and further in.
    for name, changed in lengths_to_the_end(lone):
        yield f"lone-{name}-at-start", changed, True, True
        yield f"lone-{name}-plain-at-0x1003", placed(changed, 0x1003, False), False, True
    yield "lone-local-method-0xffff-at-start", mutated_field(lone, 8, 2, 0xFFFF), True, True
    # Of a method that 7z passes over alone, with the records behind its data that 7z reads on to, or not.
    unknown = mutated_field(lone, 8, 2, 0xFFFF)
    for label, behind, ends in records_behind():
        yield f"lone-local-method-0xffff-{label}-plain-at-0x1003", placed(unknown + behind, 0x1003, False) + \
            bytes(0 if ends else 512), False, True
    descriptor = b"PK\7\x08" + struct.pack("<III", zlib.crc32(PAYLOAD), len(PAYLOAD), len(PAYLOAD))
    streamed = mutated_field(mutated_field(unknown, 6, 2, 8), 18, 4, 0)
    yield "lone-local-method-0xffff-descriptor-then-local-plain-at-0x1003", \
        placed(streamed + descriptor + records_behind()[0][1], 0x1003, False) + bytes(512), False, True


def records_behind():
    """(label, bytes, whether they end the file) that may lie behind a local header's data: a local header of a method
    that 7z passes over alone, a central header's signature, an end record, and a local header cut short by the end of
    the file."""
    other = mutated_field(room_matrix.zip_craft.local_record("other.txt", bytes(16)), 8, 2, 0xFFFF)
    return [("local-behind", other, False), ("central-behind", b"PK\1\2", False),
            ("end-record-behind", b"PK\5\6" + bytes(18), False), ("cut-local-behind", b"PK\3\4" + bytes(20), True)]


def mutated_field(data, offset, width, value):
    changed = bytearray(data)
    struct.pack_into(FORMS[width], changed, offset, value)
    return bytes(changed)


def lengths_to_the_end(lone):
    """The lone local header, whose name or extra field runs to the end of the file, or a byte past it."""
    name_length = len(PAYLOAD_NAME)
    for label, offset, value in (("name-to-the-end", 26, name_length + len(PAYLOAD)),
                                 ("name-past-the-end", 26, name_length + len(PAYLOAD) + 1),
                                 ("extra-to-the-end", 28, len(PAYLOAD)), ("extra-past-the-end", 28, len(PAYLOAD) + 1)):
        yield f"local-{label}", mutated_field(lone, offset, 2, value)


def walk_mutations(placed):
    """A lone local header behind a first one that starts the file, where readers that walk the local headers from
    the file's start come to it (bsdtar passes over bytes in front of it): of a method that 7z does not look for, and
    its name or extra field running to the file's end or past it. The first record is the signed file's own, so what
    counts is the payload, listed or written."""
    first = room_matrix.zip_craft.local_record("first.txt", bytes(64))
    lone = room_matrix.zip_craft.local_record(PAYLOAD_NAME, PAYLOAD)
    unknown = mutated_field(lone, 8, 2, 0xFFFF)
    yield "local-method-0xffff", first + unknown + bytes(64), False, True
    # A first local header in a signed file's covered start whose data ends at the lone one in its room, or 5 bytes in
    # front of it: 7z walks to it only from the first.
    for gap in (0, 5):
        covered = room_matrix.zip_craft.local_record("first.txt", bytes(0x1003 - 0x20 - 39 - gap))
        yield f"covered-first-{gap}-bytes-in-front-of-method-0xffff", bytes(0x20) + covered + bytes(gap) + unknown + \
            bytes(64), False, True
    yield "local-method-0xffff-behind-5-bytes", first + bytes(5) + unknown + bytes(64), False, True
    # A split or spanned archive's marker at the file's start, behind which bsdtar looks for a local header however far.
    for marker in (b"PK\7\x08", b"PK00"):
        for gap in (64, 1000, 70000):
            yield f"local-method-0xffff-behind-{marker[2:].hex()}-marker-and-{gap}-bytes", marker + bytes(gap) + \
                unknown + bytes(64), False, True
    yield "local-method-0xffff-behind-end-record-marker", b"PK\5\6" + bytes(100) + unknown + bytes(64), False, True
    for name, changed in lengths_to_the_end(lone):
        yield name, first + changed, False, True


# ------------------------------------------------------------------------------------------------------------- ISO
SECTOR = 2048
DESCRIPTORS = room_matrix.ISO_DESCRIPTORS


def both_endian(field, at, width, chosen):
    """A field that ECMA-119 states twice, little-endian and then big-endian: both halves at each value, and each half
    alone at the last."""
    for index, value in enumerate(chosen):
        for half, halves in (("le", (True, False)), ("be", (False, True)), ("both", (True, True))):
            if half == "both" or index == len(chosen) - 1:
                yield f"{field}-{half}", at, width, value, halves


def iso_field_mutations(image, fields):
    """(name, data, exact) for each (name, offset, width, values, halves, exact) field: `halves` None for one
    little-endian field, else which of its little- and big-endian halves to set."""
    for field, at, width, value, halves, exact in fields:
        changed = bytearray(image)
        form = FORMS[width]
        if halves is None or halves[0]:
            struct.pack_into(form, changed, at, value)
        if halves is not None and halves[1]:
            struct.pack_into(">" + form[1:], changed, at + width, value)
        if changed != image:
            yield f"{field}-{value:#x}", bytes(changed), exact


def one(field, at, width, chosen, exact=True):
    return [(field, at, width, value, None, exact) for value in chosen]


def two(field, at, width, chosen, exact=True):
    return [(*made, exact) for made in both_endian(field, at, width, chosen)]


def descriptor_fields(prefix, at, fewer=False):
    """The fields of a primary or supplementary volume descriptor at `at`, and of its root directory record. Readers
    take no root of no bytes and none that starts past the file's end; a root at sector 0 holds what the system area
    holds, which decides, so that variant is judged one way."""
    root = at + 156
    fields = one(f"{prefix}-type", at, 1, [0, 2, 3, 0xFF] if fewer else [0, 1, 2, 3, 4, 0xFE, 0xFF]) + \
        one(f"{prefix}-version", at + 6, 1, [0, 2, 3]) + \
        two(f"{prefix}-block-size", at + 128, 2, [512, 4096] if fewer else [0, 512, 1024, 4096, 0xFFFF]) + \
        [(f"{prefix}-root-extent-both", root + 2, 4, 0, (True, True), ONE_WAY)] + \
        two(f"{prefix}-root-extent", root + 2, 4, [0xFFFFFFFF])
    if fewer:
        return fields
    fields += one(f"{prefix}-id-last", at + 5, 1, [ord("2")]) + one(f"{prefix}-id-first", at + 1, 1, [ord("c")]) + \
        one(f"{prefix}-version", at + 6, 1, [0xFF]) + one(f"{prefix}-unused", at + 7, 1, [1])
    fields += two(f"{prefix}-volume-blocks", at + 80, 4, [0, 16, 0xFFFFFFFF])
    fields += two(f"{prefix}-set-size", at + 120, 2, [0]) + two(f"{prefix}-sequence", at + 124, 2, [2])
    fields += two(f"{prefix}-path-table-size", at + 132, 4, [0, 0xFFFFFFFF])
    fields += one(f"{prefix}-path-table-le", at + 140, 4, [0, 0xFFFFFFFF])
    fields += one(f"{prefix}-path-table-be", at + 148, 4, [0xFFFFFFFF])
    fields += one(f"{prefix}-root-length", root, 1, [0, 35, 0xFF])
    fields += one(f"{prefix}-root-attribute-length", root + 1, 1, [0xFF])
    fields += two(f"{prefix}-root-size", root + 10, 4, [0, 0x801, 0xFFFFFFFF])
    fields += one(f"{prefix}-root-flags", root + 25, 1, [0, 0xFF])
    fields += one(f"{prefix}-root-unit-size", root + 26, 1, [1]) + one(f"{prefix}-root-gap", root + 27, 1, [1])
    fields += one(f"{prefix}-root-name-length", root + 32, 1, [0, 2]) + one(f"{prefix}-root-name", root + 33, 1, [1])
    fields += one(f"{prefix}-structure-version", at + 881, 1, [0, 2])
    return fields


def root_directory_moves(image, root):
    """The root directory and what lies where its record places it set both ways: the directory copied to sector 0,
    which the extent then names (7z and unar take it), placed past the file's end (none does), and cut to the first
    byte of a directory whose first record is the payload's (7z reads that record whole)."""
    extent, size = struct.unpack_from("<I", image, root + 2)[0], struct.unpack_from("<I", image, root + 10)[0]
    directory = image[extent * SECTOR:extent * SECTOR + size]
    moved = bytearray(image)
    moved[:SECTOR] = directory[:SECTOR]
    past = bytearray(image)
    first = bytearray(image)
    records, at = [], 0
    while directory[at]:
        records.append(directory[at:at + directory[at]])
        at += directory[at]
    first[extent * SECTOR:extent * SECTOR + size] = records[-1].ljust(size, b"\0")
    for name, changed, field, value, exact in (("moved-to-sector-0", moved, 2, 0, True),
                                               ("past-the-end", past, 2, len(image) // SECTOR, True),
                                               ("payload-first-of-1-byte", first, 10, 1, True)):
        struct.pack_into("<I", changed, root + field, value)
        struct.pack_into(">I", changed, root + field + 4, value)
        yield f"rock-ridge-root-{name}", bytes(changed), False, exact


def make_image(joliet):
    with room_matrix.tempfile.TemporaryDirectory() as folder:
        room_matrix.os.mkdir(f"{folder}/iso")
        (room_matrix.pathlib.Path(folder) / "iso" / PAYLOAD_NAME).write_bytes(PAYLOAD)
        room_matrix.os.utime(f"{folder}/iso/{PAYLOAD_NAME}", (1672531200, 1672531200))
        room_matrix.tool("genisoimage", "-quiet", "-no-pad", "-r", *(["-J"] if joliet else []), "-V", "PAYLOAD", "-o",
                         "out.iso", "iso", cwd=folder)
        return room_matrix.made(folder, "out.iso")


def iso_mutations(placed):
    """Every field of the primary descriptor of an image with Rock Ridge names alone, and of its set terminator and
    path table, the image starting a signed file whose first bytes are covered, where bsdtar too reads descriptors;
    the supplementary descriptor of an image with Joliet names whose primary descriptor is broken, which no reader
    opens, and whose variants are judged one way; the images as made at the other places: a part's start, behind an
    executable's "MZ", further into the file, where 7z and unar alone look."""
    rock_ridge, joliet = make_image(False), make_image(True)
    primary, supplementary = DESCRIPTORS, DESCRIPTORS + SECTOR
    joliet_alone = bytearray(joliet)
    joliet_alone[primary + 5] = ord("2")
    joliet_alone = bytes(joliet_alone)

    for name, image, places, exact in (("rock-ridge", rock_ridge, (0, 0x800, 0x1003), True),
                                       ("joliet", joliet, (0, 0x1003), True),
                                       ("joliet-alone", joliet_alone, (0,), ONE_WAY)):
        yield f"{name}-as-made-at-start", image, True, exact
        for at in places:
            for executable in (False, True):
                yield (f"{name}-as-made-{'sfx' if executable else 'plain'}-at-{at:#x}",
                       placed(image, at, executable), False, exact)
    # Descriptors less than 32 KiB into the file, where no image can start in front of them.
    yield "rock-ridge-descriptors-at-0x4000", rock_ridge[0x4000:], False, True

    terminator = rock_ridge.find(b"CD001", primary + SECTOR) - 1
    table = struct.unpack_from("<I", rock_ridge, primary + 140)[0] * SECTOR
    fields = descriptor_fields("primary", primary) + \
        one("terminator-type", terminator, 1, [0, 2, 0xFE]) + one("terminator-id-last", terminator + 5, 1, [0]) + \
        one("terminator-version", terminator + 6, 1, [0, 2]) + \
        one("path-table-name-length", table, 1, [0, 0xFF]) + \
        one("path-table-extent", table + 2, 4, [0xFFFFFFFF])
    for name, changed, exact in iso_field_mutations(rock_ridge, fields):
        yield f"rock-ridge-{name}", changed, False, exact
    yield from root_directory_moves(rock_ridge, primary + 156)
    no_terminator = bytearray(rock_ridge)
    no_terminator[terminator:terminator + SECTOR] = bytes(SECTOR)
    yield "rock-ridge-no-terminator", bytes(no_terminator), False, True
    for name, changed, exact in iso_field_mutations(joliet_alone, descriptor_fields("supplementary", supplementary,
                                                                                     fewer=True)):
        yield f"joliet-alone-{name}", changed, False, ONE_WAY
