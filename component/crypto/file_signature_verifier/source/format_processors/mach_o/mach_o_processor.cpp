// A thin little-endian Mach-O image with an embedded code signature.
#include "covered_ranges.h"
#include "format_processors/content_marker.h"
#include "format_processors/mach_o/code_signature.h"
#include "format_processors/processor_table.h"
#include "signature_padding.h"

#include <vyr/framework.h>

#include <array>

namespace filesystem_services::authenticode {
namespace {

using vyr::text::format_hex8;

constexpr std::uint32_t kMagic32 = 0xFEEDFACE;
constexpr std::uint32_t kMagic64 = 0xFEEDFACF;
constexpr std::uint32_t kHeaderSize32 = 28;
constexpr std::uint32_t kHeaderSize64 = 32;

struct Header
{
    std::uint32_t magic, cpuType, cpuSubtype, fileType, commandCount, commandSize, flags;
};

Header ParseHeader(vyr::ByteRange bytes)
{
    const auto next = [&bytes] { return vyr::TakeLe<std::uint32_t>(bytes); };
    return {next(), next(), next(), next(), next(), next(), next()};
}

vyr::TextStream& operator<<(vyr::TextStream& stream, const Header& header)
{
    return stream << "magic=" << format_hex8(header.magic) << ", cpuType=" << format_hex8(header.cpuType)
                  << ", cpuSubtype=" << format_hex8(header.cpuSubtype) << ", fileType=" << format_hex8(header.fileType)
                  << ", commandCount=" << header.commandCount << ", commandSize=" << header.commandSize
                  << ", flags=" << format_hex8(header.flags);
}

/// A load command that names a range of the file: an offset followed by a size, both of the type `Number`.
template <class Number>
struct RangeCommand
{
    std::uint32_t id;
    /// A shorter command is passed over.
    std::size_t minSize;
    std::size_t rangeField;

    bool Matches(vyr::ByteRange command) const
    {
        return vyr::LoadLe<std::uint32_t>(command) == id && command.size() >= minSize;
    }
    Number Offset(vyr::ByteRange command) const { return vyr::LoadLe<Number>(command, rangeField); }
    Number Size(vyr::ByteRange command) const { return vyr::LoadLe<Number>(command, rangeField + sizeof(Number)); }
    bool EndsAt(vyr::ByteRange command, std::uint64_t end) const
    {
        return vyr::CheckedAdd(Offset(command), Size(command)) == end;
    }
};

constexpr RangeCommand<std::uint32_t> kSegment32{0x1, 56, 32};
constexpr RangeCommand<std::uint64_t> kSegment64{0x19, 72, 40};
/// Where a segment command gives the number of its sections.
constexpr std::size_t kSegment32SectionCountField = 48;
constexpr std::size_t kSegment64SectionCountField = 64;
/// Its range is the string table.
constexpr RangeCommand<std::uint32_t> kSymbolTable{0x2, 24, 16};
constexpr RangeCommand<std::uint32_t> kCodeSignature{0x1D, 16, 8};

constexpr std::size_t kCommandHeaderSize = 8;
constexpr std::size_t kCommandSizeField = 4;
constexpr char kLinkEditSegment[] = "__LINKEDIT";

/// An image has one signature. Every command that names one may have most of the file read and verified again.
constexpr unsigned kMaxSignatureCommands = 8;

/// Whether the last part of the image ends with the file; nothing for a command that does not describe that part.
std::optional<bool> CheckImageEnd(vyr::ByteRange command, std::uint64_t fileSize)
{
    if (kSymbolTable.Matches(command))
        return kSymbolTable.EndsAt(command, fileSize);

    const vyr::ByteRange linkEdit = vyr::AsBytes(kLinkEditSegment, sizeof(kLinkEditSegment));
    if (kSegment32.Matches(command) && command.subspan(kCommandHeaderSize).starts_with(linkEdit))
        return kSegment32.EndsAt(command, fileSize);
    if (kSegment64.Matches(command) && command.subspan(kCommandHeaderSize).starts_with(linkEdit))
        return kSegment64.EndsAt(command, fileSize);
    return std::nullopt;
}

/// 7z writes out a segment without sections, such as __LINKEDIT, which holds the code signature, as a file of its
/// own: the part of the file that the command names.
void DeclareSegmentPart(vyr::ByteRange command, UncoveredRoom& room)
{
    if (kSegment32.Matches(command) && vyr::LoadLe<std::uint32_t>(command, kSegment32SectionCountField) == 0)
        room.AddFilePart(kSegment32.Offset(command), kSegment32.Size(command));
    else if (kSegment64.Matches(command) && vyr::LoadLe<std::uint32_t>(command, kSegment64SectionCountField) == 0)
        room.AddFilePart(kSegment64.Offset(command), kSegment64.Size(command));
}

/// What the walk over the load commands has found.
struct Image
{
    IStreamReader& file;
    std::uint64_t size = file.GetSize();
    std::uint32_t commandOffset = 0;
    unsigned signatureCommands = 0;
    std::optional<bool> endsWithFile;
    /// Of the last signature, which is also the one that gave the verdict.
    mach_o::SealedContent content;
    /// The blobs of that signature that it vouches for besides the pages: the code directory, the blobs that the
    /// directory seals, and the CMS signature, whose own room is declared apart.
    CoveredRanges signedBlobs;
    /// Where that signature's super blob ends.
    std::uint64_t superBlobEnd = 0;
};

/// The CMS signature of a code signature, and where it lies in the file.
struct CmsBlob
{
    std::uint64_t offset = 0;
    vyr::ByteRange bytes;
};

/// Its steps answer sFalse when the verdict is final, and a failure only when the file cannot be read.
class MachOProcessor final : public ProcessorBase
{
public:
    using ProcessorBase::ProcessorBase;

    vyr::result_t CalculateHashAndVerifyEmbeddedSignature(IHashCalculatingReader& reader,
                                                          SignatureVerificationData& data) override
    {
        VYR_TRACE_BEGIN(tracer_, Debug);
        VYR_RETURN_IF_FAILED(tracer_, InternalCalculateHashAndVerifyEmbeddedSignature(*reader.GetSourceReader(), data));
        return HashFileUnlessTrusted(reader, data);
    }

private:
    vyr::result_t InternalCalculateHashAndVerifyEmbeddedSignature(IStreamReader& file,
                                                                  SignatureVerificationData& data) const
    {
        VYR_TRACE_BEGIN(tracer_, Debug);
        Image image{file};
        if (image.size >= kHeaderSize64 && !data.IsEmbeddedSignatureLookupDisabled())
        {
            if (const vyr::result_t result = ReadLoadCommands(image, data); result != vyr::sOK)
                return result;
        }
        return VerifyContent(image, data);
    }

    vyr::result_t ReadLoadCommands(Image& image, SignatureVerificationData& data) const
    {
        std::array<std::uint8_t, kHeaderSize32> bytes;
        if (const std::uint32_t count = image.file.Read(0, bytes.data(), kHeaderSize32); count != kHeaderSize32)
            VYR_RETURN(tracer_, vyr::errInvalidSize, "Cannot read Mach-O header, read=" << count);

        const Header header = ParseHeader(bytes);
        if (header.magic != kMagic32 && header.magic != kMagic64)
        {
            VYR_TRACE_ERROR(tracer_, "Not Mach-O format: magic=" << format_hex8(header.magic));
            return vyr::sOK;
        }
        VYR_TRACE_INFO(tracer_, "Header: " << header);
        // 7z -tmacho opens the image at its start, and looks for no other.
        data.uncoveredRoom.OpensAs(UncoveredArchive::MachOImage);

        image.commandOffset = header.magic == kMagic32 ? kHeaderSize32 : kHeaderSize64;
        if (image.commandOffset >= image.size || header.commandSize > image.size - image.commandOffset)
            return RecordBroken(data, "commands size invalid: commandOffset = ", image.commandOffset,
                                " sourceSize = ", image.size, ", CommandSize = ", header.commandSize);

        vyr::Bytes commands;
        VYR_PASS_IF_FAILED(Read(image, "Mach-O load commands", image.commandOffset, header.commandSize, commands));
        return WalkLoadCommands(image, commands, data);
    }

    vyr::result_t WalkLoadCommands(Image& image, vyr::ByteRange commands, SignatureVerificationData& data) const
    {
        for (std::size_t position = 0; commands.contains(position, kCommandHeaderSize);)
        {
            const auto id = vyr::LoadLe<std::uint32_t>(commands, position);
            const auto size = vyr::LoadLe<std::uint32_t>(commands, position + kCommandSizeField);
            VYR_TRACE_DEBUG(tracer_, "pos=" << position << ", command=" << format_hex8(id) << ", size=" << size);
            if (size == 0)
                return RecordBroken(data, "zero size command ", format_hex8(id), " found");
            if (!commands.contains(position, size))
                return RecordBroken(data, "command size is too large: CurrentCommandSize = ", size,
                                    " CommandSize = ", commands.size(), " pos = ", position);

            const vyr::ByteRange command = commands.subspan(position, size);
            position += size;
            if (size < kCommandHeaderSize)
                continue;
            if (!image.endsWithFile)
                image.endsWithFile = CheckImageEnd(command, image.size);
            DeclareSegmentPart(command, data.uncoveredRoom);
            if (!kCodeSignature.Matches(command))
                continue;
            if (const vyr::result_t result = ProcessCodeSignature(image, command, data); result != vyr::sOK)
                return result;
        }
        return vyr::sOK;
    }

    vyr::result_t ProcessCodeSignature(Image& image, vyr::ByteRange command, SignatureVerificationData& data) const
    {
        if (++image.signatureCommands > kMaxSignatureCommands)
            return RecordBroken(data, "more than ", kMaxSignatureCommands, " code signature commands");

        const std::uint32_t offset = kCodeSignature.Offset(command);
        const std::uint32_t size = kCodeSignature.Size(command);
        if (size < mach_o::kSuperBlobHeaderSize || offset <= image.commandOffset ||
            !vyr::RangeFits(offset, size, image.size))
            return RecordBroken(data, "signature size or offset invalid: CodeSignatureOffset = ", offset,
                                " sourceSize = ", image.size, " commandOffset = ", image.commandOffset,
                                " CodeSignatureSize = ", size);

        vyr::Bytes signature;
        VYR_PASS_IF_FAILED(Read(image, "code signature", offset, size, signature));

        mach_o::SignatureBlobs blobs;
        if (const vyr::result_t fault = mach_o::FindSignatureBlobs(tracer_, signature, blobs); vyr::FAILED(fault))
            return data.SetResultByCode(fault);
        if (!blobs.cms)
            return vyr::sOK;

        data.state.Set(StateFlag::EmbeddedSignatureFound);
        CollectSignedBlobs(offset, signature, blobs, image.signedBlobs);
        image.superBlobEnd = std::uint64_t{offset} + blobs.superBlobSize;
        const std::uint64_t cmsOffset = offset + (blobs.cms->data() - signature.data());
        // codesign makes the blob as long as the signature's encoding; whatever stands behind that is nobody's.
        const PaddedSignature padded(*blobs.cms);
        data.uncoveredRoom.AddPadding(cmsOffset + padded.encoding.size(), padded.padding.size());
        if (!blobs.codeDirectory)
        {
            data.uncoveredRoom.AddRange(cmsOffset, blobs.cms->size());
            VYR_TRACE_ERROR(tracer_, "Invalid CodeSignature blob: codeDirectory is missing");
            return data.SetResultByCode(ProviderResult::EncodingError);
        }
        VYR_TRACE_INFO(tracer_, "Mach-O code signature offset = "
                                    << vyr::text::format_hex(offset + (blobs.cms->data() - signature.data()))
                                    << ", size = " << blobs.cms->size());

        data.state.Set(StateFlag::DetachedContent);
        const vyr::result_t fault = mach_o::ParseCodeDirectory(tracer_, blobs, image.size, image.content);
        if (vyr::FAILED(fault))
        {
            data.uncoveredRoom.AddRange(cmsOffset, blobs.cms->size());
            return data.SetResultByCode(fault);
        }
        return VerifyCodeDirectory(*blobs.codeDirectory, {cmsOffset, *blobs.cms}, data);
    }

    static void CollectSignedBlobs(std::uint32_t offset, vyr::ByteRange signature, const mach_o::SignatureBlobs& blobs,
                                   CoveredRanges& covered)
    {
        const auto add = [&](vyr::ByteRange blob) {
            covered.Add(offset + (blob.data() - signature.data()), blob.size());
        };
        covered = {};
        add(*blobs.cms);
        if (blobs.codeDirectory)
            add(*blobs.codeDirectory);
        for (const mach_o::SpecialBlob& special : blobs.specialBlobs)
            add(special.blob);
    }

    vyr::result_t VerifyCodeDirectory(vyr::ByteRange directory, CmsBlob cms, SignatureVerificationData& data) const
    {
        // A record of its own, so that the verdict on an earlier signature can never stand for this directory.
        CandidateVerification signature(data);
        signature.data.signatureDetails.content = vyr::Bytes(directory);
        const vyr::result_t result = VerifySignedData(cms.bytes, signature.data);
        data.uncoveredRoom.AddSignatureRoom(cms.offset, cms.bytes.size(), signature.data.signedParts);
        data.TakeResultFrom(signature.data);
        VYR_RETURN_IF_FAILED(tracer_, result);

        // A signature that brings its own content says nothing about the directory. The empty blob of an ad-hoc signed
        // image holds no signature, and so has left no verdict.
        if (!data.Flags().Empty() &&
            !data.signatureDetails.flags.Has(crypto::crypto_provider::SignedDataFlag::Detached))
        {
            VYR_TRACE_ERROR(tracer_, "Invalid CodeSignature blob: signed data is not detached");
            return data.SetResultByCode(ProviderResult::EncodingError);
        }
        if (data.IsCertificateValidationSuppressed())
            VYR_RETURN(tracer_, vyr::sFalse,
                       "Skipped hash calculation and further verification (embedded signature in "
                       "'certificate verification suppressed' mode).");
        return vyr::sOK;
    }

    vyr::result_t VerifyContent(const Image& image, SignatureVerificationData& data) const
    {
        // Whatever was appended to the image lies beyond the signed pages.
        if ((data.IsTrusted() || data.IsExpired()) && image.endsWithFile == false)
        {
            data.SetResultByCode(ProviderResult::Untrusted);
            VYR_TRACE_INFO(tracer_,
                           "Apple signature strict check doesn't passed - untrusted, verification result flags: "
                               << vyr::text::format_hex(data.Flags().Bits()));
        }

        if (!data.IsEmbeddedSignatureFound())
            VYR_RETURN_AT(tracer_, Info, vyr::sOK, "Embedded signature not found");
        if (data.IsBroken() || data.signatureDetails.content.empty() || !(data.IsTrusted() || data.IsExpired()))
            VYR_RETURN_AT(tracer_, Info, vyr::sOK, "Embedded signature is broken or untrusted.");

        // Whatever the pages and the signed blobs leave out, such as the zeros that pad the room of the signature.
        CoveredRanges covered = image.signedBlobs;
        covered.Add(0, image.content.limit);
        covered.DeclareTheRest(0, image.size, data.uncoveredRoom);
        // codesign pads the room of the signature behind its super blob with zeros, and the image ends there; readers
        // that search an executable's tail find any archive that stands behind it, of every kind they know.
        for (const StreamSpan& slack : covered.FindTheRest(image.superBlobEnd, image.size))
            data.uncoveredRoom.AddPadding(slack.begin, slack.end - slack.begin);
        if (!BeginContentCheck(tracer_, data))
            return vyr::sOK;

        vyr::result_t result = mach_o::CompareSealedBlobs(tracer_, image.content);
        if (result == vyr::sOK)
            result = mach_o::CompareFileHashes(tracer_, image.file, image.content);
        VYR_RETURN_IF_FAILED(tracer_, result);
        SetContentMarker(data, result == vyr::sOK);
        VYR_RETURN_END(tracer_, Debug, vyr::sOK);
    }

    vyr::result_t Read(const Image& image, const char* what, std::uint32_t offset, std::uint32_t size,
                       vyr::Bytes& bytes) const
    {
        bytes.resize(size);
        if (const std::uint32_t count = image.file.Read(offset, bytes.data(), size); count != size)
            VYR_RETURN(tracer_, vyr::errInvalidSize,
                       "cannot read " << what << ", required=" << size << ", actual=" << count);
        return vyr::sOK;
    }

    template <class... Items>
    vyr::result_t RecordBroken(SignatureVerificationData& data, const Items&... reason) const
    {
        VYR_TRACE_ERROR(tracer_, "Mach-O format broken: " << vyr::Format(reason...));
        return data.SetResultByCode(ProviderResult::EncodingError);
    }
};

} // namespace

ProcessorPtr MakeMachOProcessor(const ProcessorContext& context)
{
    return std::make_unique<MachOProcessor>(context);
}

} // namespace filesystem_services::authenticode
