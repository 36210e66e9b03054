/*
 * Gives the scanner and other readers one view of an object, whether it lies in memory or behind a
 * callback. DetectPortableExecutable reads the headers and, for a PE image, stores the ranges to
 * blank; from then on Read zeroes them in whatever it returns. It therefore has to run before the
 * content is read for hashing.
 */
#include "content_reader.h"

#include "entry.h"

#include <algorithm>

namespace crypto::qel {
namespace {

// The NT headers with a data directory of the usual sixteen entries; an image has to be that long.
constexpr std::size_t kNtHeadersSize32 = 0xF8;
// 24 bytes up to the optional header, 112 up to the data directory and 16 entries of 8 make 264,
// or 0x108. With 96 in place of 112, the 32-bit headers come to 248, or 0xF8.
constexpr std::size_t kNtHeadersSize64 = 0x108;

} // namespace

QelResult QelReadMemory(void* context, std::uint64_t offset, std::uint8_t* buffer, std::uint32_t size,
                        std::uint32_t* bytesRead) noexcept
{
    const ByteSpan content = *static_cast<const ByteSpan*>(context);
    // An offset past the end is clamped, so it yields zero bytes, which readers take as the end.
    // With 100 bytes of content, a read of 64 at offset 90 gives 10.
    const ByteSpan rest = content.subspan(std::min<std::uint64_t>(offset, content.size()));
    *bytesRead = static_cast<std::uint32_t>(std::min<std::size_t>(size, rest.size()));
    std::copy_n(rest.data(), *bytesRead, buffer);
    return qelOk;
}

QelResult QelContentReader::DetectPortableExecutable(QelFileFormat& format)
{
    // Content that is no PE image is not an error: the early returns below give qelOk with this
    // value and leave the ranges unset.
    format = qelFileFormatUnspecified;
    std::uint8_t buffer[kNtHeadersSize64];
    ByteSpan headers;
    QEL_TRY(ReadFully(0, {buffer, pe::kDosHeaderSize}, headers));
    const std::optional<std::uint32_t> offset = pe::GetNtHeadersOffset(headers);
    if (!offset)
        return qelOk;

    QEL_TRY(ReadFully(*offset, buffer, headers));
    // The read may stop short of the 64-bit size, as a 32-bit image can end sooner. This check
    // also guarantees the bytes that GetFormat reads unchecked.
    if (headers.size() < kNtHeadersSize32)
        return qelOk;
    const QelFileFormat found = pe::GetFormat(headers);
    if (found == qelFileFormatUnspecified ||
        (found == qelFileFormatPortableExecutable64 && headers.size() < kNtHeadersSize64))
        return qelOk;

    format = found;
    zeroRanges_ = pe::GetZeroRanges(headers, format, *offset);
    return qelOk;
}

QelResult QelContentReader::Read(std::uint64_t offset, vyr::MutableByteRange buffer, ByteSpan& bytes) const
{
    std::uint32_t count = 0;
    QEL_TRY(read_(context_, offset, buffer.data(), static_cast<std::uint32_t>(buffer.size()), &count));
    // A count beyond the buffer would make first() reach outside it.
    if (count > buffer.size())
        return qelErrCallbackRead;
    pe::ApplyZeroRanges(zeroRanges_, offset, buffer.first(count));
    bytes = buffer.first(count);
    return qelOk;
}

// A short read is not the end, since a callback may return less than was asked; an empty one is.
QelResult QelContentReader::ReadFully(std::uint64_t offset, vyr::MutableByteRange buffer, ByteSpan& bytes) const
{
    std::size_t filled = 0;
    ByteSpan piece;
    do
    {
        QEL_TRY(Read(offset + filled, buffer.subspan(filled), piece));
        filled += piece.size();
    } while (!piece.empty() && filled < buffer.size());
    bytes = buffer.first(filled);
    return qelOk;
}

} // namespace crypto::qel
