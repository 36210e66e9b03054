#!/usr/bin/python3
"""own_header.py VYRCHECK [--keep DIR]: signed files whose own header, which no signature covers, is one that 7z told
the file's type does not take, with an archive of that type in their room, judged both ways by 7z so told.

7z told -tcompound opens an installer, told -txar a XAR archive and told -tcab a cabinet by the file's own header at
its start, and then looks for no other archive of the type in the file; but where it does not take that header (an
installer's minor version other than 0x3E, a XAR's version from 2 up, a cabinet's first reserved field set), it looks
on through the file and opens the first one that it takes "with offset". Each file here is forged from one signed as
users sign them: msibuild's compound file of the payload in an installer's free sectors, bsdtar's XAR of the payload
in the unsigned attribute of a XAR's signature, and a cabinet that gcab stores in a cabinet that osslsigncode signed,
cut so that its folder's data lies in that attribute, where the forger writes it; and then the header's field set. Where 7z so told writes the payload, the module must trust the file on neither
`verify` nor `module`; where it writes nothing of it (the header as signed, or one that 7z still takes), the module
must trust it, as it trusts the files as signed and an installer that wixl built and osslsigncode signed. osslsigncode
verifies each installer, and each cabinet but one whose reserved field is set; no verifier of XAR's own is at hand,
and the module verifies the forged archives' signature.
"""
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import image_carry  # noqa: E402
import room_matrix as matrix  # noqa: E402
import signature_fields  # noqa: E402
from debian_tools import find_tools_where_debian_puts_them, kept_or, run_reader  # noqa: E402
from fixed_clock import run_at  # noqa: E402  (on the path that room_matrix laid)

# (name, format, room, kind, 7z's type, field's offset, its struct format, its value or None for the file as signed)
FORGED = [
    ("msi-minor-0x3e", "msi", "free-sectors-before-the-tail", "compound", "compound", 24, "<H", None),
    ("msi-minor-0x3b", "msi", "free-sectors-before-the-tail", "compound", "compound", 24, "<H", 0x3B),
    ("msi-minor-0", "msi", "free-sectors-before-the-tail", "compound", "compound", 24, "<H", 0),
    ("msi-reserved-1", "msi", "free-sectors-before-the-tail", "compound", "compound", 34, "<H", 1),
    ("xar-version-1", "xar", "unsigned-attribute", "xar", "xar", 6, ">H", None),
    ("xar-version-0", "xar", "unsigned-attribute", "xar", "xar", 6, ">H", 0),
    ("xar-version-2", "xar", "unsigned-attribute", "xar", "xar", 6, ">H", 2),
    ("xar-version-0xffff", "xar", "unsigned-attribute", "xar", "xar", 6, ">H", 0xFFFF),
    ("cab-reserved-0", "cab", "unsigned-attribute", None, "cab", 4, "<I", None),
    ("cab-reserved-1", "cab", "unsigned-attribute", None, "cab", 4, "<I", 1),
]
# The forged files that osslsigncode refuses: it takes no cabinet whose first reserved field is set, which 7z -tcab
# then reads on past.
OWN_TOOL_REFUSES = {"cab-reserved-1"}
# Where the cut cabinet's header places its folder's data, and how much of the signature's room the forger writes.
CUT_DATA_AT = 0x3000
CAB_ROOM = 0x4000
# Behind the compound file in the free sectors, as the installer's rule wants zeros near its end.
ZEROS_BEHIND = 16384


def placed(fmt, room, data, base):
    kind = matrix.Kind("placed", None, None)
    kind.data = data
    return matrix.forge(fmt, room, kind, base)


def cut_cabinet(work):
    """A cabinet signed by osslsigncode that stores gcab's cabinet of the payload, cut behind its file entries and its
    folder's data placed CUT_DATA_AT on, with that data written where it lands in the signature's unsigned
    attribute."""
    subprocess.run(["gcab", "-c", "-n", "inner.cab", matrix.PAYLOAD_NAME], cwd=work, check=True)
    inner = bytearray((work / "inner.cab").read_bytes())
    data_at, = struct.unpack_from("<I", inner, 36)
    block = bytes(inner[data_at:])
    cut = bytearray(inner[:data_at])
    struct.pack_into("<I", cut, 36, CUT_DATA_AT)
    struct.pack_into("<I", cut, 8, CUT_DATA_AT + len(block))
    (work / "filler.bin").write_bytes(bytes(range(256)) * 12)
    (work / "cut.cab").write_bytes(cut)
    subprocess.run(["gcab", "-c", "-n", "outer.cab", "filler.bin", "cut.cab"], cwd=work, check=True)
    signed = image_carry.signed(work, "outer", (work / "outer.cab").read_bytes(), ".cab")
    fmt = matrix.FORMATS["cab"]
    room_at = placed(fmt, "unsigned-attribute", b"\xAA" * CAB_ROOM, signed).index(b"\xAA" * CAB_ROOM)
    block_at = signed.index(bytes(cut)) + CUT_DATA_AT - room_at
    value = bytearray(CAB_ROOM)
    value[block_at:block_at + len(block)] = block
    return placed(fmt, "unsigned-attribute", bytes(value), signed)


def forged_files(folder):
    """{path: 7z's type} of each forged file, written."""
    work = folder / "kinds"
    work.mkdir(exist_ok=True)
    (work / matrix.PAYLOAD_NAME).write_bytes(matrix.PAYLOAD)
    made = {}
    cabinet = cut_cabinet(work)
    for name, fmt_name, room, kind_name, typed, offset, layout, value in FORGED:
        fmt = matrix.FORMATS[fmt_name]
        if fmt_name == "cab":
            forged = bytearray(cabinet)
        else:
            data = signature_fields.KINDS[kind_name](work) + (bytes(ZEROS_BEHIND) if fmt_name == "msi" else b"")
            forged = bytearray(placed(fmt, room, data, fmt.base.read_bytes()))
        if value is not None:
            struct.pack_into(layout, forged, offset, value)
        path = folder / f"{name}.{fmt_name}"
        path.write_bytes(forged)
        made[path] = typed
    return made


def writes_payload(path, typed):
    with tempfile.TemporaryDirectory() as out:
        run_reader(["7z", "x", "-y", "-bd", f"-t{typed}", str(path)], cwd=out, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
        return any(matrix.PAYLOAD in found.read_bytes() for found in pathlib.Path(out).rglob("*") if found.is_file())


def verdicts(vyrcheck, folder, paths):
    """`verify`'s and `module`'s verdict of each file, under the examples' root and the fixtures' root."""
    roots = folder / "roots"
    roots.mkdir(exist_ok=True)
    shutil.copy(matrix.EXAMPLES / "root.pem", roots / "examples.pem")
    shutil.copy(image_carry.PKI / "root.pem", roots / "pki.pem")
    subprocess.run([matrix.SOURCE / "scripts/make-database", "roots", folder / "roots.dat", roots], check=True,
                   stdout=subprocess.DEVNULL)
    found = {}
    for path in paths:
        roads = {"verify": ["verify", "--root", roots], "module": ["module", "--root-db", folder / "roots.dat"]}
        found[path] = [road for road, words in roads.items()
                       if subprocess.run([vyrcheck, words[0], "--json", "--at", matrix.CLOCK, *words[1:], path],
                                         stdout=subprocess.DEVNULL).returncode == 0]
    return found


def verified_by_osslsigncode(path, folder):
    anchors = folder / "anchors.pem"
    anchors.write_bytes((matrix.EXAMPLES / "root.pem").read_bytes() + (image_carry.PKI / "root.pem").read_bytes())
    ran = run_at("2025-01-01 00:00:00", ["osslsigncode", "verify", "-CAfile", anchors, "-time", "1735689600",
                                         "-in", path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return ran.returncode == 0


def main(arguments):
    find_tools_where_debian_puts_them()
    vyrcheck = arguments[0]
    failures, lines = [], []
    with tempfile.TemporaryDirectory() as temporary:
        folder = kept_or(arguments, temporary)
        forged = forged_files(folder)
        honest = [matrix.EXAMPLES / "signed.msi", matrix.EXAMPLES / "signed.xar", matrix.EXAMPLES / "signed.cab",
                  folder / "kinds/outer.cab"]
        wixl = folder / "wixl.msi"
        wixl.write_bytes(image_carry.signed(folder, "wixl", image_carry.wixl_installer(folder, "wixl", b"data"),
                                            ".msi"))
        honest.append(wixl)
        trusted = verdicts(vyrcheck, folder, [*forged, *honest])
        for path, typed in forged.items():
            written = writes_payload(path, typed)
            name = f"{path.stem}: 7z -t{typed} {'writes' if written else 'writes nothing of'} the payload"
            if path.suffix != ".xar" and path.stem not in OWN_TOOL_REFUSES and not verified_by_osslsigncode(path, folder):
                failures.append(f"{name}, but osslsigncode does not verify it")
            elif written and trusted[path]:
                failures.append(f"{name}, trusted on {', '.join(trusted[path])}")
            elif not written and len(trusted[path]) != 2:
                failures.append(f"{name}, trusted only on {trusted[path] or 'no road'}")
            else:
                lines.append(f"{name}, {'trusted' if trusted[path] else 'not trusted'}")
        for path in honest:
            if path.suffix != ".xar" and not verified_by_osslsigncode(path, folder):
                failures.append(f"{path.name}: osslsigncode does not verify it")
            elif len(trusted[path]) != 2:
                failures.append(f"{path.name}, as signed: trusted only on {trusted[path] or 'no road'}")
            else:
                lines.append(f"{path.name}, as signed: trusted")
    for line in lines + failures:
        print(line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
