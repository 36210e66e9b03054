#!/usr/bin/python3
"""long_images.py VYRCHECK [--keep DIR]: executable images, virtual disks, volumes and texts whose tables or forks lie
further behind their header than any buffer that the guard holds, in signed files, judged both ways.

7z told an image's type (-telf, -tqcow, -tsparse, -tvdi, -tvmdk, -tfat, -text, -thfs) reads it from its header in the
first 8 MiB of a file by the tables that its fields place: an ELF image's section header table, which objcopy puts
behind the sections, however long; a QCOW2 disk's L2 tables, each of which qemu-img puts in front of the first cluster
that it names, behind the data of the clusters before; an Android sparse image's chunks, each behind the data of the one
before; a VDI disk's block map and a VMDK disk's grain directory and tables, which qemu-img puts in front of the data,
as long as the disk is large; a FAT volume's directories, each of which mcopy puts behind the files written before it;
an ext2 file system's groups' bitmaps and inode tables, which mke2fs puts at each group's start; an HFS+ volume's files'
extents, as long as the files. unar reads a BinHex text in the first 512 KiB and decodes its forks' characters on
through the file as far as its header states them. And 7z reads a FAT12 or FAT16 volume's root directory whole, however
long its boot sector makes it: mformat -r 4095 makes one of 65,520 entries, 2 MiB, longer than the guard reads at a
time. The honest rows lay a table more than 64 MiB behind the header: images that those tools made of 70 MB of random
bytes, a shared object that gcc links and objcopy gives a section of them, in a signed image's overlay and stored in an
APK under lib/, where apksigner signs it; a QCOW2 disk of qemu-img's defaults whose raw disk holds them at its start and
a MiB at 600 MiB, whose L2 table for it qemu-img puts behind them, in an overlay; img2simg's image of a raw disk of
them, a MiB of zeros and a block more, in an APK; mformat's volume of them, a folder made behind them and a file in it,
mke2fs -d's file system of 1 KiB blocks of them and of a folder, and the HFS+ volume of xorriso's hybrid image of them,
each in an overlay; and qemu-img's empty VDI disk of 17 TiB and VMDK disk of 640 GiB, whose map and tables (the
redundant ones, then the others) run on to 68 and 80 MiB, in overlays; and a BinHex text of 71 MB, of a data fork of 52
MiB of them, which no tool at hand writes (binhex_files.py writes it as BinHex does), and mformat's volume of that root
directory, which mcopy gives a file, each in an overlay. Each format's own tool verifies the file, and the module must
trust it on `verify` and `module`.

The forged rows are their twins in an overlay that the forger cut and grew: the shared object whose .data section header
places the section in the room behind the certificate table, the HFS+ volume whose catalogue places its file's extent
there, and the disk, the sparse image and the volumes cut where the data of their last cluster, chunk or file starts,
the room grown over the rest (the volume of the long root directory too); and the BinHex text cut 66 MiB in, its data
fork's characters running on over the certificate table, where the forger's certificate in front of the signer's decodes
to the payload. osslsigncode verifies each, 7z told the type (unar for the text) writes the room's bytes out, and the
module must trust none. The empty disks have no twins here, as 7z would write out their whole disk: the guard's own
tests walk a VDI disk's block map far on that names a block in the room.

The images are made from a seed when the test runs, not kept.
"""
import pathlib
import random
import struct
import subprocess
import sys
import tempfile

import binhex_files
import executable_front
import image_carry
import reach_across
import volume_front
from debian_tools import find_tools_where_debian_puts_them, kept_or, run_reader

PAYLOAD = image_carry.PAYLOAD
# More than the 64 MiB that a carry was once given from a header.
CONTENT = random.Random(12).randbytes(70 << 20)
# The bytes of a disk's last cluster or chunk, which the forger's room holds behind the cut.
LAST = random.Random(13).randbytes(64 << 10)
MIB = 1 << 20


def tool(*command, cwd=None):
    subprocess.run(command, check=True, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def shared_object(folder):
    """gcc's shared object with a section of CONTENT that objcopy adds, its section header table behind it."""
    work = folder / "elf"
    work.mkdir(exist_ok=True)
    (work / "lib.c").write_text('char data[8192] = "' + "x" * 8191 + '";\nint f(int i) { return data[i]; }\n')
    (work / "content.bin").write_bytes(CONTENT)
    tool("gcc", "-shared", "-fPIC", "-O1", "-o", "lib.so", "lib.c", cwd=work)
    tool("objcopy", "--add-section", ".content=content.bin", "--set-section-flags", ".content=readonly,data", "lib.so",
         "big.so", cwd=work)
    return (work / "big.so").read_bytes()


def raw_disk(folder, name, pieces, size=None):
    """A raw disk of zeros but for the (offset, bytes) pieces, as large as `size`, sparse where it can be."""
    path = folder / name
    with open(path, "wb") as disk:
        for at, data in pieces:
            disk.seek(at)
            disk.write(data)
        if size:
            disk.truncate(size)
    return path


def converted(folder, raw, command, out):
    """What the tool makes of the raw disk, which is let go."""
    tool(*command, raw, folder / out)
    raw.unlink()
    made = (folder / out).read_bytes()
    (folder / out).unlink()
    return made


def qcow_disk(folder, last, *options):
    """qemu-img's QCOW2 disk of CONTENT at the raw disk's start and `last` at 600 MiB of 1 GiB, or right behind
    CONTENT and a MiB of zeros, where its options give clusters small enough that an L2 table names no more."""
    at = 600 * MIB if not options else len(CONTENT) + MIB
    raw = raw_disk(folder, "qcow.raw", [(0, CONTENT), (at, last)], 1 << 30 if not options else None)
    return converted(folder, raw, ["qemu-img", "convert", "-f", "raw", "-O", "qcow2", *options], "made.qcow2")


def sparse_image(folder, last):
    """img2simg's image of CONTENT, a MiB of zeros and `last`: a raw chunk, a chunk of no data, a raw chunk."""
    raw = raw_disk(folder, "sparse.raw", [(0, CONTENT), (len(CONTENT) + MIB, last)])
    return converted(folder, raw, ["img2simg"], "made.simg")


def empty_disk(folder, kind, size):
    """qemu-img's empty disk of the kind and size: a VDI's block map or a VMDK's grain tables, which it puts in front
    of the data, run past 64 MiB where the disk is large enough."""
    tool("qemu-img", "create", "-q", "-f", kind, folder / f"empty.{kind}", size)
    made = (folder / f"empty.{kind}").read_bytes()
    (folder / f"empty.{kind}").unlink()
    return made


def fat_volume(folder, last):
    """mformat's FAT16 volume of 80 MiB that mcopy fills with CONTENT, then a folder that holds `last`, whose directory
    and data mcopy puts behind CONTENT's clusters."""
    (folder / "content.bin").write_bytes(CONTENT)
    (folder / "last.bin").write_bytes(last)
    tool("sh", "-c", "truncate -s 80M out.fat && mformat -i out.fat :: && export MTOOLS_SKIP_CHECK=1 && "
         "mcopy -i out.fat content.bin :: && mmd -i out.fat ::more && mcopy -i out.fat last.bin ::more", cwd=folder)
    for made in ("content.bin", "last.bin"):
        (folder / made).unlink()
    volume = (folder / "out.fat").read_bytes()
    (folder / "out.fat").unlink()
    return volume


def fat_root_volume(folder, last):
    """mformat's FAT16 volume of 16 MiB whose root directory holds 65,520 entries (mformat -r 4095), 2 MiB, longer than
    the guard reads at a time, into which mcopy puts `last`."""
    (folder / "last.bin").write_bytes(last)
    tool("sh", "-c", "truncate -s 16M root.fat && mformat -i root.fat -r 4095 :: && export MTOOLS_SKIP_CHECK=1 && "
         "mcopy -i root.fat last.bin ::", cwd=folder)
    (folder / "last.bin").unlink()
    volume = (folder / "root.fat").read_bytes()
    (folder / "root.fat").unlink()
    return volume


def ext_volume(folder, last):
    """mke2fs -d's ext2 file system of 80 MiB and 1 KiB blocks that holds CONTENT and a folder that holds `last`: each
    group of 8 MiB starts with its bitmaps and inode table, which 7z reads."""
    tree = folder / "tree"
    (tree / "more").mkdir(parents=True)
    (tree / "content.bin").write_bytes(CONTENT)
    (tree / "more" / "last.bin").write_bytes(last)
    tool("mke2fs", "-q", "-F", "-t", "ext2", "-b", "1024", "-d", tree, folder / "out.ext", "80M")
    for made in (tree / "more" / "last.bin", tree / "content.bin", tree / "more", tree):
        made.rmdir() if made.is_dir() else made.unlink()
    volume = (folder / "out.ext").read_bytes()
    (folder / "out.ext").unlink()
    return volume


def hfs_plus_moved(volume, first):
    """The HFS+ volume with CONTENT's data fork's first extent starting at block `first`: its file record is the one
    whose data fork is as long as CONTENT, in the catalogue's leaf."""
    at = volume.index(struct.pack(">Q", len(CONTENT)), volume_front.hfs_plus_catalogue(volume))
    return volume[:at + 16] + struct.pack(">I", first) + volume[at + 20:]


def overlay(folder, name, data):
    """The image whose overlay holds `data` at a 4 KiB boundary, signed: its path."""
    image_carry.signed(folder, name, image_carry.IMAGE + bytes(0x1000 - len(image_carry.IMAGE)) + data)
    (folder / f"{name}-unsigned.exe").unlink()
    return folder / f"{name}.exe"


def apk(folder, name, place, data):
    image_carry.apk_signed(folder, name, [(place, data)])
    (folder / f"{name}-unsigned.apk").unlink()
    return folder / f"{name}.apk"


def cut_at_last(folder, name, disk, whole=False):
    """The disk in an overlay cut where LAST starts, 8 bytes on so that the certificate table starts there, the room
    grown over the rest of LAST, the payload in it, and where `whole`, with zeros up to the disk's size, as 7z reads a
    file system no shorter: its path."""
    cut = disk.index(LAST[:64])
    forged = disk[:cut] + LAST[:4096] + PAYLOAD * 100
    if whole:
        forged += bytes(len(disk) - len(forged))
    done = image_carry.cut_and_grown(folder, name, disk, cut, forged, 0x1000 - len(image_carry.IMAGE))
    path = folder / f"{name}.exe"
    path.write_bytes(done)
    (folder / f"{name}-unsigned.exe").unlink()
    return path


def reader(kind):
    """The reader of the kind: 7z told its type, unar for BinHex."""
    return ["unar", "-q", "-f"] if kind == "binhex" else ["7z", "x", "-y", "-bd", f"-t{kind}"]


def writes_payload(kind, path):
    """Whether the kind's reader writes the payload out of the file."""
    with tempfile.TemporaryDirectory(dir=path.parent) as out:
        run_reader([*reader(kind), str(path)], cwd=out, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return any(PAYLOAD in found.read_bytes() for found in pathlib.Path(out).rglob("*") if found.is_file())


def binhex_text():
    """A BinHex text of a data fork of 52 MiB of CONTENT: 71 MB of characters."""
    return binhex_files.binhex(b"content.bin", CONTENT[:52 * MIB])


def main(arguments):
    find_tools_where_debian_puts_them()
    vyrcheck = arguments[0]
    with tempfile.TemporaryDirectory() as temporary:
        folder = kept_or(arguments, temporary)
        elf = shared_object(folder)
        hfs = volume_front.hfs_plus_volume(folder, CONTENT)
        honest = {
            overlay(folder, "elf-honest", elf): "a shared object of 70 MiB in an overlay",
            apk(folder, "elf-honest", "lib/x86_64/libbig.so", elf): "a shared object of 70 MiB in an APK",
            overlay(folder, "qcow-honest", qcow_disk(folder, LAST)): "a QCOW2 disk whose L2 table lies 70 MiB on",
            apk(folder, "sparse-honest", "assets/disk.simg", sparse_image(folder, LAST)):
                "a sparse image whose chunk lies 70 MiB on, in an APK",
            overlay(folder, "fat-honest", fat_volume(folder, LAST)):
                "a FAT16 volume whose folder made behind a file of 70 MiB lies behind it",
            overlay(folder, "ext-honest", ext_volume(folder, LAST)):
                "an ext2 file system of 80 MiB whose last groups' bitmaps and inodes lie past 64 MiB",
            overlay(folder, "hfs-honest", hfs):
                "the HFS+ volume of xorriso's hybrid image of a file of 70 MiB, its data fork's extent 70 MiB long",
            overlay(folder, "vdi-honest", empty_disk(folder, "vdi", "17T")):
                "an empty VDI disk of 17 TiB, whose block map runs 68 MiB on",
            overlay(folder, "vmdk-honest", empty_disk(folder, "vmdk", "640G")):
                "an empty VMDK disk of 640 GiB, whose grain tables run 80 MiB on",
            overlay(folder, "binhex-honest", binhex_text()): "a BinHex text of a data fork of 52 MiB, 71 MB long",
            overlay(folder, "fat-root-honest", fat_root_volume(folder, LAST)):
                "a FAT16 volume whose root directory of 65,520 entries is 2 MiB long",
        }
        forged = {}
        path = folder / "elf-forged.exe"
        path.write_bytes(image_carry.moved_into_table(folder, "elf-forged", elf, executable_front.elf_section_moved))
        del elf
        (folder / "elf-forged-unsigned.exe").unlink()
        forged[path] = ("elf", "a shared object of 70 MiB whose .data its section table places in the room")
        forged[cut_at_last(folder, "qcow-forged", qcow_disk(folder, LAST, "-o", "cluster_size=4096"))] = (
            "qcow", "a QCOW2 disk cut where its cluster 70 MiB on starts")
        forged[cut_at_last(folder, "sparse-forged", sparse_image(folder, LAST))] = (
            "sparse", "a sparse image cut where its chunk 70 MiB on starts")
        forged[cut_at_last(folder, "fat-forged", fat_volume(folder, LAST))] = (
            "fat", "a FAT16 volume cut where the data of its file in a folder 70 MiB on starts")
        forged[cut_at_last(folder, "fat-root-forged", fat_root_volume(folder, LAST))] = (
            "fat", "a FAT16 volume whose root directory is 2 MiB long, cut where the data of its file starts")
        block = struct.unpack_from(">I", hfs, 1024 + 40)[0]
        path = folder / "hfs-forged.exe"
        path.write_bytes(image_carry.moved_into_table(folder, "hfs-forged", hfs,
                                                      lambda image, at: hfs_plus_moved(image, at // block + 1)))
        del hfs
        (folder / "hfs-forged-unsigned.exe").unlink()
        forged[path] = ("hfs", "an HFS+ volume whose file of 70 MiB its catalogue places in the room")
        forged[cut_at_last(folder, "ext-forged", ext_volume(folder, LAST), whole=True)] = (
            "ext", "an ext2 file system cut where the data of its file in a group past 64 MiB starts")
        path = folder / "binhex-forged.exe"
        path.write_bytes(image_carry.binhex_over_the_table(folder, "binhex-forged", binhex_text(), 66 * MIB))
        (folder / "binhex-forged-unsigned.exe").unlink()
        forged[path] = ("binhex", "a BinHex text whose data fork runs on over the certificate table 66 MiB on")
        named = lambda kind: "unar" if kind == "binhex" else f"7z -t{kind}"
        readers = {path: (f"{name}, forged", [named(kind)], [] if writes_payload(kind, path) else [named(kind)])
                   for path, (kind, name) in forged.items()}
        verdicts = reach_across.own_verdicts(vyrcheck, [*honest, *forged])
        failures, lines = image_carry.judged(verdicts, readers, {
            path: f"{name}, honest, {path.stat().st_size:,} bytes" for path, name in honest.items()})
    for line in lines + failures:
        print(line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
