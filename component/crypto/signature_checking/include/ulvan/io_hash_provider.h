// The host's service that hashes a whole stream.
#pragma once

#include <vyr/io.h>

#include <array>
#include <optional>

namespace ulvan {

using Md5Digest = std::array<std::uint8_t, 16>;
using Sha256Digest = std::array<std::uint8_t, 32>;

template <vyr::iid_t Id>
struct IIoHashProviderT : vyr::IObject
{
    static constexpr vyr::iid_t kIid = Id;

    /// May leave either digest empty, and the stream at any position.
    virtual vyr::result_t GetHash(vyr::IIO* io, std::optional<Md5Digest>* md5, std::optional<Sha256Digest>* sha256) = 0;
};

using IIoHashProvider = IIoHashProviderT<0xC1F77FA1>;

} // namespace ulvan
