// The module's own store of catalogues. The host creates it and registers it in its locator; the file verifier then
// searches it under DontUseSystemCatalogueCache, and wherever the system has no catalogues.
#pragma once

#include <vyr/object.h>
#include <vyr/string.h>

namespace filesystem_services::authenticode {

struct CatalogueCacheSettings
{
    static constexpr std::int64_t kValidForEver = -1;

    /// Every file below this folder that parses as a catalogue is loaded, once. Creation takes the string over.
    vyr::u16string_t catalogueRoot;
    /// For how many ticks of 100 ns the verdict on a catalogue's signature is reused. It is reused for every caller,
    /// so callers whose checkers disagree need a cache each.
    std::int64_t verificationValidityTime = kValidForEver;
};

struct ICatalogueCache : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x2AA20CA3;

    /// Loads the catalogues now and not at the first lookup. sFalse when the settings name no folder.
    virtual vyr::result_t FillCache() = 0;
};

/// Its creation takes CatalogueCacheSettings and needs the host's ICurrentTimeProvider.
inline constexpr vyr::clsid_t kCatalogueCacheClassId = 0x9D675D91;

} // namespace filesystem_services::authenticode
