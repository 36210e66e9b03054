// The public verifier that lets the qel service judge the presented certificates before the engine builds on them.
#include <crypto/chain_verifier/certificate_chain_verifier_with_qel.h>

#include "internal_factory.h"

#include <internal/chain_verifier/class_factories.h>
#include <vyr/framework.h>

namespace crypto::chain_verifier {
namespace {

using qel::QelVerificationFlag;
using qel::QelVerificationFlags;
using ResultHandlerPtr = vyr::intrusive_ptr<IChainVerificationResultHandler>;

/// A cross-signed certificate is an anchor although it is not self-signed.
constexpr CertificateChainVerifierSettings kSettings{
    .chainVerificationPolicy = ChainPolicyFlag::TrustIntermediates,
    .revocationCheckPolicy = kNoRevocationCheck,
};

/// Keeps nothing and never stops the search: every chain goes to the caller.
class ChainVerificationResultCollectorForQel : public ChainVerificationResultCollectorBase
{
public:
    ChainVerificationResultCollectorForQel(vyr::ITracer* tracer, ResultHandlerPtr handler)
        : ChainVerificationResultCollectorBase(tracer, kMaxBuiltChains), handler_(std::move(handler))
    {}

    vyr::result_t AcceptChainVerificationResult(InternalCertificatesChain chain) override
    try
    {
        vyr::vector_t<vyr::ByteRange> bodies;
        VYR_PASS_IF_FAILED(GetChainBodies(tracer_, chain, bodies));

        ExternalChainVerificationResult result{{}, chain.status, std::move(chain.validPolicies)};
        result.certificates.reserve(bodies.size());
        for (std::size_t i = 0; i < bodies.size(); ++i)
        {
            const InternalCertificateInChain& element = chain.certificates[i];
            result.certificates.push_back(
                {vyr::ToBytes(bodies[i]), element.status, QelVerificationFlags(element.qelFlags)});
        }
        return handler_->OnChainVerificationResult(result);
    }
    VYR_CATCH_ALL(tracer_)

private:
    ResultHandlerPtr handler_;
};

/// One word for each certificate.
vyr::result_t GetQelVerificationResultFlags(vyr::ITracer* tracer, qel::IQelTlsCertificatesVerifier& verifier,
                                            const qel::CertificateSet& certificates, vyr::ByteRange purpose,
                                            vyr::vector_t<QelVerificationFlags>& flags)
{
    vyr::vector_t<qel::VerificationResultPtr> results;
    if (const vyr::result_t code = verifier.VerifyTlsCertificates(certificates, purpose, results);
        code != vyr::errObjectUntrusted)
        VYR_RETURN_IF_FAILED(tracer, code, "IQelTlsCertificatesVerifier::VerifyTlsCertificates() failed.");

    // The service is the host's to replace, so its count is not relied on.
    flags.resize(certificates.size());
    for (std::size_t i = 0; i < flags.size() && i < results.size(); ++i)
        VYR_RETURN_IF_FAILED(tracer, results[i]->GetVerificationResultFlags(flags[i]));
    return vyr::sOK;
}

void ApplyQelVerdict(QelVerificationFlags flags, InternalCertificateInChain& element)
{
    element.qelFlags = flags.Bits();
    if (flags.Has(QelVerificationFlag::Trusted))
        element.status.infos.Set(ChainInfo::TrustedByQel);
    else if (flags.Has(QelVerificationFlag::Signed))
        element.status.errors.Set(ChainError::UntrustedByQel);
}

class CertificateChainVerifierWithQel : public vyr::Implements<ICertificateChainVerifierWithQel>
{
public:
    explicit CertificateChainVerifierWithQel(const vyr::ObjectCreationArgs& args);

    vyr::result_t VerifyCertificateChainWithQel(KeyPurpose keyPurpose, const qel::CertificateSet& certificates,
                                                std::uint32_t classId, qel::CreateVerifierOptions creationOptions,
                                                vyr::ByteRange purpose,
                                                ITrustedCertificateProvider* trustedCertificateProvider,
                                                const vyr::string_t& hostName,
                                                ChainValidationPolicy chainValidationPolicy,
                                                ResultHandlerPtr resultHandler) override;

private:
    vyr::intrusive_ptr<vyr::IServiceLocator> locator_;
    vyr::TracerHolder tracer_;
    vyr::intrusive_ptr<qel::IQelService> qelService_;
    vyr::intrusive_ptr<ICurrentTimeProvider> timeProvider_;
    vyr::intrusive_ptr<ICryptoProvider> cryptoProvider_;
    vyr::intrusive_ptr<ICertificateChainVerifierImpl> engine_;
};

CertificateChainVerifierWithQel::CertificateChainVerifierWithQel(const vyr::ObjectCreationArgs& args)
    : locator_(args.GetLocator()), tracer_(CreateCryptTracer(args.GetTracer()))
{
    const auto hostNameConverter = args.GetRequiredInterface<IHostNameConverter>();
    qelService_ = args.GetRequiredInterface<qel::IQelService>();
    timeProvider_ = args.GetRequiredInterface<ICurrentTimeProvider>();
    cryptoProvider_ = crypto_provider::uefi::CreateCryptoProvider(args);
    engine_ = GetInternalFactory()->CreateCertificateChainVerifierImpl(
        tracer_, {cryptoProvider_, nullptr, nullptr, hostNameConverter, timeProvider_});
}

vyr::result_t CertificateChainVerifierWithQel::VerifyCertificateChainWithQel(
    KeyPurpose keyPurpose, const qel::CertificateSet& certificates, std::uint32_t classId,
    qel::CreateVerifierOptions creationOptions, vyr::ByteRange purpose,
    ITrustedCertificateProvider* trustedCertificateProvider, const vyr::string_t& hostName,
    ChainValidationPolicy chainValidationPolicy, ResultHandlerPtr resultHandler)
try
{
    if (chainValidationPolicy != ChainValidationPolicy::Default)
        VYR_RETURN_RESULT(tracer_, vyr::errNotSupported,
                          "ChainValidationPolicy "
                              << vyr::text::format_hex(static_cast<std::uint32_t>(chainValidationPolicy))
                              << " not supported");
    if (!resultHandler)
        VYR_RETURN(tracer_, vyr::errInvalidArgument, "Null resultHandler");

    vyr::intrusive_ptr<qel::IQelSignatureVerifier> verifier;
    vyr::intrusive_ptr<qel::IQelTlsCertificatesVerifier> tlsVerifier;
    vyr::vector_t<QelVerificationFlags> flags;
    VYR_RETURN_IF_FAILED(tracer_, qelService_->CreateVerifier(classId, creationOptions, verifier));
    VYR_RETURN_IF_FAILED(tracer_, vyr::QueryInterface(verifier, tlsVerifier.put()));
    VYR_RETURN_IF_FAILED(tracer_, GetQelVerificationResultFlags(tracer_, *tlsVerifier, certificates, purpose, flags));

    ChainElements presented;
    presented.reserve(certificates.size());
    for (std::size_t i = 0; i < certificates.size(); ++i)
    {
        VYR_PASS_IF_FAILED(AppendPresentedCertificate(tracer_, *cryptoProvider_, certificates[i], presented));
        ApplyQelVerdict(flags[i], presented.back());
    }

    const auto collector = vyr::MakeObject<ChainVerificationResultCollectorForQel>(tracer_, std::move(resultHandler));
    const VerificationRequest request{
        .keyPurpose = keyPurpose,
        .chain = presented,
        .trustedCertificateProvider = trustedCertificateProvider,
        .hostName = hostName,
        .ocspResponse = {},
        .timestamp = timeProvider_->GetCurrentTime(),
        .settings = kSettings,
    };
    return engine_->VerifyCertificateChain(request, *collector);
}
VYR_CATCH_ALL(tracer_)

} // namespace

vyr::intrusive_ptr<vyr::IObject> CreateCertificateChainVerifierWithQel(const vyr::ObjectCreationArgs& args)
{
    return vyr::MakeObject<CertificateChainVerifierWithQel, vyr::IObject>(args);
}

} // namespace crypto::chain_verifier
