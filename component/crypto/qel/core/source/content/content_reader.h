// Reads an object through the caller's callback, with the changing fields of a PE image zeroed.
#pragma once

#include "pe_layout.h"

namespace crypto::qel {

/// A QelReadCallback whose context is a ByteSpan.
QelResult QelReadMemory(void* context, std::uint64_t offset, std::uint8_t* buffer, std::uint32_t size,
                        std::uint32_t* bytesRead) noexcept;

class QelContentReader
{
public:
    QelContentReader(QelReadCallback read, void* context) : read_(read), context_(context) {}

    /// If the content is a PE image, later reads give zeros for its checksum and its certificate-table entry.
    QelResult DetectPortableExecutable(QelFileFormat& format);

    /// One call of the callback. `bytes` is the front of `buffer`, empty at the end of the content.
    QelResult Read(std::uint64_t offset, vyr::MutableByteRange buffer, ByteSpan& bytes) const;

private:
    /// Reads until `buffer` is full or the content ends.
    QelResult ReadFully(std::uint64_t offset, vyr::MutableByteRange buffer, ByteSpan& bytes) const;

    QelReadCallback read_;
    void* context_;
    pe::ZeroRanges zeroRanges_;
};

} // namespace crypto::qel
