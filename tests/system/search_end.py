"""Headers placed where 7z's search for a signature ends, for detector_variants.py to judge both ways: 7z, told the
kind's type or none, finds a signature that starts in the first 8 MiB of a file or a part that it does not open at
its start, at 8 MiB itself too, and none a byte further (kinds/kinds.h, kSevenZipSearchEnd), whatever the file starts
with. Each kind that it finds so is put, as its own tool made it, in a part that starts as an executable, with its
signature at 8 MiB and a byte further (compressed streams too, which 7z writes out decompressed); a VHD footer that ends the part, which 7z -tvhd reads wherever it lies, a byte
further with nothing behind it and with a byte behind it; an NSIS installer's first header at each byte around the
place where 7z -tnsis takes one that starts at 8 MiB; and an LHA header whose method lies there.

The parts are written as sparse files (Sparse): zeros but for the executable's start and the header.
"""
import pathlib

import mutations_disks
import mutations_streams
import room_matrix

VOLUMES = room_matrix.VERIFIER / "core/fixtures"
# Where the search ends: the last offset at which a signature that 7z finds starts.
SEARCH_END = 0x800000
# (kind, 7z's type): the disks and containers of mutations_disks.py, each by its own tool, and the volumes that the
# fixtures hold or make_volumes.py writes.
DISKS = [kind for kind in mutations_disks.KINDS if kind != "vhd-dynamic"]
STREAMS = {"gzip": ["gzip", "-n", "-c"], "xz": ["xz", "-c"], "bzip2": ["bzip2", "-c"], "zstd": ["zstd", "-q", "-c"]}
KINDS = DISKS + ["hfs-plus", "android-lp", "apm", "chm", "universal-binary", "rpm", "nsis", "lha0", *STREAMS]


class Sparse:
    """A file of `size` bytes, zeros but for `pieces`, each (offset, bytes), written as a sparse file."""
    def __init__(self, size, pieces):
        self.size, self.pieces = size, pieces

    def write(self, path):
        with open(path, "wb") as file:
            for at, data in self.pieces:
                file.seek(at)
                file.write(data)
            file.truncate(self.size)


def write(path, data):
    """A variant's bytes, or its Sparse file, at `path`."""
    if isinstance(data, Sparse):
        data.write(path)
    else:
        pathlib.Path(path).write_bytes(data)


def made(kind, folder):
    """The kind's header as its tool makes it, where its signature lies in it, and 7z's type and the readers."""
    import make_volumes
    payload = room_matrix.PAYLOAD
    if kind in DISKS:
        data = mutations_disks.base(kind, str(folder))
        signature = {"fat": 510, "udf": 0x8000, "gpt": 512, "vdi": 64, "vhd": len(data) - 512}.get(kind, 0)
        return data, signature, mutations_disks.KINDS[kind], mutations_disks.READERS[kind][:2]
    if kind == "hfs-plus":
        return (VOLUMES / "payload.hfs").read_bytes(), 1024, "hfs", ["7z", "7z-typed"]
    if kind == "android-lp":
        return make_volumes.logical_partitions(payload), make_volumes.GEOMETRY_AT, None, ["7z-image"]
    if kind == "apm":
        return make_volumes.apple_partition_map(payload), 0, "apm", ["7z-image", "7z-typed"]
    if kind == "chm":
        return (VOLUMES / "payload.chm").read_bytes(), 0, "chm", ["7z", "7z-typed"]
    if kind == "universal-binary":
        return make_volumes.universal_binary(payload), 0, "mub", ["7z-image", "7z-typed"]
    if kind == "rpm":
        return (VOLUMES / "payload.rpm").read_bytes(), 0, "rpm", ["7z-image", "7z-typed"]
    if kind in STREAMS:
        return mutations_streams.compressed(folder, STREAMS[kind]), 0, None, ["7z-stream"]
    (pathlib.Path(folder) / room_matrix.PAYLOAD_NAME).write_bytes(payload)
    if kind == "nsis":
        return room_matrix.make_nsis(str(folder)), 4, "nsis", ["7z", "7z-typed"]
    return room_matrix.KINDS["lha0"].make(str(folder)), 2, "lzh", ["7z", "7z-typed"]


def variants(kind, folder, make):
    """The kind's header around the end of the search, each through make(kind, name, data, 7z's type, readers)."""
    data, signature, seven_zip_type, readers = made(kind, folder)
    starts = [SEARCH_END, SEARCH_END + 1]
    if kind == "nsis":
        starts = [SEARCH_END - 1, SEARCH_END, SEARCH_END + 1, SEARCH_END + 3, SEARCH_END + 4, SEARCH_END + 5]
    for at in starts:
        start = at - signature
        part = Sparse(start + len(data) + 512, [(0, b"MZ"), (start, data)])
        yield make(kind, f"search-end-signature-at-{at:#x}", part, seven_zip_type, readers)
    if kind == "vhd":
        for behind in (0, 1):
            start = SEARCH_END + 1 - signature
            part = Sparse(start + len(data) + behind, [(0, b"MZ"), (start, data)])
            yield make(kind, f"search-end-footer-at-{SEARCH_END + 1:#x}-{behind}-behind", part, seven_zip_type,
                       readers)
