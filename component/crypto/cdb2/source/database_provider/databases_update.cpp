/*
 * Turns an update notice into flags for the two databases and later announces the result. Both
 * forms of DetectUpdatedComponents pass their file names through NoteFile, which sets the flags
 * and ignores names it doesn't know. The flags decide which databases are opened anew during
 * verification and, once the update has been handled, which events FireEvents sends.
 */
#include "databases_update.h"

#include <crypto/cdb2/database_provider.h>
#include <vyr/trace.h>

namespace crypto::cdb2 {
namespace internal {
namespace {

// `knownName` decides which database is meant, and `deliveredName` is merely recorded. If a
// database is listed twice, the last delivered name stays.
void NoteFile(const vyr::u16string_t& knownName, const vyr::u16string_t& deliveredName, UpdatedComponents& components)
{
    if (knownName == kCertDbFileName)
    {
        components.certDbUpdated = true;
        components.certDbName = deliveredName;
    }
    else if (knownName == kRootCertDbFileName)
    {
        components.rootCertDbUpdated = true;
        components.rootCertDbName = deliveredName;
    }
}

void TraceComponents(vyr::ITracer* tracer, const UpdatedComponents& components)
{
    VYR_TRACE_INFO(tracer, "CertDd Updated:" << components.certDbUpdated << ", '" << components.certDbName << "'");
    VYR_TRACE_INFO(tracer,
                   "RootCertDb Updated:" << components.rootCertDbUpdated << ", '" << components.rootCertDbName << "'");
}

} // namespace

// Files of other categories are skipped even if their names match. A result with no flag set is
// valid: the next generation then shares both stores, and no event is fired.
UpdatedComponents DetectUpdatedComponents(vyr::ITracer* tracer,
                                          const vyr::vector_t<updater::UpdateCategory>& categories)
{
    UpdatedComponents components;
    for (const updater::UpdateCategory& category : categories)
    {
        VYR_TRACE_INFO(tracer, "Category Name: '" << category.categoryName << "'");
        if (category.categoryName != kUpdateCategoryName)
            continue;
        for (const updater::UpdatedFile& file : category.files)
        {
            VYR_TRACE_INFO(tracer,
                           "File Original Name: '" << file.originalName << ", File New Name: '" << file.newName << "'");
            // The original name identifies the database, as the file may have been delivered under
            // a new one.
            NoteFile(file.originalName, file.newName, components);
        }
    }
    TraceComponents(tracer, components);
    return components;
}

UpdatedComponents DetectUpdatedComponents(vyr::ITracer* tracer, const updater::StorageUpdateInfo& info)
{
    VYR_TRACE_INFO(tracer, "Storage path: '" << info.storagePath << "'");
    UpdatedComponents components;
    for (const updater::StorageUpdateItem& item : info.items)
        NoteFile(item.name, item.name, components);
    TraceComponents(tracer, components);
    return components;
}

} // namespace internal

void FireEvents(vyr::ITracer* tracer, const DatabasesUpdate& update, IEvents* events)
{
    VYR_TRACE_BEGIN(tracer, Debug);
    // By now the new databases are in use, so a missing receiver is only traced and doesn't fail
    // the update.
    if (!events)
    {
        VYR_TRACE_ERROR(tracer, "Invalid events object");
        VYR_TRACE_END(tracer, Debug, vyr::sOK);
        return;
    }

    // Takes the event as a member pointer so that both events get the same trace lines around the
    // call. A hang or failure in a receiver shows as a "Before" line without its "After".
    const auto fire = [&](const char* name, void (IEvents::*event)(std::uint64_t), std::uint64_t version) {
        VYR_TRACE_DEBUG(tracer, "Before fire '" << name << "' event");
        (events->*event)(version);
        VYR_TRACE_DEBUG(tracer, "After fire '" << name << "' event");
    };
    // The version is 0 if the update names a database that has no configured path; the event is
    // fired all the same.
    if (update.components.certDbUpdated)
        fire("OnCertificateReputationsDatabaseUpdated", &IEvents::OnCertificateReputationsDatabaseUpdated,
             update.certDbVersion);
    if (update.components.rootCertDbUpdated)
        fire("OnRootCertificatesDatabaseUpdated", &IEvents::OnRootCertificatesDatabaseUpdated,
             update.rootCertDbVersion);
    VYR_TRACE_END(tracer, Debug, vyr::sOK);
}

} // namespace crypto::cdb2
