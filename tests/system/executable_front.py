"""Executables whose headers lie in covered bytes in front of a part's room, for detector_variants.py, as fs_front.py
lays images out: 7z, told the kind's type, writes out what their headers list wherever their offsets and sizes put it,
over the covered bytes into the room. An ELF shared object that gcc links, whose sections (or, without its section
table, its segments) 7z writes; a Mach-O library that ld64.lld links and a universal binary of two of them that
llvm-lipo makes (executable_fixtures/make.py), whose sections, segments and images it writes; a PE library that
lld-link links (the same file), whose sections, resources, certificate table, COFF symbols, debug data and the bytes
between them it writes; and, where no tool at hand writes one, a terse executable, a UEFI firmware volume of a RAW file and a
capsule, laid out as their formats have them. Each is placed behind 0 and 4 KiB of a part. The forged rows hold the
room where a section's, a segment's, an image's, a file's or a body's data runs on, or where the table or the load
commands that list them lie, or where the volume's free space lies (7z writes the bytes behind it as a file), or, for
a PE library, where its resource section's raw data, its certificate table, its string table or a debug entry's data
runs on, or behind an empty section or debug data that 7z writes the bytes in front of; the honest rows hold the whole
image in covered bytes in front of the room, and parts that 7z reads short of the room: a segment of an image that has
sections, a section of zeros, a section whose size in memory ends in front of it, an empty section right at it, debug
data in a section. Each is judged both ways.
"""
import pathlib
import shutil
import struct
import subprocess
import tempfile
import uuid

import fs_front
import mutations_executables

HONEST, FORGED, PAYLOAD = fs_front.HONEST, fs_front.FORGED, fs_front.PAYLOAD
KINDS = ("elf-front", "macho-front", "pe-front", "te-front", "universal-binary-front", "uefi-volume-front",
         "uefi-capsule-front")
SEVEN_ZIP_TYPES = {"elf-front": "ELF", "macho-front": "MachO", "pe-front": "PE", "te-front": "TE",
                   "universal-binary-front": "Mub", "uefi-volume-front": "UEFIf", "uefi-capsule-front": "UEFIc"}
# 7z told no type, and told the kind's, each writing the payload's bytes under a name of its own.
READERS = ["7z-stream-bytes", "7z-typed"]
FIXTURES = pathlib.Path(__file__).resolve().parent / "executable_fixtures"
# The bytes that the library's data section holds as it is linked, which a row replaces by its content.
BLOB = b"x" * 8999 + b"\0"
CONTENT = len(BLOB)


def filled(image, content):
    """The image with each data section of the blob holding `content`, padded with the blob's bytes."""
    assert len(content) <= CONTENT
    return image.replace(BLOB, content + BLOB[len(content):])


# ----------------------------------------------------------------------------------------------------------------- ELF
def shared_object(folder):
    """The shared object that gcc links of a data section of the blob, and a .bss of 1 MiB."""
    work = pathlib.Path(folder) / "elf-front"
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    (work / "blob.c").write_text('char blob[9000] = "' + "x" * 8999 + '";\nstatic char zeros[1 << 20];\n'
                                 'int f(int i) { return blob[i] + zeros[i]; }\n')
    subprocess.run(["gcc", "-shared", "-fPIC", "-O1", "-Wl,--build-id=none", "-o", work / "blob.so", work / "blob.c"],
                   check=True, cwd=work)
    return (work / "blob.so").read_bytes()


def elf_sections(image):
    """(name offset, type, offset, size) of each section, and where the section table starts (ELF64)."""
    table, entry, count = struct.unpack_from("<Q", image, 40)[0], *struct.unpack_from("<HH", image, 58)
    return [struct.unpack_from("<IIxxxxxxxxxxxxxxxxQQ", image, table + index * entry) for index in range(count)], table


def elf_program_headers(image):
    table, count = struct.unpack_from("<Q", image, 32)[0], struct.unpack_from("<H", image, 56)[0]
    return table, count


def without_sections(image):
    """The image without its section table, which 7z then writes out segment by segment."""
    return image[:40] + bytes(8) + image[48:58] + bytes(6) + image[64:]


def with_one_section_entry(image):
    """The image without sections, its section table of one entry of zeros: 7z writes the segments of an image whose
    table lists one entry, as of one that has none."""
    image = without_sections(image)
    table = next(at for at in range(64, len(image), 8) if image[at:at + 64] == bytes(64))
    return image[:40] + struct.pack("<Q", table) + image[48:58] + struct.pack("<HHH", 64, 1, 0) + image[64:]


def with_segment_end(image, end):
    """The image with its last PT_LOAD segment's size in the file set so that it ends at `end`."""
    table, count = elf_program_headers(image)
    loads = [at for at in (table + index * 56 for index in range(count)) if struct.unpack_from("<I", image, at)[0] == 1]
    last = max(loads)
    return image[:last + 32] + struct.pack("<Q", end - struct.unpack_from("<Q", image, last + 8)[0]) + image[last + 40:]


def elf32_big_endian(size):
    """An ELF32 image, big-endian, of one segment of `size` bytes from 0x200 (mutations_executables.py's)."""
    image = bytearray(mutations_executables.elf(wide=False, big=True, size=0x200 + size))
    struct.pack_into(">I", image, 52 + 16, size)
    return bytes(image)


def elf_rows(folder):
    made = shared_object(folder)
    forged = filled(made, HONEST[:200] + FORGED)
    yield "section-over-200", forged, forged.index(PAYLOAD), True
    bare = without_sections(forged)
    yield "segment-over-200-without-sections", bare, bare.index(PAYLOAD), True
    single = with_one_section_entry(forged)
    yield "segment-over-200-with-one-section-entry", single, single.index(PAYLOAD), True
    yield "section-table-in-room", filled(made, FORGED), elf_sections(made)[1], True
    honest = filled(made, HONEST)
    yield "whole-in-front", honest + FORGED, len(honest), True
    # 7z writes the sections of an image that has some, and its segments only where it has none.
    yield "segment-into-room-with-sections", with_segment_end(honest, len(honest) + len(FORGED)) + FORGED, \
        len(honest), True
    # 32-bit and big-endian, its one segment holding the payload from 0x200.
    image = elf32_big_endian(len(FORGED))
    yield "elf32-big-endian-segment-over-200", image[:0x200] + FORGED, 0x200 + 200, True


# -------------------------------------------------------------------------------------------------------------- Mach-O
def universal():
    return (FIXTURES / "universal.dylib").read_bytes()


def thin_library():
    """The x86_64 library of the universal binary, as ld64.lld linked it."""
    image = universal()
    offset, size = struct.unpack_from(">II", image, 8 + 8)
    return image[offset:offset + size]


def macho_segment(image, name):
    """(command offset, file offset, file size) of the segment command of `name` (64-bit, little-endian)."""
    at = 32
    for _ in range(struct.unpack_from("<I", image, 16)[0]):
        command, size = struct.unpack_from("<II", image, at)
        if command == 0x19 and image[at + 8:at + 24].rstrip(b"\0") == name:
            return (at, *struct.unpack_from("<QQ", image, at + 40))
        at += size
    raise RuntimeError(f"no segment {name}")


def macho_rows(folder):
    del folder
    made = thin_library()
    forged = filled(made, HONEST[:200] + FORGED)
    yield "section-over-200", forged, forged.index(PAYLOAD), True
    yield "load-commands-in-room", filled(made, FORGED), 32, True
    # __LINKEDIT has no sections, and 7z writes it whole.
    link_edit = macho_segment(made, b"__LINKEDIT")[1]
    yield "segment-over-8", made[:link_edit + 8] + FORGED, link_edit + 8, True
    honest = filled(made, HONEST)
    # Its __bss of 1 MiB takes no bytes of the file, and 7z writes it empty.
    yield "whole-in-front", honest + FORGED, len(honest), True


def universal_rows(folder):
    del folder
    forged = filled(universal(), HONEST[:200] + FORGED)
    yield "image-over-200", forged, forged.index(PAYLOAD), True
    honest = filled(universal(), HONEST)
    yield "whole-in-front", honest + FORGED, len(honest), True
    # The second image moved behind the binary by its entry: 7z writes the room's bytes as that image.
    room = len(honest) + 512
    yield "image-moved-into-room", universal_image_moved(honest, room) + bytes(512) + FORGED, room, True


# ------------------------------------------------------------------------------------------------------------------ PE
def library():
    """The library that lld-link links, its .data section holding the blob (executable_fixtures/make.py)."""
    return (FIXTURES / "blob.dll").read_bytes()


def pe_sections(image):
    """Where the optional header starts, and (where its entry lies, name, size in memory, raw size, raw pointer) of each
    section."""
    at = struct.unpack_from("<I", image, 60)[0]
    count, optional_size = struct.unpack_from("<H", image, at + 6)[0], struct.unpack_from("<H", image, at + 20)[0]
    table = at + 24 + optional_size
    return at + 24, [(entry, image[entry:entry + 8].rstrip(b"\0"), *struct.unpack_from("<IxxxxII", image, entry + 8))
                     for entry in range(table, table + 40 * count, 40)]


def pe_section(image, name):
    return next(section for section in pe_sections(image)[1] if section[1] == name)


def with_section(image, name, virtual_size=None, raw_size=None, pointer=None):
    """The image with the section of `name` given the sizes and raw pointer that are not None."""
    entry, _, *fields = pe_section(image, name)
    fields = [old if new is None else new for old, new in zip(fields, (virtual_size, raw_size, pointer))]
    return image[:entry + 8] + struct.pack("<I", fields[0]) + image[entry + 12:entry + 16] + \
        struct.pack("<II", *fields[1:]) + image[entry + 24:]


def with_directory(image, index, address, size):
    """The image with its data directory of `index` (PE32+) stating `address` and `size`."""
    field = pe_sections(image)[0] + 112 + 8 * index
    return image[:field] + struct.pack("<II", address, size) + image[field + 8:]


def with_symbols(image, strings):
    """The image with a COFF symbol table of one symbol behind it, and a string table of `strings` behind that: where
    the string table's size lies the image ends, so that `strings` is the room."""
    at = struct.unpack_from("<I", image, 60)[0]
    symbols = image[:at + 12] + struct.pack("<II", len(image), 1) + image[at + 20:]
    return symbols + b"blob".ljust(18, b"\0") + struct.pack("<I", 4 + len(strings)), strings


def with_debug_data(image, size, pointer):
    """The image with its debug directory's one entry (lld-link's, of no data, in .rdata) stating data of `size` bytes
    at `pointer`, of the CodeView type."""
    rdata = pe_section(image, b".rdata")
    address = struct.unpack_from("<I", image, pe_sections(image)[0] + 112 + 8 * 6)[0]
    entry = rdata[4] + address - struct.unpack_from("<I", image, rdata[0] + 12)[0]
    return image[:entry + 12] + struct.pack("<IIII", 2, size, 0, pointer) + image[entry + 28:]


def pe_rows(folder):
    del folder
    made = library()
    forged = filled(made, HONEST[:200] + FORGED)
    yield "section-over-200", forged, forged.index(PAYLOAD), True
    yield "section-table-in-room", filled(made, FORGED), pe_section(made, b".text")[0], True
    honest = filled(made, HONEST)
    # 7z writes the certificate table where its directory says, and the resources and the rest of .rsrc by its raw
    # size, whatever its size in memory says.
    yield "certificate-table-in-room", with_directory(honest, 4, len(honest), len(FORGED)) + FORGED, len(honest), True
    _, _, _, raw, pointer = pe_section(honest, b".rsrc")
    yield "resource-section-over-its-end", with_section(honest, b".rsrc", raw_size=raw + len(FORGED)) + FORGED, \
        pointer + raw, True
    # A section of no raw data whose pointer lies behind the room: 7z writes the bytes in front of it.
    yield "empty-section-behind-room", with_section(honest, b".pdata", raw_size=0, pointer=len(honest) + 1024) + \
        FORGED, len(honest), True
    symbols, strings = with_symbols(honest, FORGED)
    yield "string-table-over-its-size", symbols + strings, len(symbols), True
    # 7z writes a debug entry's data from its pointer as far as the file goes, and the bytes in front of it, whatever
    # its type; but none of data that ends in front of what it writes before, as data in a section does.
    yield "debug-data-over-its-end", with_debug_data(honest, 0x10000, len(honest) - 0x100) + FORGED, len(honest), True
    yield "debug-data-behind-room", with_debug_data(honest, 0x100, len(honest) + 1024) + FORGED, len(honest), True
    yield "debug-data-in-its-section", with_debug_data(honest, 0x40, pe_section(honest, b".rdata")[4] + 0x100) + \
        FORGED, len(honest), True
    yield "whole-in-front", honest + FORGED, len(honest), True
    # .pdata's raw data runs on into the room, its 12 bytes in memory short of it: 7z writes those 12.
    yield "size-in-memory-short-of-room", with_section(honest, b".pdata", raw_size=0x10000) + FORGED, len(honest), True
    # Its pointer right at the room: 7z writes nothing in front of it.
    yield "empty-section-at-room", with_section(honest, b".pdata", raw_size=0, pointer=len(honest)) + FORGED, \
        len(honest), True


# ------------------------------------------------------------------------------------------------ terse executable
def terse_executable(data, virtual_size=None):
    """A terse executable of one section, its data behind the section table (mutations_executables.py's)."""
    image = bytearray(mutations_executables.te())
    data_at = 80
    struct.pack_into("<II", image, 40 + 8, len(data) if virtual_size is None else virtual_size, 0x1000)
    struct.pack_into("<I", image, 40 + 16, len(data))
    return bytes(image[:data_at]) + data


def te_rows(folder):
    del folder
    forged = terse_executable(HONEST[:200] + FORGED)
    yield "section-over-200", forged, forged.index(PAYLOAD), True
    yield "section-table-in-room", forged, 40, True
    honest = terse_executable(HONEST)
    yield "whole-in-front", honest + FORGED, len(honest), True
    # A size in memory of 200 bytes, short of the raw data's: 7z writes those 200.
    yield "size-in-memory-short-of-room", terse_executable(HONEST[:200] + FORGED, 200), 80 + 200, True


# -------------------------------------------------------------------------------------------------------------- UEFI
FILE_SYSTEM_2 = uuid.UUID("8c8ce578-8a3d-4f1c-9935-896185c32dd3").bytes_le
UEFI_CAPSULE = uuid.UUID("539182b9-abb5-4391-b69a-e3a943f72fcc").bytes_le
VOLUME_HEADER = 0x48


def volume_header(length):
    """A volume's header of the second file system, erase polarity 1, one block map entry of 4 KiB blocks, its
    checksum made."""
    def header(checksum):
        return bytes(16) + FILE_SYSTEM_2 + struct.pack("<Q", length) + b"_FVH" + \
            struct.pack("<IHHHBB", 0x0004FEFF, VOLUME_HEADER, checksum, 0, 0, 2) + struct.pack("<IIII", length // 4096,
                                                                                              4096, 0, 0)
    made = header(0)
    return header(-sum(struct.unpack(f"<{len(made) // 2}H", made)) & 0xFFFF)


def raw_file(data):
    """A RAW file (type 1) of `data`, its header's checksum made and its data's fixed."""
    size = 24 + len(data)
    name = uuid.UUID("11111111-2222-3333-4444-555555555555").bytes_le
    unsummed = name + bytes([0, 0xAA, 0x01, 0x00]) + struct.pack("<I", size)[:3] + b"\0"
    checksum = -(sum(unsummed) - 0xAA) & 0xFF
    return name + bytes([checksum, 0xAA, 0x01, 0x00]) + struct.pack("<I", size)[:3] + b"\xF8" + data


def volume(data, length=0x8000):
    body = volume_header(length) + raw_file(data)
    return body + b"\xFF" * (length - len(body))


def volume_rows(folder):
    del folder
    forged = volume(HONEST[:200] + FORGED)
    yield "file-over-200", forged, forged.index(PAYLOAD), True
    # The free space behind the file, kept in front of the room: 7z writes the bytes behind it.
    honest = volume(HONEST)
    free = VOLUME_HEADER + 24 + len(HONEST) + 512
    yield "free-space-in-room", honest[:free] + FORGED + honest[free + len(FORGED):], free, True
    yield "whole-in-front", honest + FORGED, len(honest), True


def capsule(body):
    return UEFI_CAPSULE + struct.pack("<III", 28, 0, 28 + len(body)) + body


def capsule_rows(folder):
    del folder
    forged = capsule(HONEST[:200] + FORGED)
    yield "body-over-200", forged, forged.index(PAYLOAD), True
    honest = capsule(HONEST)
    yield "whole-in-front", honest + FORGED, len(honest), True


IMAGES = {"elf-front": elf_rows, "macho-front": macho_rows, "pe-front": pe_rows, "te-front": te_rows,
          "universal-binary-front": universal_rows, "uefi-volume-front": volume_rows,
          "uefi-capsule-front": capsule_rows}


def variants(kind, folder, make):
    """Each row behind each front, through make(kind, name, data, room_from, exact, readers, seven_zip_type)."""
    with tempfile.TemporaryDirectory(dir=folder) as work:
        rows = list(IMAGES[kind](work))
    for name, image, room, exact in rows:
        for front in (0, 4096):
            yield make(kind, f"{name}-behind-{front}", bytes(front) + image, front + room, exact, READERS,
                       SEVEN_ZIP_TYPES[kind])


# ----------------------------------------------------------------------------------------- signed files' covered bytes
def elf_section_moved(image, at):
    """The shared object with its data section (.data, the blob's) placed at `at` from its start."""
    sections, table = elf_sections(image)
    names = sections[struct.unpack_from("<H", image, 62)[0]][2]
    index = next(index for index, (name, _, _, _) in enumerate(sections)
                 if image[names + name:names + name + 6] == b".data\0")
    field = table + index * 64 + 24
    return image[:field] + struct.pack("<Q", at) + image[field + 8:]


def universal_image_moved(image, at):
    """The universal binary with its second image placed at `at` from its start."""
    return image[:8 + 20 + 8] + struct.pack(">I", at) + image[8 + 20 + 12:]


def elf_head(size):
    """An ELF64 header and one program header whose PT_LOAD segment of `size` bytes starts right behind them."""
    head = 64 + 56
    header = struct.pack("<HHIQQQIHHHHHH", 3, 62, 1, 0, 64, 0, 0, 64, 56, 1, 0, 0, 0)
    return b"\x7fELF\x02\x01\x01" + bytes(9) + header + struct.pack("<IIQQQQQQ", 1, 4, head, 0, 0, size, size, 0x1000)


def honest_images(folder):
    """(name, image) of each kind, whole, as its tool made it or as its format lays it out."""
    return [("blob.so", filled(shared_object(folder), HONEST)), ("blob.dylib", filled(thin_library(), HONEST)),
            ("universal.dylib", filled(universal(), HONEST)), ("blob.dll", filled(library(), HONEST)),
            ("blob.te", terse_executable(HONEST)),
            ("blob.fv", volume(HONEST)), ("blob.cap", capsule(HONEST))]
