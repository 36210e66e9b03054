#include "uncovered_room/kinds/gnu_tar_walk.h"

#include "uncovered_room/kinds/tar_header.h"
#include "uncovered_room/probe_reading.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

/// Whether GNU tar reads the block at the front of `block` as a header: its checksum holds as GNU tar reads it
/// (ReadGnuTarChecksum), summed as unsigned or as signed bytes.
bool HoldsGnuTarChecksum(vyr::ByteRange block)
{
    const std::optional<std::int64_t> checksum = ReadGnuTarChecksum(block.subspan(kTarChecksumField, kTarChecksumSize));
    if (!checksum)
        return false;
    unsigned sum = 0;
    unsigned high = 0;
    SumBytes(block.begin(), block.begin() + kTarHeaderSize, sum, high);
    return HoldsTarChecksum(block, *checksum, sum, high);
}

/// Whether GNU tar writes something of a header: one with a name, or with "ustar" a prefix. One of neither it passes
/// over, writing nothing.
bool GnuTarNamesMember(vyr::ByteRange header)
{
    return header[0] != 0 || (std::equal(std::begin(kTarMagic), std::end(kTarMagic), header.begin() + kTarMagicField) &&
                              header[kTarPrefixField] != 0);
}

} // namespace

std::optional<std::uint64_t> FindGnuTarHeader(const RoomWindow& window, std::uint64_t from)
{
    const std::uint64_t first = std::max<std::uint64_t>({from, window.offset, kTarHeaderSize});
    const std::uint64_t held = window.offset + window.bytes.size();
    for (std::uint64_t at = (first + kTarHeaderSize - 1) / kTarHeaderSize * kTarHeaderSize;
         at < window.positions.end && held >= kTarHeaderSize && at <= held - kTarHeaderSize; at += kTarHeaderSize)
    {
        const vyr::ByteRange block = window.bytes.subspan(static_cast<std::size_t>(at - window.offset), kTarHeaderSize);
        if (GnuTarNamesMember(block) && HoldsGnuTarChecksum(block))
            return at;
    }
    return std::nullopt;
}

vyr::result_t GnuTarBlocks::Reaches(std::uint64_t position, bool& reaches)
{
    vyr::Bytes chunk;
    while (!met_ && walked_ < position && walked_ + kTarHeaderSize <= fileSize_)
    {
        const std::uint64_t end = std::min<std::uint64_t>({position, walked_ + kChunk, fileSize_});
        chunk.resize(static_cast<std::size_t>((end - walked_ + kTarHeaderSize - 1) / kTarHeaderSize * kTarHeaderSize));
        chunk.resize(std::min<std::size_t>(chunk.size(), static_cast<std::size_t>(fileSize_ - walked_)));
        VYR_PASS_IF_FAILED(ReadExact(file_, walked_, chunk));
        for (std::size_t at = 0; at + kTarHeaderSize <= chunk.size() && !met_; at += kTarHeaderSize)
        {
            const vyr::ByteRange block = vyr::ByteRange(chunk).subspan(at, kTarHeaderSize);
            if (std::all_of(block.begin(), block.end(), [](std::uint8_t byte) { return byte == 0; }))
                met_ = walked_;
            else if (HoldsGnuTarChecksum(block))
                std::tie(met_, header_) = std::pair{walked_, true};
            else
                walked_ += kTarHeaderSize;
        }
        if (chunk.size() < kTarHeaderSize)
            break;
    }
    reaches = !met_ || *met_ >= position || header_;
    return vyr::sOK;
}

} // namespace filesystem_services::file_signature_verifier::detail
