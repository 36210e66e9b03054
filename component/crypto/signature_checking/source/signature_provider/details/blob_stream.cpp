/*
 * Packs counts, byte strings and UTF-16 text behind a 32-bit count and reads them back, with each
 * count checked against the bytes left before any memory is set aside for it.
 */
#include "blob_stream.h"

#include <stdexcept>

namespace crypto::signature_checking {

void BlobWriter::WriteCount(std::size_t count)
{
    if (!std::in_range<std::uint32_t>(count))
        throw std::overflow_error("Size of counter type is not enough!");
    Write(static_cast<std::uint32_t>(count));
}

void BlobWriter::Write(vyr::ByteRange bytes)
{
    WriteCount(bytes.size());
    bytes_.append(bytes);
}

void BlobWriter::Write(const vyr::u16string_t& text)
{
    WriteCount(text.size());
    for (const char16_t unit : text)
        vyr::AppendLe<std::uint16_t>(bytes_, unit);
}

std::uint32_t BlobReader::ReadCount(std::size_t elementSize)
{
    const auto count = TakeWord<std::uint32_t>();
    // Dividing cannot overflow as count * elementSize could: with 9 bytes left and 2-byte units, 4
    // is accepted and 5 throws. elementSize must not be zero.
    if (count > rest_.size() / elementSize)
        throw std::out_of_range("Not enough bytes for value range reading!");
    return count;
}

vyr::ByteRange BlobReader::TakeValue(std::size_t size)
{
    if (size > rest_.size())
        throw std::out_of_range("Not enough bytes for value reading!");
    return rest_.take(size);
}

void BlobReader::Read(vyr::Bytes& bytes)
{
    const std::uint32_t count = ReadCount(sizeof(std::uint8_t));
    bytes.assign(rest_.take(count));
}

void BlobReader::Read(vyr::u16string_t& text)
{
    // The count is in UTF-16 units, not bytes, as Write put it.
    text.resize(ReadCount(sizeof(char16_t)));
    for (char16_t& unit : text)
        unit = TakeWord<std::uint16_t>();
}

} // namespace crypto::signature_checking
