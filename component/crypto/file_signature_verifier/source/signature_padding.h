// The room that a file gives a signature, which may be larger than the signature's encoding.
#pragma once

#include <internal/crypto_provider/ber_reader.h>

#include <algorithm>

namespace filesystem_services {

/// The signature parser reads the first element and stops where its encoding ends, so what follows it in the room
/// is signed by nobody. All of the room is the encoding when that cannot be read.
struct PaddedSignature
{
    explicit PaddedSignature(vyr::ByteRange room)
    {
        const crypto::crypto_provider::BerReader element(room);
        encoding = element.HasValue() ? element.Encoded() : room;
        padding = room.subspan(encoding.size());
    }

    /// Zeros are what writers fill the room with; other bytes there may be content for other readers.
    bool IsPaddedWithZeros() const noexcept
    {
        return std::all_of(padding.begin(), padding.end(), [](std::uint8_t byte) { return byte == 0; });
    }

    vyr::ByteRange encoding;
    vyr::ByteRange padding;
};

} // namespace filesystem_services
