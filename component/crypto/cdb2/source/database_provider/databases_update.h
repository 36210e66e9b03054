// One update of the databases: reading what it touches, and announcing it.
#pragma once

#include <crypto/cdb2/events.h>
#include <updater/update_delegate.h>
#include <vyr/tracer.h>

namespace crypto::cdb2 {
namespace internal {

struct UpdatedComponents
{
    bool certDbUpdated = false;
    bool rootCertDbUpdated = false;
    // The names under which the update delivered them. They are only traced: a database is opened where the settings
    // say.
    vyr::u16string_t certDbName;
    vyr::u16string_t rootCertDbName;
};

/// Names are compared whole and by case.
UpdatedComponents DetectUpdatedComponents(vyr::ITracer* tracer,
                                          const vyr::vector_t<updater::UpdateCategory>& categories);
UpdatedComponents DetectUpdatedComponents(vyr::ITracer* tracer, const updater::StorageUpdateInfo& info);

} // namespace internal

struct DatabasesUpdate
{
    internal::UpdatedComponents components;
    // The base versions of the new databases; 0 for one that is not configured.
    std::uint64_t certDbVersion = 0;
    std::uint64_t rootCertDbVersion = 0;
};

/// One event for each database of the update, the reputation database first.
void FireEvents(vyr::ITracer* tracer, const DatabasesUpdate& update, IEvents* events);

} // namespace crypto::cdb2
