// The qel service: gathers roots and revocation databases, and has a verifier built over them.
#include "common_objects/core_library_objects.h"
#include "common_objects/result_codes.h"
#include "common_objects/texts.h"
#include "internal_factory.h"

#include <internal/qel/class_factories.h>
#include <vyr/framework.h>
#include <vyr/sync.h>

namespace crypto::qel {
namespace service {

// The members set at construction are const, and the cached pair is read and written under
// cacheLock_ alone, so calls of CreateVerifier share nothing else that changes in this class.
class QelServiceImpl : public vyr::Implements<IQelService>
{
public:
    explicit QelServiceImpl(const vyr::ObjectCreationArgs& args);
    ~QelServiceImpl();

    vyr::result_t CreateVerifier(std::uint32_t classId, CreateVerifierOptions creationOptions,
                                 vyr::intrusive_ptr<IQelSignatureVerifier>& verifier) override;

private:
    void TraceGostLibraryVersion() const;
    vyr::result_t GetRevocationChecker(const SelectedRoots& roots, CreateVerifierOptions options,
                                       QelRevocationCheckerPtr& checker);
    vyr::result_t GetRevocationCheckerFactory(CreateVerifierOptions options, CheckerFactoryPtr& factory);
    /// `code` comes from an attempt to get at the container. A failure that the options allow is only traced.
    vyr::result_t JudgeByOptions(CreateVerifierOptions options, vyr::result_t code, const char* message) const;

    const vyr::intrusive_ptr<vyr::IServiceLocator> locator_;
    const vyr::TracerHolder tracer_;
    const common_objects::RootsProviders providers_;
    // Initialised from tracer_, so it must stay declared after it. Members are destroyed in
    // reverse order, so the cached factory and container go before this one.
    const common_objects::CoreLibraryObjectBase library_;

    /// Building a factory verifies every database, so one is kept for as long as the container stays the same object.
    vyr::sync::CriticalSection cacheLock_;
    vyr::intrusive_ptr<IQelCrlContainer> cachedContainer_;
    // Null until the first factory is built. It belongs to cachedContainer_, and the two are
    // replaced together.
    CheckerFactoryPtr cachedFactory_;
};

QelServiceImpl::QelServiceImpl(const vyr::ObjectCreationArgs& args)
    : locator_(args.GetLocator()), tracer_(args.GetTracer()), providers_(common_objects::RootsProviders::From(args)),
      library_(tracer_)
{
    VYR_TRACE_INFO(tracer_, "Created service=" << this);
    TraceGostLibraryVersion();
}

QelServiceImpl::~QelServiceImpl()
{
    VYR_TRACE_INFO(tracer_, "Destroyed service=" << this);
}

// Selects the roots for `classId`, gets a revocation checker that fits them, then has the verifier
// built from both. A failure at any step ends the call before `verifier` is handed to the internal
// factory.
vyr::result_t QelServiceImpl::CreateVerifier(std::uint32_t classId, CreateVerifierOptions creationOptions,
                                             vyr::intrusive_ptr<IQelSignatureVerifier>& verifier)
try
{
    VYR_TRACE_BEGIN(tracer_, Info,
                    "service=" << this << ", classId=" << classId << ", creationOptions=" << creationOptions);
    // The options must equal one of these two values. JudgeByOptions tests just for Required, so
    // any other value would pass there as if the database were optional.
    if (creationOptions != CreateVerifierOption::RevocationDatabaseIsRequired &&
        creationOptions != CreateVerifierOption::RevocationDatabaseIsOptional)
        VYR_RETURN(tracer_, vyr::errInvalidArgument, "invalid CreateVerifierOptions");

    SelectedRoots roots;
    VYR_RETURN_IF_FAILED(tracer_, utils::GetRequiredAndOptionalRoots(tracer_, providers_, classId, roots),
                         "GetRequiredAndOptionalRoots failed");
    QelRevocationCheckerPtr checker;
    VYR_RETURN_IF_FAILED(tracer_, GetRevocationChecker(roots, creationOptions, checker),
                         "failed to get revocation checker");

    // The verifier gets required and optional roots as one set. The distinction matters to the
    // revocation checker alone, which has already been given `roots` itself.
    const CertificateSet views = common_objects::ToViews(roots.required, roots.optional);
    VYR_RETURN_IF_FAILED(tracer_, GetInternalFactory()->CreateSignatureVerifier(tracer_, views, checker, verifier));
    VYR_RETURN_END(tracer_, Info, vyr::sOK);
}
VYR_CATCH_ALL(tracer_)

void QelServiceImpl::TraceGostLibraryVersion() const
{
    const char* version = nullptr;
    // A failure here is traced and nothing more, so the service is still created without a known
    // version.
    if (const QelResult result = QelGetGostLibraryVersionString(&version); result < 0)
        VYR_TRACE_ERROR(tracer_, "QelGetGostLibraryVersionString() failed; " << CoreResultText{result});
    else
        VYR_TRACE_INFO(tracer_, "GOST library version: " << version);
}

vyr::result_t QelServiceImpl::GetRevocationChecker(const SelectedRoots& roots, CreateVerifierOptions options,
                                                   QelRevocationCheckerPtr& checker)
{
    VYR_TRACE_BEGIN(tracer_, Info, "service=" << this);
    CheckerFactoryPtr factory;
    VYR_RETURN_IF_FAILED(tracer_, GetRevocationCheckerFactory(options, factory), "GetRevocationCheckerFactory failed");
    // Runs outside cacheLock_, which the factory's interface permits. The checker is made anew for
    // each call because it depends on the roots, while the factory may be a cached one.
    VYR_RETURN_IF_FAILED(tracer_, factory->CreateRevocationChecker(roots, checker));
    VYR_RETURN_END(tracer_, Info, vyr::sOK);
}

vyr::result_t QelServiceImpl::GetRevocationCheckerFactory(CreateVerifierOptions options, CheckerFactoryPtr& factory)
{
    vyr::intrusive_ptr<IQelCrlProvider> provider;
    VYR_PASS_IF_FAILED(JudgeByOptions(options, GetInternalFactory()->GetCrlProvider(tracer_, locator_.get(), provider),
                                      "IInternalFactory::GetCrlProvider failed"));

    // Held from fetching the container until the new pair is stored. Two simultaneous requests for
    // the same container thus verify its databases once, and the second finds the finished
    // factory.
    const vyr::sync::LockGuard guard(cacheLock_);
    vyr::intrusive_ptr<IQelCrlContainer> container;
    if (provider)
    {
        // A success code without a container counts as errUnexpected: sOK with a null container
        // fails a request that requires the database, and is traced for one where it is optional.
        const vyr::result_t code = provider->GetCrlContainer(container);
        VYR_PASS_IF_FAILED(JudgeByOptions(options, vyr::FAILED(code) || container ? code : vyr::errUnexpected,
                                          "IQelCrlProvider::GetCrlContainer failed"));
    }
    // The test of cachedFactory_ comes first because both pointers start out null, and a missing
    // container would otherwise match a factory that was never built. Later, a null container does
    // match a factory built without databases.
    if (cachedFactory_ && container == cachedContainer_)
    {
        factory = cachedFactory_;
        return vyr::sOK;
    }

    vyr::ByteRange bytes;
    // Having no container is no failure at this point: `bytes` stays empty and the factory is
    // built without databases.
    const vyr::result_t read = container ? container->GetData(bytes) : vyr::sOK;
    VYR_PASS_IF_FAILED(JudgeByOptions(options, read, "GetCrlContainer failed"));
    if (vyr::FAILED(read))
    {
        // A factory without databases, kept under this container, would serve a later request that requires them.
        container.reset();
        bytes = {};
    }

    // The options have no say here. Databases that were read but from which no factory can be made
    // fail the request even when they are optional, and the previously cached pair stays in place.
    VYR_RETURN_IF_FAILED(tracer_,
                         GetInternalFactory()->CreateRevocationCheckerFactory(tracer_, providers_, bytes, factory));
    cachedFactory_ = factory;
    cachedContainer_ = container;
    return vyr::sOK;
}

vyr::result_t QelServiceImpl::JudgeByOptions(CreateVerifierOptions options, vyr::result_t code,
                                             const char* message) const
{
    if (vyr::SUCCEEDED(code))
        return vyr::sOK;
    if (options.Has(CreateVerifierOption::RevocationDatabaseIsRequired))
        VYR_RETURN(tracer_, code, message);
    // From here on sOK means "go on without it", so callers must look at what they really got, as
    // GetRevocationCheckerFactory does with `provider` and `read`.
    VYR_TRACE_ERROR(tracer_, FailureText{code} << message);
    return vyr::sOK;
}

} // namespace service

vyr::intrusive_ptr<vyr::IObject> CreateQelService(const vyr::ObjectCreationArgs& args)
{
    return vyr::MakeObject<service::QelServiceImpl, vyr::IObject>(args);
}

} // namespace crypto::qel
