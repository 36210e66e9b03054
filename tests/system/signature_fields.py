#!/usr/bin/python3
"""signature_fields.py VYRCHECK: puts archives in the fields of the structures that a file which is only a signature may
hold (another certificate's extension, another signer's signature value), where no rule of known structures finds
them (each kind that 7z finds there, made by its own tool), and checks that 7z, told no type, takes the payload out of
the signature file (unar, for BinHex, which 7z does not read) while the module trusts neither the file nor, through it
as a catalogue, the program that it lists.

A catalogue or a .p7x file begins with a DER SEQUENCE that no kind of archive recognises, so plain 7z searches all of
it; a catalogue that vouches for a program is read by no pipeline of its own, and a package's signature is handed out
as a file by extraction.
"""
import json
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile
import uuid

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import room_matrix as matrix  # noqa: E402
from binhex_files import binhex  # noqa: E402
from debian_tools import find_tools_where_debian_puts_them, run_reader  # noqa: E402
from room_matrix import OCTETS, SIGNED_DATA, children, element, encode, edit  # noqa: E402

EXAMPLES = matrix.EXAMPLES
P7X = matrix.VERIFIER / "package/fixtures/escaping.p7x"
# A certificate extension of no kind that anything knows, under the arc that X.660 keeps for examples.
EXAMPLE_EXTENSION = "2.999.2"
SIGNER_INFO_SIGNATURE = OCTETS
UNSIGNED_ATTRIBUTES = 0xA1


def with_second_signer(der, value):
    """The first signer again, without unsigned attributes, with `value` as its signature value."""
    def change(signers):
        tag, start, end = element(signers)
        kids = children(signers[start:end])
        signer_tag, signer_start, signer_end = element(kids[0])
        fields = [field for field in children(kids[0][signer_start:signer_end]) if field[0] != UNSIGNED_ATTRIBUTES]
        last = max(index for index, field in enumerate(fields) if field[0] == SIGNER_INFO_SIGNATURE)
        fields[last] = encode(OCTETS, value)
        return encode(tag, b"".join(kids + [encode(signer_tag, b"".join(fields))]))
    return edit(der, SIGNED_DATA + [-1], change)


def with_extra_certificate(der, value, work):
    """A certificate of no chain behind the others, whose extension of an unknown kind holds `value`."""
    key, certificate, config = work / "extra.key", work / "extra.der", work / "extra.cnf"
    # In a configuration, since an argument cannot hold as much.
    config.write_text("[req]\ndistinguished_name = name\nprompt = no\nx509_extensions = extensions\n[name]\n"
                      f"CN = Extra\n[extensions]\n{EXAMPLE_EXTENSION} = DER:{encode(OCTETS, value).hex()}\n")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                    "-keyout", str(key), "-config", str(config), "-days", "1", "-outform", "DER", "-out",
                    str(certificate)], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    extra = certificate.read_bytes()
    return edit(der, SIGNED_DATA + [3], lambda certificates: encode(
        certificates[0], certificates[element(certificates)[1]:] + extra))


ROOMS = {"second-signer": lambda der, value, work: with_second_signer(der, value),
         "extra-certificate": with_extra_certificate}


def forged(signature_file, room, value, work):
    data = signature_file.read_bytes()
    front = 4 if signature_file.suffix == ".p7x" else 0
    _, _, end = element(data, front)
    return data[:front] + ROOMS[room](data[front:end], value, work) + data[end:]


def compressed(*command):
    return lambda work: subprocess.run(list(command), input=matrix.PAYLOAD, stdout=subprocess.PIPE, check=True).stdout


def cpio(form):
    return lambda work: subprocess.run(["cpio", "-o", "--quiet", "-H", form], cwd=work, check=True,
                                       input=matrix.PAYLOAD_NAME.encode() + b"\n", stdout=subprocess.PIPE).stdout


def archiver(output, *command):
    """What the archiver writes to `output`, from the payload."""
    def make(work):
        (work / output).unlink(missing_ok=True)
        subprocess.run(list(command), cwd=work, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return (work / output).read_bytes()
    return make


def fixture(name):
    """A volume that no tool at hand writes alone, or whose writer the tests do not install, as
    core/fixtures/make.sh made it."""
    return lambda work: (matrix.VERIFIER / "core/fixtures" / name).read_bytes()


def in_folder(make):
    def made(work):
        (work / "tree").mkdir(exist_ok=True)
        shutil.copy(work / matrix.PAYLOAD_NAME, work / "tree")
        return make(work)
    return made


ISO_SECTOR = 2048
ISO_DESCRIPTORS = 16


def udf_alone(work):
    """A UDF image from genisoimage without its ISO 9660 descriptors: the volume recognition sequence behind them
    (BEA01, NSR02, TEA01) moved to where they began, the sectors it leaves zeroed."""
    (work / "out.udf").unlink(missing_ok=True)
    subprocess.run(["genisoimage", "-quiet", "-udf", "-o", "out.udf", "tree"], cwd=work, check=True)
    image = bytearray((work / "out.udf").read_bytes())
    sector = ISO_DESCRIPTORS * ISO_SECTOR
    recognition = image.find(b"\0BEA01\1", sector)
    moved = image[recognition:recognition + 3 * ISO_SECTOR]
    image[sector:recognition + 3 * ISO_SECTOR] = moved + bytes(recognition - sector)
    assert b"CD001" not in image
    return bytes(image)


def nsis(work):
    (work / "installer.nsi").write_text(f'OutFile "installer.exe"\nSection\nSetOutPath $INSTDIR\n'
                                        f'File {matrix.PAYLOAD_NAME}\nSectionEnd\n')
    return archiver("installer.exe", "makensis", "-V1", "installer.nsi")(work)


DISK_SIZE = 64 * 1024
DISK_PAYLOAD_AT = 4096


def disk_image(form, *options):
    """A disk of 64 KiB, zeros but for the payload, in one of qemu-img's formats."""
    def make(work):
        disk = bytearray(DISK_SIZE)
        disk[DISK_PAYLOAD_AT:DISK_PAYLOAD_AT + len(matrix.PAYLOAD)] = matrix.PAYLOAD
        (work / "disk.raw").write_bytes(disk)
        return archiver("out.disk", "qemu-img", "convert", "-f", "raw", "-O", form, *options, "disk.raw",
                        "out.disk")(work)
    return make


GPT_DISK_SIZE = "4M"
GPT_PARTITION_START = 2048
SECTOR = 512


def gpt(work):
    """A disk of 4 MiB whose GPT (from sgdisk) holds one partition of 1 MiB, which begins with the payload."""
    disk = work / "out.gpt"
    disk.unlink(missing_ok=True)
    subprocess.run(["truncate", "-s", GPT_DISK_SIZE, str(disk)], check=True)
    subprocess.run(["sgdisk", "-o", "-n", f"1:{GPT_PARTITION_START}:{2 * GPT_PARTITION_START - 1}", str(disk)],
                   check=True, stdout=subprocess.DEVNULL)
    image = bytearray(disk.read_bytes())
    start = GPT_PARTITION_START * SECTOR
    image[start:start + len(matrix.PAYLOAD)] = matrix.PAYLOAD
    return bytes(image)


FIRMWARE_FILE_SYSTEM_2 = "8c8ce578-8a3d-4f1c-9935-896185c32dd3"
RAW_SECTION = 0x19
VOLUME_BLOCK = 512


def firmware_volume(work):
    """A UEFI firmware volume, which no tool at hand writes: its header (checksum right), one file of one raw section
    that holds the payload, erased bytes up to a whole block. 7z writes the section out."""
    section = struct.pack("<I", (4 + len(matrix.PAYLOAD)) | RAW_SECTION << 24) + matrix.PAYLOAD
    section += bytes(-len(section) % 4)
    file = bytearray(uuid.UUID(int=1).bytes_le + bytes(2) + bytes([1, 0]) + (24 + len(section)).to_bytes(3, "little")
                     + b"\xf8")
    file[16] = -sum(file[:23]) & 0xFF
    file[17] = 0xAA
    body = bytes(file) + section
    body += b"\xff" * (-len(body) % 8)
    header_size = 72
    size = -(-(header_size + len(body)) // VOLUME_BLOCK) * VOLUME_BLOCK
    header = bytearray(bytes(16) + uuid.UUID(FIRMWARE_FILE_SYSTEM_2).bytes_le + struct.pack("<Q", size) + b"_FVH"
                       + struct.pack("<IHHHBBII", 0x0004FEFF, header_size, 0, 0, 0, 2, size // VOLUME_BLOCK,
                                     VOLUME_BLOCK) + bytes(8))
    struct.pack_into("<H", header, 50, -sum(struct.unpack(f"<{header_size // 2}H", header)) & 0xFFFF)
    volume = bytes(header) + body
    return volume + b"\xff" * (size - len(volume))


# The payload in each kind of archive that 7z finds in a file it does not recognise, made by its own tools.
KINDS = {
    "7z": archiver("out.7z", "7z", "a", "-bd", "-t7z", "out.7z", matrix.PAYLOAD_NAME),
    "zip": archiver("out.zip", "zip", "-q", "-X", "out.zip", matrix.PAYLOAD_NAME),
    "gzip": compressed("gzip", "-c"),
    "bzip2": compressed("bzip2", "-c"),
    "xz": compressed("xz", "-c"),
    "zstd": compressed("zstd", "-q", "-c"),
    "cpio-newc": cpio("newc"),
    "cpio-crc": cpio("crc"),
    "cpio-odc": cpio("odc"),
    "cpio-bin": cpio("bin"),
    "squashfs": in_folder(archiver("out", "mksquashfs", "tree", "out", "-noappend", "-no-progress", "-all-root")),
    "wim": in_folder(archiver("out", "wimcapture", "tree", "out")),
    "fat": matrix.make_fat,
    "udf": in_folder(udf_alone),
    "nsis": nsis,
    "compound": archiver("out.msi", "msibuild", "out.msi", "-a", "payload", matrix.PAYLOAD_NAME),
    "ext2": in_folder(archiver("out.ext2", "mke2fs", "-q", "-t", "ext2", "-d", "tree", "out.ext2", "1M")),
    "cramfs": in_folder(archiver("out.cramfs", "mkfs.cramfs", "tree", "out.cramfs")),
    "vhd-fixed": disk_image("vpc", "-o", "subformat=fixed"),
    "vhd-dynamic": disk_image("vpc", "-o", "subformat=dynamic"),
    "vhdx": disk_image("vhdx", "-o", "log_size=1M,block_size=1M"),
    "vdi": disk_image("vdi"),
    "vmdk": disk_image("vmdk"),
    "qcow2": disk_image("qcow2"),
    "gpt": gpt,
    "android-sparse": in_folder(archiver("out.simg", "img2simg", "tree/" + matrix.PAYLOAD_NAME, "out.simg")),
    "xar": archiver("out.xar", "bsdtar", "--format", "xar", "-cf", "out.xar", matrix.PAYLOAD_NAME),
    "uefi-volume": firmware_volume,
    "binhex": lambda work: binhex(matrix.PAYLOAD_NAME.encode(), matrix.PAYLOAD),
    "hfs-plus": fixture("payload.hfs"),
    "android-logical-partitions": fixture("payload.lp"),
    "apple-partition-map": fixture("payload.apm"),
    "compiled-help": fixture("payload.chm"),
    "uefi-capsule": fixture("payload.cap"),
    "universal-binary": fixture("payload.fat"),
    "rpm-lzma": fixture("payload.rpm"),
}


def make_archives(work):
    payload = work / matrix.PAYLOAD_NAME
    payload.write_bytes(matrix.PAYLOAD)
    archives = {}
    for kind, make in KINDS.items():
        archives[kind] = make(work)
    return archives


def seven_zip_finds(path):
    ran = run_reader(["7z", "e", "-so", "-bd", str(path)], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return matrix.PAYLOAD in ran.stdout


def unar_finds(path):
    with tempfile.TemporaryDirectory() as out:
        run_reader(["unar", "-q", "-f", "-o", out, str(path)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return any(file.is_file() and matrix.PAYLOAD in file.read_bytes() for file in pathlib.Path(out).rglob("*"))


# The kinds that 7z does not read and the reader that finds them in such a file.
OTHER_READERS = {"binhex": unar_finds}


def trusted(vyrcheck, path, catalogues=None):
    options = ["--at", matrix.CLOCK, "--root", str(EXAMPLES / "root.pem")]
    if catalogues:
        options += ["--catalogs", str(catalogues)]
    ran = subprocess.run([vyrcheck, "verify", "--json", *options, str(path)], stdout=subprocess.PIPE)
    return json.loads(ran.stdout.splitlines()[-1])["trusted"]


def main(vyrcheck):
    find_tools_where_debian_puts_them()
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        work = pathlib.Path(folder)
        archives = make_archives(work)
        member = matrix.member_image(work)
        genuine = work / "genuine"
        genuine.mkdir()
        shutil.copy(EXAMPLES / "signed.cat", genuine / "signed.cat")
        for path in [genuine / "signed.cat", P7X]:
            if not trusted(vyrcheck, path):
                failures.append(f"{path.name}: the signed file itself is not trusted")
        if not trusted(vyrcheck, member, genuine):
            failures.append("the catalogue's member is not trusted through the signed catalogue")

        for source in [EXAMPLES / "signed.cat", P7X]:
            for room in ROOMS:
                for kind, archive in archives.items():
                    name = f"{source.suffix[1:]} {room} {kind}"
                    catalogues = work / f"{kind}-in-{room}"
                    catalogues.mkdir(exist_ok=True)
                    path = catalogues / f"forged{source.suffix}"
                    path.write_bytes(forged(source, room, archive, work))
                    reader = OTHER_READERS.get(kind, seven_zip_finds)
                    if not reader(path):
                        failures.append(f"{name}: {'unar' if kind in OTHER_READERS else '7z'} finds no payload in "
                                        f"{path}")
                    if trusted(vyrcheck, path):
                        failures.append(f"{name}: trusted")
                    if source.suffix == ".cat" and trusted(vyrcheck, member, catalogues):
                        failures.append(f"{name}: the member is trusted through the forged catalogue")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
