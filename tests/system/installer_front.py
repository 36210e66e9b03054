"""Help files, installers and archives whose header lies in covered bytes in front of a part's room, for
detector_variants.py, as fs_front.py lays them out: a compiled HTML help file's header and directory, which 7z reads on
from to the files of its stored section; an NSIS installer's first header, from which 7z and unar read the installer's
header and files; an ARC archive's first header, from which unar reads each member's data and the header behind it; a
compound file's header, FAT and directory, from which 7z and unar read each stream by its chain of sectors. The forged
rows hold the room where a file's, a member's or a stream's data runs on (from 200 bytes in), the directory, or the
next member's header; the readers write the room's bytes out. The honest rows hold the whole file, as its tool made it,
in covered bytes in front of the room. Each is judged both ways, behind 0 and 4 KiB of a part (an ARC archive at a
part's start, and 4 KiB into one that starts as an executable, where unar looks for it).
"""
import bisect
import bz2
import lzma
import pathlib
import random
import struct
import subprocess
import zlib

import fs_front
import room_matrix

HONEST, FORGED, PAYLOAD = fs_front.HONEST, fs_front.FORGED, fs_front.PAYLOAD
KINDS = ("chm-front", "nsis-front", "arc-front", "compound-front")
CUT = 200
HELP_FILE = room_matrix.VERIFIER / "core/fixtures/pages.chm"


def forged_from(data, at, end):
    """`data` with its bytes from `at` up to `end` the forger's."""
    return data[:at] + (FORGED * ((end - at) // len(FORGED) + 1))[:end - at] + data[end:]


# ------------------------------------------------------------------------------------------------- compiled HTML help
def help_file_entry(data, wanted):
    """(offset in the file, length) of a file of the stored section, as the directory's one listing chunk names it."""
    content, chunk = struct.unpack_from("<Q", data, 0x58)[0], 0x78 + 0x54
    free = struct.unpack_from("<I", data, chunk + 4)[0]

    def number(at):
        value = 0
        while True:
            value, at = value << 7 | data[at] & 0x7F, at + 1
            if not data[at - 1] & 0x80:
                return value, at
    at = chunk + 20
    while at < chunk + 4096 - free:
        length, at = number(at)
        name, at = data[at:at + length], at + length
        section, at = number(at)
        offset, at = number(at)
        size, at = number(at)
        if name == wanted and section == 0:
            return content + offset, size
    raise RuntimeError(f"no {wanted} in the help file")


def chm_rows(folder):
    """chmcmd's help file of two pages (the fixture that core/fixtures/make.sh makes): its #SYSTEM file, stored, from
    200 bytes in; its directory; behind the whole file."""
    data = HELP_FILE.read_bytes()
    at, size = help_file_entry(data, b"/#SYSTEM")
    yield "system-file-over-200", forged_from(data, at + CUT, at + size), at + CUT, "chm"
    yield "directory-in-room", forged_from(data, at + CUT, at + size), 0x78 + 0x54, "chm"
    yield "whole-in-front", data + FORGED, len(data), "chm"


# --------------------------------------------------------------------------------------------------------------- NSIS
def installer(folder, options, content):
    """makensis's installer of payload.txt holding `content`, under `options` (the compressor's), as a part."""
    work = pathlib.Path(folder) / "nsis-front"
    work.mkdir(parents=True, exist_ok=True)
    (work / room_matrix.PAYLOAD_NAME).write_bytes(content)
    (work / "front.nsi").write_text(f'OutFile "front.exe"\n{options}\nRequestExecutionLevel user\nSection\n'
                                    f'SetOutPath $INSTDIR\nFile {room_matrix.PAYLOAD_NAME}\nSectionEnd\n')
    subprocess.run(["makensis", "-V1", "front.nsi"], cwd=work, check=True, stdout=subprocess.DEVNULL)
    return (work / "front.exe").read_bytes()


NSIS_FIRST_HEADER = b"\xef\xbe\xad\xdeNullsoftInst"
NSIS_COMPRESSORS = (("stored", "SetCompress off"), ("zlib", ""), ("lzma", "SetCompressor lzma"),
                    ("bzip2", "SetCompressor bzip2"), ("solid-zlib", "SetCompressor /SOLID zlib"),
                    ("solid-lzma", "SetCompressor /SOLID lzma"), ("solid-bzip2", "SetCompressor /SOLID bzip2"))


# unar writes no file that NSIS's bzip2 compressed: the forger's file is one that makensis keeps stored.
STORED_BY_BZIP2 = random.Random(5).randbytes(12000) + FORGED[:len(PAYLOAD)] + random.Random(6).randbytes(4000)


def cut_short(made):
    """makensis's installer with the length of the data behind its first header cut to that header's own 28 bytes,
    as a crafter cuts it short of the files: 7z reads no further, unar reads the files by the installer's header."""
    at = made.index(NSIS_FIRST_HEADER) - 4
    return made[:at + 24] + struct.pack("<I", 28) + made[at + 28:], at


def nsis_stored_split(stream, at=1000):
    """A solid installer's deflate `stream` encoded again with a stored block of what it decompresses to from `at` on,
    as unar reads one: its length alone, no complement, so that zlib takes the block's first two bytes for
    one and refuses it there, while unar reads the block's data and the stream on behind it. With where the room
    starts, behind those two bytes."""
    data = zlib.decompressobj(-15).decompress(stream)
    front = zlib.compressobj(9, zlib.DEFLATED, -15)
    flushed = front.compress(data[:at]) + front.flush(zlib.Z_SYNC_FLUSH)
    block = data[at:at + 4000]
    assert struct.unpack_from("<H", block) != (len(block) ^ 0xFFFF,)
    rest = zlib.compressobj(9, zlib.DEFLATED, -15)
    head = flushed[:-4] + struct.pack("<H", len(block))
    return head + block + rest.compress(data[at + 4000:]) + rest.flush(), len(head) + 2


def lzma_decoded(stream, size):
    """What the first `size` bytes of a solid installer's LZMA `stream`, its five bytes of properties first, decode to,
    as far as they go."""
    properties, dictionary = stream[0], struct.unpack_from("<I", stream, 1)[0]
    filters = [{"id": lzma.FILTER_LZMA1, "lc": properties % 9, "lp": properties // 9 % 5, "pb": properties // 45,
                "dict_size": dictionary}]
    return lzma.LZMADecompressor(lzma.FORMAT_RAW, filters=filters).decompress(stream[5:size])


def lzma_reach(stream, count):
    """The fewest bytes of `stream` that decode to its first `count` bytes."""
    return bisect.bisect_left(range(len(stream) + 1), count, key=lambda size: len(lzma_decoded(stream, size)))


def solid_lzma_rows(folder):
    """Solid installers by LZMA cut short (cut_short), their stream in covered bytes up to where unar, reading it as
    far as the installer's header places its file, decodes it: of an honest file behind which the forger's follows,
    the room from the stream's byte that the forger's file's first byte needs, from which unar writes it; of an honest
    file alone, the room from behind the bytes that the whole file needs, over the stream's end marker, of which
    neither reader writes anything. Then of 100,000 random bytes twice and the forger's file, the dictionary that the
    stream states cut from makensis's 8 MiB to 128 KiB, which still holds the match 100,000 bytes back, so that unar
    writes the forger's file, and to 64 KiB, which does not, and at which unar fails."""
    block = random.Random(4).randbytes(100000)
    for name, content, forged, dictionary in (("payload-from-room", HONEST + FORGED, True, None),
                                              ("end-marker-in-room", HONEST, False, None),
                                              ("dictionary-128-kib", block + block + FORGED, True, 128 << 10),
                                              ("dictionary-64-kib", block + block + FORGED, True, 64 << 10)):
        cut, first = cut_short(installer(folder, "SetCompressor /SOLID lzma", content))
        stream = cut[first + 28:-4]
        decoded = lzma_decoded(stream, len(stream))
        reach = lzma_reach(stream, decoded.index(PAYLOAD) + 1 if forged else len(decoded))
        assert reach < len(stream)
        if dictionary:
            cut = cut[:first + 29] + struct.pack("<I", dictionary) + cut[first + 33:]
        yield f"solid-lzma-cut-short-{name}", cut, first + 28 + reach - forged, "nsis"


def nsis_bzip2_end(stream):
    """The bit at which the end's byte of NSIS's bzip2 `stream` starts: zero bits pad it to a whole byte."""
    tail = int.from_bytes(stream[-2:], "big")
    pad = next(pad for pad in range(8) if tail >> pad & 0xFF == 0x17 and tail & ((1 << pad) - 1) == 0)
    return len(stream) * 8 - pad - 8


def nsis_bzip2_block(data):
    """The bits ("0" and "1") of the one block of NSIS's bzip2 that holds `data` (up to 900,000 bytes): bzip2's block,
    its magic, CRC and randomised bit given way to the byte 0x31, up to the end's magic, which its CRC and the bits
    that fill the last byte follow."""
    bits = "".join(f"{byte:08b}" for byte in bz2.compress(data, 9))
    end = next(len(bits) - 80 - pad for pad in range(8) if bits[len(bits) - 80 - pad:][:48] == f"{0x177245385090:048b}")
    return f"{0x31:08b}" + bits[32 + 48 + 32 + 1:end]


# A block whose symbols any bits spell: all 256 bytes in use, two tables and every selector the first's, whose codes are
# the lengths below, whole, so that the symbols that end the block, of 20 bits, are the last ones, all ones: the two
# that code runs 9 and 10 bits, ten bytes 7, 235 bytes 8, and the last ten bytes 11 to 20.
NSIS_BZIP2_ANY_LENGTHS = [9, 10] + [7] * 10 + [8] * 235 + list(range(11, 21)) + [20]
NSIS_BZIP2_ANY_SELECTORS = 2000


def nsis_bzip2_any_block():
    """The bits of such a block up to its first symbol, its pointer 0."""
    def lengths(code):
        bits, length = f"{code[0]:05b}", code[0]
        for wanted in code:
            bits += ("10" * (wanted - length) if wanted > length else "11" * (length - wanted)) + "0"
            length = wanted
        return bits
    return (f"{0x31:08b}" + "0" * 24 + "1" * 16 * 17 + f"{2:03b}" + f"{NSIS_BZIP2_ANY_SELECTORS:015b}" +
            "0" * NSIS_BZIP2_ANY_SELECTORS + lengths(NSIS_BZIP2_ANY_LENGTHS) * 2)


def nsis_bzip2_any_end(bits):
    """What ends such a block behind `bits` of its symbols: zeros up to a symbol's end, then the end's symbol."""
    codes, code = set(), 0
    for length in range(1, 21):
        for wanted in NSIS_BZIP2_ANY_LENGTHS:
            if wanted == length:
                codes.add(f"{code:0{length}b}")
                code += 1
        code <<= 1
    held = ""
    for bit in bits:
        held = "" if held + bit in codes else held + bit
    tail = ""
    while held and held + tail not in codes:
        tail += "0"
    return tail + "1" * 20


def nsis_rows(folder):
    """A stored installer whose file's data the room holds from 200 bytes in; whole installers stored, compressed by
    zlib as makensis does by default, by LZMA and by bzip2, and solid by each, in front of the room, and each cut short
    (cut_short), from which unar writes nothing of the room either. Then those that are not solid cut short: stored,
    the file's data in the room from 200 bytes in; compressed, the file's data block, its length first, in the room,
    as makensis wrote it of the forger's file, and the same with the block's length in covered bytes in front of it;
    solid by zlib cut short, the stream in the room from its middle, its last 8 bytes in front of the checksum, and the
    stream with a stored block as unar reads one (nsis_stored_split), the room behind the block's first two bytes;
    solid by LZMA cut short, the room where unar's reading of the stream comes to it or where it has read the file
    (solid_lzma_rows); solid by bzip2 cut short, the stream in the room from its middle and from its last byte, which
    holds the end's bits, and with the end's byte made a zero one, at which both readers stop, the room behind the
    stream.
    Of bzip2, whose forger's file makensis keeps stored (STORED_BY_BZIP2), that installer whole in front of the room,
    and with its stated length ending at the header's block, where the checksum lies, the file's block behind it in
    the room."""
    stored = installer(folder, "SetCompress off", HONEST)
    at = stored.index(HONEST[:64])
    yield "stored-data-over-200", forged_from(stored, at + CUT, at + len(HONEST)), at + CUT, "nsis"
    for name, options in NSIS_COMPRESSORS:
        whole = installer(folder, options, HONEST)
        yield f"{name}-whole-in-front", whole + FORGED, len(whole), "nsis"
        cut, _ = cut_short(whole)
        yield f"{name}-cut-short-whole-in-front", cut + FORGED, len(cut), "nsis"
    cut, _ = cut_short(stored)
    yield "stored-cut-short-data-over-200", forged_from(cut, at + CUT, at + len(HONEST)), at + CUT, "nsis"
    for name, options in NSIS_COMPRESSORS[1:4]:
        cut, first = cut_short(installer(folder, options, STORED_BY_BZIP2 if "bzip2" in options else FORGED))
        data = first + 32 + (struct.unpack_from("<I", cut, first + 28)[0] & 0x7FFFFFFF)
        yield f"{name}-cut-short-data-in-room", cut, data, "nsis"
        yield f"{name}-cut-short-data-behind-its-length", cut, data + 4, "nsis"
    cut, first = cut_short(installer(folder, "SetCompressor /SOLID zlib", FORGED))
    stream = first + 28
    yield "solid-zlib-cut-short-stream-in-room", cut, stream + (len(cut) - 4 - stream) // 2, "nsis"
    yield "solid-zlib-cut-short-stream-end-in-room", cut, len(cut) - 12, "nsis"
    split, room = nsis_stored_split(cut[stream:-4])
    yield "solid-zlib-cut-short-stored-length-alone", cut[:stream] + split + cut[-4:], stream + room, "nsis"
    yield from solid_lzma_rows(folder)
    cut, first = cut_short(installer(folder, "SetCompressor /SOLID bzip2", FORGED))
    stream = first + 28
    yield "solid-bzip2-cut-short-stream-in-room", cut, stream + (len(cut) - 4 - stream) // 2, "nsis"
    yield "solid-bzip2-cut-short-stream-end-in-room", cut, len(cut) - 5, "nsis"
    end = stream * 8 + nsis_bzip2_end(cut[stream:-4])
    stray = (int.from_bytes(cut, "big") & ~(0xFF << (len(cut) * 8 - end - 8))).to_bytes(len(cut), "big")
    yield "solid-bzip2-cut-short-stray-end-room-behind", stray, len(cut) - 4, "nsis"
    made = installer(folder, "SetCompressor bzip2", STORED_BY_BZIP2)
    first = made.index(NSIS_FIRST_HEADER) - 4
    data = first + 32 + (struct.unpack_from("<I", made, first + 28)[0] & 0x7FFFFFFF)
    stated = made[:first + 24] + struct.pack("<I", data + 4 - first) + made[first + 28:]
    yield "bzip2-stated-to-header-data-behind-its-length", stated, data + 4, "nsis"


# ---------------------------------------------------------------------------------------------------------------- ARC
def arc_rows(folder):
    """A member whose data the room holds from 200 bytes in, its CRC as the forger keeps it; a whole member whose next
    header the room holds; a whole archive ended by its marker in front of the room."""
    body = HONEST[:CUT] + FORGED
    yield "data-over-200", room_matrix.arc(name=b"MEMBER.TXT", body=body), 29 + CUT, None
    first = room_matrix.arc(name=b"MEMBER.TXT", body=HONEST, end=b"")
    yield "next-header-in-room", first + room_matrix.arc(body=FORGED), len(first), None
    whole = room_matrix.arc(name=b"MEMBER.TXT", body=HONEST)
    yield "whole-in-front", whole + FORGED, len(whole), None


# ------------------------------------------------------------------------------------------------------ compound file
def compound_file(folder, content):
    """wixl's installer whose Binary stream holds `content`, uncompressed."""
    work = pathlib.Path(folder) / "compound-front"
    work.mkdir(parents=True, exist_ok=True)
    (work / "stream.bin").write_bytes(content)
    (work / "front.wxs").write_text(
        '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi"><Product Id="11111111-2222-3333-4444-555555555555" '
        'UpgradeCode="11111111-2222-3333-4444-666666666666" Name="Front" Manufacturer="Example Org" Version="1.0.0" '
        'Language="1033"><Package Id="11111111-2222-3333-4444-777777777777" InstallerVersion="200" '
        'Compressed="no"/><Binary Id="stream" SourceFile="stream.bin"/><Directory Id="TARGETDIR" Name="SourceDir"/>'
        '</Product></Wix>')
    room_matrix.tool("wixl", "-o", "front.msi", "front.wxs", cwd=work)
    return room_matrix.made(work, "front.msi")


def compound_rows(folder):
    """The Binary stream's data from 200 bytes in, the FAT and the directory kept as wixl wrote them; the whole
    installer in front of the room."""
    made = compound_file(folder, HONEST)
    at = made.index(HONEST[:64])
    yield "stream-over-200", forged_from(made, at + CUT, at + len(HONEST)), at + CUT, "compound"
    yield "whole-in-front", made + FORGED, len(made), "compound"


ROWS = {"chm-front": (chm_rows, ["7z-image", "7z-typed"], (0, 4096)),
        "nsis-front": (nsis_rows, ["7z-image", "7z-typed", "unar-image"], (0, 4096)),
        "arc-front": (arc_rows, ["unar-image"], (0, "sfx-4096")),
        "compound-front": (compound_rows, ["7z-image", "7z-typed", "unar-image"], (0, 4096))}


def front(place):
    """The bytes of the part in front of the file: zeros, or an executable's start."""
    if place == "sfx-4096":
        return b"MZ" + bytes(4094)
    return bytes(place)


def variants(kind, folder, make):
    """Each row behind each front, through make(kind, name, data, room_from, exact, readers, seven_zip_type)."""
    rows, readers, places = ROWS[kind]
    for name, data, room, seven_zip_type in rows(folder):
        for place in places:
            lead = front(place)
            yield make(kind, f"{name}-behind-{place}", lead + data, len(lead) + room, True, readers, seven_zip_type)
