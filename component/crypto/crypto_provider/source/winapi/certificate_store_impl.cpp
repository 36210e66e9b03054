/*
 * Wraps a system certificate store and keeps beside it an index from which issuers are looked up
 * by key identifier. The constructor walks the whole store once to fill the index; later additions
 * and deletions of single certificates change the system store first and the index only after that
 * has succeeded. A search for issuers takes thumbprints from the index and then fetches each
 * certificate from the store, so the two have to agree. Walks share Advance, and EnumerationResult
 * tells a normal end from a failure by the thread's last error.
 */
#include "winapi/certificate_store_impl.h"

#include "winapi/certificate_impl.h"
#include "winapi/trust_errors.h"
#include <crypto/asn1/der/certificate.h>
#include <vyr/framework.h>

namespace crypto::crypto_provider::winapi {

using vyr::text::format_hex;
using vyr::text::hex_bytes;

CertificateStoreImpl::CertificateStoreImpl(vyr::ITracer* tracer, CertStoreHolder store)
    : tracer_(tracer), store_(std::move(store))
{
    VYR_CHECK_RESULT(Init());
}

vyr::result_t CertificateStoreImpl::Init()
{
    if (!store_)
        VYR_RETURN_RESULT(tracer_, vyr::errInvalidArgument);

    // The holder is null at first, which makes Advance start with the first certificate, and null
    // again when the loop ends.
    for (CertContextHolder context; Advance(context);)
    {
        IssuerIndex entries;
        // One certificate that cannot be parsed must not make the whole store unusable, so
        // errInvalidArgument is only traced and `entries` stays as constructed. Any other failure
        // ends the construction.
        if (const vyr::result_t result = MakeIndexEntries(*context, entries); result == vyr::errInvalidArgument)
            VYR_TRACE_WARNING(tracer_, "Malformed certificate ignored.");
        else
            VYR_RETURN_IF_FAILED(tracer_, result);
        index_.Add(std::move(entries));
    }
    // Has to follow the loop directly, because it reads the last error that the final Advance
    // left.
    return EnumerationResult();
}

vyr::result_t CertificateStoreImpl::AddCertificate(ICertificate* certificate)
try
{
    if (!certificate)
        VYR_RETURN(tracer_, vyr::errInvalidArgument);
    vyr::intrusive_ptr<IInternalCertificate> internal;
    VYR_RETURN_IF_FAILED(tracer_, vyr::QueryInterface(certificate, internal.put()));

    // The entries are made before the store is touched, so a certificate that cannot be indexed is
    // refused without having been added.
    IssuerIndex entries;
    VYR_PASS_IF_FAILED(MakeIndexEntries(*internal->GetCertificateContext(), entries));
    const vyr::result_t result = AddToSystemStore(internal->GetCertificateContext());
    // sFalse means that the store already had the certificate; the index is then left as it is,
    // and the caller still gets sFalse.
    if (result == vyr::sOK)
        index_.Add(std::move(entries));
    return result;
}
VYR_CATCH_ALL(tracer_)

vyr::result_t CertificateStoreImpl::AddCertificates(const CertContexts& contexts)
{
    // A certificate that is already there gives sFalse, which is no failure, so the loop goes on.
    // After a real failure the contexts added before it stay in the store.
    for (const sys::CertContext* context : contexts)
        VYR_PASS_IF_FAILED(AddToSystemStore(context));
    return vyr::sOK;
}

vyr::result_t CertificateStoreImpl::DeleteCertificate(ICertificate* certificate)
try
{
    vyr::Bytes wanted;
    VYR_RETURN_IF_FAILED(tracer_, certificate->GetThumbprint(HashType::Sha1, &wanted),
                         "Cannot get certificate thumbprint.");

    // Compares SHA-1 thumbprints rather than pointers, so any object for the same encoded
    // certificate will do to name the one to delete.
    for (CertContextHolder context; Advance(context);)
    {
        vyr::Bytes thumbprint;
        VYR_RETURN_IF_FAILED(
            tracer_, common::GetCertificateThumbprint(tracer_, HashType::Sha1, ToRange(context->encoded), &thumbprint));
        // Ownership of the context moves on, and the walk ends here, since the deletion uses the
        // context up.
        if (thumbprint == wanted)
            return EraseCertificate(std::move(context));
    }
    // Not found may be reported only when the walk reached the end of the store; a broken
    // enumeration returns its own error instead.
    VYR_PASS_IF_FAILED(EnumerationResult());
    VYR_TRACE_ERROR(tracer_, "certificate not found in store");
    return vyr::errNotFound;
}
VYR_CATCH_ALL(tracer_)

vyr::result_t CertificateStoreImpl::FindIssuerCandidateOf(ICertificate* certificate, Certificates* candidates)
try
{
    vyr::ByteRange body;
    VYR_RETURN_IF_FAILED(tracer_, certificate->GetBody(&body), "Cannot get certificate body");
    CertificateParts parts;
    // The search goes by the authority key identifier of the given certificate, which is matched
    // against what MakeIndexEntries took from the subject side of the stored ones.
    if (!asn1::der::GetAuthorityKeyIdentifier(body, parts))
        VYR_RETURN(tracer_, vyr::errInvalidArgument, "ExtractSearchablePartsFromCertificate() failed.");

    // Collected in a local first, so that the caller's list stays unchanged if one lookup fails.
    Certificates found;
    for (const vyr::Bytes& thumbprint : index_.FindIssuers(tracer_, parts))
        VYR_PASS_IF_FAILED(FindByThumbprint(thumbprint, found.emplace_back().put()));
    *candidates = std::move(found);
    // Finding no candidate is a success with its own code, sFalse, so callers that test only for
    // failure must also expect an empty list.
    return candidates->empty() ? vyr::sFalse : vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

vyr::result_t CertificateStoreImpl::GetAllCertificates(Certificates* certificates)
try
{
    Certificates all;
    for (CertContextHolder context; Advance(context);)
    {
        vyr::intrusive_ptr<ICertificate> certificate;
        // A certificate that cannot be made into an object is left out, and the rest are still
        // returned. The null stands for the trust status, which exists only for certificates of a
        // chain.
        const vyr::result_t result = CreateNewCertificate(tracer_, context.get(), nullptr, certificate.put());
        if (vyr::SUCCEEDED(result))
            all.push_back(std::move(certificate));
        else
            VYR_TRACE_ERROR(tracer_,
                            "result=" << vyr::FormatResult(result) << ", message=Malformed certificate ignored.");
    }
    const uint32_t error = os::LastError();
    VYR_TRACE_DEBUG(tracer_, "Error of CertEnumCertificatesInStore:" << format_hex(error));
    *certificates = std::move(all);
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

vyr::result_t CertificateStoreImpl::MakeIndexEntries(const sys::CertContext& context, IssuerIndex& entries) const
{
    const vyr::ByteRange body = ToRange(context.encoded);
    vyr::Bytes thumbprint;
    VYR_RETURN_IF_FAILED(tracer_, common::GetCertificateThumbprint(tracer_, HashType::Sha1, body, &thumbprint));

    SubjectCertificateParts parts;
    if (!asn1::der::GetSubjectKeyIdentifier(body, parts))
    {
        VYR_RETURN_RESULT(tracer_, vyr::errInvalidArgument,
                          "ExtractIndexablePartsFromCertificate() failed. certificate=" << hex_bytes(body));
    }
    // Assigned last, so on every failure above the caller's `entries` keeps its former value.
    entries = IssuerIndex(parts, thumbprint);
    return vyr::sOK;
}

vyr::result_t CertificateStoreImpl::AddToSystemStore(const sys::CertContext* context)
{
    // With this disposition the system refuses a certificate when the store holds the same or a
    // newer one, and reports that as an existing object. The caller keeps its own context either
    // way.
    if (api::CertAddCertificateContextToStore(store_.get(), context, sys::kStoreAddNewer, nullptr))
        return vyr::sOK;
    // Read before anything else is called, since another system call may overwrite the last error.
    const uint32_t error = os::LastError();
    if (error == sys::kErrorObjectExists)
        return vyr::sFalse;
    VYR_RETURN_RESULT(tracer_, MapLastErrorToResult(error), " cannot add certificate to store: " << format_hex(error));
}

vyr::result_t CertificateStoreImpl::EraseCertificate(CertContextHolder context)
{
    // Needed before the deletion: the entries are computed from the encoded bytes of the context,
    // which is gone afterwards.
    IssuerIndex entries;
    VYR_PASS_IF_FAILED(MakeIndexEntries(*context, entries));
    // The system frees the context even when the deletion fails, so the holder has to give it up
    // here or it would be freed twice.
    if (!api::CertDeleteCertificateFromStore(context.release()))
    {
        const uint32_t error = os::LastError();
        VYR_RETURN(tracer_, MapLastErrorToResult(error),
                   " cannot delete certificate from store: " << format_hex(error));
    }
    index_.Remove(entries);
    return vyr::sOK;
}

vyr::result_t CertificateStoreImpl::FindByThumbprint(const vyr::Bytes& thumbprint, ICertificate** certificate) const
{
    // The blob only points at the bytes of `thumbprint`, which must stay alive during the search.
    const sys::Blob hash{thumbprint.data(), thumbprint.size()};
    const CertContextHolder context(
        api::CertFindCertificateInStore(store_.get(), sys::kAnyAsnEncoding, 0, sys::kFindBySha1Hash, &hash, nullptr));
    // The thumbprint came from the index, so its absence means that index and store disagree. That
    // is an unexpected state and not an empty result.
    if (!context)
        VYR_RETURN(tracer_, vyr::errUnexpected, "Thumbprint " << hex_bytes(thumbprint) << " not found in store.");
    VYR_RETURN_IF_FAILED(tracer_, CreateNewCertificate(tracer_, context.get(), nullptr, certificate));
    return vyr::sOK;
}

bool CertificateStoreImpl::Advance(CertContextHolder& context) const
{
    // The system frees the context passed in, also at the end of the store, hence release() and
    // not get(). The holder then owns the next one.
    context.reset(api::CertEnumCertificatesInStore(store_.get(), context.release()));
    return context != nullptr;
}

vyr::result_t CertificateStoreImpl::EnumerationResult() const
{
    const uint32_t error = os::LastError();
    if (error == sys::kErrorObjectNotFound)
        return vyr::sOK;
    VYR_RETURN_RESULT(tracer_, MapLastErrorToResult(error),
                      " cannot enum certificates in store: " << format_hex(error));
}

vyr::result_t CreateInMemoryCertificateStore(vyr::ITracer* tracer, ICertificateStore** store)
try
{
    // A new memory store is empty, so the constructor's walk ends at once with the "not found"
    // error, which counts as success.
    CertStoreHolder handle(
        api::CertOpenStore(sys::kStoreProviderMemory, sys::kAnyAsnEncoding, 0, sys::kStoreCreateNew, nullptr));
    if (!handle)
        VYR_RETURN_RESULT(tracer, ResultOfFailedCall(), " cannot create in-memory store");
    *store = vyr::MakeObject<CertificateStoreImpl>(tracer, std::move(handle)).detach();
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer)

vyr::result_t OpenSystemStore(vyr::ITracer* tracer, const vyr::u16string_t& name, uint32_t flags,
                              ICertificateStore** store)
try
{
    // The flags go to the system as they are and say, among other things, which store location is
    // meant.
    CertStoreHolder handle(api::CertOpenStore(sys::kStoreProviderSystem, 0, 0, flags, name.c_str()));
    if (!handle)
        VYR_RETURN_RESULT(tracer, ResultOfFailedCall(), " cannot open store '" << name << "'");
    *store = vyr::MakeObject<CertificateStoreImpl>(tracer, std::move(handle)).detach();
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer)

} // namespace crypto::crypto_provider::winapi
