// The public verifier of a server's chain. It decides nothing itself: it feeds the engine and reports the best chain.
#include "chain_verifier/chain_status_map.h"
#include "chain_verifier/result_collector.h"
#include "internal_factory.h"

#include <internal/chain_verifier/class_factories.h>
#include <vyr/framework.h>

namespace crypto::chain_verifier {
namespace {

// Apart from the settings, the members are set in the constructor and only read afterwards. What
// belongs to one verification lives in locals of the call.
class CertificateChainVerifier : public vyr::Implements<ICertificateChainVerifier, ICertificateChainVerifierSettings>
{
public:
    explicit CertificateChainVerifier(const vyr::ObjectCreationArgs& args);

    vyr::result_t VerifyCertificateChainForSslPolicy(CertificateBodies& certificates,
                                                     IContextTrustedCertificateProvider* trustedCertificateProvider,
                                                     std::uint32_t trustedCertificateProviderContext,
                                                     const vyr::string_t& hostName, vyr::ByteRange ocspResponse,
                                                     ChainResult* verificationResult) override;
    vyr::result_t SetSettings(const CertificateChainVerifierSettings* settings) override;
    vyr::result_t GetSettings(CertificateChainVerifierSettings* settings) override;

private:
    CertificateChainVerifierSettings CopySettings();
    vyr::result_t ConvertInternalCertificatesChainToExternal(const InternalCertificatesChain& chain,
                                                             CertificateBodies& certificates) const;

    vyr::intrusive_ptr<vyr::IServiceLocator> locator_;
    vyr::TracerHolder tracer_;
    vyr::intrusive_ptr<ICurrentTimeProvider> timeProvider_;
    vyr::intrusive_ptr<ICryptoProvider> cryptoProvider_;
    vyr::intrusive_ptr<ICertificateChainVerifierImpl> engine_;
    // Guards `settings_` and is held only while they are copied or replaced, never during a
    // verification.
    vyr::sync::CriticalSection settingsLock_;
    CertificateChainVerifierSettings settings_;
};

CertificateChainVerifier::CertificateChainVerifier(const vyr::ObjectCreationArgs& args)
    : locator_(args.GetLocator()), tracer_(CreateCryptTracer(args.GetTracer()))
{
    const auto hostNameConverter = args.GetRequiredInterface<IHostNameConverter>();
    const auto revocationChecker = args.GetRequiredInterface<ICertificatesRevocationChecker>();
    const auto httpCache = args.GetRequiredInterface<IHttpCache>();
    const auto store = args.GetRequiredInterface<ICertificateStore>();
    timeProvider_ = args.GetRequiredInterface<ICurrentTimeProvider>();
    cryptoProvider_ = crypto_provider::uefi::CreateCryptoProvider(args);

    IInternalFactory& factory = *GetInternalFactory();
    const auto parents = factory.CreateParentCertificatesProvider(tracer_, cryptoProvider_, store, httpCache);
    // The services are given by position, so their order must follow the fields of EngineServices.
    engine_ = factory.CreateCertificateChainVerifierImpl(
        tracer_, {cryptoProvider_, parents, revocationChecker, hostNameConverter, timeProvider_});

    // No lock is needed yet, since no other thread can know the object. Without initial settings
    // the defaults remain.
    if (const auto* initial = args.GetSettings<CertificateChainVerifierSettings>())
        settings_ = *initial;
    VYR_TRACE_INFO(tracer_, "settings=" << settings_);
}

// `certificates` is both input and output: it brings the presented chain, leaf first, and leaves
// with the best chain found, which can be longer or shorter. A successful return says only that
// the verification took place; whether the chain is acceptable stands in `*verificationResult`.
vyr::result_t CertificateChainVerifier::VerifyCertificateChainForSslPolicy(
    CertificateBodies& certificates, IContextTrustedCertificateProvider* trustedCertificateProvider,
    std::uint32_t trustedCertificateProviderContext, const vyr::string_t& hostName, vyr::ByteRange ocspResponse,
    ChainResult* verificationResult)
try
{
    VYR_TRACE_BEGIN(tracer_, Info);
    if (!trustedCertificateProvider)
        VYR_RETURN(tracer_, vyr::errInvalidArgument, "Null trustedCertificateProvider");
    if (!verificationResult)
        VYR_RETURN(tracer_, vyr::errInvalidArgument, "Null verificationResult");

    // One certificate that cannot be appended fails the whole call. An empty list passes through
    // here and is refused by the engine as an invalid argument.
    ChainElements presented;
    presented.reserve(certificates.size());
    for (const vyr::Bytes& body : certificates)
        VYR_PASS_IF_FAILED(AppendPresentedCertificate(tracer_, *cryptoProvider_, body, presented));

    // A new collector for each call keeps the results of concurrent verifications apart.
    const auto collector = vyr::MakeObject<ChainVerificationResultCollector>(tracer_, kMaxBuiltChains);
    const auto anchors = GetInternalFactory()->CreateTrustedCertificateProviderAdapter(
        *trustedCertificateProvider, trustedCertificateProviderContext);
    // A snapshot, so a SetSettings() during the verification affects only later calls.
    const CertificateChainVerifierSettings settings = CopySettings();
    // The request borrows `presented`, `anchors`, `settings` and the caller's host name, so all of
    // them have to live until the engine returns. The time is read once, which makes every
    // certificate of this call be judged at the same moment.
    const VerificationRequest request{
        .keyPurpose = KeyPurpose::ServerAuth,
        .chain = presented,
        .trustedCertificateProvider = anchors.get(),
        .hostName = hostName,
        .ocspResponse = ocspResponse,
        .timestamp = timeProvider_->GetCurrentTime(),
        .settings = settings,
    };
    // sFalse is not a failure. A search that was cancelled or ran out of time therefore continues
    // below with what the collector has received so far.
    VYR_RETURN_IF_FAILED(tracer_, engine_->VerifyCertificateChain(request, *collector));

    const InternalCertificatesChain best = collector->TakeResults();
    // Converted before the result is written, so that a failure here leaves both outputs as they
    // were.
    VYR_RETURN_IF_FAILED(tracer_, ConvertInternalCertificatesChainToExternal(best, certificates));
    *verificationResult = MapChainStatusToResult(best.status, best.certificates.size());
    VYR_RETURN_END(tracer_, Info, vyr::sOK,
                   "verificationResult=" << vyr::text::format_hex(static_cast<std::uint32_t>(*verificationResult)));
}
VYR_CATCH_ALL(tracer_)

vyr::result_t CertificateChainVerifier::SetSettings(const CertificateChainVerifierSettings* settings)
try
{
    if (!settings)
        VYR_RETURN(tracer_, vyr::errInvalidArgument, "Null settings");
    // Traces the caller's argument and not the member, so it needs no lock.
    VYR_TRACE_INFO(tracer_, "settings=" << *settings);
    const vyr::sync::LockGuard guard(settingsLock_);
    settings_ = *settings;
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

vyr::result_t CertificateChainVerifier::GetSettings(CertificateChainVerifierSettings* settings)
try
{
    if (!settings)
        VYR_RETURN(tracer_, vyr::errInvalidArgument, "Null settings");
    *settings = CopySettings();
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

CertificateChainVerifierSettings CertificateChainVerifier::CopySettings()
{
    // The returned copy is complete before the guard releases the lock.
    const vyr::sync::LockGuard guard(settingsLock_);
    return settings_;
}

// The byte ranges only refer to data of the chain's certificates, while the caller needs bodies
// that outlast the chain, hence the deep copy.
vyr::result_t
CertificateChainVerifier::ConvertInternalCertificatesChainToExternal(const InternalCertificatesChain& chain,
                                                                     CertificateBodies& certificates) const
{
    vyr::vector_t<vyr::ByteRange> bodies;
    VYR_PASS_IF_FAILED(GetChainBodies(tracer_, chain, bodies));

    // Filled on the side and moved over at the end, so an error or an exception midway does not
    // leave the caller with half a chain.
    CertificateBodies copies;
    copies.reserve(bodies.size());
    for (const vyr::ByteRange body : bodies)
        copies.push_back(vyr::ToBytes(body));
    certificates = std::move(copies);
    return vyr::sOK;
}

} // namespace

// Returned as the base interface, from which the caller can ask for either the verifier or its
// settings.
vyr::intrusive_ptr<vyr::IObject> CreateCertificateChainVerifier(const vyr::ObjectCreationArgs& args)
{
    return vyr::MakeObject<CertificateChainVerifier, vyr::IObject>(args);
}

} // namespace crypto::chain_verifier
