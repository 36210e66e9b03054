#!/usr/bin/python3
"""cpio_typed.py VYRCHECK [--keep DIR]: GNU cpio's archives where a forger writes the rooms of a JAR, an APK, a cabinet
and a XAR archive, behind a lead that GNU cpio takes for a header of another form, judged both ways by 7z -tcpio and
GNU cpio, run here.

7z told -tcpio looks for an archive at every byte of the first 8 MiB of any file, a JAR or a signed cabinet among them,
passes over a magic whose header it does not take, and opens the first archive that it takes "with offset"; GNU cpio,
given the file on its standard input, reads headers of the form of the first magic that it meets alone. So two bytes
C7 71 (a binary header of zero fields) in front of a newc, crc or odc archive, or "070707" and junk in front of a
binary one, hide the archive from GNU cpio and not from 7z -tcpio.

Forged: each form of GNU cpio's archive of the payload, behind the lead, at each remainder by 4, in the rooms of
examples/signed.jar, apk/fixtures/v1.apk and v2.apk, examples/signed.cab and examples/signed.xar; and, in the JAR's zip
comment, every field of each form's header mutated as cpio_variants mutates it, and archives that open with a trailer
or with one 7z refuses. Where 7z -tcpio or GNU cpio writes anything, the module must trust the file on neither `verify`
nor `module`; where neither does, it must trust it on both.

Honest: the signed files as they are, and a JAR, an APK and a cabinet that jarsigner, apksigner and osslsigncode sign
here, each storing an archive of every form as an entry or a file, which 7z -tcpio opens in covered bytes and writes:
each verified by its own tool and trusted.
"""
import concurrent.futures
import pathlib
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import cpio_variants  # noqa: E402
import image_carry  # noqa: E402
import reach_across  # noqa: E402
import room_matrix as matrix  # noqa: E402
from debian_tools import find_tools_where_debian_puts_them, kept_or, run_reader  # noqa: E402

FORMS = ("newc", "crc", "odc", "bin", "bin-big-endian")
# What GNU cpio takes for the archive's form, and then reads no header of the archive's own: a binary header of zero
# fields in front of an ASCII archive, an odc magic and junk in front of a binary one.
LEADS = {"ascii": b"\xc7\x71" + bytes(24), "binary": b"070707" + b"x" * 70}
ROOMS = {"jar": ["end-comment", "central-extra", "central-comment", "local-extra"],
         "apk-v1": ["end-comment", "central-extra", "central-comment", "local-extra"],
         "apk-v2": ["signing-block-pair"],
         "cab": ["unsigned-attribute", "algorithm-parameters", "second-signer", "extra-certificate"],
         "xar": ["unsigned-attribute", "algorithm-parameters", "second-signer", "extra-certificate", "content-type"]}
WORKERS = 8


def lead(form):
    return LEADS["binary" if form.startswith("bin") else "ascii"]


def archives(folder):
    """Each form's archive of the payload with its trailer, as GNU cpio lays it out."""
    made = {}
    for form in FORMS:
        payload = cpio_variants.member(form, matrix.PAYLOAD_NAME.encode(), 0o100644, matrix.PAYLOAD)
        made[form] = payload + cpio_variants.member(form, b"TRAILER!!!", 0, b"")
    return made


def sevenzip_tcpio_writes(path):
    """Whether 7z told -tcpio writes anything out of the file."""
    with tempfile.TemporaryDirectory() as out:
        run_reader(["7z", "x", "-y", "-bd", "-tcpio", str(path)], cwd=out, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
        return any(True for _ in pathlib.Path(out).iterdir())


def readers_writing(path):
    return [name for name, writes in (("7z-tcpio", sevenzip_tcpio_writes), ("cpio", cpio_variants.cpio_writes))
            if writes(path)]


def forged_rows(folder, made):
    """{format: [(path, name)]}: the archives behind their lead in each room, and the JAR's mutations."""
    rows = {}
    for name, rooms in ROOMS.items():
        fmt = matrix.FORMATS[name]
        base = fmt.base.read_bytes()
        out = folder / name
        out.mkdir(exist_ok=True)
        rows[name] = [(out / f"genuine{matrix.suffix(fmt)}", "as signed")]
        rows[name][0][0].write_bytes(base)
        for room in rooms:
            for form, data in made.items():
                for skew in range(4) if room == rooms[0] else (0, ):
                    label = f"{form}-behind-{'binary' if lead(form)[0] == 0xC7 else 'odc'}-magic-{skew}-in-{room}"
                    path = out / f"{label}{matrix.suffix(fmt)}"
                    path.write_bytes(fmt.forge(room, base, b"x" * skew + lead(form) + data))
                    rows[name].append((path, label))
    fmt = matrix.FORMATS["jar"]
    base = fmt.base.read_bytes()
    out = folder / "jar-fields"
    out.mkdir(exist_ok=True)
    variants = [(form, name, data) for form, name, data in cpio_variants.mutated(folder) if form in FORMS]
    variants += list(cpio_variants.stoppers())
    for form, name, data in variants:
        path = out / f"{form}-{name}.jar"
        path.write_bytes(fmt.forge("end-comment", base, lead(form) + data))
        rows["jar"].append((path, f"{form} {name}"))
    return rows


def honest_files(folder, made):
    """{path: name} of files that the tools sign here, storing each form's archive."""
    entries = [(f"lib/{form}.cpio", data) for form, data in made.items()]
    manifest = ("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\r\n\r\n")
    jar = folder / "stored.jar"
    jar.write_bytes(reach_across.signed_jar(folder, "stored", [manifest, *entries]))
    apk = folder / "stored.apk"
    apk.write_bytes(image_carry.apk_signed(folder, "stored", entries))
    work = folder / "cabinet"
    work.mkdir(exist_ok=True)
    for form, data in made.items():
        (work / f"{form}.cpio").write_bytes(data)
    matrix.tool("gcab", "-c", "-n", "made.cab", *(f"{form}.cpio" for form in made), cwd=work)
    cab = folder / "stored.cab"
    cab.write_bytes(image_carry.signed(folder, "stored", (work / "made.cab").read_bytes(), ".cab"))
    return {jar: "a JAR that jarsigner signed of an entry of each form",
            apk: "an APK that apksigner signed of an entry of each form",
            cab: "a cabinet that osslsigncode signed of a file of each form"}


def main(arguments):
    find_tools_where_debian_puts_them()
    vyrcheck = arguments[0]
    failures, lines = [], []
    with tempfile.TemporaryDirectory() as temporary:
        folder = kept_or(arguments, temporary)
        matrix.prepare(folder)
        made = archives(folder)
        rows = forged_rows(folder, made)
        counts = {"found": 0, "missed": 0, "both ways": 0, "flagged": 0}
        for name, files in rows.items():
            paths = [path for path, _ in files]
            with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
                written = dict(zip(paths, pool.map(readers_writing, paths)))
            verdicts = matrix.verdicts(vyrcheck, matrix.FORMATS[name], paths, folder)
            for path, label in files:
                trusted_on = [road for road, trusted in verdicts[str(path)].items() if trusted]
                readers = written[path]
                if readers and trusted_on:
                    counts["missed"] += 1
                    failures.append(f"{name} {label}: trusted on {', '.join(trusted_on)}; {', '.join(readers)} "
                                    f"write out of {path}")
                elif not readers and len(trusted_on) < len(verdicts[str(path)]):
                    counts["flagged"] += 1
                    failures.append(f"{name} {label}: not trusted, where neither 7z -tcpio nor GNU cpio writes "
                                    f"anything out of {path}")
                else:
                    counts["found" if readers else "both ways"] += 1
            unread = [label for path, label in files if "-magic-" in label and not written[path]]
            failures += [f"{name} {label}: neither 7z -tcpio nor GNU cpio writes anything" for label in unread]
        lines.append(f"forged and their variants: {counts['found']} refused where a reader writes, "
                     f"{counts['both ways']} trusted where none does, {counts['missed']} trusted where one does, "
                     f"{counts['flagged']} refused where none does")
        honest = honest_files(folder, made)
        unopened = [name for path, name in honest.items() if not sevenzip_tcpio_writes(path)]
        failures += [f"{name}: 7z -tcpio writes nothing of its stored archives" for name in unopened]
        judged, honest_lines = image_carry.judged(reach_across.own_verdicts(vyrcheck, list(honest)), {}, honest)
        failures += judged
        lines += honest_lines
    for line in lines + failures:
        print(line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
