"""The fields of a UDF volume's and an NTFS volume's covered metadata that decide whether 7z reads on into the room,
for fs_front.py: each mutation of the image that its tool made, with the room over the payload's data, where 7z writes
the forger's bytes as made, and behind the whole image, where it writes nothing from the room. 7z reads all of a
volume's metadata before it writes a file, and opens nothing at all where a descriptor, a file entry, a file identifier
or a record fails its checks: a tag's checksum or CRC, a file entry's type, its descriptors' extent, the logical
volume's block size and maps, the partition that a map names, the main descriptor sequence (it does not fall back on
the reserve one), a record's update sequence or an attribute's length. Where one passes, whatever the fields that 7z
does not check hold (a file entry's own location, the allocation's third bit, the anchor's reserve sequence), it reads
on as made. A UDF anchor in the room behind a recognition sequence's descriptor in covered bytes 7z reads too, and a
sequence's descriptor alone in front of a room of the forger's bytes opens nothing.
"""
import binascii
import struct

SECTOR = 2048


# ---------------------------------------------------------------------------------------------------------------- UDF
def udf_tag(image, sector):
    return struct.unpack_from("<H", image, sector * SECTOR)[0]


def udf_sealed(image, sector):
    """The descriptor at `sector` with its tag's CRC and checksum made right again."""
    at = sector * SECTOR
    length = struct.unpack_from("<H", image, at + 10)[0]
    struct.pack_into("<H", image, at + 8, binascii.crc_hqx(bytes(image[at + 16:at + 16 + length]), 0))
    image[at + 4] = 0
    image[at + 4] = sum(image[at:at + 16]) & 0xFF


def udf_layout(image):
    """The sectors of the main sequence's partition and logical volume descriptors, of the file set descriptor, of the
    root's and the payload's file entries, and where the payload's file identifier starts."""
    length, main = struct.unpack_from("<II", image, 256 * SECTOR + 16)
    sequence = {udf_tag(image, sector): sector for sector in range(main, main + length // SECTOR)}
    partition, volume = sequence[5], sequence[6]
    start = struct.unpack_from("<I", image, partition * SECTOR + 188)[0]
    file_set = start + struct.unpack_from("<I", image, volume * SECTOR + 252)[0]
    root = start + struct.unpack_from("<I", image, file_set * SECTOR + 404)[0]
    attributes = struct.unpack_from("<I", image, root * SECTOR + 168)[0]
    size, block = struct.unpack_from("<II", image, root * SECTOR + 176 + attributes)
    at = (start + block) * SECTOR
    while True:
        name_length, use = image[at + 19], struct.unpack_from("<H", image, at + 36)[0]
        name = image[at + 38 + use:at + 38 + use + name_length]
        if b"payload" in name or "payload".encode("utf-16-be") in name:
            break
        at += (38 + use + name_length + 3) // 4 * 4
    return {"main": main, "partition": partition, "volume": volume, "file-set": file_set, "root": root,
            "entry": start + struct.unpack_from("<I", image, at + 24)[0], "identifier": at}


def udf_field(sector, offset, form, value, sealed=True):
    def mutate(image, layout):
        struct.pack_into(form, image, layout[sector] * SECTOR + offset, value)
        if sealed:
            udf_sealed(image, layout[sector])
    return mutate


def udf_identifier_flags(image, layout):
    """The payload's file identifier hidden, its tag's CRC left as made."""
    image[layout["identifier"] + 18] |= 0x01


def udf_main_sequence_zeroed(image, layout):
    length = struct.unpack_from("<I", image, 256 * SECTOR + 16)[0]
    image[layout["main"] * SECTOR:layout["main"] * SECTOR + length] = bytes(length)


def udf_reserve_sequence_cleared(image, layout):
    struct.pack_into("<II", image, 256 * SECTOR + 24, 0, 0)
    udf_sealed(image, 256)


# (name, mutation, whether 7z reads on as made, whether the whole image in front of the room is judged too: where the
# walk once counted what it could not place)
UDF_MUTATIONS = [
    ("entry-crc-wrong", udf_field("entry", 8, "<H", 0x1234, sealed=False), False, False),
    ("entry-checksum-wrong", udf_field("entry", 4, "<B", 0x5A, sealed=False), False, False),
    ("entry-type-0", udf_field("entry", 27, "<B", 0), False, False),
    ("entry-type-real-time", udf_field("entry", 27, "<B", 249), True, False),
    ("entry-location-wrong", udf_field("entry", 12, "<I", 999), True, False),
    ("entry-allocation-4", udf_field("entry", 34, "<H", 4), True, True),
    ("entry-descriptors-12", udf_field("entry", 172, "<I", 12), False, False),
    ("entry-descriptors-past-block", udf_field("entry", 172, "<I", 2000), False, False),
    ("identifier-crc-wrong", udf_identifier_flags, False, False),
    ("file-set-crc-wrong", udf_field("file-set", 8, "<H", 0x1234, sealed=False), False, False),
    ("volume-block-512", udf_field("volume", 212, "<I", 512), False, True),
    ("volume-maps-0", udf_field("volume", 268, "<I", 0), False, False),
    ("volume-map-type-3", udf_field("volume", 440, "<B", 3), False, True),
    ("partition-number-7", udf_field("partition", 22, "<H", 7), False, False),
    ("partition-crc-wrong", udf_field("partition", 8, "<H", 0x1234, sealed=False), False, False),
    ("main-sequence-zeroed", udf_main_sequence_zeroed, False, False),
    ("reserve-sequence-cleared", udf_reserve_sequence_cleared, True, False),
]


def udf_rows(make, honest, forged, payload, readers):
    """Each mutation of the volume alone, both ways; its recognition sequence's first descriptor alone in covered
    bytes, the anchor and all behind it in the room (which 7z reads), or the forger's bytes there (nothing)."""
    as_forged, as_honest = make(honest[:200] + forged), make(honest)
    room = as_forged.index(payload)
    for name, mutate, reads_on, in_front in UDF_MUTATIONS:
        image = bytearray(as_forged)
        mutate(image, udf_layout(as_forged))
        yield f"alone-{name}-over-data", bytes(image), room, True, readers, reads_on
        if not in_front:
            continue
        image = bytearray(as_honest)
        mutate(image, udf_layout(as_honest))
        yield f"alone-{name}-whole-in-front", bytes(image) + forged, len(as_honest), True, readers, False
    sequence = 17 * SECTOR
    yield "alone-anchor-in-room", as_forged, sequence, True, readers, True
    yield "alone-sequence-only-in-front", as_forged[:sequence] + forged, sequence, True, readers, False


# --------------------------------------------------------------------------------------------------------------- NTFS
def ntfs_layout(image):
    """Where the boot sector, the table's first record, the payload's record and its $DATA attribute start."""
    table = struct.unpack_from("<Q", image, 48)[0] * image[13] * 512
    name = "payload.txt".encode("utf-16-le")
    record = next(table + index * 1024 for index in range(128)
                  if image[table + index * 1024:table + index * 1024 + 4] == b"FILE" and
                  name in image[table + index * 1024:table + index * 1024 + 1024])
    attribute = record + struct.unpack_from("<H", image, record + 20)[0]
    while struct.unpack_from("<I", image, attribute)[0] != 0x80:
        attribute += struct.unpack_from("<I", image, attribute + 4)[0]
    return {"boot": 0, "table": table, "record": record, "data": attribute}


def ntfs_field(place, offset, form, value):
    def mutate(image, layout):
        struct.pack_into(form, image, layout[place] + offset, value)
    return mutate


def ntfs_sequence_broken(place):
    """The end of the record's first sector no longer holds its update sequence number."""
    def mutate(image, layout):
        image[layout[place] + 510] ^= 0xFF
    return mutate


NTFS_MUTATIONS = [
    ("table-update-sequence-broken", ntfs_sequence_broken("table"), False, False),
    ("record-update-sequence-broken", ntfs_sequence_broken("record"), False, False),
    ("record-update-count-0", ntfs_field("record", 6, "<H", 0), False, False),
    ("record-update-count-4", ntfs_field("record", 6, "<H", 4), False, False),
    ("file-record-size-512", ntfs_field("boot", 64, "<B", 0xF7), False, False),
    ("record-update-sequence-past", ntfs_field("record", 4, "<H", 1020), False, False),
    ("data-length-0", ntfs_field("data", 4, "<I", 0), False, False),
    ("data-compressed-flag", ntfs_field("data", 12, "<H", 1), True, False),
]


def ntfs_rows(make, honest, forged, payload, readers):
    """Each mutation of the volume of clusters of 512 bytes, the room over the payload's data."""
    as_forged = make(honest[:200] + forged)
    room = as_forged.index(payload)
    for name, mutate, reads_on, _ in NTFS_MUTATIONS:
        image = bytearray(as_forged)
        mutate(image, ntfs_layout(as_forged))
        yield f"{name}-over-data", bytes(image), room, True, readers, reads_on


# The image that each kind's rows mutate, by its name in fs_front.py, and the rows.
ROWS = {"udf-front": ("alone", udf_rows), "ntfs-front": ("ntfs-512", ntfs_rows)}


def rows(kind, images, honest, forged, payload, readers):
    """(name, image, room's start in the image, exact, readers, whether a reader takes it) of the kind, if any."""
    if kind not in ROWS:
        return
    name, rows_of = ROWS[kind]
    yield from rows_of(dict(images)[name], honest, forged, payload, readers)
