// The signature of an installer or any other compound file. It lies in a stream of the root and signs the file's
// logical content, which a digest of the directory's metadata may precede. Catalogues cover the plain bytes.
#include "covered_ranges.h"
#include "format_processors/msi/storage_walk.h"
#include "format_processors/processor_table.h"
#include "stream_reading.h"
#include "uncovered_room/uncovered_room.h"

#include <vyr/framework.h>

#include <array>

namespace filesystem_services::authenticode {
namespace {

using filesystem_services::detail::CompoundFileBinaryReader;
using filesystem_services::detail::CompoundFileBinaryStream;

// These two streams are the only ones that are held whole.
/// A signature with its chain and a timestamp takes 2 to 10 kB; this leaves room for a great many more certificates.
constexpr std::uint64_t kMaxSignatureSize = 1 << 20;
/// The stream is one digest, of 64 bytes at the most. A longer one would fail the comparison of sizes anyway, so it is
/// refused before it is read.
constexpr std::uint64_t kMaxMetadataHashSize = 128;
/// The header's fields by which 7z takes a compound file at a file's start (SevenZipOpensCompoundFile).
constexpr std::size_t kCompoundHeaderRead = 76;

class MsiProcessor final : public ProcessorBase
{
public:
    using ProcessorBase::ProcessorBase;

    vyr::result_t CalculateHashAndVerifyEmbeddedSignature(IHashCalculatingReader& reader,
                                                          SignatureVerificationData& data) override;

private:
    vyr::result_t ProcessCompoundFile(IHashCalculatingReader& reader, SignatureVerificationData& data) const;
    vyr::result_t CalculateHashes(CompoundFileBinaryReader& file, const CompoundFileBinaryStorage& root,
                                  HashCalculatorHolder& content, SignatureVerificationData& data) const;
    vyr::result_t ReadSignature(const CompoundFileBinaryStorage& root, vyr::Bytes& signature,
                                StreamLayout& layout) const;
    vyr::result_t ReadMetadataHash(const CompoundFileBinaryStorage& root, vyr::Bytes& digest,
                                   StreamLayout& layout) const;
    vyr::result_t CheckMetadataHash(const CompoundFileBinaryStorage& root, HashCalculatorHolder& content,
                                    SignatureVerificationData& data, StreamLayout& checked) const;
};

vyr::result_t MsiProcessor::CalculateHashAndVerifyEmbeddedSignature(IHashCalculatingReader& reader,
                                                                    SignatureVerificationData& data)
{
    data.state.Clear(StateFlag::EmbeddedSignatureFound);
    const vyr::result_t result = ProcessCompoundFile(reader, data);
    reader.ExcludeAllContentHashes();
    VYR_PASS_IF_FAILED(result);

    HashCalculatorHolder& holder = reader.GetHashCalculatorHolder();
    VYR_RETURN_IF_FAILED(tracer_, data.SelectHashHelper(holder, tracer_));
    if (!holder.HasHashIds())
        VYR_RETURN(tracer_, result);
    if (data.IsTrusted())
        reader.ExcludeAllHashes();
    else
        VYR_RETURN_IF_FAILED(tracer_, CalculatePlainHashesAndHandleData(reader, data));
    return result;
}

vyr::result_t MsiProcessor::ProcessCompoundFile(IHashCalculatingReader& reader, SignatureVerificationData& data) const
{
    CompoundFileBinaryReader file(tracer_, reader.GetSourceReader());
    CompoundFileBinaryStorage root(tracer_);
    const vyr::result_t opened = file.Open(root);
    if (opened == filesystem_services::detail::kMisreadTree)
        VYR_RETURN(tracer_, opened, "readers take the names or kinds of the file's entries otherwise");
    if (vyr::FAILED(opened))
    {
        VYR_TRACE_INFO(tracer_, "cannot open root storage");
        data.ForgetSignature();
        return ProviderResult::FormatNotMatched;
    }

    HashCalculatorHolder content(tracer_, reader.GetHashCalculatorHolder().GetHashIdSets());
    content.ExcludeAllExternalHashes();
    VYR_RETURN_IF_FAILED(tracer_, content.CreateHashCalculators());

    const vyr::result_t result = CalculateHashes(file, root, content, data);
    if (vyr::SUCCEEDED(result) && (data.IsTrusted() || data.IsExpired()))
        VYR_RETURN_IF_FAILED(tracer_, data.PutMissingHashes(tracer_, content));
    return result;
}

/// Other readers may take content of their own from any byte that the signature does not cover: the tables, free
/// sectors and the room behind streams' sizes, what follows the last sector, and the room of the signature itself.
/// Readers that search the tail of a file (kZipEndSearchSize) for a zip's end record are lenient: some take one whose
/// central directory lies elsewhere, or make up for bytes put in front of the archive, so there only zeros are safe.
/// That is a rule stricter than the guard's detectors: every byte there that no stream holds, and that the header,
/// the tables and the directory do not use as a sound file does, must be zero, as must every byte behind the last
/// sector.
vyr::result_t DeclareUncoveredRoom(CompoundFileBinaryReader& file, std::uint64_t fileSize, vyr::ByteRange signature,
                                   const StreamLayout& signatureLayout, const StreamLayout& checked,
                                   const SignedParts& verdict, UncoveredRoom& room)
{
    CoveredRanges covered;
    for (const StreamLayout* layout : {&checked, &signatureLayout})
    {
        for (const StreamSpan& piece : layout->pieces)
            covered.Add(piece.begin, piece.end - piece.begin);
    }
    covered.DeclareTheRest(0, fileSize, room);

    vyr::vector_t<StreamSpan> signatureRoom;
    for (const StreamSpan& part : UncoveredRoom::FindSignatureRoom(signature.size(), verdict))
        signatureLayout.Map(part.begin, part.end, signatureRoom);
    for (const StreamSpan& span : signatureRoom)
        room.AddRange(span.begin, span.end - span.begin);
    // Every reader of compound files writes the stream out as a file of its own (7z, unar, gsf, olefile, msidump).
    room.AddFilePart(signatureLayout.pieces);
    // 7z -tcompound opens the installer by its own header at its start where it takes that header; no digest covers
    // the header, and where 7z does not take it, it opens a compound file further in, as the room may hold one.
    room.StartsAs(UncoveredArchive::CompoundFile);
    std::array<std::uint8_t, kCompoundHeaderRead> header{};
    VYR_PASS_IF_FAILED(ReadExact(file.GetSource(), 0, header));
    if (SevenZipOpensCompoundFile(header))
        room.OpensAs(UncoveredArchive::CompoundFile);

    const std::uint64_t windowStart = fileSize - std::min(fileSize, kZipEndSearchSize);
    vyr::vector_t<StreamSpan> tables;
    VYR_PASS_IF_FAILED(file.FindTablesInUse(windowStart, tables));
    for (const StreamSpan& span : tables)
        covered.Add(span.begin, span.end - span.begin);
    for (const StreamSpan& blank : covered.FindTheRest(windowStart, fileSize))
        room.AddPadding(blank.begin, blank.end - blank.begin);

    // Writers end the file with its last sector. What follows is no sector of it, and however far it reaches, readers
    // that do not know the format may find content there.
    const std::uint64_t sectorsEnd = std::min(file.GetSectorsEnd(), fileSize);
    room.AddPadding(sectorsEnd, fileSize - sectorsEnd);
    return vyr::sOK;
}

vyr::result_t MsiProcessor::CalculateHashes(CompoundFileBinaryReader& file, const CompoundFileBinaryStorage& root,
                                            HashCalculatorHolder& content, SignatureVerificationData& data) const
{
    const auto& children = root.GetEntry().children;
    if (!children.contains(kDigitalSignatureStreamName))
        VYR_RETURN(tracer_, vyr::sFalse, "No embedded signature!");
    if (data.IsEmbeddedSignatureLookupDisabled())
        VYR_RETURN(tracer_, vyr::sFalse, "Skip embedded signature!");

    vyr::Bytes signature;
    StreamLayout signatureLayout;
    VYR_PASS_IF_FAILED(ReadSignature(root, signature, signatureLayout));
    data.state.Set(StateFlag::EmbeddedSignatureFound);
    VYR_RETURN_IF_FAILED(tracer_, VerifySignedData(signature, data));

    const vyr::result_t selected = data.SelectHashHelper(content, tracer_);
    if (vyr::FAILED(selected) || !content.HasHashIds())
        VYR_RETURN(tracer_, selected);
    if (!data.IsTrusted() && !data.IsExpired())
        VYR_RETURN(tracer_, vyr::sFalse);

    StreamLayout checked;
    if (children.contains(kMsiDigitalSignatureExStreamName))
    {
        if (const vyr::result_t result = CheckMetadataHash(root, content, data, checked); result != vyr::sOK)
            return result;
    }
    file.SeeHashedStreams(&data.uncoveredRoom.Sightings());
    const vyr::result_t hashed = HashStorageContent(tracer_, root, content, checked);
    file.SeeHashedStreams(nullptr);
    VYR_RETURN_IF_FAILED(tracer_, hashed);
    VYR_RETURN_IF_FAILED(tracer_,
                         DeclareUncoveredRoom(file, file.GetSize(), signature, signatureLayout, checked,
                                              data.signedParts, data.uncoveredRoom),
                         "cannot find the room that the signature leaves out");
    return vyr::sOK;
}

vyr::result_t MsiProcessor::ReadSignature(const CompoundFileBinaryStorage& root, vyr::Bytes& signature,
                                          StreamLayout& layout) const
{
    CompoundFileBinaryStream stream;
    VYR_RETURN_IF_FAILED(tracer_, root.OpenStream(kDigitalSignatureStreamName, stream),
                         "Failed to open signature stream");
    VYR_RETURN_IF_FAILED(tracer_, stream.Read(signature, kMaxSignatureSize, layout),
                         "Failed to read signature stream ");
    if (signature.empty())
        VYR_RETURN(tracer_, ProviderResult::EncodingError, "Signature stream has zero size");
    return vyr::sOK;
}

vyr::result_t MsiProcessor::ReadMetadataHash(const CompoundFileBinaryStorage& root, vyr::Bytes& digest,
                                             StreamLayout& layout) const
{
    CompoundFileBinaryStream stream;
    VYR_RETURN_IF_FAILED(tracer_, root.OpenStream(kMsiDigitalSignatureExStreamName, stream),
                         "Failed to open metadata hash stream");
    VYR_RETURN_IF_FAILED(tracer_, stream.Read(digest, kMaxMetadataHashSize, layout),
                         "Failed to read metadata hash stream");
    if (digest.empty())
        VYR_RETURN(tracer_, ProviderResult::EncodingError, "Metadata hash stream ex has zero size");
    return vyr::sOK;
}

/// A digest that matches opens the content digest, and its stream counts as checked. One that does not gives sFalse
/// and the verdict of a changed file.
vyr::result_t MsiProcessor::CheckMetadataHash(const CompoundFileBinaryStorage& root, HashCalculatorHolder& content,
                                              SignatureVerificationData& data, StreamLayout& checked) const
{
    const HashIdSet& ids = content.GetHashIdSets().content;
    if (ids.size() != 1)
        VYR_RETURN(tracer_, ProviderResult::EncodingError, "Invalid count of content hashes: " << ids.size());
    const HashClassId id = *ids.begin();
    const auto type = crypto::crypto_provider::FindHashTypeByAlgorithmId(id);
    const auto typeNumber = static_cast<std::uint32_t>(type);
    const std::uint32_t size = GetDigestSize(type);

    vyr::Bytes stored;
    VYR_PASS_IF_FAILED(ReadMetadataHash(root, stored, checked));
    if (stored.size() != size)
        VYR_RETURN(tracer_, ProviderResult::EncodingError,
                   "Hash type=" << typeNumber << ", size=" << size << ", hash stream size=" << stored.size());

    HashCalculatorHolder metadata(tracer_, content.GetHashIdSets());
    DigestsById digests;
    VYR_RETURN_IF_FAILED(tracer_, metadata.CreateHashCalculators());
    VYR_RETURN_IF_FAILED(tracer_, HashStorageMetadata(tracer_, root, metadata));
    VYR_RETURN_IF_FAILED(tracer_, metadata.GetHashValues(digests, digests, digests));
    if (digests.at(id) != stored)
    {
        VYR_TRACE_INFO(tracer_, "signature metadata hash doesn't match, type=" << typeNumber << ", size=" << size);
        data.Flags().Clear(ResultFlag::Trusted | ResultFlag::Explicit | ResultFlag::Expired |
                           ResultFlag::CounterSignatureUsed);
        data.Flags().Set(ResultFlag::Failure | ResultFlag::Untrusted);
        return vyr::sFalse;
    }
    VYR_RETURN_IF_FAILED(tracer_, content.HashValuesByTypes(digests));
    return vyr::sOK;
}

} // namespace

ProcessorPtr MakeMsiProcessor(const ProcessorContext& context)
{
    return std::make_unique<MsiProcessor>(context);
}

} // namespace filesystem_services::authenticode
