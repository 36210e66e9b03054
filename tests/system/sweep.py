#!/usr/bin/python3
"""sweep.py VYRCHECK EXAMPLE STRIDE: changes each STRIDEth byte of a signed file in turn, and cuts it at many lengths.

vyrcheck must answer for every variant. One that stays trusted must still hold all that its format signs, as found by
the readers here, which share nothing with the module's.
"""
import io
import json
import pathlib
import re
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree
import zipfile
import zlib

import olefile

BATCH = 500
CUT_STRIDE = 7


def number(layout, data, offset):
    return struct.unpack_from(layout, data, offset)[0]


def pe(data):
    optional = number("<I", data, 60) + 24
    table_entry = optional + (144 if number("<H", data, optional) == 0x20B else 128)
    return [(0, optional + 64), (optional + 68, table_entry), (table_entry + 8, number("<I", data, table_entry))]


def cabinet(data):
    """All but a reserved word, the cabinet's number and the reserve area, which points to the signature."""
    return [(0, 4), (8, 34), (60, number("<I", data, 44))]


def catalogue(data):
    """The content of the trust list, the first element that follows its content type."""
    content_type = bytes.fromhex("06092b0601040182370a01")
    position = data.index(content_type) + len(content_type)
    for _ in ("explicit tag", "sequence"):
        octets = data[position + 1] - 0x80 if data[position + 1] > 0x80 else 0
        size = int.from_bytes(data[position + 2:position + 2 + octets], "big") if octets else data[position + 1]
        position += 2 + octets
    return [(position, position + size)]


def script(data):
    begin, end = re.search(rb"\r\n[^\r\n]*(?:Begin signature block|<signature>).*(?:End signature block|</signature>)[^\r\n]*\r\n", data, re.S).span()
    return [(0, begin), (end, len(data))]


def mach_o(data):
    directory = data.index(b"\xfa\xde\x0c\x02")
    return [(0, data.index(b"\xfa\xde\x0c\xc0")), (directory, directory + number(">I", data, directory + 4))]


def xar(data):
    heap = 28 + number(">Q", data, 8)
    files = xml.etree.ElementTree.fromstring(zlib.decompress(data[28:heap])).iter("data")
    places = [(heap + int(file.findtext("offset")), int(file.findtext("length"))) for file in files]
    return [(0, 6), (8, heap + 20)] + [(start, start + size) for start, size in places]


def apk(data):
    directory = number("<I", data, len(data) - 6)
    return [(0, directory - 8 - number("<Q", data, directory - 24)), (directory, len(data))]


def msix(data):
    archive = zipfile.ZipFile(io.BytesIO(data))
    return [(0, archive.getinfo("AppxSignature.p7x").header_offset), (archive.start_dir, data.rindex(b"PK\x01\x02"))]


def strong_name(data):
    """The sections, less the signature that the CLI header points to."""
    header = number("<I", data, 60)
    table = header + 24 + number("<H", data, header + 20)
    sections = [struct.unpack_from("<III", data, table + 40 * i + 12) for i in range(number("<H", data, header + 6))]

    def offset(address):
        return next(raw + address - start for start, size, raw in sections if start <= address < start + size)
    cli = offset(number("<I", data, header + 24 + (224 if number("<H", data, header + 24) == 0x20B else 208)))
    signature = offset(number("<I", data, cli + 32))
    return [(sections[0][2], signature), (signature + number("<I", data, cli + 36), sections[-1][2] + sections[-1][1])]


def jar_test(genuine):
    """The names in the central directory and the contents, of all files but the signature block."""
    archive = zipfile.ZipFile(io.BytesIO(genuine))

    def files(data):
        position = archive.start_dir
        for entry in archive.infolist():
            name = genuine.index(entry.filename.encode(), position)
            position = name + len(entry.filename)
            start = entry.header_offset + 30 + sum(struct.unpack_from("<HH", genuine, entry.header_offset + 26))
            stored = data[start:start + entry.compress_size]
            if not entry.is_dir() and not entry.filename.endswith(".RSA"):
                yield data[name:position], zlib.decompressobj(-15).decompress(stored) if entry.compress_type else stored
    return lambda variant: list(files(variant)) == list(files(genuine))


def msi_test(genuine):
    """The names and contents of all streams but the signature.

    The metadata digest is hashed before the streams and without its name, so a new name that sorts first hashes the
    same. The header is not signed, and olefile obeys two of its fields that the format fixes or makes redundant.
    """
    def streams(data):
        storage = olefile.OleFileIO(io.BytesIO(genuine[:512] + data[512:]))
        found = {path[0]: storage.openstream(path).read() for path in storage.listdir()}
        return {name: content for name, content in found.items() if not name.startswith("\x05DigitalSignature") and content != metadata}
    metadata = olefile.OleFileIO(io.BytesIO(genuine)).openstream("\x05MsiDigitalSignatureEx").read()
    expected = streams(genuine)

    def test(variant):
        try:
            return streams(variant) == expected
        except (OSError, ValueError, IndexError, OverflowError, MemoryError, struct.error):
            # olefile stumbles over some unsigned fields; then no sector of a stream may have been touched.
            return all(content[i:i + 64] in variant for content in expected.values() for i in range(0, len(content), 64))
    return test


def make_content_test(path, genuine):
    """A function that tells whether a variant has the signed content of the genuine."""
    if path.suffix in (".jar", ".msi"):
        return jar_test(genuine) if path.suffix == ".jar" else msi_test(genuine)

    readers = {".exe": pe, ".cab": cabinet, ".cat": catalogue, ".macho": mach_o, ".xar": xar, ".apk": apk,
               ".msix": msix, ".dll": strong_name}
    ranges = readers.get(path.suffix, script)(genuine)
    return lambda variant: all(variant[begin:end] == genuine[begin:end] for begin, end in ranges)


def trusted_variants(vyrcheck, path, genuine, changes):
    with tempfile.TemporaryDirectory() as folder:
        variants = {}
        for kind, offset in changes:
            rest = bytes([genuine[offset] ^ 1]) + genuine[offset + 1:] if kind == "changed" else b""
            variants[f"{kind}-at-{offset}{path.suffix}"] = genuine[:offset] + rest
        variants[path.name] = genuine
        for name, variant in variants.items():
            (pathlib.Path(folder) / name).write_bytes(variant)

        run = subprocess.run([vyrcheck, "verify", "--json", "--at", "2025-01-01T00:00:00Z", *trust_options(path.parent), *variants],
                             cwd=folder, capture_output=True)
        verdicts = [json.loads(line) for line in run.stdout.splitlines()]
        complaints = [line for line in run.stderr.splitlines() if not line.startswith(b"vyrcheck: ")]
        assert run.returncode in (0, 1, 2) and len(verdicts) == len(variants) and not complaints, complaints
        assert verdicts[-1]["trusted"], "the example itself is not trusted"
        return [(verdict["file"], variants[verdict["file"]]) for verdict in verdicts if verdict["trusted"]]


def trust_options(examples):
    return ["--root", examples / "root.pem", "--trust", examples / "assembly-key.pem"]


def main(vyrcheck, path, stride):
    genuine = path.read_bytes()
    has_signed_content = make_content_test(path, genuine)
    changes = [("changed", offset) for offset in range(0, len(genuine), stride)]
    changes += [("cut", offset) for offset in range(0, len(genuine), stride * CUT_STRIDE)]

    forged = [name for start in range(0, len(changes), BATCH)
              for name, variant in trusted_variants(vyrcheck, path, genuine, changes[start:start + BATCH])
              if not has_signed_content(variant)]
    assert not forged, f"trusted without their signed content: {forged}"


if __name__ == "__main__":
    main(sys.argv[1], pathlib.Path(sys.argv[2]), int(sys.argv[3]))
