// All that the two database providers do: answering from the current databases, and switching to new ones.
#pragma once

#include "databases_update.h"

#include <crypto/cdb2/database_provider.h>
#include <vyr/creation_args.h>
#include <vyr/environment.h>
#include <vyr/implements.h>
#include <vyr/sync.h>

namespace crypto::cdb2 {

/// Readers take a copy of the current generation and work on that, so they and an update never wait for each other.
class DatabaseProviderBase : public vyr::Implements<ILocalStoresProvider, ITrustedCertificateProvider>
{
public:
    /// Throws when a configured database cannot be opened. Without a storage the databases are files.
    DatabaseProviderBase(const vyr::ObjectCreationArgs& args, storage::IDataStorage* firstStorage);

    vyr::result_t GetLocalStores(std::shared_ptr<ILocalCertificatesStore>& certStore,
                                 std::shared_ptr<ILocalRootCertificatesStore>& rootStore) override;
    vyr::result_t FindParentCertificates(vyr::ByteRange child, vyr::vector_t<vyr::Bytes>& parents) override;

protected:
    ~DatabaseProviderBase();

    vyr::result_t VerifyUpdateImpl(internal::UpdatedComponents components, storage::IDataStorage* storage);
    vyr::result_t HandleUpdateImpl();
    vyr::result_t RollbackUpdateImpl();

    vyr::TracerHolder tracer_;

private:
    class Impl;

    vyr::result_t SetInitialImpl(storage::IDataStorage* storage);
    std::shared_ptr<const Impl> GetImpl();
    void ReplaceImpl(std::shared_ptr<const Impl> incoming);

    vyr::intrusive_ptr<vyr::IEnvironment> environment_;
    vyr::intrusive_ptr<IEvents> events_;
    /// As received: the variables are expanded anew for each generation.
    DatabaseProviderSettings settings_;

    vyr::sync::CriticalSection implLock_;
    std::shared_ptr<const Impl> impl_;

    /// Taken before implLock_.
    vyr::sync::CriticalSection updateLock_;
    /// Verified, and neither handled nor rolled back yet.
    std::shared_ptr<const Impl> pendingImpl_;
    DatabasesUpdate pendingUpdate_;
};

} // namespace crypto::cdb2
