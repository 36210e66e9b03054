#!/usr/bin/python3
"""detector_variants.py ROOM_PROBE [--keep DIR] [--only KIND]: the guard's detectors judged against the readers
themselves.

Each kind of archive header is made in variants (checksum forms, versions, lengths, where it starts from the start of
the file, with a self-extracting executable's start in front or not), and every reader of READERS, run as a user runs
it, is given each variant. What a reader accepts is only what it does when run: it lists the payload's name or writes
the payload out. Every variant that any reader takes must be found by the guard (room_probe) in the room that the
variant stands for: the bytes behind a covered start of a signed file that readers open whole, or a part that readers
write out as a file of its own (7z's CERTIFICATE, an installer's signature stream), searched whole. Variants that no
reader takes are counted, not judged: that the guard may refuse more is the other tests' concern, with real
signatures.

--keep leaves the variants in DIR; --only judges the variants of one kind.
"""
import concurrent.futures
import io
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import room_matrix  # noqa: E402  (the archives that the real archivers make, and the readers' paths)
from debian_tools import find_tools_where_debian_puts_them  # noqa: E402

PAYLOAD_NAME, PAYLOAD = room_matrix.PAYLOAD_NAME, room_matrix.PAYLOAD
arc = room_matrix.arc
READER_TIMEOUT = 60
WORKERS = 4
# The covered start of a signed file: the guard searches what lies behind it.
COVERED = 64


# ----------------------------------------------------------------------------------------------------------- readers
def run(command, folder, stdin=None):
    try:
        return subprocess.run(command, cwd=folder, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                              timeout=READER_TIMEOUT).stdout
    except subprocess.TimeoutExpired:
        return b""


def wrote_payload(folder):
    """Whether the reader wrote the payload out, under its name in any case and with anything in front of it (7z
    numbers a disk image's partitions)."""
    return any(path.is_file() and not path.is_symlink() and path.name.lower().endswith(PAYLOAD_NAME) and
               PAYLOAD in path.read_bytes() for path in pathlib.Path(folder).rglob("*"))


def extracts(*command, pipe=False):
    """The reader, run in an empty folder with the file's path for FILE (or the file on its standard input), finds
    the payload when it writes it out."""
    def read(path, folder, variant):
        stdin = pathlib.Path(path).read_bytes() if pipe else None
        run([path if word == "FILE" else word for word in command], folder, stdin)
        return wrote_payload(folder)
    return read


def lists(*command):
    """The reader finds the payload when it lists its name."""
    def read(path, folder, variant):
        return PAYLOAD_NAME.encode() in run([path if word == "FILE" else word for word in command], folder).lower()
    return read


def seven_zip_typed(path, folder, variant):
    return variant.seven_zip_type is not None and (
        run(["7z", "x", "-y", "-bd", f"-t{variant.seven_zip_type}", path], folder), wrote_payload(folder))[1]


PYTHON_ZIP = "import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall()"
# The readers of the README's list, and GNU tar and Python's tarfile, each as a user runs it.
READERS = {
    "unzip": extracts("unzip", "-o", "-q", "FILE"),
    "zipfile": extracts("/usr/bin/python3", "-c", PYTHON_ZIP, "FILE"),
    "jar": extracts("jar", "xf", "FILE"),
    "bsdtar": extracts("bsdtar", "-xf", "FILE"),
    "bsdtar-pipe": extracts("bsdtar", "-xf", "-", pipe=True),
    "7z": extracts("7z", "x", "-y", "-bd", "FILE"),
    "7z-typed": seven_zip_typed,
    "cabextract": extracts("cabextract", "-q", "FILE"),
    "arj": extracts("arj", "x", "-y", "FILE"),
    "lhasa": extracts("lhasa", "xq", "FILE"),
    "unrar": extracts("unrar-free", "-x", "FILE", "./"),
    "unar": extracts("unar", "-q", "-f", "-D", "FILE"),
    "lsar": lists("lsar", "FILE"),
    "tar": extracts("tar", "-xf", "FILE"),
    "tarfile": extracts("/usr/bin/python3", "-m", "tarfile", "-e", "FILE", "."),
    # GNU cpio passes over the bytes in front of a header, wherever it starts in the file.
    "cpio": extracts("cpio", "-i", "-d", "--quiet", pipe=True),
}
READER_PROGRAMS = {"unzip": "unzip", "zipfile": "/usr/bin/python3", "jar": "jar", "bsdtar": "bsdtar",
                   "bsdtar-pipe": "bsdtar", "7z": "7z", "7z-typed": "7z", "cabextract": "cabextract", "arj": "arj",
                   "lhasa": "lhasa", "unrar": "unrar-free", "unar": "unar", "lsar": "lsar", "tar": "tar",
                   "tarfile": "/usr/bin/python3", "cpio": "cpio"}


# ---------------------------------------------------------------------------------------------------------- variants
class Variant:
    def __init__(self, kind, name, data, seven_zip_type, part):
        self.kind, self.name, self.data, self.seven_zip_type = kind, name, data, seven_zip_type
        # A part that readers write out as a file of its own, all of it room; or a signed file, whose first COVERED
        # bytes are covered.
        self.part = part

    @property
    def room_from(self):
        return 0 if self.part else COVERED


def placed(data, at, executable, total=None):
    """The archive `at` bytes into a file whose start is zeros, or a self-extracting executable's "MZ", with zeros
    behind it up to `total` bytes."""
    start = bytearray(at)
    if executable:
        start[:2] = b"MZ"
    body = bytes(start) + data
    return body + bytes(max(0, (total or 0) - len(body)))


# Offsets from the start of the file: at it, inside the covered start, at the first bytes of room, at odd and aligned
# places, and around the limits up to which readers look (64 KiB, 128 KiB, 512 KiB, 8 MiB).
OFFSETS = [0, COVERED, COVERED + 1, 4096 + 3, 0x10000, 0x10000 + 16, 0x20000 - 16, 0x7FF00, 0x80000 + 16]
FAR_OFFSETS = [0x7FFF00, 0x800000 + 16]


def positioned(kind, data, seven_zip_type, offsets=OFFSETS, executable_only=False):
    for at in offsets:
        for executable in ([True] if executable_only else [False, True]):
            if at == 0 and executable:
                continue
            prefix = "sfx" if executable else "plain"
            part = at < COVERED
            yield Variant(kind, f"{prefix}-at-{at:#x}", placed(data, at, executable), seven_zip_type, part)


def tar_payload():
    archive = io.BytesIO()
    with tarfile.open(fileobj=archive, mode="w", format=tarfile.USTAR_FORMAT) as tar:
        info = tarfile.TarInfo(PAYLOAD_NAME)
        info.size, info.mtime = len(PAYLOAD), 1672531200
        tar.addfile(info, io.BytesIO(PAYLOAD))
    return bytearray(archive.getvalue())


def with_checksum(tar, form, signed=False):
    header = bytearray(tar)
    header[148:156] = b" " * 8
    total = 256 + sum((b - 256 if b >= 128 else b) if signed else b for i, b in enumerate(header[:512])
                      if not 148 <= i < 156)
    field = form(total)
    if field is None:
        return None
    header[148:156] = field.ljust(8, b"\0")[:8]
    return bytes(header)


def octal(value, width=6):
    return b"%0*o" % (width, value) if value >= 0 else b"-%0*o" % (width, -value)


# Checksum fields in the forms that some reader may take: the standard one, white space of every kind in front and
# behind, signs, Python's prefix and underscores, base 256 positive and negative, a NUL in front, bytes behind.
CHECKSUM_FORMS = {
    "standard": lambda s: octal(s) + b"\0 ",
    "spaces-in-front": lambda s: b"  " + octal(s, 5),
    "tab-in-front": lambda s: b"\t" + octal(s) + b"\0",
    "newline-in-front": lambda s: b"\n" + octal(s) + b"\0",
    "vertical-tab-in-front": lambda s: b"\x0b" + octal(s) + b"\0",
    "carriage-return-in-front": lambda s: b"\r" + octal(s) + b"\0",
    "separator-in-front": lambda s: b"\x1c" + octal(s) + b"\0",
    "tab-behind": lambda s: octal(s) + b"\t\0",
    "plus": lambda s: b"+" + octal(s) + b"\0",
    "minus-of-the-negative": lambda s: b"-" + octal(-s) + b"\0",
    "underscore": lambda s: octal(s)[:3] + b"_" + octal(s)[3:] + b"\0",
    "prefix": lambda s: b"0o" + octal(s, 5) + b"\0",
    "prefix-underscore": lambda s: b"0o_" + octal(s, 5),
    "base-256": lambda s: b"\x80" + s.to_bytes(7, "big") if s >= 0 else None,
    "base-256-negative": lambda s: b"\xff" + (s + (1 << 56)).to_bytes(7, "big") if s < 0 else None,
    "nul-in-front": lambda s: b"\0" + octal(s) + b"\0",
    "letter-behind": lambda s: octal(s) + b"x ",
    "eight-digits": lambda s: octal(s, 8),
    "seven-digits-and-space": lambda s: octal(s, 7) + b" ",
}


def tar_variants():
    tar = tar_payload()
    high = bytearray(tar)
    # Bytes from 0x80 up in the name's padding tell a signed sum from an unsigned one.
    high[20:100] = b"\xc8" * 80
    for form_name, form in CHECKSUM_FORMS.items():
        for signed in (False, True):
            for body, body_name in ((tar, ""), (high, "-high")):
                if signed and body is tar:
                    continue
                header = with_checksum(body, form, signed)
                if header is None:
                    continue
                sum_name = "-signed-sum" if signed else ""
                name = f"{form_name}{body_name}{sum_name}"
                # At the start of a part; and found by its magic in a file's room, where only 7z looks.
                yield Variant("tar", f"{name}-at-start", header, "tar", True)
                yield Variant("tar", f"{name}-at-0x1003", placed(header, 0x1003, False), "tar", False)
    magicless = bytearray(tar)
    magicless[257:265] = bytes(8)
    yield Variant("tar", "no-magic-at-start", with_checksum(magicless, CHECKSUM_FORMS["tab-in-front"]), "tar", True)
    v7 = bytearray(tar)
    v7[257:512] = bytes(255)
    yield Variant("tar", "v7-at-start", with_checksum(v7, CHECKSUM_FORMS["standard"]), "tar", True)
    # GNU cpio takes a header without magic at any byte of its standard input, wherever its checksum holds.
    v7_high = bytearray(v7)
    v7_high[20:100] = b"\xc8" * 80
    for form_name in ("standard", "spaces-in-front", "seven-digits-and-space", "eight-digits", "letter-behind"):
        for body, body_name, signed in ((v7, "", False), (v7_high, "-high", False), (v7_high, "-high-signed-sum", True)):
            header = with_checksum(body, CHECKSUM_FORMS[form_name], signed)
            for at in (COVERED + 1, 0x1003):
                for executable in (False, True):
                    prefix = "sfx" if executable else "plain"
                    yield Variant("tar", f"v7-{form_name}{body_name}-{prefix}-at-{at:#x}",
                                  placed(header, at, executable), "tar", False)
    yield Variant("tar", "gnu-magic-at-0x1003", placed(with_checksum(bytes(tar[:257]) + b"ustar  \0" + bytes(tar[265:]),
                                                                    CHECKSUM_FORMS["standard"]), 0x1003, False), "tar",
                  False)


def arc_variants():
    forms = {f"method-{method}": arc(method=method) for method in (1, 2, 3, 8, 9, 0x1E, 0x1F, 0x20, 0x7F, 0x80, 0x81,
                                                                   0xFF, 0)}
    forms.update({
        "name-of-13-bytes": arc(name=b"PAYLOAD.TXTXX"),
        "name-with-a-control-character": arc(name=b"PAY\x01"),
        "name-from-0x80": arc(name=b"\xe9.TXT"),
        "empty-name": arc(name=b""),
        "original-size-below-packed": arc(original=len(PAYLOAD) - 1),
        "original-size-large": arc(original=1 << 24),
        "original-size-larger": arc(original=1 << 30),
        "no-end-marker": arc(end=b""),
        "another-byte-behind": arc(end=b"\x55\x55"),
        "packed-past-the-end": arc(packed=len(PAYLOAD) + 8, end=b""),
        "crc-wrong": arc()[:23] + b"\0\0" + arc()[25:],
    })
    for name, data in forms.items():
        yield Variant("arc", f"{name}-at-start", data, None, True)
        yield Variant("arc", f"{name}-sfx-at-0x1003", placed(data, 0x1003, True), None, False)
    for variant in positioned("arc", arc(), None, OFFSETS + [0x80000 - 29, 0x80000 - 28]):
        yield variant


def cpio_variants(folder):
    """Each header that GNU cpio writes, and the new one with a letter among the digits of a field that GNU cpio reads
    only as far as its digits go, in a signed file's room."""
    (pathlib.Path(folder) / PAYLOAD_NAME).write_bytes(PAYLOAD)
    forms = {}
    for form in ("odc", "newc", "crc", "bin"):
        forms[form] = subprocess.run(["cpio", "-o", "-H", form, "--quiet"], input=PAYLOAD_NAME.encode(), cwd=folder,
                                     stdout=subprocess.PIPE, check=True).stdout
    letter = bytearray(forms["newc"])
    letter[6 + 8 * 5 + 3] = ord("x")
    forms["newc-letter-in-mtime"] = bytes(letter)
    for name, data in forms.items():
        for at in (COVERED + 1, 0x1003, 0x80000 + 16):
            for executable in (False, True):
                yield Variant("cpio", f"{name}-{'sfx' if executable else 'plain'}-at-{at:#x}",
                              placed(data, at, executable), "cpio", False)


def nsis_installer(folder):
    (pathlib.Path(folder) / PAYLOAD_NAME).write_bytes(PAYLOAD)
    return room_matrix.make_nsis(folder)


def nsis_variants(folder):
    data = nsis_installer(folder)
    for variant in positioned("nsis", data, "nsis", OFFSETS + FAR_OFFSETS):
        yield variant
    for flags in (1, 0x10, 0x8000):
        flagged = struct.pack("<I", flags) + data[4:]
        yield Variant("nsis", f"flags-{flags:#x}-at-0x1003", placed(flagged, 0x1003, False), "nsis", False)


def archive_variants():
    """Each kind that room_matrix.py makes with the real archivers (tar, ARC, NSIS and cpio have variants of their own
    too), at every offset."""
    room_matrix.make_archives()
    for name, kind in room_matrix.KINDS.items():
        if kind.rooms or name in ("tar", "tar-checksum-after-tab", "arc", "nsis", "dmg", "iso") or \
                name.startswith("zip-end-"):
            continue
        offsets = OFFSETS + (FAR_OFFSETS if name in ("arj", "lha0", "lha1", "lha2", "7z", "rar4", "rar5") else [])
        for at in offsets:
            for executable in (False, True):
                if at == 0 and executable:
                    continue
                try:
                    data = kind.placed(at, 0)
                except room_matrix.RoomTooSmall:
                    continue
                if data is None:
                    continue
                prefix = "sfx" if executable else "plain"
                # 7z finds those kinds only in a file that it does not recognise, as it does not a signed file.
                yield Variant(name, f"{prefix}-at-{at:#x}", placed(data, at, executable), kind.seven_zip_type,
                              at < COVERED or name in room_matrix.OTHER_TYPES)


def variants(folder, only):
    for kind, made in (("tar", tar_variants), ("arc", arc_variants), ("nsis", lambda: nsis_variants(folder)),
                       ("cpio", lambda: cpio_variants(folder)), (None, archive_variants)):
        if only in (None, kind) or kind is None:
            yield from (variant for variant in made() if only in (None, variant.kind))


# ------------------------------------------------------------------------------------------------------------- judge
def probe(room_probe, jobs):
    """What the guard finds in each (path, variant)."""
    lines = "".join(f"{path} {variant.room_from} {int(variant.part)}\n" for path, variant in jobs)
    answer = subprocess.run([room_probe], input=lines, stdout=subprocess.PIPE, text=True, check=True).stdout
    return [line.split("\t")[0] for line in answer.splitlines()]


def main(arguments):
    find_tools_where_debian_puts_them()
    room_probe = arguments[0]
    keep = arguments[arguments.index("--keep") + 1] if "--keep" in arguments else None
    only = arguments[arguments.index("--only") + 1] if "--only" in arguments else None
    missing = sorted(reader for reader, program in READER_PROGRAMS.items() if not shutil.which(program))
    if missing:
        print(f"readers not installed: {', '.join(missing)}")
        return 1
    with tempfile.TemporaryDirectory() as temporary:
        folder = pathlib.Path(keep or temporary)
        folder.mkdir(parents=True, exist_ok=True)
        with tempfile.TemporaryDirectory() as work:
            made = list(variants(work, only))
        jobs = []
        for variant in made:
            path = folder / f"{variant.kind}-{variant.name}"
            path.write_bytes(variant.data)
            jobs.append((str(path), variant))

        def reads(job):
            (path, variant), reader = job
            with tempfile.TemporaryDirectory() as out:
                return READERS[reader](path, out, variant)
        pairs = [(job, reader) for job in jobs for reader in READERS]
        with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
            taken = dict(zip(((job[0], reader) for job, reader in pairs), pool.map(reads, pairs)))
        found = probe(room_probe, jobs)

    failures, untaken = [], 0
    for (path, variant), finding in zip(jobs, found):
        readers = [reader for reader in READERS if taken[(path, reader)]]
        if not readers:
            untaken += 1
        elif finding == "nothing":
            failures.append(f"{variant.kind} {variant.name}: {', '.join(readers)} take it, the guard finds nothing "
                            f"({'a part' if variant.part else 'room from ' + str(variant.room_from)})")
    for failure in failures:
        print(failure)
    print(f"{len(jobs)} variants, {len(jobs) - untaken} taken by a reader, {untaken} by none; "
          f"{len(failures)} taken and not found")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
