/*
 * Finds the catalogue digests of a file, has a hash verifier look them up one by one, and keeps
 * the best verdict in the caller's record. The verifier is fetched for each call, because the
 * record's settings decide which kind is used. Both lookups end in the same loop, which judges
 * each digest on a candidate of its own, so a worse answer never overwrites a better one. The
 * processor keeps no results itself: digests, hints and flags all live in the record.
 */
#include "signatures/authenticode/catalogue_processor.h"

#include "internal_factory.h"
#include "signatures/authenticode/catalogue_file.h"
#include "signatures/authenticode/combined_hash.h"

#include <vyr/framework.h>

namespace filesystem_services::authenticode {
namespace {

/// Appends the hint's catalogue digests, or none when it cannot be read to its end.
vyr::result_t SplitHash(const HashValue& hint, vyr::vector_t<vyr::Bytes>& hashes)
{
    // A combined hint is decoded into several typed digests, while a single one becomes the only
    // part. Md2 has to be named apart from the kinds that have a slot, and is accepted although
    // the filter below drops it.
    const FileHashType kind{hint.id};
    vyr::vector_t<TypedHash> parts;
    if (kind == FileHashType::Combined)
        VYR_PASS_IF_FAILED(DecodeHashHint(hint.digest, parts));
    else if (FindHashSlot(kind) || kind == FileHashType::Md2)
        parts.push_back({kind, hint.digest});
    else
        return vyr::errInvalidArgument;

    for (TypedHash& part : parts)
    {
        // Other kinds are dropped without an error, so a hint that holds no catalogue digest gives
        // sOK and adds nothing.
        if (part.kind == FileHashType::Sha1ForCatalog || part.kind == FileHashType::Sha256ForCatalog)
            hashes.push_back(std::move(part.digest));
    }
    return vyr::sOK;
}

// Marks the hints from index first on. With two hints present before the lookup and three after
// it, only index 2 is marked, and the earlier ones keep their source.
void MarkHintsAsCatalogue(vyr::vector_t<SignatureHints>& hints, std::size_t first)
{
    for (std::size_t index = first; index < hints.size(); ++index)
        hints[index].source = SignatureSource::Catalogue;
}

} // namespace

vyr::result_t CatalogueProcessor::GetRequiredHashTypes(const SignatureVerificationData& data,
                                                       HashIdList& hashTypes) const
{
    vyr::intrusive_ptr<IHashVerifier> verifier;
    const vyr::result_t found = GetCatalogueVerifier(data, verifier);
    // An absent cache is an ordinary state, so this code is singled out before the macro below
    // would return it as a failure. The list is cleared because the caller may pass one that is
    // already filled.
    if (found == vyr::errInterfaceNotSupported)
    {
        VYR_TRACE_DEBUG(tracer_, "Catalog cache is absent");
        hashTypes.clear();
        return vyr::sFalse;
    }

    VYR_RETURN_IF_FAILED(tracer_, found, "GetCatalogueVerifier() failed");
    VYR_RETURN_IF_FAILED(tracer_, verifier->GetRequiredHashTypes(&hashTypes));
    VYR_TRACE_DEBUG(tracer_, "Catalog required hash types: " << InBraces(hashTypes));
    return vyr::sOK;
}

vyr::result_t CatalogueProcessor::VerifySignatureByCatalogue(const VerifiedFile& file,
                                                             SignatureVerificationData& data) const
{
    vyr::intrusive_ptr<IHashVerifier> verifier;
    VYR_RETURN_IF_FAILED(tracer_, GetCatalogueVerifier(data, verifier));
    VYR_TRACE_INFO(tracer_, "Signature verification for \"" << file.path << "\" file.");

    vyr::vector_t<vyr::Bytes> hashes = GetKnownHashes(data);
    // The file is hashed only as the last resort, and only if the record asks for catalogue
    // digests. Otherwise the list stays empty, no lookup is made, and the record's present verdict
    // is returned.
    if (hashes.empty() && !data.requiredCatalogHashIds.empty())
        VYR_PASS_IF_FAILED(CalculateHashes(*verifier, file, data, hashes));

    // The views point into hashes, which must stay alive and unchanged until the lookups are done.
    const vyr::vector_t<vyr::ByteRange> views(hashes.begin(), hashes.end());
    return InternalVerifyHashByCatalog(*verifier, &file, views, data);
}

vyr::result_t CatalogueProcessor::VerifyHashesByCatalogue(const VerifiedFile* file,
                                                          const vyr::vector_t<vyr::ByteRange>& hashes,
                                                          SignatureVerificationData& data) const
{
    vyr::intrusive_ptr<IHashVerifier> verifier;
    VYR_RETURN_IF_FAILED(tracer_, GetCatalogueVerifier(data, verifier));
    return InternalVerifyHashByCatalog(*verifier, file, hashes, data);
}

vyr::result_t CatalogueProcessor::GetCatalogueVerifier(const SignatureVerificationData& data,
                                                       vyr::intrusive_ptr<IHashVerifier>& verifier) const
{
    const HashVerifierType type = data.HasSetting(VerificationFlag::DontUseSystemCatalogueCache)
                                      ? HashVerifierType::Custom
                                      : HashVerifierType::Default;
    VYR_RETURN_IF_FAILED(tracer_, crypto::fsv::GetInternalFactory()->GetHashVerifier(
                                      locator_.get(), tracer_, data.cryptoProvider.get(), type, verifier));
    return vyr::sOK;
}

vyr::vector_t<vyr::Bytes> CatalogueProcessor::GetKnownHashes(const SignatureVerificationData& data) const
{
    vyr::vector_t<vyr::Bytes> hashes;
    AppendCatalogueHashes(data, hashes);

    const HashValue& hint = data.settings->hashHint;
    // The hint counts only when the record itself gave no digest, so the two sources are never
    // mixed.
    if (hashes.empty() && FileHashType{hint.id} != FileHashType::Empty && !hint.digest.empty())
    {
        VYR_TRACE_INFO(tracer_, "Trying to reuse hash hint...");
        // A hint that cannot be split is traced and otherwise ignored. The list is then still
        // empty, which lets VerifySignatureByCatalogue fall back to hashing the file.
        VYR_TRACE_IF_FAILED(tracer_, Error, SplitHash(hint, hashes), "Failed to split hash of type=" << hint.id);
    }
    return hashes;
}

vyr::result_t CatalogueProcessor::CalculateHashes(IHashVerifier& verifier, const VerifiedFile& file,
                                                  SignatureVerificationData& data,
                                                  vyr::vector_t<vyr::Bytes>& hashes) const
{
    VYR_TRACE_INFO(tracer_, "Trying to calculate hashes...");
    vyr::vector_t<vyr::Bytes> calculated;
    VYR_RETURN_IF_FAILED(tracer_, verifier.CalculateFileHashes(file, &calculated), "Cannot calculate hashes for file!");

    for (vyr::Bytes& digest : calculated)
    {
        // The verifier returns bare digests, so the size has to tell the algorithm: 20 bytes is
        // SHA-1 and 32 is SHA-256. A digest of another size is traced and skipped, and the rest
        // are still used.
        const HashSlot* slot = FindCatalogueHashSlot(digest.size());
        if (!slot)
        {
            VYR_TRACE_ERROR(tracer_, "Unexpected hash size! Size:" << digest.size());
            continue;
        }

        // The digest was taken by the rules of the file's format, which this caller wants left out of its hint.
        if (data.IsFileTypeDetectionAllowed())
            FillHashSlot(data, *slot, digest);
        VYR_TRACE_INFO(tracer_,
                       "Calculated " << (slot->algorithm == HashClassId::Sha1 ? "sha1" : "sha256") << " hash!");
        // Moving empties the digest, so this comes after the slot has been filled from it.
        hashes.push_back(std::move(digest));
    }
    return vyr::sOK;
}

vyr::result_t CatalogueProcessor::InternalVerifyHashByCatalog(IHashVerifier& verifier, const VerifiedFile* file,
                                                              const vyr::vector_t<vyr::ByteRange>& hashes,
                                                              SignatureVerificationData& data) const
{
    // Remembered before the loop so that only hints added by these lookups are marked as coming
    // from a catalogue.
    const std::size_t earlierHints = data.signatureHints ? data.signatureHints->size() : 0;
    // Gathered apart from the candidates, because the flags of a candidate that is not taken are
    // lost with it. A skipped search must show in the record even when no verdict was replaced.
    VerificationResultFlags searchSkipped;
    bool taken = false;
    for (const vyr::ByteRange hash : hashes)
    {
        // Tested before the first digest too, so a record whose verdict is already settled causes
        // no lookup.
        if (!data.IsFurtherVerificationNeeded())
            break;

        VYR_TRACE_DEBUG(tracer_, "checking hash by catalogVerifier, hash=" << vyr::text::hex_bytes{hash});
        CandidateVerification candidate(data);
        vyr::result_t result = verifier.VerifyHash(file, hash, candidate.data);
        // The failure becomes a verdict on the candidate where the code allows it. A code that
        // still fails is traced, and the loop goes on, so one bad lookup does not stop the other
        // digests from being tried.
        if (vyr::FAILED(result))
            result = candidate.data.SetResultByCode(result);
        if (vyr::FAILED(result))
            VYR_TRACE_ERROR(tracer_,
                            "CatalogueProcessor::InternalVerifyHashByCatalog() failed: " << vyr::FormatResult(result));
        else
            searchSkipped |= candidate.result.flags & ResultFlag::CatalogSearchSkipped;

        if (data.IsVerdictLowerThan(candidate.data))
        {
            VYR_TRACE_INFO(tracer_, "### set this " << (candidate.data.IsSigned() ? "signature" : "result")
                                                    << " as primary: " << candidate.result.flags);
            data.TakeResultFrom(candidate.data);
            taken = true;
        }
    }

    data.Flags().Set(searchSkipped);
    if (data.signatureHints)
        MarkHintsAsCatalogue(*data.signatureHints, earlierHints);
    // Without a taken candidate the verdict came from elsewhere, and even a signed record must not
    // be flagged as verified by catalogue.
    if (taken)
    {
        if (data.currentSignatureHints)
            data.currentSignatureHints->source = SignatureSource::Catalogue;
        if (data.IsSigned())
            data.Flags().Set(ResultFlag::Catalog);
        VYR_TRACE_INFO(tracer_, "Catalog verification result flags: " << data.Flags());
    }
    return data.Verdict();
}

} // namespace filesystem_services::authenticode
