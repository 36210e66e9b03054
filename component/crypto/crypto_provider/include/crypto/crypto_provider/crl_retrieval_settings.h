// How long the system's revocation check may take.
#pragma once

#include <vyr/object.h>

namespace crypto::crypto_provider {

/// The defaults also apply when the host registers no ICrlRetrievalSettings.
struct CrlRetrievalSettings
{
    /// Milliseconds allowed for the check of one certificate: a second serves a list from the cache or a near server,
    /// and the wait for a whole chain is bounded besides.
    std::uint32_t crlSingleCheckTimeout = 1000;
    /// Milliseconds for which checks are skipped after one has failed.
    std::uint32_t crlCheckAfterFailureSkipPeriod = 0;

    bool operator==(const CrlRetrievalSettings&) const = default;
};

vyr::TextStream& operator<<(vyr::TextStream& stream, const CrlRetrievalSettings& settings);

struct ICrlRetrievalSettings : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x851F0111;

    virtual vyr::result_t SetSettings(const CrlRetrievalSettings* settings) = 0;
    virtual vyr::result_t GetSettings(CrlRetrievalSettings* settings) = 0;
};

/// Its creation takes optional CrlRetrievalSettings.
inline constexpr vyr::clsid_t kCrlRetrievalSettingsClassId = 0x070F1A80;

} // namespace crypto::crypto_provider
