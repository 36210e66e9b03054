/*
 * Answers lookups from a current generation of databases and replaces that generation in two
 * steps. VerifyUpdateImpl opens the next one and parks it as pending; HandleUpdateImpl then makes
 * it current and fires the events, or RollbackUpdateImpl discards it. The update lock guards the
 * pending pair and is held through verification, while the lock on the current generation is held
 * just to copy or swap a pointer and retire stores. Lookups take only the latter, so they go on
 * while new databases are being opened.
 */
#include "database_provider_base.h"

#include "component_tracer.h"
#include "database_provider_base_impl.h"

#include <vyr/manage_exception.h>

namespace crypto::cdb2 {
namespace {

// Moves the settings out of the object that `args` refers to, so nobody should read them there
// afterwards.
DatabaseProviderSettings TakeSettings(const vyr::ObjectCreationArgs& args)
{
    auto* const settings = args.GetSettings<DatabaseProviderSettings>();
    if (!settings)
        VYR_THROW_RESULT(vyr::ResultCodeException, vyr::errSettingsRequired, "Null settings");
    return std::move(*settings);
}

} // namespace

DatabaseProviderBase::DatabaseProviderBase(const vyr::ObjectCreationArgs& args, storage::IDataStorage* firstStorage)
    : tracer_(internal::MakeTracer(args)), environment_(args.GetRequiredInterface<vyr::IEnvironment>()),
      events_(args.GetRequiredInterface<IEvents>()), settings_(TakeSettings(args))
{
    VYR_TRACE_BEGIN(tracer_, Info);
    // Needs the environment and the settings, which the initializer list has set by now. A failure
    // throws, so a provider always starts with a current generation.
    VYR_CHECK_RESULT(SetInitialImpl(firstStorage));
    VYR_TRACE_END(tracer_, Info, vyr::sOK);
}

DatabaseProviderBase::~DatabaseProviderBase()
{
    VYR_TRACE_BEGIN(tracer_, Info);
    if (pendingImpl_)
        VYR_TRACE_DEBUG(tracer_, "Update is pending!");
    VYR_TRACE_END(tracer_, Info, vyr::sOK);
}

vyr::result_t DatabaseProviderBase::GetLocalStores(std::shared_ptr<ILocalCertificatesStore>& certStore,
                                                   std::shared_ptr<ILocalRootCertificatesStore>& rootStore)
try
{
    // The stores are handed out as shared pointers and stay alive for the caller even if an update
    // replaces the generation. A database that is not configured gives a null store.
    GetImpl()->GetLocalStores(certStore, rootStore);
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

vyr::result_t DatabaseProviderBase::FindParentCertificates(vyr::ByteRange child, vyr::vector_t<vyr::Bytes>& parents)
try
{
    VYR_TRACE_BEGIN(tracer_, Info);
    std::shared_ptr<ILocalCertificatesStore> certStore;
    std::shared_ptr<ILocalRootCertificatesStore> rootStore;
    VYR_RETURN_IF_FAILED(tracer_, GetLocalStores(certStore, rootStore));
    // Not needed for this search. Letting go of it early keeps a long search from holding a
    // replaced reputation database open.
    certStore.reset();

    vyr::vector_t<vyr::ByteRange> found;
    if (rootStore)
        VYR_RETURN_IF_FAILED(tracer_, rootStore->FindParentCertificates(child, found));

    // The ranges in `found` point into the root database, which only `rootStore` is sure to keep
    // open. The copies must therefore be made before this method returns. `parents` is assigned
    // last, so a failure leaves it alone.
    vyr::vector_t<vyr::Bytes> copies;
    copies.reserve(found.size());
    for (const vyr::ByteRange certificate : found)
        copies.push_back(vyr::ToBytes(certificate));
    parents = std::move(copies);
    VYR_RETURN_END(tracer_, Info, vyr::sOK);
}
VYR_CATCH_ALL(tracer_)

vyr::result_t DatabaseProviderBase::VerifyUpdateImpl(internal::UpdatedComponents components,
                                                     storage::IDataStorage* storage)
{
    VYR_TRACE_BEGIN(tracer_, Info);
    // Held while the databases are opened, so a concurrent verify, handle or rollback waits.
    const vyr::sync::LockGuard guard(updateLock_);
    if (pendingImpl_)
        VYR_RETURN(tracer_, vyr::errInvalidState, "Update already in progress");

    DatabasesUpdate update{std::move(components)};
    auto next = std::make_shared<Impl>(tracer_, environment_, storage);
    // On failure `next` is dropped, nothing becomes pending, and the current generation stays in
    // use.
    VYR_RETURN_IF_FAILED(tracer_, next->VerifyUpdate(settings_, update, *GetImpl()), "Failed to set updated settings");
    pendingUpdate_ = std::move(update);
    pendingImpl_ = std::move(next);
    VYR_RETURN_END(tracer_, Info, vyr::sOK);
}

vyr::result_t DatabaseProviderBase::HandleUpdateImpl()
try
{
    VYR_TRACE_BEGIN(tracer_, Info);
    DatabasesUpdate update;
    {
        const vyr::sync::LockGuard guard(updateLock_);
        if (!pendingImpl_)
            VYR_RETURN(tracer_, vyr::errInvalidState, "Update not in progress");
        // The move empties pendingImpl_, so a second call without a new verification ends with
        // errInvalidState.
        ReplaceImpl(std::move(pendingImpl_));
        update = std::move(pendingUpdate_);
    }
    // Outside the lock, so that a subscriber may call back and even start the next update.
    FireEvents(tracer_, update, events_.get());
    VYR_RETURN_END(tracer_, Info, vyr::sOK);
}
VYR_CATCH_ALL(tracer_)

vyr::result_t DatabaseProviderBase::RollbackUpdateImpl()
try
{
    VYR_TRACE_BEGIN(tracer_, Info);
    const vyr::sync::LockGuard guard(updateLock_);
    if (!pendingImpl_)
        VYR_RETURN(tracer_, vyr::errInvalidState, "Update not in progress");

    // Only under the lock is the current generation surely the one whose stores the pending one shares.
    pendingImpl_->RetireStoresNotIn(*GetImpl());
    // The stores opened for this update have been retired; those shared with the current
    // generation stay in service.
    pendingImpl_.reset();
    VYR_RETURN_END(tracer_, Info, vyr::sOK);
}
VYR_CATCH_ALL(tracer_)

vyr::result_t DatabaseProviderBase::SetInitialImpl(storage::IDataStorage* storage)
{
    VYR_TRACE_BEGIN(tracer_, Info);
    VYR_TRACE_INFO(tracer_, "certDbPath: " << settings_.certDbPath);
    VYR_TRACE_INFO(tracer_, ", rootCertDbPath: " << settings_.rootCertDbPath);
    VYR_TRACE_INFO(tracer_, ", dbIndexDir: " << settings_.dbIndexDir);

    auto first = std::make_shared<Impl>(tracer_, environment_, storage);
    VYR_RETURN_IF_FAILED(tracer_, first->SetSettings(settings_), "Failed to put settings");
    ReplaceImpl(std::move(first));
    VYR_RETURN_END(tracer_, Info, vyr::sOK);
}

std::shared_ptr<const DatabaseProviderBase::Impl> DatabaseProviderBase::GetImpl()
{
    // The lock covers just the copying of the pointer. The caller's copy keeps the generation
    // alive through a later swap.
    const vyr::sync::LockGuard guard(implLock_);
    return impl_;
}

void DatabaseProviderBase::ReplaceImpl(std::shared_ptr<const Impl> incoming)
{
    VYR_CHECK(incoming);
    // Closing a database touches the disk, which readers must not wait for.
    std::shared_ptr<const Impl> releasedAfterUnlocking;
    // Declared after `releasedAfterUnlocking` and so destroyed before it: the lock is released
    // first, and the old generation is let go after that.
    const vyr::sync::LockGuard guard(implLock_);
    // Must precede the exchange, which empties `incoming`. impl_ is null only on the first call,
    // from the constructor.
    if (impl_)
        impl_->RetireStoresNotIn(*incoming);
    releasedAfterUnlocking = std::exchange(impl_, std::move(incoming));
}

} // namespace crypto::cdb2
