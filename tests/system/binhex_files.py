"""BinHex 4.0 files, which no tool at hand writes from a plain file: the header line, then the fork lengths, the data
fork and an empty resource fork, each with its CRC, run-length escaped and encoded six bits to a character between
colons, in lines of 64."""
import base64
import binascii
import struct

ALPHABET = b'!"#$%&\'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr'
HEADER_LINE = b"(This file must be converted with BinHex 4.0)"


BASE64 = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"


def crc(data):
    """The CRC that BinHex writes: CCITT's polynomial from 0, over the data and two zero bytes, as binascii's
    crc_hqx computes it."""
    return binascii.crc_hqx(data, 0)


def characters(stream):
    """The stream's bytes, run-length escaped where they hold the marker, six bits to a character: Base64's grouping,
    the last character's bits padded with zeros, in BinHex's alphabet."""
    escaped = stream.replace(b"\x90", b"\x90\x00")
    return base64.b64encode(escaped).rstrip(b"=").translate(bytes.maketrans(BASE64, ALPHABET))


def decoded(text):
    """The bytes that the characters of `text` give, as unar decodes them: passing over every other byte, up to a
    colon, the run-length escapes undone."""
    values = {character: value for value, character in enumerate(ALPHABET)}
    out, bits, held, run = bytearray(), 0, 0, False
    for character in text:
        if character == ord(":"):
            break
        if character not in values:
            continue
        bits, held = bits << 6 | values[character], held + 6
        if held < 8:
            continue
        held -= 8
        byte, bits = bits >> held & 0xFF, bits & ((1 << held) - 1)
        if run:
            run = False
            out += b"\x90" if byte == 0 else out[-1:] * (byte - 1)
        elif byte == 0x90:
            run = True
        else:
            out.append(byte)
    return bytes(out)


def encoded(name, data, header_crc_right=True, resource=b""):
    header = bytes([len(name)]) + name + b"\0" + b"TEXTttxt" + bytes(2) + struct.pack(">II", len(data), len(resource))
    stream = header + struct.pack(">H", crc(header) ^ (0 if header_crc_right else 1)) + data + \
        struct.pack(">H", crc(data)) + resource + struct.pack(">H", crc(resource))
    text = characters(stream)
    return b":" + b"\r".join(text[at:at + 64] for at in range(0, len(text), 64)) + b":\r"


def binhex(name, data, line=HEADER_LINE + b"\r\r", header_crc_right=True, resource=b""):
    return line + encoded(name, data, header_crc_right, resource)
