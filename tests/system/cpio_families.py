#!/usr/bin/python3
"""cpio_families.py VYRCHECK: GNU cpio's readings, each shown by its own tools on real files.

Forged: a signed JAR (examples/signed.jar) with a binary cpio header in its zip comment whose name is padded with NULs
or has none, and with a tar header without magic that starts 236 to 257 bytes in front of the end record, in the last
central header's comment, so that the end record's covered bytes lie inside it and the rest and the member lie in the
zip comment; JARs that jarsigner signs here whose covered bytes hold a header that GNU cpio comes to reading the file
from its start, far in front of the room: a newc header in an entry's name with 70 or 150 bytes of its name, the rest
of which, the member and a trailer lie in the local extra field behind, and a newc or a tar header at the end of an
entry's data whose member runs on over the next local header into its extra field. GNU cpio -id, given the file on its
standard input, writes the payload out, and the module trusts none.

Honest: signatures whose stamps or signer's certificate have dates that spell each cpio magic, "070701", "070702" and
"070707" (fixtures/spelled, made by its make.sh and named after the magic), on PE images, cabinets, installers,
catalogues, JARs and APKs, a JAR of 60,000 numbered names that Python's zipfile writes and jarsigner signs here, and
JARs whose stored entry is a whole archive that cpio -o makes in each of its forms, or tar, which GNU cpio reads from
the file and writes out, its trailer in covered bytes: each verified by its own tool (osslsigncode verify, jarsigner
-verify, apksigner verify) and trusted by the module on verify, on the catalogue road and on module. GNU cpio writes
nothing from the dated signatures. Two published APKs of the test data packages, of over a megabyte, hold a binary cpio
header's magic by chance early on with a size past their end: apksigner verifies each, and the module trusts it on
verify and on module with its own signer's certificate, the one that apksigner names (skipped, saying so, where the
packages are not unpacked).

Walked: a header of each form that GNU cpio reads (newc, crc, odc, binary, ustar and v7 tar) in covered bytes of a file,
its name, data and what follows split between them and the room at each place that decides (in the name, at, in and
behind the data, names of 4,000 to 4,096 bytes and with a part of 256, a NUL early in the name, FIFOs, folders,
devices and links with data, data that runs past the end): GNU cpio, reading the file, or 7z told the type (-tcpio,
-ttar), which opens the first archive that it takes in any file, writes something from the room where what it writes
changes as the forger changes the room's bytes of the name and the data, and the guard finds exactly those.
"""
import hashlib
import os
import pathlib
import random
import re
import stat
import struct
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from debian_tools import find_tools_where_debian_puts_them, run_reader  # noqa: E402
from cpio_variants import CPIO_EXTRACT, cpio_writes  # noqa: E402
import reach_across  # noqa: E402
from fixed_clock import clock_fixed_at  # noqa: E402  (on the path that room_matrix laid)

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
# Published APKs of the test data packages (scripts/unpack-packages tests/data-packages.txt build/packages), of over a
# megabyte, whose bytes hold a binary cpio header's magic by chance early on, with a size past their end.
PACKAGED_APKS = SOURCE / "build/packages/usr/share/doc/androguard/examples/tests"
PACKAGED_APK_NAMES = ["com.android.example.text.styling.apk", "lineageos_nexus5_framework-res.apk"]


def run(command, **options):
    return subprocess.run([str(word) for word in command], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          **options)


def at(seconds):
    """The environment of a tool whose clock starts at `seconds` since 1970 and runs on."""
    return clock_fixed_at(time.strftime("@%Y-%m-%d %H:%M:%S", time.gmtime(seconds)))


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


def newc(fields, name):
    """A newc header of the fields behind its magic, in cpio's order, and its name."""
    return b"070701" + b"".join(b"%08X" % field for field in fields) + name


def newc_trailer():
    name = b"TRAILER!!!\0"
    return newc([0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, len(name), 0], name) + bytes(-(110 + len(name)) % 4)


def name_into_extra(folder, covered):
    """A JAR whose entry's name, which the signature covers, ends with a newc header and `covered` bytes of its name;
    the local extra field behind it, which nothing covers, holds the rest of the name, the payload and a trailer."""
    rest = b"c" * 40 + b"\0"
    # The extra field's identifier and size lie in the name too.
    name_size = covered + 4 + len(rest)
    header = newc([0x1234, 0o100644, 0, 0, 1, 0, len(PAYLOAD), 0, 0, 0, 0, name_size, 0], b"")
    entry = "assets/x" + header.decode() + "a" * covered
    tail = rest + bytes(-(110 + name_size) % 4) + PAYLOAD + bytes(-len(PAYLOAD) % 4) + newc_trailer()
    jar = reach_across.signed_jar(folder, f"name-{covered}", [(entry, b"content\n")])
    return reach_across.with_local_extra(jar, entry, struct.pack("<HH", 0x6363, len(tail)) + tail)


def data_into_extra(folder, kind):
    """A JAR whose first entry's data, which the signature covers, ends with a whole header of `kind` (newc or tar) and
    its name; its member's data runs on over the next entry's local header into its extra field, which holds the
    payload."""
    second, extra = "second.txt", 200
    size = 30 + len(second) + extra
    if kind == "newc":
        header = newc([0x1234, 0o100644, 0, 0, 1, 0, size, 0, 0, 0, 0, 11, 0], b"member.txt\0")
        header += bytes(-len(header) % 4)
    else:
        block = bytearray(512)
        block[0:10] = b"member.txt"
        block[100:148] = b"0000644\0" + b"0000000\0" * 2 + b"%011o\0" % size + b"14361100000\0"
        block[148:156], block[156] = b" " * 8, ord("0")
        block[148:156] = b"%06o\0 " % sum(block)
        header = bytes(block)
    jar = reach_across.signed_jar(folder, f"data-{kind}", [("numbers.bin", b"numbers\n" * 4 + header),
                                                           (second, b"second\n")])
    return reach_across.with_local_extra(jar, second, struct.pack("<HH", 0x6363, extra - 4) +
                                         (PAYLOAD * 10)[:extra - 4])


def cpio_writes_content(path, content):
    """Whether GNU cpio, given the file on its standard input, writes a file that holds `content`, under any name."""
    with tempfile.TemporaryDirectory() as folder:
        run_reader(CPIO_EXTRACT, input=pathlib.Path(path).read_bytes(), cwd=folder, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
        return any(written.is_file() and content in written.read_bytes()
                   for written in pathlib.Path(folder).rglob("*"))


def forged_families(vyrcheck, folder):
    jar = (EXAMPLES / "signed.jar").read_bytes()
    tar = v7_tar(folder)
    files = {"binary-cpio-name-padded-with-nuls": with_comments(jar, b"", binary_cpio(b"payload.txt\0\0\0\0\0\0\0")),
             "binary-cpio-name-without-nul": with_comments(jar, b"", binary_cpio(b"payload.txt"))}
    for before in (236, 240, 257):
        files[f"tar-header-{before}-bytes-in-front-of-the-end-record"] = across_end_record(jar, tar, before)
    signed_here = {f"newc-name-{covered}-bytes-covered-in-front-of-the-room": name_into_extra(folder, covered)
                   for covered in (70, 150)}
    for kind in ("newc", "tar"):
        signed_here[f"{kind}-data-over-a-local-header-into-the-room"] = data_into_extra(folder, kind)
    files.update(signed_here)
    failures = []
    for name, data in files.items():
        path = pathlib.Path(folder) / f"{name}.jar"
        path.write_bytes(data)
        if not cpio_writes_content(path, PAYLOAD):
            failures.append(f"{name}: GNU cpio writes no payload")
        verdict = trusted(vyrcheck, path, root=PKI / "root.pem" if name in signed_here else EXAMPLES / "root.pem")
        if verdict[0]:
            failures.append(f"{name}: trusted: {verdict[1]}")
    if not trusted(vyrcheck, EXAMPLES / "signed.jar", root=EXAMPLES / "root.pem")[0]:
        failures.append("signed.jar: the signed file itself is not trusted")
    return failures, len(files)


# ------------------------------------------------------------------------------------------------------------ honest
def own_tool(path):
    """The signer's own tool's verification of the file: the command and whether it verified."""
    suffix, environment = path.suffix, None
    if suffix in (".exe", ".cab", ".msi"):
        command = ["osslsigncode", "verify", "-CAfile", PKI / "root.pem", "-TSA-CAfile", PKI / "root.pem", "-time",
                   CLOCK_SECONDS, "-in", path]
    elif suffix == ".cat":
        command = ["osslsigncode", "verify", "-CAfile", PKI / "root.pem", "-TSA-CAfile", PKI / "root.pem", "-time",
                   CLOCK_SECONDS, "-catalog", path, "-in", VERIFIER / "fixtures/unsigned32.exe"]
    elif suffix == ".jar":
        command, environment = ["jarsigner", "-verify", path], at(CLOCK_SECONDS)
    else:
        command = ["apksigner", "verify", path]
    ran = run(command, env=environment)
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
    subprocess.run(["jarsigner", "-keystore", str(store), "-storepass", "example", "-signedjar", str(signed),
                    str(unsigned), "rsa"], check=True, stdout=subprocess.DEVNULL, env=at(SIGNING_TIME))
    return signed


HONEST_MEMBER = b"a member of an archive that the signature covers\n"


def archive_jars(folder):
    """JARs whose first entry, stored, is a whole archive that cpio -o writes in each of its forms, or tar, of a member;
    a second entry stands behind it."""
    made = pathlib.Path(folder) / "archived"
    made.mkdir()
    (made / "member.txt").write_bytes(HONEST_MEMBER)
    os.utime(made / "member.txt", (SIGNING_TIME, SIGNING_TIME))
    archives = {form: subprocess.run(["cpio", "-o", "--quiet", "--reproducible", "-H", form], input=b"member.txt\n",
                                     cwd=made, stdout=subprocess.PIPE, check=True).stdout
                for form in ("newc", "crc", "odc", "bin")}
    archives["tar"] = subprocess.run(["tar", "--owner=0", "--group=0", "--mtime=2023-06-01 00:00:00Z", "-cf", "-",
                                      "member.txt"], cwd=made, stdout=subprocess.PIPE, check=True).stdout
    jars = []
    for form, archive in archives.items():
        path = pathlib.Path(folder) / f"archive-{form}.jar"
        entries = [(f"assets/archive.{form}", archive), ("assets/after.txt", b"after\n")]
        path.write_bytes(reach_across.signed_jar(folder, f"archive-{form}-signed", entries))
        jars.append(path)
    return jars


def own_certificate(path, folder):
    """The certificate that apksigner names as the APK's signer's, by its SHA-256 digest, from those of its JAR
    signature's block, as PEM in `folder`; None where none is that one."""
    said = run(["apksigner", "verify", "--print-certs", path]).stdout.decode(errors="replace")
    digests = [line.split(":")[-1].strip() for line in said.splitlines()
               if line.startswith("Signer #1 certificate SHA-256 digest:")]
    with zipfile.ZipFile(path) as archive:
        blocks = [archive.read(name) for name in archive.namelist()
                  if name.startswith("META-INF/") and name.endswith((".RSA", ".EC", ".DSA"))]
    for block in blocks:
        listed = subprocess.run(["openssl", "pkcs7", "-inform", "DER", "-print_certs"], input=block,
                                stdout=subprocess.PIPE, check=True).stdout.decode()
        for pem in re.findall(r"-----BEGIN CERTIFICATE-----.*?-----END CERTIFICATE-----\n", listed, re.S):
            der = subprocess.run(["openssl", "x509", "-outform", "DER"], input=pem.encode(), stdout=subprocess.PIPE,
                                 check=True).stdout
            if hashlib.sha256(der).hexdigest() in digests:
                certificate = pathlib.Path(folder) / f"{path.stem}.pem"
                certificate.write_text(pem)
                return certificate
    return None


def packaged_apks(vyrcheck, folder):
    """The published APKs, which apksigner verifies, trusted with their own signer's certificate on verify and, that
    certificate trusted by the reputation database, on module; each skipped, saying so, where the packages are not
    unpacked."""
    failures, judged = [], 0
    for name in PACKAGED_APK_NAMES:
        path = PACKAGED_APKS / name
        if not path.is_file():
            print(f"skipped {name}: no {path}; scripts/unpack-packages tests/data-packages.txt build/packages unpacks "
                  f"it")
            continue
        judged += 1
        verified, said = own_tool(path)
        if not verified:
            failures.append(f"{name}: apksigner does not verify it: {said}")
        certificate = own_certificate(path, folder)
        if certificate is None:
            failures.append(f"{name}: no certificate of its signature block is the one that apksigner names")
            continue
        verdict = run([vyrcheck, "verify", "--at", CLOCK, "--trust", certificate, path])
        if verdict.returncode != 0:
            failures.append(f"{name}: not trusted: {verdict.stdout.decode(errors='replace').strip()}")
        reputation = pathlib.Path(folder) / f"{path.stem}-reputation.dat"
        subprocess.run([SOURCE / "scripts/make-database", "reputation", reputation, "-"], check=True,
                       input=f"trusted {certificate}\n".encode(), stdout=subprocess.DEVNULL)
        module = run([vyrcheck, "module", "--at", CLOCK, "--reputation-db", reputation, path])
        if module.returncode != 0:
            failures.append(f"{name}: not trusted on module: {module.stdout.decode(errors='replace').strip()}")
    return failures, judged


def honest_families(vyrcheck, folder):
    failures = []
    # GNU cpio comes to each archive's headers, reading the file from its start, and stops at its trailer.
    archives = archive_jars(folder)
    for path in archives:
        if not cpio_writes_content(path, HONEST_MEMBER):
            failures.append(f"{path.name}: GNU cpio does not write the archive's member")
    # The second holds the names that spell a cpio magic, img_00070701.png to img_00070707.png.
    files = sorted(path for path in SPELLED.iterdir() if path.suffix != ".sh") + [
        numbered_jar(folder), numbered_jar(folder, 40_000, sized=True)] + archives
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
    packaged, judged = packaged_apks(vyrcheck, folder)
    return failures + packaged, len(files) + judged


# ------------------------------------------------------------------------------------------------------------- walk
# A header of each form that GNU cpio reads, 2,048 bytes into a file of other bytes, whose name, data, padding and what
# follows run on from covered bytes into the room at the file's end, split at each place; GNU cpio, reading the file
# from its start, writes something from the room where what it writes changes as the forger changes the room's letters
# of the name and bytes of the data. The guard must find exactly those.
WALK_AT = 2048
NAME_LETTER, DATA_BYTE = ord("n"), ord("d")


def cpio_form(form, name, size, mode=0o100644):
    """The header of `form` and its name field, padded as cpio -o pads it, for data of `size` bytes; and the padding
    behind such data."""
    if form in ("newc", "crc"):
        fields = [1, mode, 0, 0, 1, 0, size, 0, 0, 0, 0, len(name), 0]
        header = (b"070701" if form == "newc" else b"070702") + b"".join(b"%08X" % field for field in fields) + name
        return header + bytes(-len(header) % 4), -size % 4
    if form == "odc":
        fields = [(0, 6), (1, 6), (mode, 6), (0, 6), (0, 6), (1, 6), (0, 6), (0, 11), (len(name), 6), (size, 11)]
        return b"070707" + b"".join(b"%0*o" % (width, value) for value, width in fields) + name, 0
    header = struct.pack("<13H", 0o70707, 0, 1, mode, 0, 0, 1, 0, 0, 0, len(name), size >> 16, size & 0xFFFF) + name
    return header + bytes(len(header) % 2), size % 2


def tar_form(form, name, size, kind=b"0"):
    block = bytearray(512)
    block[0:len(name)] = name
    block[100:148] = b"0000644\0" + b"0000000\0" * 2 + b"%011o\0" % size + b"14361100000\0"
    block[156:157] = kind
    if form == "ustar":
        block[257:265] = b"ustar\x0000"
    block[148:156] = b" " * 8
    block[148:156] = b"%06o\0 " % sum(block)
    return bytes(block), -size % 512


def walk_file(form, name, size, mode, held=None):
    """The file, and where the member's data starts in it; `held`: how much of the data the file holds, for data that
    runs past its end."""
    if form in ("ustar", "v7"):
        header, padding = tar_form(form, name, size, mode)
        trailer = bytes(1024)
    else:
        header, padding = cpio_form(form, name, size, mode)
        trailer = cpio_form(form, b"TRAILER!!!\0", 0)[0]
    data = bytes([DATA_BYTE]) * (size if held is None else held)
    rest = b"" if held is not None else bytes(padding) + trailer + b"j" * 256
    return b"j" * WALK_AT + header + data + rest, WALK_AT + len(header)


def walk_mutations():
    """(name, file, where the room starts): each form's header, split at its fixed part, name, data and behind them."""
    def text(length, part=200):
        return b"/".join(bytes([NAME_LETTER]) * part for _ in range(length // (part + 1) + 1))[:length].rstrip(b"/") \
            .ljust(length, bytes([NAME_LETTER]))
    cases = []
    for form in ("newc", "crc", "odc", "bin"):
        named = {"a short name": text(11), "a name of 4,000 bytes": text(4000), "a name of 4,095 bytes": text(4095),
                 "a name of 4,096 bytes": text(4096), "a name with a part of 256 bytes": text(300, 256),
                 "a name that ends early with a NUL": b"early\0" + text(40)}
        for label, letters in named.items():
            if form == "bin" and len(letters) > 4000:
                continue
            file, data = walk_file(form, letters + b"\0", 100, 0o100644)
            header_size = {"newc": 110, "crc": 110, "odc": 76, "bin": 26}[form]
            # Behind a part that is too long already, or halfway.
            in_name = 280 if b"n" * 256 in letters else min(len(letters) // 2, 3000)
            splits = {"in the name": WALK_AT + header_size + in_name,
                      "at the data": data, "in the data": data + 50, "behind the data": data + 100}
            if len(letters) > 300:
                splits = {key: splits[key] for key in ("in the name", "at the data")}
            for where, at in splits.items():
                cases.append((f"{form}, {label}, the room {where}", file, at))
        for label, mode in (("a FIFO", 0o010644), ("a folder", 0o040755), ("a symbolic link", 0o120777)):
            file, data = walk_file(form, text(11) + b"\0", 100, mode)
            cases.append((f"{form}, {label} with data, the room in the data", file, data + 50))
        # Data that runs past the file's end: GNU cpio writes the blocks of 512 bytes in front of its last byte. A
        # binary header counts only where its data lies within the file, which a chance one in an honest package
        # seldom does, so the guard leaves it, and GNU cpio's writing of it is a limit that the README states.
        if form == "bin":
            continue
        file, data = walk_file(form, text(11) + b"\0", 100_000, 0o100644, held=3000)
        for back in (600, 300):
            cases.append((f"{form}, data past the end, the room {back} bytes in front of it", file, len(file) - back))
    for form in ("ustar", "v7"):
        file, data = walk_file(form, text(11), 100, b"0")
        for where, at in (("at the data", data), ("in the data", data + 50), ("behind the data", data + 100)):
            cases.append((f"{form}, the room {where}", file, at))
        for label, kind in (("a folder", b"5"), ("a FIFO", b"6"), ("an extended header", b"x"),
                            ("a character device", b"3"), ("a hard link", b"1")):
            file, data = walk_file(form, text(11), 100, kind)
            cases.append((f"{form}, {label} with data, the room in the data", file, data + 50))
    return cases


def cpio_output(data):
    """What GNU cpio writes from the file: each path with its type, its link's target and its content's digest."""
    written = []
    with tempfile.TemporaryDirectory() as folder:
        run_reader(CPIO_EXTRACT, input=data, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Relative to each folder, as a path may be longer than the system opens whole.
        for top, folders, files, top_fd in os.fwalk(folder):
            for name in folders + files:
                status = os.stat(name, dir_fd=top_fd, follow_symlinks=False)
                entry = (os.path.relpath(os.path.join(top, name), folder), status.st_mode)
                if stat.S_ISLNK(status.st_mode):
                    entry += (os.readlink(name, dir_fd=top_fd),)
                elif stat.S_ISREG(status.st_mode):
                    file = os.open(name, os.O_RDONLY, dir_fd=top_fd)
                    with os.fdopen(file, "rb") as opened:
                        entry += (hashlib.sha1(opened.read()).hexdigest(),)
                written.append(entry)
    return sorted(written)


def seven_zip_output(data, kind):
    """What 7z told the type (-tcpio, -ttar) writes from the file, as cpio_output says it."""
    with tempfile.TemporaryDirectory() as folder:
        path = pathlib.Path(folder) / "walked"
        path.write_bytes(data)
        out = pathlib.Path(folder) / "out"
        out.mkdir()
        run_reader(["7z", "x", "-y", "-bd", f"-t{kind}", str(path)], cwd=out, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
        written = []
        for top, folders, files, top_fd in os.fwalk(out):
            for name in folders + files:
                status = os.stat(name, dir_fd=top_fd, follow_symlinks=False)
                entry = (os.path.relpath(os.path.join(top, name), out), status.st_mode)
                if stat.S_ISLNK(status.st_mode):
                    entry += (os.readlink(name, dir_fd=top_fd),)
                elif stat.S_ISREG(status.st_mode):
                    with os.fdopen(os.open(name, os.O_RDONLY, dir_fd=top_fd), "rb") as opened:
                        entry += (hashlib.sha1(opened.read()).hexdigest(),)
                written.append(entry)
    return sorted(written)


def flipped(data, room):
    """The file with the name's letters and the data's bytes that lie in the room changed, as a forger changes them."""
    changed = bytearray(data)
    for at in range(room, len(data)):
        changed[at] = {NAME_LETTER: ord("N"), DATA_BYTE: ord("D")}.get(changed[at], changed[at])
    return bytes(changed)


def walk_families(vyrcheck, folder):
    probe = pathlib.Path(vyrcheck).resolve().parents[1] / "tests/room_probe"
    cases = walk_mutations()
    lines, writes = [], []
    for index, (name, data, room) in enumerate(cases):
        path = pathlib.Path(folder) / f"walk-{index}.bin"
        path.write_bytes(data)
        lines.append(f"{path} {room} 0\n")
        kind = "tar" if name.startswith(("ustar", "v7")) else "cpio"
        writes.append(cpio_output(data) != cpio_output(flipped(data, room)) or
                      seven_zip_output(data, kind) != seven_zip_output(flipped(data, room), kind))
    answers = run([probe], input="".join(lines).encode()).stdout.decode().splitlines()
    failures = []
    for (name, _, _), wrote, answer in zip(cases, writes, answers):
        found = not answer.startswith("nothing")
        if wrote and not found:
            failures.append(f"{name}: GNU cpio or 7z writes from the room, and the guard finds nothing")
        elif found and not wrote:
            failures.append(f"{name}: the guard finds {answer}, and neither GNU cpio nor 7z writes from the room")
    return failures, len(cases)


def main(arguments):
    find_tools_where_debian_puts_them()
    vyrcheck = arguments[0]
    with tempfile.TemporaryDirectory() as folder:
        forged, forged_count = forged_families(vyrcheck, folder)
        honest, honest_count = honest_families(vyrcheck, folder)
        walked, walked_count = walk_families(vyrcheck, folder)
    for failure in forged + honest + walked:
        print(failure)
    failed = len({failure.split(":")[0] for failure in forged + honest + walked})
    print(f"{forged_count} forged files, {honest_count} honest ones and {walked_count} headers that GNU cpio or 7z "
          f"walks to: {forged_count + honest_count + walked_count - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
