/*
 * Asks the system about a file's signature and turns the state left by the answer into a result
 * with chains and a signing time. AskSystemTrust puts the code and the state into a TrustVerdict,
 * and MakeVerificationResult moves that state into a FileVerificationResultImpl. The signer and
 * counter-signer are pointers into the state that share its ownership, so they stay valid while a
 * chain still uses them.
 */
#include "winapi/file_verification_result_impl.h"

#include "winapi/trust_errors.h"
#include "winapi/verification_result_chain.h"
#include <vyr/framework.h>

namespace crypto::crypto_provider::winapi {

namespace {

using vyr::datetime::TimeValue;

// Looked for among the unauthenticated attributes: a counter-signature is made over the finished
// signature, so the signer cannot have covered it.
constexpr std::string_view kCounterSignatureOid = "1.2.840.113549.1.9.6";

std::shared_ptr<const sys::ProviderSigner> GetSigner(const std::shared_ptr<sys::TrustState>& state)
{
    sys::ProviderData* const data = api::WTHelperProvDataFromStateData(state.get());
    VYR_CHECK(data, "cannot get provider data from signature state data");
    // Signer 0, and not a counter-signer: of a file with several signatures only the first is
    // reported.
    const sys::ProviderSigner* const signer = api::WTHelperGetProvSignerFromChain(data, 0, false, 0);
    VYR_CHECK(signer, "cannot get signer from provider data");
    // The pointer goes to the signer, but the reference count is that of the state, which owns the
    // signer's memory.
    return {state, signer};
}

const sys::Attribute* FindAttribute(const sys::Attributes& attributes, std::string_view type)
{
    for (const sys::Attribute& attribute : std::span(attributes.items, attributes.count))
    {
        if (attribute.type == type)
            return &attribute;
    }
    return nullptr;
}

/// An attribute without a value fails like one whose value does not decode.
bool DecodeFirstValue(const sys::Attribute& attribute, const char* structType, void* decoded, uint32_t& size)
{
    if (attribute.valueCount == 0)
    {
        // No system call has failed at this point, so without this the caller would trace an
        // unrelated earlier error.
        os::SetLastError(sys::kErrorBadEncoding);
        return false;
    }
    const sys::Blob& value = attribute.values[0];
    // With a null `decoded` the call only reports the size needed. Otherwise `size` gives the room
    // available.
    return api::CryptDecodeObject(sys::kAnyAsnEncoding, structType, value.data, value.size, 0, decoded, &size);
}

} // namespace

// signer_ is declared before signerChain_, and must stay so, because the chain is made from it.
FileVerificationResultImpl::FileVerificationResultImpl(vyr::ITracer* tracer, TrustStateHolder state)
    : tracer_(tracer), signer_(GetSigner(std::move(state))),
      signerChain_(vyr::MakeObject<CertificateChainFromVerificationResultImpl>(tracer, signer_))
{
    // The counter-signer's chain stays null, which GetCounterSignatureChain reports as
    // errNotFound.
    if (signer_->counterSignerCount == 0)
        return;
    VYR_CHECK(signer_->counterSigners);
    counterSignerChain_ = vyr::MakeObject<CertificateChainFromVerificationResultImpl>(
        tracer, std::shared_ptr<const sys::ProviderSigner>(signer_, signer_->counterSigners));
}

// Copying the pointer adds a reference, and detach hands that one to the caller, who has to
// release it.
vyr::result_t FileVerificationResultImpl::GetCertificateChain(ICertificateChain** chain)
{
    *chain = vyr::intrusive_ptr(signerChain_).detach();
    return vyr::sOK;
}

vyr::result_t FileVerificationResultImpl::GetCounterSignatureChain(ICertificateChain** chain)
{
    if (!counterSignerChain_)
        VYR_RETURN_RESULT(tracer_, vyr::errNotFound);
    *chain = vyr::intrusive_ptr(counterSignerChain_).detach();
    return vyr::sOK;
}

vyr::result_t FileVerificationResultImpl::GetSigningTime(TimeValue* time)
try
{
    if (!signer_->signerInfo)
        VYR_RETURN(tracer_, ProviderResult::EncodingError, "no signer info present");
    if (const sys::Attribute* attribute = FindAttribute(signer_->signerInfo->unauthenticated, kCounterSignatureOid))
        return ReadCounterSignatureTime(*attribute, *time);

    // An RFC 3161 timestamp, whose time the system has read already.
    if (signer_->counterSignerCount == 0)
        VYR_RETURN(tracer_, vyr::errNotFound, "no RSA sign present");
    *time = TimeValue(signer_->counterSigners[0].verifiedAsOf);
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

vyr::result_t FileVerificationResultImpl::ReadCounterSignatureTime(const sys::Attribute& counterSignature,
                                                                   TimeValue& time) const
{
    uint32_t size = 0;
    if (!DecodeFirstValue(counterSignature, sys::kStructSignerInfo, nullptr, size))
        return TraceSystemError(tracer_, "CryptDecodeObject");
    // An empty buffer would have no front() to read.
    if (size == 0)
        VYR_RETURN(tracer_, ProviderResult::EncodingError, "signer info size is 0");

    // The record, followed by what it points at.
    vyr::vector_t<sys::SignerInfo> buffer(vyr::DivideRoundingUp<size_t>(size, sizeof(sys::SignerInfo)));
    // The buffer is counted in whole records, which also aligns it. If a record took 100 bytes and
    // `size` were 250, three records would give 300.
    if (!DecodeFirstValue(counterSignature, sys::kStructSignerInfo, buffer.data(), size))
        return TraceSystemError(tracer_, "CryptDecodeObject");

    const sys::Attribute* signingTime = FindAttribute(buffer.front().authenticated, sys::kStructSigningTime);
    if (!signingTime)
        return vyr::sOK;
    sys::FileTime ticks = 0;
    // `size` still holds the signer info's length, so it is set anew to the room in `ticks`.
    size = sizeof(ticks);
    if (!DecodeFirstValue(*signingTime, sys::kStructSigningTime, &ticks, size))
        return TraceSystemError(tracer_, "CryptDecodeObject");
    time = TimeValue(ticks);
    return vyr::sOK;
}

TrustVerdict AskSystemTrust(sys::TrustRequest request)
{
    request.userInterface = sys::kUserInterfaceNone;
    request.stateAction = sys::kStateVerify;
    // Added to the caller's flags, so a request for cached data only is kept.
    request.providerFlags |= sys::kProviderNoRevocationCheck;
    const uint32_t code = api::WinVerifyTrust(&request);
    // The state is owned from here on whatever the code says, so that of a rejected file is closed
    // too.
    return {code, TrustStateHolder(request.state)};
}

vyr::result_t MakeVerificationResult(vyr::ITracer* tracer, TrustVerdict verdict, IFileVerificationResult** result)
{
    const vyr::result_t code = MapTrustErrorToResult(verdict.code);
    // Most files that come this far are unsigned and leave no state: that is not worth an exception.
    if (!verdict.state && vyr::FAILED(code))
        return code;

    try
    {
        *result = vyr::MakeObject<FileVerificationResultImpl>(tracer, std::move(verdict.state)).detach();
    }
    catch (...)
    {
        if (vyr::SUCCEEDED(code))
            VYR_RETURN(tracer, vyr::errUnspecified);
    }
    // A failure can come with a result object, so the chains of a rejected signature can still be
    // examined.
    return code;
}

} // namespace crypto::crypto_provider::winapi
