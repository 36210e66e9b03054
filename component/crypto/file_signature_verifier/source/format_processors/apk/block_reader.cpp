/*
 * Checks every read against the bytes that are left before the cursor moves, so a length taken
 * from the file cannot reach past the block that encloses it.
 */
#include "format_processors/apk/block_reader.h"

namespace filesystem_services::authenticode::apk {

std::uint32_t BlockReader::ReadLength(std::string_view field)
{
    // Checked ahead of Read so that the message blames the length: with 3 bytes left, "size of
    // 'signers' requires 4 bytes but only has 3 bytes".
    if (bytes_.size() < sizeof(std::uint32_t))
        throw FormatException(VYR_HERE, DescribeShortage(vyr::Format("size of '", field, "'"), sizeof(std::uint32_t)));
    return Read(field);
}

vyr::ByteRange BlockReader::Take(std::string_view field, std::size_t size)
{
    if (bytes_.size() < size)
        throw FormatException(VYR_HERE, DescribeShortage(field, size));
    return bytes_.take(size);
}

vyr::string_t BlockReader::DescribeShortage(std::string_view field, std::size_t size) const
{
    return vyr::Format(field, " requires ", size, " bytes but only has ", bytes_.size(), " bytes");
}

} // namespace filesystem_services::authenticode::apk
