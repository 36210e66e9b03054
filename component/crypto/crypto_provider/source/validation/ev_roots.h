// The roots that may issue extended-validation certificates, each with the policy that marks them.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace crypto::crypto_provider::certificate {

/// Pairs one root with one policy; a root with two policies has two entries.
struct EvRootEntry
{
    std::string_view caName;
    std::string_view sha256Fingerprint; ///< Of the root's DER encoding, in lower-case hexadecimal.
    std::string_view policyOid;         ///< Dotted decimal.
};

inline constexpr size_t kEvRootCount = 77;
extern const std::array<EvRootEntry, kEvRootCount> kEvRoots;

} // namespace crypto::crypto_provider::certificate
