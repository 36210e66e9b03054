"""Texts that encode a file or an archive, whose start lies in covered bytes in front of a part's room, for
detector_variants.py, as volume_front.py lays images out: a BinHex 4.0 text, whose header states the lengths of its
forks and whose characters unar decodes through whatever other bytes lie between them, up to a colon, writing both
forks; and a uuencoded block ("begin" and "begin-base64") of a tar archive, whose lines bsdtar, from a file and from a
pipe, decodes and reads as the archive. Each text is placed behind 0 and 4 KiB of a part (of lines of text, where
bsdtar wants them). The forged rows hold the room where a fork's characters, or a member's lines, start or run on, or
where the header lies behind the text's line and more blank lines than a header's search looks over; the honest rows
hold the whole text in covered bytes in front of the room, or one whose reading ends there: at a colon between the
header and the room (as the DER of an executable's certificate table holds one), at the forks' last byte, at a line
that bsdtar refuses, or at the line that ends the data. Each is judged both ways.
"""
import base64
import binascii
import io
import tarfile

import binhex_files
import fs_front

HONEST, FORGED, PAYLOAD_NAME = fs_front.HONEST, fs_front.FORGED, fs_front.PAYLOAD_NAME
KINDS = ("binhex-front", "uuencoded-front")
# A line that no reader takes as a block's.
PROSE = b"a line of prose in front of the room\n"


def first_difference(text, twin):
    """Where two texts of the same header first differ: the room of a forged text whose covered bytes the signer's
    text, `twin`, held."""
    return next(at for at, (ours, theirs) in enumerate(zip(text, twin)) if ours != theirs)


# ------------------------------------------------------------------------------------------------------------- BinHex
def binhex(data, resource=b"", line=binhex_files.HEADER_LINE + b"\r\r"):
    return binhex_files.binhex(PAYLOAD_NAME.encode(), data, line, resource=resource)


def character_completing(text, byte):
    """The offset in `text` of the encoded character that completes the decoded byte numbered `byte` (a text without
    run-length escapes), counted from the first character behind the colon."""
    colon = text.index(b":")
    seen = 0
    for at in range(colon + 1, len(text)):
        if text[at] in binhex_files.ALPHABET:
            seen += 1
            if seen * 6 >= (byte + 1) * 8:
                return at
    raise ValueError("the text ends first")


def binhex_rows():
    header = 1 + len(PAYLOAD_NAME) + 1 + 4 + 4 + 2 + 4 + 4 + 2
    forged = binhex(HONEST[:200] + FORGED)
    room = first_difference(forged, binhex(HONEST[:200] + bytes(len(FORGED))))
    yield "data-over-200", forged, room
    forged = binhex(HONEST, FORGED)
    yield "resource-fork-in-room", forged, first_difference(forged, binhex(HONEST, bytes(len(FORGED))))
    # More blank lines behind the text's line than the search of the room looks over in front of it: the forger
    # writes the colon, the header and the forks.
    blanks = binhex_files.HEADER_LINE + b"\r" * 1000
    yield "header-in-room-behind-blank-lines", binhex(FORGED, line=blanks), len(blanks)
    # A colon in covered bytes between the header and the room ends unar's reading, which writes the data fork's bytes
    # in front of it alone.
    text = binhex(HONEST[:200] + FORGED)
    colon = character_completing(text, header + 150) + 1
    yield "colon-in-front-of-room", text[:colon] + b":" + text[colon:], room + 1
    whole = binhex(HONEST)
    yield "forks-end-in-front", whole + FORGED, character_completing(whole, header + len(HONEST) - 1) + 1
    yield "whole-in-front", whole + FORGED, len(whole)


# ---------------------------------------------------------------------------------------------------------- uuencoded
def tar_of(*members):
    archive = io.BytesIO()
    with tarfile.open(fileobj=archive, mode="w", format=tarfile.USTAR_FORMAT) as tar:
        for name, data in members:
            member = tarfile.TarInfo(name)
            member.size, member.mtime = len(data), fs_front.TIME
            tar.addfile(member, io.BytesIO(data))
    return archive.getvalue()


def uu_lines(data):
    return [binascii.b2a_uu(data[at:at + 45]) for at in range(0, len(data), 45)]


def base64_lines(data):
    return [base64.b64encode(data[at:at + 57]) + b"\n" for at in range(0, len(data), 57)]


def block(lines, base64_form=False):
    """The block as uuencode writes it, and where each line starts in it."""
    opening = b"begin-base64 644 payload.tar\n" if base64_form else b"begin 644 payload.tar\n"
    starts, at = [], len(opening)
    for line in lines:
        starts.append(at)
        at += len(line)
    return opening + b"".join(lines) + (b"====\n" if base64_form else b"`\nend\n"), starts


def uuencoded_rows():
    for form, encode, per_line in (("uu", uu_lines, 45), ("base64", base64_lines, 57)):
        base64_form = form == "base64"
        archive = tar_of((PAYLOAD_NAME, HONEST[:300] + FORGED))
        lines = encode(archive)
        # The room from the line that holds the forged data's first byte.
        first = (512 + 300) // per_line
        text, starts = block(lines, base64_form)
        yield f"{form}-data-over-300", text, starts[first]
        # A line that bsdtar refuses between the member's header and the room: it writes nothing.
        text, starts = block(lines[:first - 2] + [PROSE] + lines[first - 2:], base64_form)
        yield f"{form}-refused-line-in-front", text, starts[first + 1]
        whole, _ = block(encode(tar_of((PAYLOAD_NAME, HONEST))), base64_form)
        yield f"{form}-whole-in-front", whole + FORGED, len(whole)
    # The payload's member behind another one, all of it in the room.
    archive = tar_of(("first.txt", HONEST), (PAYLOAD_NAME, FORGED))
    text, starts = block(uu_lines(archive))
    yield "uu-second-member-in-room", text, starts[(512 + len(HONEST) + 511) // 512 * 512 // 45]
    # The data ends ("`") in covered bytes, the room behind it.
    whole, _ = block(uu_lines(tar_of((PAYLOAD_NAME, HONEST))))
    ended = whole.rindex(b"`\n") + 2
    yield "uu-data-ends-in-front", whole[:ended] + FORGED, ended


def lines_of_text(size):
    """`size` bytes of lines of text, the last one ended (bsdtar takes a block whose opening line starts a line)."""
    if size == 0:
        return b""
    lines = PROSE * (size // len(PROSE))
    return lines[:size - 1] + b"." * (size - 1 - len(lines[:size - 1])) + b"\n"


ROWS = {"binhex-front": (binhex_rows, ["unar-image"], bytes),
        "uuencoded-front": (uuencoded_rows, ["bsdtar", "bsdtar-pipe"], lines_of_text)}


def variants(kind, folder, make):
    """Each row behind each front, through make(kind, name, data, room_from, exact, readers, seven_zip_type)."""
    rows, readers, front_of = ROWS[kind]
    for name, text, room in rows():
        for front in (0, 4096):
            yield make(kind, f"{name}-behind-{front}", front_of(front) + text, front + room, True, readers, None)
