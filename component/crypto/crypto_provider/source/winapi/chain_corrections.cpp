/*
 * Edits the status words of the system's chain context in place, after the engine has built it.
 * CollectSimpleChains first flattens the context into a list of pointers into it, so the context
 * must outlive the list; the two rechecks then walk that list. The time check rewrites both
 * element and chain marks, while the signature check only clears marks and never sets one.
 */
#include "winapi/chain_corrections.h"

#include "internal_factory.h"
#include "winapi/certificate_impl.h"
#include <internal/crypto_provider/certificate_digest_verifier.h>
#include <vyr/trace.h>

namespace crypto::crypto_provider::winapi {

namespace {

void SetTimeValid(sys::TrustStatus& status, bool valid)
{
    status.errors = valid ? status.errors & ~sys::kTrustNotTimeValid : status.errors | sys::kTrustNotTimeValid;
}

bool IsMarked(const sys::TrustStatus& status)
{
    return (status.errors & sys::kTrustNotSignatureValid) != 0;
}

class SignatureRecheck
{
public:
    // One verifier serves all chains of a call. `corrections` is held by reference and added to,
    // so the caller sets its starting value.
    SignatureRecheck(vyr::ITracer* tracer, uint64_t& corrections)
        : tracer_(tracer), verifier_(tracer, GetInternalFactory()->CreateDigestVerifier(tracer)),
          corrections_(corrections)
    {}

    /// A signature that is really bad ends the work on its chain, but is no failure.
    vyr::result_t Run(sys::SimpleChain& chain, uint32_t number)
    {
        // Carries the parent of one round over as the child of the next. With elements 0 and 1 of
        // three marked, 0 is checked against 1, the same object for 1 is then checked against 2,
        // and `corrections` grows by three, the chain's own mark included.
        vyr::intrusive_ptr<ICertificate> child;
        for (uint32_t i = 0; i < chain.elementCount; ++i)
        {
            sys::ChainElement& element = *chain.elements[i];
            if (!IsMarked(element.status))
            {
                // The object carried over belongs to this element, not to the next one, so it must
                // be dropped when the element is skipped.
                child.reset();
                continue;
            }

            const bool isTop = i + 1 == chain.elementCount;
            if (!child)
                VYR_RETURN_IF_FAILED(tracer_, MakeCertificate(element, child.put()));
            // The top element has no parent in the chain and is checked against its own key.
            vyr::intrusive_ptr<ICertificate> parent = child;
            if (!isTop)
                VYR_RETURN_IF_FAILED(tracer_, MakeCertificate(*chain.elements[i + 1], parent.put()));

            // Anything but sOK counts as a bad signature. Marks already cleared further down stay
            // cleared, but the chain keeps its own.
            if (verifier_.VerifyCertificateDigest(child.get(), parent.get()) != vyr::sOK)
            {
                VYR_TRACE_INFO(tracer_, "Chain #" << number << ", cert #" << i << ": Bad child signature indeed.");
                return vyr::sOK;
            }
            ClearMark(element.status);
            // The signature has just been verified with the certificate's own key, which is what
            // this bit tells.
            if (isTop)
                element.status.info |= sys::kTrustSelfSigned;
            VYR_TRACE_INFO(tracer_, "Chain #" << number << ", cert #" << i << ": Good child signature, corrected!");
            child = std::move(parent);
        }

        // Reached only when every marked element has passed.
        ClearMark(chain.status);
        VYR_TRACE_INFO(tracer_, "Chain #" << number << ": All certificate signatures are good, corrected!");
        return vyr::sOK;
    }

private:
    vyr::result_t MakeCertificate(const sys::ChainElement& element, ICertificate** certificate) const
    {
        return CreateNewCertificate(tracer_, element.certificate, nullptr, certificate);
    }

    void ClearMark(sys::TrustStatus& status)
    {
        status.errors &= ~sys::kTrustNotSignatureValid;
        ++corrections_;
    }

    vyr::ITracer* tracer_;
    CertificateDigestVerifier verifier_;
    uint64_t& corrections_;
};

} // namespace

vyr::result_t CollectSimpleChains(vyr::ITracer* tracer, const sys::ChainContext& context, SimpleChains& chains)
{
    // Numbers start again at 0 in each context, so they are not unique in the list.
    for (uint32_t i = 0; i < context.chainCount; ++i)
        chains.push_back({context.chains[i], i});
    for (const sys::ChainContext* alternative : std::span(context.lowerQuality, context.lowerQualityCount))
    {
        if (!alternative)
            VYR_RETURN_RESULT(tracer, vyr::errUnexpected);
        VYR_RETURN_IF_FAILED(tracer, CollectSimpleChains(tracer, *alternative, chains));
    }
    return vyr::sOK;
}

void RecheckTimeValidity(const SimpleChains& chains, sys::FileTime time)
{
    for (const auto& [chain, number] : chains)
    {
        // A single element outside its period marks the whole chain; a chain without elements ends
        // up as valid.
        bool allValid = true;
        for (sys::ChainElement* element : std::span(chain->elements, chain->elementCount))
        {
            const sys::CertInfo& info = *element->certificate->info;
            // For a period from 100 to 200, time 200 is valid and 201 is not.
            const bool valid = info.notBefore <= time && time <= info.notAfter;
            SetTimeValid(element->status, valid);
            allValid = allValid && valid;
        }
        SetTimeValid(chain->status, allValid);
    }
}

vyr::result_t RecheckCertificateSignatures(vyr::ITracer* tracer, const SimpleChains& chains, uint64_t& corrections)
{
    SignatureRecheck recheck(tracer, corrections);
    for (const auto& [chain, number] : chains)
    {
        // The chain's own mark decides: without it the elements are not looked at.
        if (IsMarked(chain->status))
            VYR_PASS_IF_FAILED(recheck.Run(*chain, number));
    }
    return vyr::sOK;
}

} // namespace crypto::crypto_provider::winapi
