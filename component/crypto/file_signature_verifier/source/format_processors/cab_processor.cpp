// The Authenticode digest and the signature of a cabinet ([MS-CAB]). The signature follows the cabinet's data, and the
// header's reserve area says where. The digest leaves out what signing changes in the header and ends with the data.
#include "format_processors/cab_names.h"
#include "format_processors/processor_table.h"
#include "signature_padding.h"
#include "stream_reading.h"

#include <vyr/framework.h>

#include <algorithm>

namespace filesystem_services::authenticode {
namespace {

// CFHEADER
constexpr std::uint32_t kFixedHeaderSize = 36;
constexpr std::string_view kMagic = "MSCF";
constexpr std::size_t kReserved1Field = 4;
constexpr std::size_t kCabinetSizeField = 8;
constexpr std::size_t kVersionMinorField = 24;
constexpr std::size_t kVersionMajorField = 25;
constexpr std::size_t kFlagsField = 30;
constexpr std::uint8_t kUsualVersionMajor = 1;
constexpr std::uint8_t kUsualVersionMinor = 3;
constexpr std::uint16_t kReservePresent = 0x0004;

/// The sizes of the three kinds of reserve area.
constexpr std::uint32_t kOptionalHeaderSize = 4;
constexpr std::uint64_t kReservePosition = kFixedHeaderSize + kOptionalHeaderSize;
/// The sizes of the two sub-areas: user data, then signature information.
constexpr std::uint32_t kReserveHeaderSize = 4;
/// CFSIGINFO
constexpr std::uint32_t kSigInfoSize = 16;
/// Beyond this a signature is only traced as unusual: a real one takes a few kB, some tens at most, and any signature
/// is bounded by the file's size, since it is read only when it lies whole within the file.
constexpr std::uint32_t kLargeSignatureSize = 10 << 20;

struct FixedHeader
{
    std::uint32_t cabinetSize = 0;
    std::uint16_t flags = 0;
    /// Whether 7z, told -tcab, opens the file as this cabinet by its header (SevenZipOpensCabinet).
    bool sevenZipOpens = false;
    /// The signature's own encoding, where one lies behind the cabinet; its locator is not signed.
    StreamSpan signature;
};

struct SignatureLocation
{
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

class CabProcessor final : public ProcessorBase
{
public:
    using ProcessorBase::ProcessorBase;

    vyr::result_t CalculateHashAndVerifyEmbeddedSignature(IHashCalculatingReader& reader,
                                                          SignatureVerificationData& data) override;

private:
    vyr::result_t HashTruncatedFile(IHashCalculatingReader& reader, SignatureVerificationData& data) const;
    vyr::result_t ReadFixedHeader(IHashCalculatingReader& reader, FixedHeader& header) const;
    vyr::result_t ProcessOptionalHeader(IHashCalculatingReader& reader, FixedHeader& header,
                                        SignatureVerificationData& data) const;
    vyr::result_t ProcessReserveArea(IHashCalculatingReader& reader, FixedHeader& header, std::uint16_t reserveSize,
                                     SignatureVerificationData& data) const;
    vyr::result_t ReadSigInfo(IHashCalculatingReader& reader, std::uint64_t position, std::uint16_t size,
                              SignatureLocation& signature, SignatureVerificationData& data) const;
    vyr::result_t ReadSignature(IHashCalculatingReader& reader, FixedHeader& header, SignatureLocation signature,
                                vyr::Bytes& signedData) const;
    vyr::result_t VerifySignature(const IHashCalculatingReader& reader, const FixedHeader& header,
                                  SignatureLocation signature, const vyr::Bytes& signedData,
                                  SignatureVerificationData& data) const;
    static void DeclareTrailer(std::uint64_t fileSize, const FixedHeader& header, SignatureVerificationData& data);
    static void DeclareUnhashed(std::uint64_t offset, std::uint64_t size, SignatureVerificationData& data);
    bool CheckSpace(const IHashCalculatingReader& reader, const char* area, std::uint64_t offset,
                    std::uint64_t size) const;
};

vyr::result_t CabProcessor::CalculateHashAndVerifyEmbeddedSignature(IHashCalculatingReader& reader,
                                                                    SignatureVerificationData& data)
{
    VYR_TRACE_BEGIN(tracer_, Debug);
    if (reader.GetSize() < kFixedHeaderSize)
        return HashTruncatedFile(reader, data);

    HashCalculatorHolder& holder = reader.GetHashCalculatorHolder();
    holder.ExcludeAllRawExternalHashes();

    FixedHeader header;
    VYR_PASS_IF_FAILED(ReadFixedHeader(reader, header));
    // The digest covers the names as the signer wrote them, but readers may write them otherwise.
    if (const char* misreading = FindMisreadCabinetName(reader, header.cabinetSize))
    {
        VYR_TRACE_ERROR(tracer_, "readers take a file of the cabinet otherwise: " << misreading);
        data.state.Set(StateFlag::ContentMisread);
    }
    DeclareUnhashed(kReserved1Field, sizeof(std::uint32_t), data);
    // 7z -tcab opens the cabinet at its start, and looks for no other, where it takes its header; the first reserved
    // field lies outside the digest, and where 7z does not take it, it opens a cabinet further in.
    data.uncoveredRoom.StartsAs(UncoveredArchive::Cabinet);
    if (header.sevenZipOpens)
        data.uncoveredRoom.OpensAs(UncoveredArchive::Cabinet);
    if (header.flags & kReservePresent)
        VYR_PASS_IF_FAILED(ProcessOptionalHeader(reader, header, data));
    DeclareTrailer(reader.GetSize(), header, data);

    const vyr::result_t selected = data.SelectHashHelper(holder, tracer_);
    VYR_RETURN_IF_FAILED(tracer_, selected);
    if (!holder.HasHashIds())
        return selected;

    VYR_RETURN_IF_FAILED(tracer_, reader.AddToHashUpToOffset(header.cabinetSize), "cannot hash reset of cab data");
    VYR_RETURN_END(tracer_, Debug, vyr::sOK);
}

vyr::result_t CabProcessor::HashTruncatedFile(IHashCalculatingReader& reader, SignatureVerificationData& data) const
{
    VYR_TRACE_INFO(tracer_, "Invalid size of CAB file:" << reader.GetSize());
    HashCalculatorHolder& holder = reader.GetHashCalculatorHolder();
    const vyr::result_t selected = data.SelectHashHelper(holder, tracer_);
    VYR_RETURN_IF_FAILED(tracer_, selected);
    return holder.HasHashIds() ? reader.AddRestToHash() : selected;
}

vyr::result_t CabProcessor::ReadFixedHeader(IHashCalculatingReader& reader, FixedHeader& header) const
{
    VYR_RETURN_IF_FAILED(tracer_, reader.ReadToBuffer(0, kFixedHeaderSize), "cannot read CAB fixed header");
    const vyr::ByteRange bytes = reader.GetBuffer();
    if (!bytes.starts_with(vyr::AsBytes(kMagic)))
        VYR_RETURN(tracer_, vyr::errInvalidSignature, "Invalid CAB signature");

    // A cabinet may be followed by its signature, so the file can be longer but never shorter.
    header.cabinetSize = vyr::LoadLe<std::uint32_t>(bytes, kCabinetSizeField);
    header.signature = {header.cabinetSize, header.cabinetSize};
    if (reader.GetSize() < header.cabinetSize)
        VYR_RETURN(tracer_, vyr::errInvalidSize,
                   "Invalid size:" << reader.GetSize() << ", expected: " << header.cabinetSize);

    if (bytes[kVersionMajorField] != kUsualVersionMajor || bytes[kVersionMinorField] != kUsualVersionMinor)
        VYR_TRACE_INFO(tracer_, "Version:" << bytes[kVersionMajorField] << "." << bytes[kVersionMinorField]);
    header.flags = vyr::LoadLe<std::uint16_t>(bytes, kFlagsField);
    header.sevenZipOpens = SevenZipOpensCabinet(bytes.first(kFixedHeaderSize));

    VYR_RETURN_IF_FAILED(tracer_, reader.AddToHashUpToOffsetAndSkip(kReserved1Field, sizeof(std::uint32_t)),
                         "cannot hash CAB header");
    VYR_TRACE_DEBUG(tracer_, "fixedHeader_flags:" << vyr::text::format_hex(header.flags));
    return vyr::sOK;
}

vyr::result_t CabProcessor::ProcessOptionalHeader(IHashCalculatingReader& reader, FixedHeader& header,
                                                  SignatureVerificationData& data) const
{
    CheckSpace(reader, "optional header", kFixedHeaderSize, kOptionalHeaderSize);
    VYR_RETURN_IF_FAILED(tracer_, reader.ReadToBuffer(kFixedHeaderSize, kOptionalHeaderSize),
                         "cannot read CAB optional header");
    const auto reserveSize = vyr::LoadLe<std::uint16_t>(reader.GetBuffer());
    // The reserve sizes of folders and data blocks say where the data lies: with others than were signed, unsigned
    // bytes behind the cabinet are extracted. So only zeros are left out, and anything else fails the digest.
    const bool movesData = vyr::LoadLe<std::uint16_t>(reader.GetBuffer(), sizeof reserveSize) != 0;
    const std::uint64_t skippedSize = movesData ? sizeof reserveSize : kOptionalHeaderSize;
    VYR_RETURN_IF_FAILED(tracer_, reader.AddToHashUpToOffsetAndSkip(kFixedHeaderSize, skippedSize),
                         "cannot hash fixed-size part of optional header");
    VYR_TRACE_DEBUG(tracer_, "optionalHeader_cbCFHeader:" << reserveSize);
    if (reserveSize == 0)
        return vyr::sOK;

    CheckSpace(reader, "RESERVE area", kReservePosition, reserveSize);
    if (reserveSize >= kReserveHeaderSize)
        return ProcessReserveArea(reader, header, reserveSize, data);
    VYR_TRACE_INFO(tracer_, "RESERVE are size is too small for known format: " << reserveSize);
    return vyr::sOK;
}

vyr::result_t CabProcessor::ProcessReserveArea(IHashCalculatingReader& reader, FixedHeader& header,
                                               std::uint16_t reserveSize, SignatureVerificationData& data) const
{
    VYR_RETURN_IF_FAILED(tracer_, reader.ReadToBuffer(kReservePosition, kReserveHeaderSize),
                         "cannot read CAB optional header");
    vyr::ByteRange sizes = reader.GetBuffer();
    const auto userDataSize = vyr::TakeLe<std::uint16_t>(sizes);
    const auto sigInfoSize = vyr::TakeLe<std::uint16_t>(sizes);
    if (reserveSize < kReserveHeaderSize + userDataSize + sigInfoSize)
        VYR_RETURN(tracer_, vyr::errInvalidSignature,
                   "Invalid RESERVE area! Total size: " << reserveSize << ", required: " << kReserveHeaderSize
                                                        << " (fixed) + " << userDataSize << " (cbUserData) + "
                                                        << sigInfoSize << " (cbSigInfo)!");

    VYR_RETURN_IF_FAILED(tracer_,
                         reader.AddToHashUpToOffsetAndSkip(kReservePosition + sizeof userDataSize, sizeof sigInfoSize),
                         "cannot hash fixed-size part of RESERVE header");
    VYR_TRACE_DEBUG(tracer_, "reserveHeader_cbUserData:" << userDataSize);
    VYR_TRACE_DEBUG(tracer_, "reserveHeader_cbSigInfo:" << sigInfoSize);

    std::uint64_t position = kReservePosition + kReserveHeaderSize;
    CheckSpace(reader, "abUserData sub-area", position, userDataSize);
    position += userDataSize;

    if (sigInfoSize != 0)
    {
        SignatureLocation signature;
        VYR_PASS_IF_FAILED(ReadSigInfo(reader, position, sigInfoSize, signature, data));
        vyr::Bytes signedData;
        VYR_PASS_IF_FAILED(ReadSignature(reader, header, signature, signedData));
        const vyr::result_t verified = VerifySignature(reader, header, signature, signedData, data);
        if (!signedData.empty())
            data.uncoveredRoom.AddSignatureRoom(signature.offset, signedData.size(), data.signedParts);
        VYR_PASS_IF_FAILED(verified);
        position += sigInfoSize;
    }

    const std::uint64_t end = std::min<std::uint64_t>(kReservePosition + reserveSize, header.cabinetSize);
    if (position >= end)
        return vyr::sOK;
    VYR_TRACE_INFO(tracer_, "Skipping unemployed part of RESERVE area. From " << position << " to " << end);
    DeclareUnhashed(position, end - position, data);
    VYR_RETURN_IF_FAILED(tracer_, reader.AddToHashUpToOffsetAndSkip(position, end - position),
                         "cannot skip unemployed part of RESERVE header");
    return vyr::sOK;
}

vyr::result_t CabProcessor::ReadSigInfo(IHashCalculatingReader& reader, std::uint64_t position, std::uint16_t size,
                                        SignatureLocation& signature, SignatureVerificationData& data) const
{
    CheckSpace(reader, "sigInfo sub-area", position, size);
    // Only the signature's offset and size are read; the digest leaves all of the locator out.
    const std::uint64_t read = size < kSigInfoSize ? 0 : sizeof signature.offset + sizeof signature.size;
    DeclareUnhashed(position + read, size - read, data);
    if (size < kSigInfoSize)
    {
        VYR_TRACE_INFO(tracer_, "Unknown signature info size (too small to hold CFSIGINFO): " << size);
    }
    else
    {
        VYR_RETURN_IF_FAILED(tracer_, reader.ReadToBuffer(position, kSigInfoSize), "cannot read CFSIGINFO header");
        vyr::ByteRange sigInfo = reader.GetBuffer();
        signature.offset = vyr::TakeLe<std::uint32_t>(sigInfo);
        signature.size = vyr::TakeLe<std::uint32_t>(sigInfo);
    }

    VYR_RETURN_IF_FAILED(tracer_, reader.AddToHashUpToOffsetAndSkip(position, size),
                         "cannot hash optional part of RESERVE header");
    VYR_TRACE_DEBUG(tracer_, "sigInfo_sigOffset:" << signature.offset);
    VYR_TRACE_DEBUG(tracer_, "sigInfo_sigSize:" << signature.size);
    return vyr::sOK;
}

/// Reads a signature that lies where one may be, and finds where its encoding ends. That happens whether or not the
/// signature is verified, so that the digest does not depend on the caller's flags.
vyr::result_t CabProcessor::ReadSignature(IHashCalculatingReader& reader, FixedHeader& header,
                                          SignatureLocation signature, vyr::Bytes& signedData) const
{
    if (signature.size == 0 || signature.offset < header.cabinetSize ||
        !vyr::RangeFits(signature.offset, signature.size, reader.GetSize()))
        return vyr::sOK;

    signedData.resize(signature.size);
    VYR_RETURN_IF_FAILED(tracer_, reader.ReadWithoutHashing(signature.offset, signedData), "cannot read signature");
    header.signature = {signature.offset, signature.offset + PaddedSignature(signedData).encoding.size()};
    return vyr::sOK;
}

/// A signature that is not where one may be leaves the cabinet unsigned.
vyr::result_t CabProcessor::VerifySignature(const IHashCalculatingReader& reader, const FixedHeader& header,
                                            SignatureLocation signature, const vyr::Bytes& signedData,
                                            SignatureVerificationData& data) const
{
    if (signature.size == 0)
    {
        VYR_TRACE_INFO(tracer_, "Signature info exists, but points to empty signature! sigOffset="
                                    << signature.offset << ", sigSize" << signature.size);
        return vyr::sFalse;
    }
    if (data.IsEmbeddedSignatureLookupDisabled())
        return vyr::sFalse;
    if (signature.offset < header.cabinetSize)
    {
        VYR_TRACE_ERROR(tracer_, "Invalid signature offset! endOfCabOffset="
                                     << header.cabinetSize << ", beginOfSignatureOffset=" << signature.offset);
        return vyr::sFalse;
    }
    if (!CheckSpace(reader, "signature data", signature.offset, signature.size))
        return vyr::sFalse;
    if (signature.size > kLargeSignatureSize)
        VYR_TRACE_WARNING(tracer_, "Signature size exceeds 10 MB!");

    data.state.Set(StateFlag::EmbeddedSignatureFound);
    VYR_RETURN_IF_FAILED(tracer_, VerifySignedData(signedData, data), "Failed to verify signed data");
    return vyr::sOK;
}

/// The digest ends with the cabinet: a catalogue vouches for nothing behind it, and the signer only for the signed
/// parts of its signature. Signing tools write nothing but the signature there, so every other byte must be zero: a
/// rule stricter than the guard's detectors, since readers that none of them stands for (of formats that are found
/// wherever they lie in a file) could take other bytes there for content.
void CabProcessor::DeclareTrailer(std::uint64_t fileSize, const FixedHeader& header, SignatureVerificationData& data)
{
    UncoveredRoom& room = data.uncoveredRoom;
    if (fileSize <= header.cabinetSize)
        return;
    room.AddCatalogueRange(header.cabinetSize, fileSize - header.cabinetSize);
    const std::uint64_t gapEnd = std::clamp<std::uint64_t>(header.signature.begin, header.cabinetSize, fileSize);
    const std::uint64_t tailStart = std::clamp<std::uint64_t>(header.signature.end, gapEnd, fileSize);
    for (const StreamSpan& blank : {StreamSpan{header.cabinetSize, gapEnd}, StreamSpan{tailStart, fileSize}})
    {
        room.AddRange(blank.begin, blank.end - blank.begin);
        room.AddPadding(blank.begin, blank.end - blank.begin);
    }
}

/// Bytes of the header that the cabinet's digest leaves out, since signing changes them, and that hold nothing that
/// this reader reads: room for the signature's verdict and for a catalogue's, which vouches for that digest.
void CabProcessor::DeclareUnhashed(std::uint64_t offset, std::uint64_t size, SignatureVerificationData& data)
{
    data.uncoveredRoom.AddRange(offset, size);
    data.uncoveredRoom.AddCatalogueRange(offset, size);
}

/// Traces an area that the file is too short for. Where it has to be read, that read then fails.
bool CabProcessor::CheckSpace(const IHashCalculatingReader& reader, const char* area, std::uint64_t offset,
                              std::uint64_t size) const
{
    if (vyr::RangeFits(offset, size, reader.GetSize()))
        return true;
    VYR_TRACE_ERROR(tracer_, "Invalid file (not enough space for " << area << "): sourceSize=" << reader.GetSize()
                                                                   << ", offset=" << offset
                                                                   << ", amoutToRead=" << size);
    return false;
}

} // namespace

ProcessorPtr MakeCabProcessor(const ProcessorContext& context)
{
    return std::make_unique<CabProcessor>(context);
}

} // namespace filesystem_services::authenticode
