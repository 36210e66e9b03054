"""Variants of the kinds whose readers look past the start of a self-extracting executable, in files that start as an
ELF or a Mach-O image; RAR 1.x archives; UDF volumes found by the descriptor 16 sectors in; and tar headers that GNU
tar comes to behind blocks that are not headers, for detector_variants.py.
Each generator takes that module (for Variant, placed and KIND_READERS) and yields its variants, the same on every run,
all judged both ways.

Files that start as an ELF image reach the guard as parts that readers write out (a zip entry that no signature covers,
which the forger writes whole): bsdtar and unrar-free take a 7z archive there, by its CRCs alone, from 0x27000 up to
0x5FFF0, and RAR as in a file that starts with "MZ"; unar, which takes a 7z archive whatever its CRCs, a cabinet
and an ARC archive in a file that starts with "MZ", takes none of them in one that starts as an ELF or a Mach-O image,
and bsdtar no cabinet or LHA archive there. 7z opens a real ELF image and searches whatever lies behind it as a file
that it does not recognise, as it does a file of zeros."""
import struct
import zlib

import mutations_disks
import mutations_rar
import room_matrix

PAYLOAD_NAME, PAYLOAD = room_matrix.PAYLOAD_NAME, room_matrix.PAYLOAD
ELF = b"\x7fELF"
MACH_O = b"\xcf\xfa\xed\xfe"


def started(start, data, at):
    """`data` `at` bytes into a file that starts with `start` and zeros."""
    return start + bytes(at - len(start)) + data


def executable_variants(kit):
    """The forms that readers take in a file that starts with "MZ" alone, and the places where they take others, in
    files that start as an ELF or a Mach-O image: a 7z archive with its CRCs right and wrong (unar's 512th bytes,
    bsdtar's window), a cabinet of size 0 (bsdtar) and of a file of a folder that goes on from the cabinet before (unar,
    in a file of 20,000 bytes or more), an ARC archive (unar), and RAR 5 without a main header around the end of
    bsdtar's window for a self-extractor's."""
    room_matrix.make_archives()
    seven_zip = room_matrix.KINDS["7z"].data
    crc_wrong = bytearray(seven_zip)
    crc_wrong[8] ^= 1
    cabinet = room_matrix.KINDS["cab"].data
    size_zero = cabinet[:8] + bytes(4) + cabinet[12:]
    from_previous = cabinet[:52] + struct.pack("<H", 0xFFFD) + cabinet[54:]
    seven_zip_readers = kit.KIND_READERS["7z"] + ["unrar"]
    forms = [("7z", "as-made", seven_zip, 0x27000, seven_zip_readers),
             ("7z", "start-crc-wrong", bytes(crc_wrong), 0x200, seven_zip_readers),
             ("7z", "start-crc-wrong", bytes(crc_wrong), 0x27000, seven_zip_readers),
             ("cab", "size-0", size_zero, 0x1003, kit.KIND_READERS["cab"]),
             ("cab", "file-folder-0xfffd", from_previous + bytes(20000), 0x1003, kit.KIND_READERS["cab"]),
             ("arc", "as-made", room_matrix.arc(), 0x1003, kit.KIND_READERS["arc"])]
    for kind, name, data, at, readers in forms:
        for start, label in ((ELF, "elf"), (MACH_O, "mach-o")):
            yield kit.Variant(kind, f"{name}-{label}-at-{at:#x}", started(start, data, at), kind, True, True, readers)
    # bsdtar and unrar-free, from a file or a pipe, take the signature of a self-extractor's RAR 5 at 0x7F9D0 and none
    # 16 bytes on, whatever lies behind it.
    rar5 = mutations_rar.rar5_archive(with_main=False)
    for at in (0x7F9D0, 0x7F9E0):
        for start, label in ((ELF, "elf"), (b"MZ", "sfx")):
            yield kit.Variant("rar5-without-main-header", f"as-made-{label}-at-{at:#x}", started(start, rar5, at),
                              "rar5", False, True, mutations_rar.RAR5_READERS[mutations_rar.SFX])


# ------------------------------------------------------------------------------------------------------ RAR 1.x
RAR1_READERS = ["7z", "7z-typed", "unrar", "unar", "lsar", "bsdtar", "bsdtar-pipe"]


def old_rar_checksum(data):
    """The 16-bit checksum of RAR 1.x: each byte added, then the sum rotated left by one."""
    checksum = 0
    for byte in data:
        checksum = (checksum + byte) & 0xFFFF
        checksum = ((checksum << 1) | (checksum >> 15)) & 0xFFFF
    return checksum


def rar1(method=0):
    """A RAR 1.x archive of the payload, laid out as its format note has it (no writer of it is at hand): the main
    header (its signature "RE~^", its size and flags) and a file header (packed and unpacked sizes, the data's
    checksum, its own size, the DOS time, attributes, flags, the version to unpack, the name's length and the
    method), the name and the data stored."""
    name = PAYLOAD_NAME.encode()
    main = b"RE~^" + struct.pack("<HB", 7, 0)
    header = struct.pack("<IIHHIBBBBB", len(PAYLOAD), len(PAYLOAD), old_rar_checksum(PAYLOAD), 21 + len(name),
                         0x56210000, 0x20, 0, 2, len(name), method)
    return main + header + name + PAYLOAD


def rar1_variants(kit):
    """RAR 1.x, which unar and lsar name but list nothing of ("not fully supported", whatever the fields of its
    headers hold), and which 7z, bsdtar and unrar-free do not open: no reader takes it, at a part's start, in a plain
    file or in a self-extractor."""
    for method in (0, 1):
        data = rar1(method)
        yield kit.Variant("rar1", f"method-{method}-at-start", data, "rar", True, True, RAR1_READERS)
        for at, executable in ((0x1003, False), (0x10000, True)):
            yield kit.Variant("rar1", f"method-{method}-{'sfx' if executable else 'plain'}-at-{at:#x}",
                              kit.placed(data, at, executable), "rar", False, True, RAR1_READERS)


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


# ------------------------------------------------------------------------------------------------------- GNU tar
# GNU tar writes the member of a placed header; 7z finds one by its magic and GNU cpio by its checksum.
GNU_TAR_READERS = ["tar", "7z", "7z-typed", "cpio"]


def with_checksum(header, text):
    """The header with its checksum field written as `text` holds it, `%o` standing for the sum's digits."""
    changed = bytearray(header)
    changed[148:156] = b" " * 8
    changed[148:156] = (text % sum(changed[:512])).ljust(8, b"\0")
    return bytes(changed)


def gnu_tar_variants(kit):
    """A tar header that GNU tar comes to, reading a file block by block from its start, behind blocks that are not
    headers, in checksum forms that only it takes behind the start of a file (a tab or a NUL in front of the digits),
    and where it does not: behind a block of zeros, off the blocks' bounds, and without a name."""
    room_matrix.make_archives()
    tar = room_matrix.KINDS["tar"].data
    tab = with_checksum(tar, b"\t%06o\0")
    nul = with_checksum(tar, b"\0%06o\0")
    other = b"\x55" * 512
    forms = {"tab-behind-a-block-of-other-bytes": (other + tab, True),
             "tab-behind-a-zip-signature": (b"PK\x03\x04" + bytes(508) + tab, True),
             "tab-behind-mz": (b"MZ" + bytes(510) + tab, True),
             "tab-behind-64-blocks": (other * 64 + tab, True),
             "nul-behind-a-block-of-other-bytes": (other + nul, True),
             "v7-behind-a-block-of-other-bytes": (other + room_matrix.KINDS["tar-v7"].data, True),
             "tab-behind-a-block-of-zeros": (other + bytes(512) + tab, False),
             "tab-off-the-blocks": (other + bytes(188) + tab, False),
             "tab-without-a-name": (other + with_checksum(bytes(100) + tar[100:512], b"\t%06o\0") + tar[512:], False)}
    for name, (data, _) in forms.items():
        yield kit.Variant("tar", f"gnu-{name}", data + bytes(1024), "tar", False, True, GNU_TAR_READERS)
