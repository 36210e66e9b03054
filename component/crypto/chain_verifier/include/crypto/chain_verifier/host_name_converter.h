// The host's service that writes a server's name as certificates do.
#pragma once

#include <vyr/object.h>
#include <vyr/string.h>

namespace crypto::chain_verifier {

/// The longest ASCII form of a server's name that the verifier asks for: room for the longest name of the DNS
/// (RFC 1035 §2.3.4).
inline constexpr std::uint32_t kMaxHostNameLength = 256;

struct IHostNameConverter : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xABA741BB;

    /// Gives the ASCII form (RFC 5890) of a UTF-8 name, or fails. The module sets no flags.
    virtual vyr::result_t ConvertHostName(const vyr::string_t& hostName, const std::uint32_t& flags,
                                          std::uint32_t maxLength, vyr::string_t& converted) = 0;
};

} // namespace crypto::chain_verifier
