// One set of opened databases. An update builds the next beside the current one.
#pragma once

#include "database/database_provider.h"
#include "database_provider_base.h"

namespace crypto::cdb2 {

/// Filled once, by SetSettings or VerifyUpdate, and unchanged from then on.
class DatabaseProviderBase::Impl
{
public:
    /// Without a storage the databases are files.
    Impl(vyr::TracerHolder tracer, vyr::intrusive_ptr<vyr::IEnvironment> environment, storage::IDataStorage* storage);
    ~Impl();

    /// Opens every configured database.
    vyr::result_t SetSettings(const DatabaseProviderSettings& settings);
    /// Opens the databases that `update` names and writes their versions into it; shares the others with `current`.
    vyr::result_t VerifyUpdate(const DatabaseProviderSettings& settings, DatabasesUpdate& update, const Impl& current);

    void RetireStoresNotIn(const Impl& other) const;
    void GetLocalStores(std::shared_ptr<ILocalCertificatesStore>& certStore,
                        std::shared_ptr<ILocalRootCertificatesStore>& rootStore) const noexcept;

private:
    vyr::result_t ExpandSettings(const DatabaseProviderSettings& settings, DatabaseProviderSettings& expanded) const;
    vyr::result_t CreateOrAdoptSharedObjects(const DatabaseProviderSettings& expanded, DatabasesUpdate& update,
                                             const Impl* current);

    template <class Creator, class Store>
    vyr::result_t OpenStore(const char* kind, internal::DatabaseLocation location, std::shared_ptr<Store>& store,
                            std::uint64_t& version) const;

    vyr::TracerHolder tracer_;
    vyr::intrusive_ptr<storage::IDataStorage> storage_;
    vyr::intrusive_ptr<vyr::IEnvironment> environment_;
    std::shared_ptr<ILocalRootCertificatesStore> rootStore_;
    std::shared_ptr<ILocalCertificatesStore> certStore_;
};

} // namespace crypto::cdb2
