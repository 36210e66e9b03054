#!/usr/bin/python3
"""tag_flips.py VYRCHECK FILE [--compare]: changes each identifier octet of the signatures in a signed file in turn.

Every SignedData in the file, or in a script's signature block, is found and walked, with those nested in its unsigned attributes: timestamps,
counter-signatures and nested signatures. Each identifier octet outside the certificates, the CRLs and what a signer
signs is changed in four ways (one bit of the tag number, the form, the class), and vyrcheck must trust none of the variants: an element read
by another tag than its type has is a malformed signature. Only the parameters of an algorithm may be of any type, so
there a new identifier must be refused only when its form is one that its type forbids.

With --compare the variants also go to osslsigncode (the formats it knows) and to "openssl cms", and the variants that
vyrcheck trusts while either refuses are listed, with the path of tags to the element.
"""
import base64
import json
import pathlib
import re
import subprocess
import sys
import tempfile

BATCH = 500
MASKS = (0x01, 0x02, 0x20, 0x80)
SIGNED_DATA = bytes.fromhex("06092a864886f70d010702")
CONSTRUCTED = 0x20
# Universal types of one form (X.690 §8): BOOLEAN, INTEGER, NULL, OBJECT IDENTIFIER, REAL, ENUMERATED, RELATIVE-OID
# are primitive, SEQUENCE and SET constructed.
PRIMITIVE_ONLY = {0x01, 0x02, 0x05, 0x06, 0x09, 0x0A, 0x0D}
CONSTRUCTED_ONLY = {0x10, 0x11}
CERTIFICATES, CRLS = 0xA0, 0xA1


def header(data, position):
    """The identifier, where the content starts and where it ends (None for an indefinite length)."""
    identifier = data[position]
    position += 1
    if identifier & 0x1F == 0x1F:
        while data[position] & 0x80:
            position += 1
        position += 1
    first = data[position]
    position += 1
    if first == 0x80:
        return identifier, position, None
    if first < 0x80:
        return identifier, position, position + first
    count = first & 0x7F
    return identifier, position + count, position + count + int.from_bytes(data[position:position + count], "big")


class Walk:
    """The identifier octets of one ContentInfo, each with the tags of the elements that hold it."""

    def __init__(self, data, start):
        self.data = data
        self.found = []
        self.end = self.element(start, [], False)

    def element(self, position, path, parameters):
        identifier, content, end = header(self.data, position)
        path = path + [identifier]
        self.found.append((position, path, parameters))
        if identifier & CONSTRUCTED and not self.is_certificate_set(path) and not self.is_signed(path):
            end = self.children(content, end, path)
        elif end is None:
            raise ValueError(f"primitive element of indefinite length at {position}")
        return end

    def children(self, position, end, path):
        index, first = 0, None
        while end is None or position < end:
            if end is None and self.data[position:position + 2] == b"\0\0":
                return position + 2
            identifier = self.data[position]
            parameters = index == 1 and first == 0x06 and not identifier & CONSTRUCTED and path[-1] == 0x30
            position = self.element(position, path, parameters)
            first = first if index else identifier
            index += 1
        return position

    @staticmethod
    def is_signed(path):
        """The inside of a content and of signed attributes, which a change spoils for their signer whatever the parser
        does. The identifier of the content itself is not signed in PKCS #7, nor that of the attributes."""
        is_content = len(path) >= 5 and path[-2] == 0xA0 and path[-3] == 0x30 and path[-4] == 0x30 and path[-5] == 0xA0
        is_signed_attributes = len(path) >= 3 and path[-1] == 0xA0 and path[-2] == 0x30 and path[-3] == 0x31
        return is_content or is_signed_attributes

    @staticmethod
    def is_certificate_set(path):
        """[0] or [1] right inside a SignedData, which is the SEQUENCE inside the [0] of a ContentInfo."""
        return len(path) >= 4 and path[-1] in (CERTIFICATES, CRLS) and path[-2] == 0x30 and path[-3] == 0xA0


def find_signatures(data):
    """The outermost ContentInfos of type signedData: those that are inside none of the others."""
    walks = []
    for match in re.finditer(re.escape(SIGNED_DATA), data):
        for size in (2, 3, 4, 5):
            start = match.start() - size
            if start < 0 or data[start] != 0x30 or any(w.found[0][0] <= start < w.end for w in walks):
                continue
            try:
                walk = Walk(data, start)
            except (ValueError, IndexError):
                continue
            if walk.end > match.end():
                walks.append(walk)
                break
    return walks


def script_block(data):
    """A script's signature in base64 between its comment markers, and how to put another one of that size in its
    place. None when the file carries none."""
    block = re.search(rb"Begin signature block[^\n]*\n(.*?)\n[^\n]*End signature block", data, re.S) or \
        re.search(rb"<signature>[^\n]*\n(.*?)\n[^\n]*</signature>", data, re.S)
    if not block:
        return None
    spans, position = [], block.start(1)
    for line in block[1].split(b"\n"):
        token = max(re.finditer(rb"[A-Za-z0-9+/=]{4,}", line), key=lambda found: len(found[0]))
        spans.append((position + token.start(), position + token.end()))
        position += len(line) + 1
    signature = base64.b64decode(b"".join(data[start:end] for start, end in spans))

    def replace(variant):
        text, rebuilt, used = base64.b64encode(variant), bytearray(data), 0
        for start, end in spans:
            rebuilt[start:end] = text[used:used + end - start]
            used += end - start
        return bytes(rebuilt)
    return signature, replace


def carriers(data):
    """The bytes in which the signatures lie, and how a file is made from other such bytes."""
    if find_signatures(data):
        return data, lambda variant: variant
    return script_block(data) or (b"", None)


def must_refuse(new, parameters):
    if not parameters:
        return True
    tag, constructed = new & 0x1F, bool(new & CONSTRUCTED)
    return new & 0xC0 == 0 and (tag in PRIMITIVE_ONLY and constructed or tag in CONSTRUCTED_ONLY and not constructed)


def variants(data):
    carrier, make_file = carriers(data)
    for walk in find_signatures(carrier):
        for offset, path, parameters in walk.found:
            for mask in MASKS:
                new = carrier[offset] ^ mask
                if must_refuse(new, parameters):
                    variant = carrier[:offset] + bytes([new]) + carrier[offset + 1:]
                    yield offset, mask, path, make_file(variant), variant[walk.found[0][0]:walk.end]


def vyrcheck_verdicts(vyrcheck, names, examples):
    run = subprocess.run([vyrcheck, "verify", "--json", "--at", "2025-01-01T00:00:00Z", "--root", examples / "root.pem",
                          *names], capture_output=True)
    assert run.returncode in (0, 1, 2), run.stderr
    return {(verdict := json.loads(line))["file"]: verdict["trusted"] for line in run.stdout.splitlines()}


def refused_elsewhere(path, name, signature, root):
    """Whether openssl refuses the signature, or osslsigncode (for the formats it knows) the file or its timestamp."""
    run = subprocess.run(["openssl", "cms", "-cmsout", "-noout", "-inform", "DER"], input=signature, capture_output=True)
    if run.returncode != 0:
        return True
    if path.suffix in (".exe", ".cab", ".cat", ".msi"):
        run = subprocess.run(["osslsigncode", "verify", "-CAfile", root, "-TSA-CAfile", root, "-in", name],
                             capture_output=True)
        stamped = b"Timestamp Server Signature verification: ok" in run.stdout
        return run.returncode != 0 or not stamped and b"Timestamp" in run.stdout and b"not available" in run.stdout
    return False


def main(vyrcheck, path, compare):
    genuine = path.read_bytes()
    examples = pathlib.Path(__file__).resolve().parents[2] / "examples"
    found = list(variants(genuine))
    assert found, f"no signature found in {path}"
    with tempfile.TemporaryDirectory() as folder:
        names = {}
        signatures = {}
        for offset, mask, tags, variant, signature in found:
            name = f"{folder}/at-{offset}-{mask:02x}{path.suffix}"
            pathlib.Path(name).write_bytes(variant)
            names[name] = (offset, mask, tags)
            signatures[name] = signature
        genuine_name = f"{folder}/genuine{path.suffix}"
        pathlib.Path(genuine_name).write_bytes(genuine)

        listed = [*names, genuine_name]
        verdicts = {}
        for start in range(0, len(listed), BATCH):
            verdicts.update(vyrcheck_verdicts(vyrcheck, listed[start:start + BATCH], examples))
        assert verdicts[genuine_name], f"{path} itself is not trusted"

        trusted = sorted(names[name] for name in names if verdicts[name])
        if compare:
            others = [name for name in names
                      if verdicts[name] and refused_elsewhere(path, name, signatures[name], examples / "root.pem")]
            print(f"{path.name}: {len(found)} variants of {len({found[0] for found in found})} identifier octets; "
                  f"vyrcheck trusts {len(trusted)} of them at {len({names[name][0] for name in names if verdicts[name]})} "
                  f"octets, {len(others)} of which openssl or osslsigncode refuse")
        assert not trusted, "trusted with another tag: " + ", ".join(
            f"{offset} ^ {mask:#04x} under {'/'.join(f'{tag:02x}' for tag in tags)}" for offset, mask, tags in trusted)


if __name__ == "__main__":
    main(sys.argv[1], pathlib.Path(sys.argv[2]), "--compare" in sys.argv[3:])
