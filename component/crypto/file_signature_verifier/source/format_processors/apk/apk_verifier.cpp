#include "format_processors/apk/apk_verifier.h"

#include "covered_ranges.h"
#include "format_processors/apk/apk_digest_calculator.h"
#include "format_processors/content_marker.h"
#include "format_processors/jar/jar_content.h"
#include "format_processors/zip/entry_reading.h"

#include <vyr/framework.h>

#include <algorithm>

namespace filesystem_services::authenticode::apk {
namespace {

using enum ZipVerifyStatus;

/// A scheme starts with the length of its signers, and is held in memory.
constexpr std::uint64_t kMinSchemaSize = sizeof(std::uint32_t);
/// A signer's certificates, digests and signatures take a few kB, some tens with the lineage of a rotated key; a
/// scheme beyond a megabyte is no real one, and refusing it bounds what the file can make us hold.
constexpr std::uint64_t kMaxSchemaSize = 1 << 20;

/// The signing block lies outside the content digests, so of it only what the verified signers sign or verified is
/// vouched for, in the value `bytes` of the scheme that was verified. The rest lies open: other pairs, whatever their
/// id, other signatures, padding and the block's own fields, where bsdtar reading from a pipe finds local headers as
/// anywhere in the archive.
UncoveredRoom FindSigningBlockRoom(const ApkParts& parts, const SchemaLocation& value, vyr::ByteRange bytes,
                                   vyr::range_t<const vyr::ByteRange> covered)
{
    CoveredRanges signedParts;
    for (const vyr::ByteRange part : covered)
        signedParts.Add(value.offset + static_cast<std::uint64_t>(part.data() - bytes.data()), part.size());
    UncoveredRoom room;
    // 7z -tzip opens the archive by its directory, and reads only the local records that it names.
    room.OpensAs(UncoveredArchive::ZipLocalHeader);
    signedParts.DeclareTheRest(parts.signingBlockOffset, parts.centralDirectoryOffset, room);
    return room;
}

/// Why some reader takes an entry for another name or kind of file than the signer wrote, or finds one that the
/// directory does not list: bsdtar from a pipe reads the local records from the start, those between the listed ones
/// and in front of them too, and after a deflate stream that ends before its compressed size, and the digests vouch
/// for them as much as for the listed ones. What the signing block holds is its room, which the guard searches.
const char* FindMisreading(IStreamReader& reader, const ApkParts& parts)
{
    if (const char* found =
            zip::FindMisreadEntry(reader, reader, parts.centralDirectoryOffset, parts.endOfCentralDirectoryOffset, 0))
        return found;
    std::optional<vyr::vector_t<zip::CentralHeader>> headers =
        zip::ReadCentralHeaders(reader, parts.centralDirectoryOffset, parts.endOfCentralDirectoryOffset);
    if (!headers)
        return "the local records leave room for one that the directory does not list, which bsdtar from a pipe reads";
    const StreamReading streams{reader};
    return FindRecordReadFromStart(reader, std::move(*headers), 0, parts.signingBlockOffset,
                                   ZerosBetweenRecords::Anywhere, &streams);
}

} // namespace

ZipResult Signature2PlusVerifier::VerifySignatureByIo(IStreamReader& reader, SignatureVerificationData& data) const
{
    const std::uint64_t size = reader.GetSize();
    if (size > UINT32_MAX)
        VYR_RETURN_RESULT(tracer_, NotSigned, "too big size of APK: " << size);

    ApkParts parts;
    SchemaId schema{};
    SchemaLocations locations;
    ZIP_RETURN_UNLESS_SUCCEEDED(tracer_, LocateApkParts(tracer_, reader, static_cast<std::uint32_t>(size), parts));
    ZIP_RETURN_UNLESS_SUCCEEDED(tracer_, EnumerateSignatureSchemas(tracer_, reader, parts, schema, locations));

    VYR_TRACE_INFO(tracer_, "Found APK v2+ signature");
    const SchemaLocation& location = locations.at(schema);
    if (location.size < kMinSchemaSize || location.size > kMaxSchemaSize)
        VYR_RETURN_RESULT(tracer_, NotSigned, "abnormal size of signature: " << location.size);
    data.state.Set(StateFlag::EmbeddedSignatureFound);

    VYR_TRACE_INFO(tracer_, "read schema in memory");
    vyr::Bytes value(location.size);
    if (vyr::FAILED(ReadExact(reader, location.offset, value)))
        VYR_RETURN_RESULT(tracer_, Untrusted);

    VerifiedSigners signers;
    ZIP_PASS_UNLESS_SUCCEEDED(VerifySigners(value, schema, locations, data, signers));
    data.uncoveredRoom = FindSigningBlockRoom(parts, location, value, signers.coveredParts);

    const bool compare = BeginContentCheck(tracer_, data);
    // The digests cover the names and kinds as the signer wrote them, but other readers than Android may take them
    // otherwise.
    if (const char* misreading = FindMisreading(reader, parts))
    {
        data.state.Set(StateFlag::ContentMisread);
        SetContentMarker(data, false);
        VYR_RETURN_RESULT(tracer_, Untrusted, "an entry is read otherwise: " << misreading);
    }
    if (!compare)
        return Succeeded;
    return VerifyContent(reader, parts, std::move(signers.digests), data);
}

ZipResult Signature2PlusVerifier::VerifySigners(vyr::ByteRange value, SchemaId schema, const SchemaLocations& locations,
                                                SignatureVerificationData& data, VerifiedSigners& signers) const
try
{
    CandidateVerification scheme(data);
    const SchemaVerifier verifier(locator_.get(), tracer_, schema, locations);
    const ZipResult result = verifier.VerifySchema(BlockReader(value), scheme.data, signers);
    if (!result.has_value())
        return result;

    data.TakeResultFrom(scheme.data);
    ZIP_RETURN_UNLESS_SUCCEEDED(tracer_, result);
    return Succeeded;
}
catch (const FormatException& error)
{
    VYR_TRACE_ERROR(tracer_, error.Location().file << "(" << error.Location().line << ")\t" << error.what());
    data.SetResultByCode(ProviderResult::EncodingError);
    return Untrusted;
}

ZipResult Signature2PlusVerifier::VerifyContent(IStreamReader& reader, const ApkParts& parts,
                                                SignedContentDigests digests, SignatureVerificationData& data) const
{
    VYR_TRACE_DEBUG(tracer_, digests.size() << " digest(s) were found");
    std::sort(digests.begin(), digests.end());
    digests.erase(std::unique(digests.begin(), digests.end()), digests.end());
    VYR_TRACE_DEBUG(tracer_, digests.size() << " unique digest(s) were found");

    vyr::vector_t<ContentDigestKind> kinds;
    for (const SignedContentDigest& digest : digests)
    {
        if (!kinds.empty() && kinds.back() == digest.kind)
            VYR_RETURN_RESULT(tracer_, Untrusted, "There are different digests for type " << digest.kind);
        kinds.push_back(digest.kind);
    }

    const auto calculated = CalculateContentDigests(reader, static_cast<std::uint32_t>(reader.GetSize()), parts, kinds,
                                                    &data.uncoveredRoom.Sightings());
    const auto isSame = [](const CalculatedContentDigest& actual, const SignedContentDigest& expected) {
        return vyr::ByteRange(actual.digest) == expected.digest;
    };
    const auto different = std::mismatch(calculated.begin(), calculated.end(), digests.begin(), isSame).first;
    SetContentMarker(data, different == calculated.end());
    if (different != calculated.end())
        VYR_RETURN_RESULT(tracer_, Untrusted,
                          "Signed and calculated digests of type " << different->kind << " are different");
    return Succeeded;
}

} // namespace filesystem_services::authenticode::apk
