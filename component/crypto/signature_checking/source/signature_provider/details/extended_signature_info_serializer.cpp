/*
 * Writes a signature state as one blob and reads it back. The blob holds the version, the layout
 * stamp, the fields of the state, the two hint counts and then the two hint lists. Both directions
 * run through the same transfer templates, so their field orders cannot drift apart. A field
 * added, removed or moved there changes the format and needs a new kVersion, or blobs already
 * stored would be misread.
 */
#include "extended_signature_info_serializer.h"

#include "blob_stream.h"

#include <vyr/manage_exception.h>

namespace crypto::signature_checking {
namespace {

constexpr std::uint32_t kVersion = 19;
/// A constant of the format, whatever the size of the record in memory.
constexpr std::uint32_t kLayoutStamp = 344;
/// A hint with an empty identifier.
constexpr std::size_t kSmallestHintSize = 48;

// Each order of fields is stated once, for a writer with a constant record and a reader with a mutable one.

void TransferState(auto& blob, auto& info)
{
    blob(info.signerCommonName, info.signerOrganization, info.subject, info.issuer, info.serial);
    blob(info.thumbprint.type, info.thumbprint.value, info.publicKey.type, info.publicKey.value);
    blob(info.validFrom, info.validTo, info.baseVersion, info.rootCertBaseVersion);
    blob(info.status, info.trustFlags, info.signedTime, info.fileFormat, info.signatureExpirationTime);
    blob(info.verdictExpirationTime, info.fileHash.id, info.fileHash.digest, info.recheckDate);
    blob(info.signatureCheckFlags);
}

// A hint takes at least two 8-byte times, seven 4-byte words and the 4-byte length of its
// identifier: 16 + 28 + 4 = 48. kSmallestHintSize must follow any change here.
void TransferHints(auto& blob, auto& hints)
{
    for (auto& hint : hints)
    {
        blob(hint.certificateEndDate, hint.certificateType, hint.certificateSigningTime, hint.certificateStatus);
        blob(hint.certificateStatusSource, hint.serializedCertificateId, hint.certificateFlags, hint.chainType);
        blob(hint.verdictSource, hint.ttl);
    }
}

} // namespace

vyr::result_t ExtendedSignatureInfoSerializer::Serialize(const ExtendedSignatureInfo& info, vyr::Bytes& out) const
try
{
    BlobWriter writer;
    writer(kVersion, kLayoutStamp);
    TransferState(writer, info);
    writer.WriteCount(info.primaryHints.size());
    writer.WriteCount(info.shadowHints.size());
    TransferHints(writer, info.primaryHints);
    TransferHints(writer, info.shadowHints);
    out = writer.Take();
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

vyr::result_t ExtendedSignatureInfoSerializer::Deserialize(vyr::ByteRange data, ExtendedSignatureInfo& out) const
try
{
    if (data.empty())
        VYR_RETURN(tracer_, vyr::errInvalidArgument, "Empty data");

    BlobReader reader(data);
    std::uint32_t version = 0;
    reader(version);
    if (version != kVersion)
        VYR_RETURN(tracer_, vyr::errInvalidVersion,
                   "Invalid version! Expected:" << kVersion << ", Provided:" << version);
    std::uint32_t stamp = 0;
    reader(stamp);
    if (stamp != kLayoutStamp)
        VYR_RETURN(tracer_, vyr::errInvalidSize,
                   "Invalid size of value! Expected:" << kLayoutStamp << ", Provided:" << stamp);

    // Filled apart from out, because a read below may throw halfway.
    ExtendedSignatureInfo info;
    TransferState(reader, info);
    // The list is sized here since TransferHints only walks existing elements. With 100 bytes
    // left, a count above 2 throws before any hint is allocated.
    info.primaryHints.resize(reader.ReadCount(kSmallestHintSize));
    info.shadowHints.resize(reader.ReadCount(kSmallestHintSize));
    TransferHints(reader, info.primaryHints);
    TransferHints(reader, info.shadowHints);
    // A blob must be used up exactly; leftover bytes mean that it does not have this layout.
    if (reader.Remaining() != 0)
        VYR_RETURN(tracer_, vyr::errUnspecified,
                   "There is unread data in the buffer! Remain: " << reader.Remaining() << " bytes.");

    out = std::move(info);
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

} // namespace crypto::signature_checking
