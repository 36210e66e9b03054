"""Images whose metadata lies in covered bytes in front of a part's room, for detector_variants.py, as fs_front.py lays
them out: a WIM's header, lookup table and metadata, which 7z reads on from to the resources that the lookup table
lists. Each
image is made by its tool and placed behind 0 and 4 KiB of a part. The forged rows hold the room where a file's data
starts or runs on, or where the metadata lies, or move a file's data into the room by the field that places it (7z
writes the room's bytes under the file's name); the honest rows hold the whole image in covered bytes in front of the
room. Each is judged both ways.
"""
import struct

import fs_front

HONEST, FORGED, PAYLOAD = fs_front.HONEST, fs_front.FORGED, fs_front.PAYLOAD
KINDS = ("wim-front",)
SEVEN_ZIP = ["7z", "7z-typed"]


# ---------------------------------------------------------------------------------------------------------------- WIM
def wim_images(folder):
    """wimcapture's images, stored and compressed by LZX as it does by default."""
    for name, options in (("stored", ["--compress=none"]), ("lzx", [])):
        yield name, lambda content, options=options: fs_front.made(
            folder, ["wimcapture", "tree", "out.wim", *options], content, "out.wim")


def wim_resources(image):
    """The lookup table's resource headers: (flags, offset) of each."""
    size, offset = int.from_bytes(image[48:55], "little"), struct.unpack_from("<Q", image, 56)[0]
    return [(image[at + 7], struct.unpack_from("<Q", image, at + 8)[0]) for at in range(offset, offset + size, 50)]


def wim_metadata(image):
    """Where the image's metadata resource starts (its directory entries)."""
    return next(offset for flags, offset in wim_resources(image) if flags & 0x02)


def wim_rows(folder):
    for name, make in wim_images(folder):
        forged = make(HONEST[:200] + FORGED)
        if PAYLOAD in forged:
            yield f"{name}-data-over-200", forged, forged.index(PAYLOAD), True
        forged = make(FORGED)
        yield f"{name}-metadata-in-room", forged, wim_metadata(forged), True
        yield f"{name}-lookup-table-in-room", forged, struct.unpack_from("<Q", forged, 56)[0], True
        honest = make(HONEST)
        yield f"{name}-whole-in-front", honest + FORGED, len(honest), True


IMAGES = {"wim-front": (wim_rows, "wim")}


def variants(kind, folder, make):
    """Each row behind each front, through make(kind, name, data, room_from, exact, readers, seven_zip_type)."""
    rows, seven_zip_type = IMAGES[kind]
    for name, image, room, exact in rows(folder):
        for front in (0, 4096):
            yield make(kind, f"{name}-behind-{front}", bytes(front) + image, front + room, exact, SEVEN_ZIP,
                       seven_zip_type)
