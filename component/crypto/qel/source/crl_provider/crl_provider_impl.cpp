// The CRL provider: holds the verified container of revocation databases and takes part in its updates.
#include "common_objects/core_library_objects.h"
#include "common_objects/result_codes.h"
#include "common_objects/result_handler_impl.h"
#include "common_objects/revocation_databases.h"
#include "common_objects/roots_providers.h"
#include "common_objects/tracing.h"

#include <internal/qel/class_factories.h>
#include <updater/update_delegate.h>
#include <vyr/framework.h>
#include <vyr/sync.h>
#include <vyr/text/ascii.h>

#include <algorithm>

namespace crypto::qel {
namespace crl_provider {
namespace {

using namespace common_objects;
using ContainerPtr = vyr::intrusive_ptr<IQelCrlContainer>;

// Immutable holder of one verified container. An update replaces the whole object, so a caller
// that got the earlier one through GetCrlContainer keeps reading unchanged bytes for as long as it
// holds its reference.
class CrlContainerImpl : public vyr::Implements<IQelCrlContainer>
{
public:
    explicit CrlContainerImpl(vyr::Bytes bytes) noexcept : bytes_(std::move(bytes)) {}

    vyr::result_t GetData(vyr::ByteRange& data) override
    {
        data = bytes_;
        return vyr::sOK;
    }

private:
    const vyr::Bytes bytes_;
};

// Item names are compared without regard to case. An empty item list gives false, which makes
// VerifyUpdate succeed without preparing anything.
bool UpdatesContainer(const updater::StorageUpdateInfo& info)
{
    return std::any_of(info.items.begin(), info.items.end(), [](const updater::StorageUpdateItem& item) {
        return vyr::text::iequals(item.name.view(), kCrlContainerItemName);
    });
}

} // namespace

// Keeps two slots: current_, which callers get, and pending_, which VerifyUpdate fills and
// HandleUpdate or RollbackUpdate empties. A container gets into either slot only by way of
// MakeContainer, so bytes that failed verification are never handed out.
class CrlProviderImpl : public vyr::Implements<IQelCrlProvider, updater::IStorageUpdateDelegate>
{
public:
    explicit CrlProviderImpl(const vyr::ObjectCreationArgs& args);
    ~CrlProviderImpl();

    vyr::result_t GetCrlContainer(ContainerPtr& container) override;

    vyr::result_t VerifyUpdate(storage::IDataStorage* storage, const updater::StorageUpdateInfo& info) override;
    vyr::result_t HandleUpdate() override;
    vyr::result_t RollbackUpdate() override;

private:
    /// Throws the failure.
    ContainerPtr MakeContainer(storage::IDataStorage* storage) const;
    vyr::result_t LoadAndVerifyRawCrlContainer(storage::IDataStorage* storage, vyr::Bytes& bytes) const;
    vyr::result_t LoadRawCrlContainer(storage::IDataStorage* storage, vyr::Bytes& bytes) const;
    vyr::result_t VerifyRawCrlContainer(vyr::ByteRange bytes) const;

    // These three come before current_ because members are initialised in declaration order, and
    // the constructor builds current_ with MakeContainer, which traces, asks the providers for
    // roots and calls the core. Moving current_ above them would run that code on unbuilt members.
    const vyr::TracerHolder tracer_;
    const RootsProviders providers_;
    const CoreLibraryObjectBase library_;

    // Guards current_ alone and is held just for a pointer copy or swap and the closing trace
    // line, so readers do not wait while a container is being verified.
    vyr::sync::CriticalSection containerLock_;
    ContainerPtr current_;

    /// Taken before the container lock.
    vyr::sync::CriticalSection updateLock_;
    // Null when no update is in progress, which is the state test of the three update methods.
    ContainerPtr pending_;
};

// A container that cannot be loaded or verified makes MakeContainer throw out of the constructor,
// so a provider that exists has a container to give.
CrlProviderImpl::CrlProviderImpl(const vyr::ObjectCreationArgs& args)
    : tracer_(args.GetTracer()), providers_(RootsProviders::From(args)), library_(tracer_),
      current_(MakeContainer(args.GetDataStorage()))
{
    VYR_TRACE_INFO(tracer_, "Created crl-provider=" << this << ", container=" << current_);
}

CrlProviderImpl::~CrlProviderImpl()
{
    VYR_TRACE_INFO(tracer_, "Destroyed crl-provider=" << this << ", container=" << current_);
}

vyr::result_t CrlProviderImpl::GetCrlContainer(ContainerPtr& container)
try
{
    VYR_TRACE_BEGIN(tracer_, Debug, "crl-provider=" << this);
    const vyr::sync::LockGuard guard(containerLock_);
    container = current_;
    VYR_RETURN_END(tracer_, Debug, vyr::sOK, "container=" << container);
}
VYR_CATCH_ALL(tracer_)

vyr::result_t CrlProviderImpl::VerifyUpdate(storage::IDataStorage* storage, const updater::StorageUpdateInfo& info)
try
{
    VYR_TRACE_BEGIN(tracer_, Info, "crl-provider=" << this);
    if (!UpdatesContainer(info))
        VYR_RETURN(tracer_, vyr::sOK, "revocation container is not updated");
    // Loading and verifying run before the lock is taken, so a slow check holds up neither
    // HandleUpdate nor RollbackUpdate. The price is that a second, overlapping update is verified
    // in full before it is turned down; the container that was already pending is kept.
    ContainerPtr container = MakeContainer(storage);

    const vyr::sync::LockGuard guard(updateLock_);
    if (pending_)
        VYR_RETURN(tracer_, vyr::errInvalidState, "update is in progress");
    pending_ = std::move(container);
    VYR_RETURN_END(tracer_, Info, vyr::sOK);
}
VYR_CATCH_ALL(tracer_)

vyr::result_t CrlProviderImpl::HandleUpdate()
try
{
    VYR_TRACE_BEGIN(tracer_, Info, "crl-provider=" << this);
    const vyr::sync::LockGuard updateGuard(updateLock_);
    if (!pending_)
        VYR_RETURN(tracer_, vyr::sOK, "update is not in progress");

    // This is the one place that holds both locks, and taking them in the reverse order elsewhere
    // could deadlock with it. Moving the pointer also empties pending_, which opens the way for
    // the next VerifyUpdate.
    const vyr::sync::LockGuard containerGuard(containerLock_);
    current_ = std::move(pending_);
    VYR_RETURN_END(tracer_, Info, vyr::sOK, "container=" << current_);
}
VYR_CATCH_ALL(tracer_)

vyr::result_t CrlProviderImpl::RollbackUpdate()
try
{
    VYR_TRACE_BEGIN(tracer_, Info, "crl-provider=" << this);
    const vyr::sync::LockGuard guard(updateLock_);
    if (!pending_)
        VYR_RETURN(tracer_, vyr::sOK, "update is not in progress");
    // VerifyUpdate never touches current_, so dropping the pending container is the whole
    // rollback.
    pending_.reset();
    VYR_RETURN_END(tracer_, Info, vyr::sOK);
}
VYR_CATCH_ALL(tracer_)

ContainerPtr CrlProviderImpl::MakeContainer(storage::IDataStorage* storage) const
{
    vyr::Bytes bytes;
    VYR_CHECK_RESULT(LoadAndVerifyRawCrlContainer(storage, bytes));
    return vyr::MakeObject<CrlContainerImpl>(std::move(bytes));
}

vyr::result_t CrlProviderImpl::LoadAndVerifyRawCrlContainer(storage::IDataStorage* storage, vyr::Bytes& bytes) const
{
    VYR_RETURN_IF_FAILED(tracer_, LoadRawCrlContainer(storage, bytes), "failed to load crl container from storage");
    VYR_RETURN_IF_FAILED(tracer_, VerifyRawCrlContainer(bytes), "failed to verify crl container");
    return vyr::sOK;
}

vyr::result_t CrlProviderImpl::LoadRawCrlContainer(storage::IDataStorage* storage, vyr::Bytes& bytes) const
{
    if (!storage)
        VYR_RETURN(tracer_, vyr::errInvalidArgument, "storage is null");

    vyr::intrusive_ptr<vyr::IIO> item;
    VYR_RETURN_IF_FAILED(tracer_, storage->OpenItem(kCrlContainerItemName, storage::kOpenItemForReading, item.put()),
                         "Failed to open '" << kCrlContainerItemName << "' item from storage.");
    std::uint64_t size = 0;
    VYR_RETURN_IF_FAILED(tracer_, item->GetSize(&size));
    // Read takes a 32-bit count, so a larger size would be cut by the cast below: 4294967297 would
    // become 1.
    if (size > UINT32_MAX)
        VYR_RETURN(tracer_, vyr::errInvalidSize);
    VYR_TRACE_INFO(tracer_, "RawCrlContainer size: " << size);

    bytes.resize(size);
    std::uint32_t count = 0;
    // An empty item skips the read and passes the comparison below as 0 against 0, so it goes on
    // to verification as an empty container. For an item of 4096 bytes, a read that yields 4000
    // ends in errInvalidSize.
    if (size != 0)
        VYR_RETURN_IF_FAILED(tracer_, item->Read(bytes.data(), static_cast<std::uint32_t>(size), &count));
    if (count != size)
        VYR_RETURN(tracer_, vyr::errInvalidSize);
    return vyr::sOK;
}

vyr::result_t CrlProviderImpl::VerifyRawCrlContainer(vyr::ByteRange bytes) const
{
    VYR_TRACE_BEGIN(tracer_, Info);
    if (!providers_.trusted)
        VYR_RETURN(tracer_, vyr::errInvalidArgument, "root provider is null");

    RootCertificates trustedRoots;
    VYR_RETURN_IF_FAILED(tracer_, providers_.trusted->GetTrustedRoots(kAllRootsClassId, trustedRoots),
                         "failed to get all trusted roots");
    // A provider that succeeds with an empty list is still refused here, before the core is called
    // without a trusted root.
    if (trustedRoots.empty())
        VYR_RETURN(tracer_, vyr::errUnexpected, "no trusted roots");
    // A root that cannot be traced is reported at Error level and does not end the verification.
    VYR_TRACE_IF_FAILED(tracer_, Error, TraceAnchors(tracer_, trustedRoots));

    RootCertificates testRoots;
    TestRootHandlingPolicyFlags policy;
    // Test roots are optional: without a provider, testRoots and policy keep their
    // default-constructed values and are still used below.
    if (providers_.test)
    {
        VYR_RETURN_IF_FAILED(tracer_, providers_.test->GetTestRoots(kAllRootsClassId, testRoots, policy),
                             "failed to get all test roots");
        VYR_TRACE_IF_FAILED(tracer_, Error, TraceAnchors(tracer_, testRoots, policy));
    }

    // The checker is built only to prove the container.
    const CertificateSet trustedViews = ToViews(trustedRoots);
    const CertificateSet testViews = ToViews(testRoots);
    const bool testRootsNeedDatabases = policy.Has(TestRootHandlingPolicyFlag::CrlMustExist);
    VerificationResultHandlerImpl handler(tracer_);
    QelRevocationCheckerPtr checker;
    QEL_LEAVE_IF_CORE_FAILED(
        tracer_, QelCreateRevocationChecker(trustedViews, testViews, testRootsNeedDatabases, bytes, handler, checker),
        "QelCreateRevocationChecker()", return qelCode);

    // The core passes over a database that has no root, but the service loads them all: one that it refuses would fail
    // every later request for a verifier.
    HierarchyMap<UnverifiedDatabase> databases;
    VYR_RETURN_END(tracer_, Info, LoadDatabasesFromContainer(tracer_, bytes, databases));
}

} // namespace crl_provider

vyr::intrusive_ptr<vyr::IObject> CreateCrlProvider(const vyr::ObjectCreationArgs& args)
{
    return vyr::MakeObject<crl_provider::CrlProviderImpl, vyr::IObject>(args);
}

} // namespace crypto::qel
