/*
 * Judges a file by the system's catalogues in steps that the caller drives: CalculateFileHashes
 * gives the digests, SearchHash gives the catalogues that list one digest, and VerifyHashByCatalog
 * has the system judge the file by one of those catalogues. Nothing is remembered between the
 * steps, so the caller carries the digest and the catalogue path from one call to the next.
 * Exceptions inside these steps are turned into result codes.
 */
#include "winapi/catalogue_verifier_impl.h"

#include "winapi/catalog_contexts.h"
#include "winapi/file_verification_result_impl.h"
#include <vyr/framework.h>
#include <vyr/native_file.h>
#include <vyr/text/encoding.h>

namespace crypto::crypto_provider::winapi {

CatalogueVerifierImpl::CatalogueVerifierImpl(vyr::ITracer* tracer, vyr::intrusive_ptr<ISystemCatalogSearch> search,
                                             CatalogueSearch whose)
    : tracer_(tracer), search_(std::move(search)), calculator_(CreateSystemHashCalculator(tracer, whose))
{}

vyr::result_t CatalogueVerifierImpl::CalculateFileHashes(const VerifiedFile& file, vyr::vector_t<vyr::Bytes>* hashes)
try
{
    VYR_TRACE_BEGIN(tracer_, Debug);
    vyr::NativeFile opened;
    // A handle that the caller opened may stand at any position, so it is moved back to the start
    // before hashing. A file opened here from its path already stands there. `opened` stays
    // invalid in the first case, and the Calculate call below picks its handle by that.
    if (file.handle.IsOpen())
        VYR_PASS_IF_FAILED(Rewind(file.handle));
    else
        VYR_RETURN_IF_FAILED(tracer_,
                             opened.Open(file.path, vyr::kReadSharingAll, vyr::CreateDisposition::OpenExisting),
                             "cannot open verified file");

    VYR_RETURN_IF_FAILED(tracer_, calculator_->Calculate(opened.is_valid() ? opened.Handle() : file.handle, *hashes),
                         "cannot calculate hash of verified file");
    VYR_RETURN_END(tracer_, Debug, vyr::sOK);
}
VYR_CATCH_ALL(tracer_)

vyr::result_t CatalogueVerifierImpl::SearchHash(vyr::ByteRange hash, vyr::vector_t<vyr::u16string_t>* catalogues)
try
{
    // The size alone selects the type: 20 bytes mean SHA-1 and 32 mean SHA-256, while a digest of
    // 48 bytes ends here with errNotSupported and leaves the caller's list as it was.
    const HashType type = CatalogHashType(hash.size());
    if (type == HashType::None)
        VYR_RETURN(tracer_, vyr::errNotSupported, "Unsupported hash type with size:" << hash.size());

    // A search that finds nothing leaves the list alone, and an earlier answer must not pass for this one.
    catalogues->clear();
    VYR_RETURN_IF_FAILED(tracer_, search_->SearchCatalog(type, hash, catalogues));
    // sFalse is no failure: the search worked, but no catalogue lists the hash. A caller that must
    // tell the two apart compares with sOK.
    return catalogues->empty() ? vyr::sFalse : vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

vyr::result_t CatalogueVerifierImpl::VerifyHashByCatalog(const VerifiedFile& file, vyr::ByteRange hash,
                                                         const vyr::u16string_t& catalogue,
                                                         IFileVerificationResult** result)
try
{
    const vyr::u16string_t memberTag = vyr::text::ToUtf16(vyr::Format(vyr::text::hex_bytes(hash)));
    // The structure only borrows its pointers, so the tag has to be a named local that lives until
    // the system has answered.
    const sys::CatalogMemberSubject member{.catalogPath = catalogue.c_str(),
                                           .memberTag = memberTag.c_str(),
                                           .memberPath = file.path.c_str(),
                                           .memberFile = HandleOf(file),
                                           .memberHash = {hash.data(), hash.size()}};
    TrustVerdict verdict = AskSystemTrust({.subjectKind = sys::kSubjectCatalogMember, .catalogMember = &member});
    VYR_TRACE_INFO(tracer_, "catalog signature verification result: " << vyr::text::format_hex(verdict.code));
    // An unreadable file says nothing about the signature, so it becomes an error without a result
    // object. Other verdicts, good or bad, go into the result, and the caller has to look there
    // for the answer.
    if (verdict.code == sys::kErrorFileUnreadable)
        VYR_RETURN(tracer_, vyr::errAccessDenied, " cannot access verified file");
    return MakeVerificationResult(tracer_, std::move(verdict), result);
}
VYR_CATCH_ALL(tracer_)

vyr::result_t CatalogueVerifierImpl::GetRequiredHashTypes(vyr::vector_t<hash::HashClassId>* hashTypes)
try
{
    *hashTypes = calculator_->GetHashTypes();
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

vyr::result_t CatalogueVerifierImpl::Rewind(os::File& file) const
{
    uint64_t position = 0;
    const os::Error error = file.Seek(os::Origin::Begin, 0, position);
    if (error == os::Error::None)
        return vyr::sOK;
    VYR_TRACE_ERROR(tracer_, "CalculateFileHash: error in SetFilePointerEx: " << vyr::text::hex(error));
    return vyr::ResultFromOsError(error);
}

} // namespace crypto::crypto_provider::winapi
