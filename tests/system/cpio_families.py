#!/usr/bin/python3
"""cpio_families.py VYRCHECK: GNU cpio's readings, each shown by its own tools on real files.

Forged: a signed JAR (examples/signed.jar) with a binary cpio header in its zip comment whose name is padded with NULs
or has none, and with a tar header without magic that starts 236 to 257 bytes in front of the end record, in the last
central header's comment, so that the end record's covered bytes lie inside it and the rest and the member lie in the
zip comment: GNU cpio -id, given the file on its standard input, writes payload.txt out, and the module trusts none.

Honest: signatures whose stamps or signer's certificate have dates that spell each cpio magic, "070701", "070702" and
"070707" (fixtures/spelled, made by its make.sh and named after the magic), on PE images, cabinets, installers,
catalogues, JARs and APKs, and a JAR of 60,000 numbered names that Python's zipfile writes and jarsigner signs here:
each verified by its own tool (osslsigncode verify, jarsigner -verify, apksigner verify) and trusted by the module on
verify, on the catalogue road and on module. GNU cpio writes nothing from the dated signatures.
"""
import os
import pathlib
import random
import struct
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from debian_tools import find_tools_where_debian_puts_them, run_reader  # noqa: E402
from cpio_variants import CPIO_EXTRACT, cpio_writes  # noqa: E402

SOURCE = pathlib.Path(__file__).resolve().parents[2]
VERIFIER = SOURCE / "tests/component/crypto/file_signature_verifier"
SPELLED = VERIFIER / "fixtures/spelled"
PKI = SOURCE / "tests/fixtures/pki"
EXAMPLES = SOURCE / "examples"
PAYLOAD_NAME, PAYLOAD = "payload.txt", b"not covered by any signature\n"
# After every stamp and certificate of the fixtures.
CLOCK, CLOCK_SECONDS = "2027-01-01T00:00:00Z", 1798761600
SIGNING_TIME = 1685577600
NUMBERED_NAMES = 60_000


def run(command, **options):
    return subprocess.run([str(word) for word in command], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          **options)


def at(seconds, command):
    return ["faketime", "-f", "@" + subprocess.run(["date", "-u", "-d", f"@{seconds}", "+%F %T"], text=True,
                                                   stdout=subprocess.PIPE, check=True).stdout.strip()] + command


def cpio_writes_payload(path):
    with tempfile.TemporaryDirectory() as folder:
        run_reader(CPIO_EXTRACT, input=pathlib.Path(path).read_bytes(), cwd=folder, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
        written = pathlib.Path(folder) / PAYLOAD_NAME
        return written.is_file() and PAYLOAD in written.read_bytes()


def trusted(vyrcheck, path, *options, root=PKI / "root.pem"):
    ran = run([vyrcheck, "verify", "--at", CLOCK, "--root", root, *options, path])
    return ran.returncode == 0, ran.stdout.decode(errors="replace").strip()


# ------------------------------------------------------------------------------------------------------------ forged
def binary_cpio(name):
    """A binary cpio archive of the payload under a name field of `name`, as cpio -o -H bin lays it out."""
    fields = [0o70707, 0, 1, 0o100644, 0, 0, 1, 0, 0, 0, len(name), 0, len(PAYLOAD)]
    archive = struct.pack("<13H", *fields) + name + bytes(len(name) % 2) + PAYLOAD + bytes(len(PAYLOAD) % 2)
    trailer = b"TRAILER!!!\0"
    return archive + struct.pack("<13H", 0o70707, *[0] * 9, len(trailer), 0, 0) + trailer + b"\0"


def v7_tar(folder):
    (pathlib.Path(folder) / PAYLOAD_NAME).write_bytes(PAYLOAD)
    return subprocess.run(["tar", "--format=v7", "--owner=0", "--group=0", "--mtime=2023-01-01 00:00:00Z", "-cf",
                           "-", PAYLOAD_NAME], cwd=folder, stdout=subprocess.PIPE, check=True).stdout


def with_comments(jar, central, comment):
    """The JAR with `central` as its last central header's comment and `comment` as the zip comment."""
    end = jar.rfind(b"PK\x05\x06")
    size, start = struct.unpack_from("<II", jar, end + 12)
    at, last = start, None
    while at < start + size:
        last = at
        name, extra, old = struct.unpack_from("<HHH", jar, at + 28)
        at += 46 + name + extra + old
    name, extra, old = struct.unpack_from("<HHH", jar, last + 28)
    comment_at = last + 46 + name + extra
    forged = bytearray(jar[:comment_at] + central + jar[comment_at + old:end] + jar[end:end + 20])
    struct.pack_into("<H", forged, last + 32, len(central))
    struct.pack_into("<I", forged, len(forged) - 20 + 12, size - old + len(central))
    return bytes(forged + struct.pack("<H", len(comment)) + comment)


def across_end_record(jar, tar, before):
    """The tar header starting `before` bytes in front of the end record, its checksum made over the bytes it spans
    there, the end record's among them."""
    header, rest = tar[:512], tar[512:]
    forged = with_comments(jar, header[:before], header[before + 22:] + rest)
    start = forged.rfind(b"PK\x05\x06") - before
    spanned = bytearray(forged[start:start + 512])
    assert spanned[:before] == header[:before]
    spanned[148:156] = b" " * 8
    fixed = bytearray(forged)
    fixed[start + 148:start + 156] = b"%06o\0 " % sum(spanned)
    return bytes(fixed)


def forged_families(vyrcheck, folder):
    jar = (EXAMPLES / "signed.jar").read_bytes()
    tar = v7_tar(folder)
    files = {"binary-cpio-name-padded-with-nuls": with_comments(jar, b"", binary_cpio(b"payload.txt\0\0\0\0\0\0\0")),
             "binary-cpio-name-without-nul": with_comments(jar, b"", binary_cpio(b"payload.txt"))}
    for before in (236, 240, 257):
        files[f"tar-header-{before}-bytes-in-front-of-the-end-record"] = across_end_record(jar, tar, before)
    failures = []
    for name, data in files.items():
        path = pathlib.Path(folder) / f"{name}.jar"
        path.write_bytes(data)
        if not cpio_writes_payload(path):
            failures.append(f"{name}: GNU cpio writes no payload")
        verdict = trusted(vyrcheck, path, root=EXAMPLES / "root.pem")
        if verdict[0]:
            failures.append(f"{name}: trusted: {verdict[1]}")
    if not trusted(vyrcheck, EXAMPLES / "signed.jar", root=EXAMPLES / "root.pem")[0]:
        failures.append("signed.jar: the signed file itself is not trusted")
    return failures, len(files)


# ------------------------------------------------------------------------------------------------------------ honest
def own_tool(path):
    """The signer's own tool's verification of the file: the command and whether it verified."""
    suffix = path.suffix
    if suffix in (".exe", ".cab", ".msi"):
        command = ["osslsigncode", "verify", "-CAfile", PKI / "root.pem", "-TSA-CAfile", PKI / "root.pem", "-time",
                   CLOCK_SECONDS, "-in", path]
    elif suffix == ".cat":
        command = ["osslsigncode", "verify", "-CAfile", PKI / "root.pem", "-TSA-CAfile", PKI / "root.pem", "-time",
                   CLOCK_SECONDS, "-catalog", path, "-in", VERIFIER / "fixtures/unsigned32.exe"]
    elif suffix == ".jar":
        command = at(CLOCK_SECONDS, ["jarsigner", "-verify", path])
    else:
        command = ["apksigner", "verify", path]
    ran = run(command)
    return ran.returncode == 0 and (suffix != ".jar" or b"jar verified" in ran.stdout), ran.stdout.decode(
        errors="replace").strip().splitlines()[-1:]


def spells_its_magic(path):
    """Whether the signature of a fixture of fixtures/spelled holds the magic that its name ends in, such as "070707"
    for dated-0707.exe: in the file's bytes, or in a JAR's or APK's entries as they inflate."""
    magic = b"07" + path.stem.split("-")[-1].encode()
    data = path.read_bytes()
    if path.suffix in (".jar", ".apk"):
        with zipfile.ZipFile(path) as archive:
            data += b"".join(archive.read(name) for name in archive.namelist())
    return magic in data


def numbered_jar(folder, first=0, sized=False):
    """A JAR of NUMBERED_NAMES numbered names from `first` on, as Python's zipfile writes it and jarsigner signs it.
    `sized` gives each entry a PNG signature and 16 to 159 further bytes, so that the offsets in the central directory
    run over every value: among them the bytes of a binary cpio magic, which GNU cpio never comes to."""
    name = f"numbered-{first}{'-sized' if sized else ''}"
    unsigned, signed = pathlib.Path(folder) / f"{name}-unsigned.jar", pathlib.Path(folder) / f"{name}.jar"
    sizes = random.Random(7)
    with zipfile.ZipFile(unsigned, "w") as archive:
        for index in range(first, first + NUMBERED_NAMES):
            content = (b"\x89PNG\r\n\x1a\n" + sizes.randbytes(sizes.randrange(16, 160))) if sized else \
                b"\x89PNG%d" % index
            archive.writestr(zipfile.ZipInfo(f"assets/img_{index:08d}.png", (2023, 6, 1, 0, 0, 0)), content)
    store = pathlib.Path(folder) / "rsa.p12"
    subprocess.run(["openssl", "pkcs12", "-export", "-name", "rsa", "-in", PKI / "rsa-chain.pem", "-inkey",
                    PKI / "rsa.key", "-passout", "pass:example", "-out", store], check=True)
    subprocess.run(at(SIGNING_TIME, ["jarsigner", "-keystore", str(store), "-storepass", "example", "-signedjar",
                                     str(signed), str(unsigned), "rsa"]), check=True, stdout=subprocess.DEVNULL,
                   env=dict(os.environ, TZ="UTC"))
    return signed


def honest_families(vyrcheck, folder):
    failures = []
    # The second holds the names that spell a cpio magic, img_00070701.png to img_00070707.png.
    files = sorted(path for path in SPELLED.iterdir() if path.suffix != ".sh") + [
        numbered_jar(folder), numbered_jar(folder, 40_000, sized=True)]
    roots = pathlib.Path(folder) / "roots.dat"
    subprocess.run([SOURCE / "scripts/make-database", "--version", "1", "roots", roots, PKI / "root.pem"], check=True,
                   stdout=subprocess.DEVNULL)
    for path in files:
        verified, said = own_tool(path)
        if not verified:
            failures.append(f"{path.name}: its own tool does not verify it: {said}")
        if path.parent == SPELLED and not spells_its_magic(path):
            failures.append(f"{path.name}: its signature does not spell the magic of its name")
        if path.parent == SPELLED and cpio_writes(path):
            failures.append(f"{path.name}: GNU cpio writes a member from it")
        if path.suffix == ".cat":
            catalogues = pathlib.Path(folder) / path.stem
            catalogues.mkdir()
            (catalogues / path.name).write_bytes(path.read_bytes())
            verdict = trusted(vyrcheck, VERIFIER / "fixtures/unsigned32.exe", "--catalogs", catalogues)
        else:
            verdict = trusted(vyrcheck, path)
        if not verdict[0]:
            failures.append(f"{path.name}: not trusted: {verdict[1]}")
        module = run([vyrcheck, "module", "--at", CLOCK, "--root-db", roots, path])
        if module.returncode != 0:
            failures.append(f"{path.name}: not trusted on module: {module.stdout.decode(errors='replace')}")
    return failures, len(files)


def main(arguments):
    find_tools_where_debian_puts_them()
    vyrcheck = arguments[0]
    with tempfile.TemporaryDirectory() as folder:
        forged, forged_count = forged_families(vyrcheck, folder)
        honest, honest_count = honest_families(vyrcheck, folder)
    for failure in forged + honest:
        print(failure)
    failed = len({failure.split(":")[0] for failure in forged + honest})
    print(f"{forged_count} forged files and {honest_count} honest ones: {forged_count + honest_count - failed} passed, "
          f"{failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
