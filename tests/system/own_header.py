#!/usr/bin/python3
"""own_header.py VYRCHECK [--keep DIR]: signed files whose own header, which no signature covers, is one that 7z told
the file's type does not take, with an archive of that type in their room, judged both ways by 7z so told.

7z told -tcompound opens an installer, and told -txar a XAR archive, by the file's own header at its start, and then
looks for no other archive of the type in the file; but where it does not take that header (an installer's minor
version other than 0x3E, a XAR's version from 2 up), it looks on through the file and opens the first one that it
takes "with offset". Each file here is forged from one signed as users sign them: msibuild's compound file of the
payload in an installer's free sectors, bsdtar's XAR of the payload in the unsigned attribute of a XAR's signature,
and then the header's field set. Where 7z so told writes the payload, the module must trust the file on neither
`verify` nor `module`; where it writes nothing of it (the header as signed, or one that 7z still takes), the module
must trust it, as it trusts the files as signed and an installer that wixl built and osslsigncode signed. osslsigncode
verifies each installer; no verifier of XAR's own is at hand, and the module verifies the forged archives' signature.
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
]
# Behind the compound file in the free sectors, as the installer's rule wants zeros near its end.
ZEROS_BEHIND = 16384


def forged_files(folder):
    """{path: 7z's type} of each forged file, written."""
    work = folder / "kinds"
    work.mkdir(exist_ok=True)
    (work / matrix.PAYLOAD_NAME).write_bytes(matrix.PAYLOAD)
    made = {}
    for name, fmt_name, room, kind_name, typed, offset, layout, value in FORGED:
        fmt = matrix.FORMATS[fmt_name]
        kind = matrix.Kind(kind_name, None, None, kind_name)
        kind.data = signature_fields.KINDS[kind_name](work) + (bytes(ZEROS_BEHIND) if fmt_name == "msi" else b"")
        forged = bytearray(matrix.forge(fmt, room, kind, fmt.base.read_bytes()))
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
        honest = [matrix.EXAMPLES / "signed.msi", matrix.EXAMPLES / "signed.xar"]
        wixl = folder / "wixl.msi"
        wixl.write_bytes(image_carry.signed(folder, "wixl", image_carry.wixl_installer(folder, "wixl", b"data"),
                                            ".msi"))
        honest.append(wixl)
        trusted = verdicts(vyrcheck, folder, [*forged, *honest])
        for path, typed in forged.items():
            written = writes_payload(path, typed)
            name = f"{path.stem}: 7z -t{typed} {'writes' if written else 'writes nothing of'} the payload"
            if path.suffix == ".msi" and not verified_by_osslsigncode(path, folder):
                failures.append(f"{name}, but osslsigncode does not verify it")
            elif written and trusted[path]:
                failures.append(f"{name}, trusted on {', '.join(trusted[path])}")
            elif not written and len(trusted[path]) != 2:
                failures.append(f"{name}, trusted only on {trusted[path] or 'no road'}")
            else:
                lines.append(f"{name}, {'trusted' if trusted[path] else 'not trusted'}")
        for path in honest:
            if path.suffix == ".msi" and not verified_by_osslsigncode(path, folder):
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
