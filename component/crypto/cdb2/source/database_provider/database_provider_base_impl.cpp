/*
 * Opens one generation of stores from the settings. SetSettings and VerifyUpdate both expand the
 * variables in the paths and then go through CreateOrAdoptSharedObjects, which opens a store or,
 * during an update, takes over the current generation's store if its database is not named. The
 * stores become members only after both have succeeded. From then on the object is only read,
 * which is why GetLocalStores needs no lock.
 */
#include "database_provider_base_impl.h"

#include "local_store_creators.h"

#include <vyr/path.h>
#include <vyr/trace.h>

namespace crypto::cdb2 {
namespace {

// Asked before and after expansion, because a variable may expand to an empty path. The index
// directory alone doesn't count.
bool NamesNoDatabase(const DatabaseProviderSettings& settings) noexcept
{
    return settings.certDbPath.empty() && settings.rootCertDbPath.empty();
}

} // namespace

DatabaseProviderBase::Impl::Impl(vyr::TracerHolder tracer, vyr::intrusive_ptr<vyr::IEnvironment> environment,
                                 storage::IDataStorage* storage)
    : tracer_(std::move(tracer)), storage_(storage), environment_(std::move(environment))
{
    VYR_TRACE_BEGIN(tracer_, Debug, this);
    VYR_TRACE_END(tracer_, Debug, vyr::sOK);
}

DatabaseProviderBase::Impl::~Impl()
{
    VYR_TRACE_BEGIN(tracer_, Debug, this);
    // Released here and not by the member destructors, so that closing a database, if this was its
    // last holder, falls between the two trace lines.
    rootStore_.reset();
    certStore_.reset();
    VYR_TRACE_END(tracer_, Debug, vyr::sOK);
}

vyr::result_t DatabaseProviderBase::Impl::SetSettings(const DatabaseProviderSettings& settings)
{
    VYR_TRACE_BEGIN(tracer_, Debug);
    if (NamesNoDatabase(settings))
        VYR_RETURN(tracer_, vyr::errInvalidArgument, "Path must be provided for at least one database");

    DatabaseProviderSettings expanded;
    // Only a place for OpenStore to write the versions to; the first generation announces nothing,
    // so they are dropped.
    DatabasesUpdate update;
    VYR_RETURN_IF_FAILED(tracer_, ExpandSettings(settings, expanded), "Failed to expand settings");
    VYR_RETURN_IF_FAILED(tracer_, CreateOrAdoptSharedObjects(expanded, update, nullptr),
                         "Failed to create shared objects");
    VYR_RETURN_END(tracer_, Debug, vyr::sOK);
}

vyr::result_t DatabaseProviderBase::Impl::VerifyUpdate(const DatabaseProviderSettings& settings,
                                                       DatabasesUpdate& update, const Impl& current)
{
    VYR_TRACE_BEGIN(tracer_, Debug);
    if (update.components.certDbUpdated)
        VYR_TRACE_DEBUG(tracer_, "Certificate Reputation Database: '" << settings.certDbPath << "'");
    if (update.components.rootCertDbUpdated)
        VYR_TRACE_DEBUG(tracer_, "Root Certificate Database: '" << settings.rootCertDbPath << "'");

    DatabaseProviderSettings expanded;
    VYR_RETURN_IF_FAILED(tracer_, ExpandSettings(settings, expanded), "Failed to get expanded settings");
    // Passing `current` allows the sharing of stores. The version of a shared store is not written
    // to `update`.
    VYR_RETURN_IF_FAILED(tracer_, CreateOrAdoptSharedObjects(expanded, update, &current),
                         "Failed to create shared objects");
    VYR_RETURN_END(tracer_, Debug, vyr::sOK);
}

// Stores are compared by pointer, since a shared store is the same object in both generations. If
// an update brought only a new root database, certStore_ is equal in both and is left alone, and
// the old rootStore_ is retired.
void DatabaseProviderBase::Impl::RetireStoresNotIn(const Impl& other) const
{
    if (certStore_ && certStore_ != other.certStore_)
        certStore_->Retire();
    if (rootStore_ && rootStore_ != other.rootStore_)
        rootStore_->Retire();
}

void DatabaseProviderBase::Impl::GetLocalStores(std::shared_ptr<ILocalCertificatesStore>& certStore,
                                                std::shared_ptr<ILocalRootCertificatesStore>& rootStore) const noexcept
{
    certStore = certStore_;
    rootStore = rootStore_;
}

vyr::result_t DatabaseProviderBase::Impl::ExpandSettings(const DatabaseProviderSettings& settings,
                                                         DatabaseProviderSettings& expanded) const
{
    VYR_TRACE_BEGIN(tracer_, Debug);
    const auto expand = [this](const vyr::u16string_t& text, vyr::u16string_t& result) {
        // An empty setting means "not configured" and stays empty without asking the environment.
        return text.empty() ? vyr::sOK : environment_->ExpandEnvironmentString(text.c_str(), result);
    };

    // Collected in a local object, so `expanded` is not left half filled when a later setting
    // fails.
    DatabaseProviderSettings result;
    VYR_RETURN_IF_FAILED(tracer_, expand(settings.certDbPath, result.certDbPath), "Failed to expand certDbPath");
    VYR_RETURN_IF_FAILED(tracer_, expand(settings.rootCertDbPath, result.rootCertDbPath),
                         "Failed to expand rootCertDbPath");
    VYR_RETURN_IF_FAILED(tracer_, expand(settings.dbIndexDir, result.dbIndexDir), "Failed to expand dbIndexDir");
    expanded = std::move(result);
    VYR_RETURN_END(tracer_, Debug, vyr::sOK);
}

// An empty path is no error: `store` stays null and `version` keeps its value, which is 0 in a
// fresh update.
template <class Creator, class Store>
vyr::result_t DatabaseProviderBase::Impl::OpenStore(const char* kind, internal::DatabaseLocation location,
                                                    std::shared_ptr<Store>& store, std::uint64_t& version) const
{
    if (location.path.empty())
        return vyr::sOK;

    // Without a configured directory the index goes beside the database. `location` is this call's
    // own copy, so the other store is not affected.
    if (location.indexDirectory.empty())
        location.indexDirectory = vyr::filesystem::ParentPath(location.path);
    VYR_RETURN_IF_FAILED(tracer_, Creator::Create(tracer_, location, store),
                         "Failed to create local " << kind << " store");
    // A store whose version can't be read fails the whole generation, since the update event has
    // to report that version.
    VYR_RETURN_IF_FAILED(tracer_, store->GetBaseVersion(version),
                         "Failed to get " << kind << "s store database version");
    return vyr::sOK;
}

vyr::result_t DatabaseProviderBase::Impl::CreateOrAdoptSharedObjects(const DatabaseProviderSettings& expanded,
                                                                     DatabasesUpdate& update, const Impl* current)
{
    VYR_TRACE_BEGIN(tracer_, Debug);
    // After this check at least one path is not empty, though the other may be.
    if (NamesNoDatabase(expanded))
        VYR_RETURN(tracer_, vyr::errInvalidArgument, "Path for at least one database must be present");

    // A delivery may have the header of the database in use, whose index would then spare its data the check.
    const internal::DataCheck check = current ? internal::DataCheck::Always : internal::DataCheck::WhenIndexing;
    const auto locate = [&](const vyr::u16string_t& path) {
        return internal::DatabaseLocation{storage_.get(), path, expanded.dbIndexDir, check};
    };

    std::shared_ptr<ILocalCertificatesStore> certStore;
    // Without a current generation there is nothing to share, so the database is opened whatever
    // `update` says.
    if (current && !update.components.certDbUpdated)
        certStore = current->certStore_;
    else
        VYR_PASS_IF_FAILED(OpenStore<internal::LocalCertificatesStoreCreator>(
            "certificate", locate(expanded.certDbPath), certStore, update.certDbVersion));

    std::shared_ptr<ILocalRootCertificatesStore> rootStore;
    if (current && !update.components.rootCertDbUpdated)
        rootStore = current->rootStore_;
    else
        VYR_PASS_IF_FAILED(OpenStore<internal::LocalRootCertificatesStoreCreator>(
            "root certificate", locate(expanded.rootCertDbPath), rootStore, update.rootCertDbVersion));

    // Reached only when both stores are settled. After an earlier failure the members stay null
    // and the locals release what had been opened.
    rootStore_ = std::move(rootStore);
    certStore_ = std::move(certStore);
    VYR_RETURN_END(tracer_, Debug, vyr::sOK);
}

} // namespace crypto::cdb2
