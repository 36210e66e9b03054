"""UDF volumes found by the descriptor 16 sectors in, for detector_variants.py: the generator takes that module (for
Variant, placed and KIND_READERS) and yields its variants, the same on every run, all judged both ways."""
import mutations_disks


# ----------------------------------------------------------------------------------------------------------- UDF
SECTOR = 2048


def descriptor(kind, identifier, version=1, byte7=0):
    return bytes([kind]) + identifier + bytes([version, byte7]) + bytes(SECTOR - 8)


def with_recognition(volume, *descriptors):
    """The volume with its recognition sequence's sectors (16 to 23) holding `descriptors` and zeros behind them."""
    changed = bytearray(volume)
    changed[16 * SECTOR:24 * SECTOR] = bytes(8 * SECTOR)
    for index, sector in enumerate(descriptors):
        changed[(16 + index) * SECTOR:(17 + index) * SECTOR] = sector
    return bytes(changed)


def udf_variants(kit, folder):
    """A volume that genisoimage made, with its recognition sequence's descriptors moved, left out and put in front of
    each other, in a part and in a signed file's room (where 7z -tudf takes it, and 7z told no type in a file that it
    does not recognise); the anchor alone at the start of a signed file; and the volume where 7z stops looking for it,
    8 MiB into a part."""
    volume = mutations_disks.base("udf", folder)
    bea, nsr, tea = (descriptor(0, identifier) for identifier in (b"BEA01", b"NSR02", b"TEA01"))
    iso = descriptor(1, b"CD001")
    forms = {"bea-at-16": with_recognition(volume, bea, nsr, tea), "bea-alone": with_recognition(volume, bea),
             "bea-of-type-1": with_recognition(volume, descriptor(1, b"BEA01")),
             "bea-of-version-2": with_recognition(volume, descriptor(0, b"BEA01", 2)),
             "bea-with-byte-7": with_recognition(volume, descriptor(0, b"BEA01", byte7=1)),
             "bea-behind-garbage": with_recognition(volume, b"\x55" * SECTOR, bea, nsr, tea),
             "nsr-alone": with_recognition(volume, nsr, tea),
             "iso-primary-alone": with_recognition(volume, iso),
             "iso-primary-of-version-0": with_recognition(volume, descriptor(1, b"CD001", 0)),
             "iso-primary-then-garbage-then-bea": with_recognition(volume, iso, b"\x55" * SECTOR, bea),
             "nothing": with_recognition(volume)}
    for kind in (0, 2, 255):
        forms[f"iso-of-type-{kind}-alone"] = with_recognition(volume, descriptor(kind, b"CD001"))
    readers = kit.KIND_READERS["udf"]
    for name, data in forms.items():
        for part in (True, False):
            yield kit.Variant("udf", f"recognition-{name}-{'part' if part else 'room'}-at-0x1003",
                              kit.placed(data, 0x1003, False, 0x1003 + len(data) + 512), "udf", part, True, readers)
    anchor = forms["nothing"]
    yield kit.Variant("udf", "recognition-nothing-room-at-start", anchor + bytes(512), "udf", False, True, readers)
    for name in ("bea-at-16", "iso-primary-alone"):
        for at in (0x800000 - 16 * SECTOR, 0x800000 - 16 * SECTOR + 1):
            yield kit.Variant("udf", f"recognition-{name}-part-at-{at:#x}", kit.placed(forms[name], at, False), "udf",
                              True, True, readers)
