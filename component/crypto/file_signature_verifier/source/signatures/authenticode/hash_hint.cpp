/*
 * Carries file digests between a hint, which is an id with its bytes, and the record's slots, with
 * kHashSlots telling which member holds which kind. A hint with the id Combined is decoded into
 * entries that fill one slot each; another id fills a single slot. Writing goes the opposite way
 * and picks the form by the number of filled slots. CompareWithContentHash works on the verdict
 * instead, setting the digest that the signature states against a calculated one.
 */
#include "signatures/authenticode/hash_hint.h"

#include "hash_slots.h"
#include "signatures/authenticode/combined_hash.h"

#include <vyr/framework.h>

#include <algorithm>

namespace filesystem_services::authenticode {
namespace {

// Serves both a plain hint and each entry of a combined one. An entry is not decoded again, so
// combined hints do not nest. A kind without a slot is an error and is not skipped.
vyr::result_t ReadSingleHash(vyr::ITracer* tracer, FileHashType kind, vyr::ByteRange digest, FileHashes& hashes)
{
    const HashSlot* const slot = FindHashSlot(kind);
    if (!slot)
        return vyr::errUnspecified;
    if (kind == FileHashType::Formal && digest.size() != GetHashSize(kind))
        VYR_RETURN(tracer, vyr::errInvalidSize);
    FillHashSlot(hashes, *slot, digest);
    return vyr::sOK;
}

vyr::result_t ReadCombinedHash(vyr::ITracer* tracer, vyr::ByteRange blob, FileHashes& hashes)
{
    vyr::vector_t<TypedHash> entries;
    VYR_PASS_IF_FAILED(DecodeHashHint(blob, entries));
    // Slots are filled entry by entry, so when one entry fails, those before it remain filled.
    for (const TypedHash& entry : entries)
        VYR_PASS_IF_FAILED(ReadSingleHash(tracer, entry.kind, entry.digest, hashes));
    return vyr::sOK;
}

vyr::result_t InternalReadFileHashHint(vyr::ITracer* tracer, const HashValue& hint, FileHashes& hashes)
{
    const FileHashType kind{hint.id};
    return kind == FileHashType::Combined ? ReadCombinedHash(tracer, hint.digest, hashes)
                                          : ReadSingleHash(tracer, kind, hint.digest, hashes);
}

vyr::result_t WriteCombinedHash(vyr::ITracer* tracer, const FileHashes& hashes, HashValue& hint)
{
    CombinedHashWriter writer;
    for (const HashSlot& slot : kHashSlots)
    {
        const HashValue& hash = hashes.*slot.value;
        if (hash.digest.empty())
            continue;
        // A content hash is written under the id it carries, because its slot does not fix the
        // algorithm; the others go under the kind of their slot.
        VYR_RETURN_IF_FAILED(tracer, slot.purpose == HashPurpose::Content ? writer.AppendHash(hash)
                                                                          : writer.Append(slot.kind, hash.digest));
    }
    hint = {ToHashId(FileHashType::Combined), writer.Take()};
    return vyr::sOK;
}

} // namespace

vyr::result_t ReadFileHashHint(vyr::ITracer* tracer, SignatureVerificationData& data)
{
    const HashValue& hint = data.settings->hashHint;
    // Empty bytes mean that there is no hint, whatever the id says.
    if (hint.digest.empty())
    {
        VYR_TRACE_DEBUG(tracer, "Hash hint is not provided.");
        return vyr::errNotInitialized;
    }

    VYR_RETURN_IF_FAILED(tracer, InternalReadFileHashHint(tracer, hint, data),
                         "Failed to read hash hint. Type:" << vyr::text::format_hex(hint.id)
                                                           << ", Value size:" << hint.digest.size());
    VYR_TRACE_DEBUG(tracer, "Hash hint is loaded.");
    return vyr::sOK;
}

vyr::result_t WriteFileHashHint(vyr::ITracer* tracer, SignatureVerificationData& data)
{
    const auto isFilled = [&data](const HashSlot& slot) { return !(data.*slot.value).digest.empty(); };
    const HashSlot* const end = std::end(kHashSlots);
    const HashSlot* const first = std::find_if(std::begin(kHashSlots), end, isFilled);
    // With no filled slot the result's hint is left as it was, and that is a success.
    if (first == end)
        return vyr::sOK;
    // The search starts behind the first filled slot, which exists by now. If slots 0 and 2 are
    // filled, slot 2 is found and the combined form is written; if only slot 2 is, the search
    // finds nothing and the plain form below is used.
    if (std::any_of(first + 1, end, isFilled))
        return WriteCombinedHash(tracer, data, data.result->hashHint);

    data.result->hashHint = {ToHashId(first->kind), (data.*first->value).digest};
    return vyr::sOK;
}

vyr::result_t CompareWithContentHash(vyr::ITracer* tracer, const HashValue& calculated, SignatureVerificationData& data)
{
    const HashValue& expected = data.signatureDetails.fileDigest;
    // Digests of different sizes, say 20 and 32 bytes, cannot come from the same algorithm, so
    // this is reported as an encoding error and not as tampering.
    if (expected.digest.size() != calculated.digest.size())
    {
        VYR_TRACE_INFO(tracer, "Invalid size of hashes! Expected type: "
                                   << expected.id << ", Expected size: " << expected.digest.size()
                                   << ", Provided size: " << calculated.digest.size());
        return data.SetResultByCode(ProviderResult::EncodingError);
    }
    if (expected.digest != calculated.digest)
    {
        VYR_TRACE_INFO(tracer, "signature hash doesn't match for hash type " << expected.id);
        data.MarkTampered();
    }
    // A mismatch also ends here: it is a finding about the file and is told by the record's
    // verdict, not by the return code.
    return vyr::sOK;
}

} // namespace filesystem_services::authenticode
