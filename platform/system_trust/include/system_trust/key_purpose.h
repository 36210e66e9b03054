// What the purposes that a certificate states allow: one rule for both validators of a path, the module's and the
// chain engine's, so that no path holds for a purpose by one of them and fails by the other.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

namespace system_trust {

/// The content octets of an OID (X.690 §8.19), without its tag and length.
using OidContent = std::span<const uint8_t>;

/// anyExtendedKeyUsage, 2.5.29.37.0 (RFC 5280 §4.2.1.12).
inline constexpr uint8_t kAnyExtendedKeyUsage[] = {0x55, 0x1D, 0x25, 0x00};
/// id-kp-codeSigning, 1.3.6.1.5.5.7.3.3.
inline constexpr uint8_t kCodeSigningPurpose[] = {0x2B, 0x06, 0x01, 0x05, 0x05, 0x07, 0x03, 0x03};
/// 1.2.840.113635.100.4: a vendor's arc, every purpose under which, and the arc itself, is a kind of code signing. Its
/// last octet ends a subidentifier, so the OIDs under it are those whose content begins with these octets.
inline constexpr uint8_t kVendorCodeSigningArc[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x63, 0x64, 0x04};

/// One purpose that a certificate states allows `required`: it is that purpose or any purpose, or code signing is asked
/// for and it lies under the vendor's code-signing arc.
inline bool PurposeAllows(OidContent stated, OidContent required)
{
    const auto same = [](OidContent first, OidContent second) {
        return first.size() == second.size() && std::memcmp(first.data(), second.data(), first.size()) == 0;
    };
    return same(stated, required) || same(stated, kAnyExtendedKeyUsage) ||
           (same(required, kCodeSigningPurpose) && stated.size() >= std::size(kVendorCodeSigningArc) &&
            same(stated.first(std::size(kVendorCodeSigningArc)), kVendorCodeSigningArc));
}

/// A certificate allows `required` by the purposes that it states (`Purposes` is a range of `OidContent`): those of
/// its application certificate policies where it has that extension (1.3.6.1.4.1.311.21.10), which then alone decide,
/// else those of its extended key usage; null where it has neither, and then it allows every purpose.
template <class Purposes>
bool PurposesAllow(const Purposes* applicationPolicies, const Purposes* extendedKeyUsage, OidContent required)
{
    const Purposes* const stated = applicationPolicies ? applicationPolicies : extendedKeyUsage;
    return !stated || std::any_of(std::begin(*stated), std::end(*stated),
                                  [&](const OidContent& purpose) { return PurposeAllows(purpose, required); });
}

} // namespace system_trust
