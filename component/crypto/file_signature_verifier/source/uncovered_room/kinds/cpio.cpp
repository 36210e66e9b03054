// cpio: ASCII and binary headers, which GNU cpio finds at any byte of any file given on its standard input.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <algorithm>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// cpio: the "new" header ("070701", or "070702" with a CRC) of thirteen fields of eight hexadecimal digits; the
// portable one ("070707") of 70 octal digits; the binary one of 26 bytes, in either byte order, whose name size is the
// 11th of its 16-bit fields and whose name, ended by a NUL, follows it.
constexpr std::uint8_t kCpioAsciiMagic[] = {'0', '7', '0', '7', '0'};
constexpr std::size_t kCpioAsciiKindField = 5;
constexpr std::size_t kCpioAsciiFieldsStart = 6;
constexpr std::size_t kCpioNewDigits = 13 * 8;
constexpr std::size_t kCpioPortableDigits = 70;
constexpr std::uint8_t kCpioBinaryLeMagic[] = {0xC7, 0x71};
constexpr std::uint8_t kCpioBinaryBeMagic[] = {0x71, 0xC7};
constexpr std::size_t kCpioBinaryHeaderSize = 26;
constexpr std::size_t kCpioBinaryNameSizeField = 20;
/// A name of at least one byte and its NUL, and no longer than a path that 7z takes.
constexpr std::uint16_t kCpioShortestName = 2;
constexpr std::uint16_t kCpioLongestName = 1024;

vyr::result_t DetectCpioAscii(const ArchiveProbe& probe)
{
    const auto magic = Front(probe, kCpioAsciiFieldsStart);
    if (!magic)
        return vyr::sFalse;
    const std::uint8_t kind = (*magic)[kCpioAsciiKindField];
    const bool hexadecimal = kind == '1' || kind == '2';
    if (!hexadecimal && kind != '7')
        return vyr::sFalse;
    // GNU cpio reads each field as far as its digits go and takes the header whatever follows them.
    return Found(
        Front(probe, kCpioAsciiFieldsStart + (hexadecimal ? kCpioNewDigits : kCpioPortableDigits)).has_value());
}

template <bool BigEndian>
vyr::result_t DetectCpioBinary(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kCpioBinaryHeaderSize);
    if (!header)
        return vyr::sFalse;
    const auto nameSize = BigEndian ? vyr::LoadBe<std::uint16_t>(*header, kCpioBinaryNameSizeField)
                                    : vyr::LoadLe<std::uint16_t>(*header, kCpioBinaryNameSizeField);
    if (nameSize < kCpioShortestName || nameSize > kCpioLongestName)
        return vyr::sFalse;
    const auto named = Front(probe, kCpioBinaryHeaderSize + nameSize);
    if (!named)
        return vyr::sFalse;
    const vyr::ByteRange name = named->subspan(kCpioBinaryHeaderSize);
    return Found(name.back() == 0 && std::find(name.begin(), name.end() - 1, 0) == name.end() - 1);
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Cpio, kCpioAsciiMagic, DetectCpioAscii},
    {UncoveredArchive::Cpio, kCpioBinaryLeMagic, DetectCpioBinary<false>},
    {UncoveredArchive::Cpio, kCpioBinaryBeMagic, DetectCpioBinary<true>},
};

} // namespace

constinit const ArchiveKind kCpioKind = {
    "cpio",
    "GNU cpio -id, reading the file on its standard input; 7z",
    "anywhere in any file; the header and name within the file",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
