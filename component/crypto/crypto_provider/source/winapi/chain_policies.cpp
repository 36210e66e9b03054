/*
 * Puts two questions about a built chain to the system and turns the answers into result codes.
 * The first is whether it ends in one of the vendor's roots, with a second, wider try for
 * certificates that carry the vendor's name. The second is whether the system accepts the
 * signatures made with elliptic-curve keys, which it checks pair by pair.
 */
#include "winapi/chain_policies.h"

#include "winapi/certificate_impl.h"
#include "winapi/trust_errors.h"
#include <vyr/trace.h>

namespace crypto::crypto_provider::winapi {

namespace {

using vyr::text::format_hex;

constexpr char kOrganizationOid[] = "2.5.4.10";
constexpr std::u16string_view kVendorOrganization = u"Microsoft Corporation";

bool IsVendorsOwnCertificate(const sys::ChainContext& context)
{
    // Looks only at the first element of the first chain, the end certificate, and each step
    // towards it may be missing.
    if (context.chainCount == 0 || context.chains[0]->elementCount == 0 || !context.chains[0]->elements[0]->certificate)
        return false;

    const auto readOrganization = [&](char16_t* buffer, uint32_t capacity) {
        return api::CertGetNameStringW(context.chains[0]->elements[0]->certificate, sys::kNameAttribute, 0,
                                       kOrganizationOid, buffer, capacity);
    };
    // A longer name would be cut to fit the buffer, so its length is asked for first.
    constexpr uint32_t kLength = kVendorOrganization.size() + 1;
    char16_t organization[kLength] = {};
    // The system counts the closing null, so the 21 characters of the expected name give 22. A
    // missing attribute gives 1 and fails at the first test; another name of 21 characters passes
    // both length tests and fails the comparison.
    return readOrganization(nullptr, 0) == kLength && readOrganization(organization, kLength) == kLength &&
           std::u16string_view(organization, kVendorOrganization.size()) == kVendorOrganization;
}

/// Stores the policy's verdict in `error`. `roots` names the accepted roots for the trace.
vyr::result_t AskVendorRootPolicy(vyr::ITracer* tracer, const sys::ChainContext& context, uint32_t flags,
                                  const char* roots, uint32_t& error)
{
    const sys::PolicyParameters parameters{.flags = flags};
    sys::PolicyStatus status;
    // The return value says only whether the policy could be evaluated. The verdict on the chain
    // is in status.error, so a refused chain still leads to sOK here.
    if (!api::CertVerifyCertificateChainPolicy(sys::kPolicyVendorRoot, &context, &parameters, &status))
        VYR_RETURN(tracer, MapLastErrorToResult(os::LastError()), "cannot validate chain for " << roots);

    error = status.error;
    VYR_TRACE_INFO(tracer, "certificate chain system verification for " << roots << " result: " << format_hex(error));
    return vyr::sOK;
}

} // namespace

vyr::result_t IsSystemRootInternal(vyr::ITracer* tracer, const sys::ChainContext& context)
{
    VYR_TRACE_BEGIN(tracer, Info);
    uint32_t error = 0;
    VYR_PASS_IF_FAILED(AskVendorRootPolicy(tracer, context, 0, "system root", error));
    // The wider set of roots is tried only after a refusal, and its verdict replaces the first
    // one. For other certificates the first refusal stands.
    if (error != 0 && IsVendorsOwnCertificate(context))
    {
        VYR_PASS_IF_FAILED(
            AskVendorRootPolicy(tracer, context, sys::kPolicyAllowApplicationRoot, "system or market root", error));
    }

    if (const vyr::result_t verdict = MapTrustErrorToResult(error); vyr::FAILED(verdict))
        VYR_RETURN_AT(tracer, Info, verdict);
    VYR_RETURN_END(tracer, Info, vyr::sOK);
}

vyr::result_t Verify_Cve_2020_0601_Impl(vyr::ITracer* tracer, const sys::SimpleChain& chain)
{
    VYR_TRACE_BEGIN(tracer, Info);
    // Each round checks element i - 1 with the key of element i, so three elements make two
    // checks. The top element's signature on itself is not checked, and a chain of one element
    // passes at once.
    for (uint32_t i = 1; i < chain.elementCount; ++i)
    {
        const sys::CertContext* subject = chain.elements[i - 1]->certificate;
        const sys::CertContext* issuer = chain.elements[i]->certificate;
        const char* const keyAlgorithm = issuer->info->publicKey.algorithm;
        // The key of the issuer decides, not that of the subject, because the issuer's key made
        // the signature.
        if (!keyAlgorithm || keyAlgorithm != kEllipticCurveKeyOid)
            continue;

        // The first refusal ends the loop and makes the whole chain untrusted.
        if (!api::CryptVerifyCertificateSignatureEx(0, sys::kX509Encoding, sys::kSignatureOfCertificate, subject,
                                                    sys::kSignatureOfCertificate, issuer, 0, nullptr))
        {
            TraceSystemError(tracer, "CryptVerifyCertificateSignatureEx");
            VYR_RETURN(tracer, ProviderResult::Untrusted);
        }
    }
    VYR_RETURN_END(tracer, Info, vyr::sOK);
}

} // namespace crypto::crypto_provider::winapi
