// The Authenticode digest and the signature of a PE image. The digest covers the whole file except the checksum, the
// certificate table and that table's directory entry, and is padded to a multiple of eight bytes.
#include "format_processors/pe_format.h"
#include "format_processors/processor_table.h"

#include <vyr/framework.h>
#include <vyr/holders.h>

namespace filesystem_services::authenticode {
namespace {

constexpr std::uint64_t kMinNtHeadersSize = pe::kNtHeadersPrefixSize + pe::kPe32.size;
constexpr std::uint64_t kMinImageSize = pe::kDosHeaderSize + kMinNtHeadersSize;
constexpr std::size_t kDigestAlignment = 8;

// WIN_CERTIFICATE
constexpr std::size_t kCertificateHeaderSize = 8;
constexpr std::size_t kMinCertificateTableSize = 12;
constexpr std::uint16_t kCertificateRevision2 = 0x0200;
constexpr std::uint16_t kCertificateTypePkcsSignedData = 2;

struct Image
{
    pe::NtHeadersPrefix ntHeaders;
    std::uint64_t optionalHeaderPosition = 0;
    const pe::OptionalHeaderLayout* layout = nullptr;
    std::uint32_t numberOfRvaAndSizes = 0;
    /// Not present unless it lies where a certificate table may.
    pe::DataDirectory certificateTable;
};

class PeProcessor final : public ProcessorBase
{
public:
    using ProcessorBase::ProcessorBase;

    vyr::result_t CalculateHashAndVerifyEmbeddedSignature(IHashCalculatingReader& reader,
                                                          SignatureVerificationData& data) override;

private:
    vyr::result_t ReadNtHeaders(IHashCalculatingReader& reader, std::optional<Image>& image) const;
    vyr::result_t ProcessHeaders(IHashCalculatingReader& reader, Image& image, SignatureVerificationData& data) const;
    vyr::result_t GetDataDirectory(IHashCalculatingReader& reader, Image& image) const;
    vyr::result_t ProcessDataDirectory(IHashCalculatingReader& reader, Image& image, bool readTable,
                                       vyr::Bytes& table) const;
    vyr::result_t CheckTablePlacement(IHashCalculatingReader& reader, const Image& image,
                                      pe::DataDirectory table) const;
    vyr::result_t CheckWrittenParts(IHashCalculatingReader& reader, const Image& image, pe::DataDirectory debug,
                                    vyr::ByteRange sections, std::uint64_t tableStart) const;
    vyr::result_t VerifyCertificateTable(std::uint64_t position, vyr::ByteRange table,
                                         SignatureVerificationData& data) const;
    vyr::result_t HashRestOfImage(IHashCalculatingReader& reader, const Image& image) const;
};

vyr::result_t PeProcessor::CalculateHashAndVerifyEmbeddedSignature(IHashCalculatingReader& reader,
                                                                   SignatureVerificationData& data)
{
    HashCalculatorHolder& holder = reader.GetHashCalculatorHolder();
    std::optional<Image> image;
    VYR_PASS_IF_FAILED(ReadNtHeaders(reader, image));
    if (image)
    {
        // A raw external signature covers the plain bytes, which is not what an image feeds the calculators.
        holder.ExcludeAllRawExternalHashes();
        VYR_PASS_IF_FAILED(ProcessHeaders(reader, *image, data));
    }

    const vyr::result_t selected = data.SelectHashHelper(holder, tracer_);
    VYR_RETURN_IF_FAILED(tracer_, selected);
    if (!holder.HasHashIds())
        return selected;

    VYR_RETURN_IF_FAILED(tracer_, image ? HashRestOfImage(reader, *image) : reader.AddRestToHash());
    return vyr::sOK;
}

/// Leaves `image` empty for a file that is no PE image.
vyr::result_t PeProcessor::ReadNtHeaders(IHashCalculatingReader& reader, std::optional<Image>& image) const
{
    if (reader.GetSize() < kMinImageSize)
        return vyr::sOK;

    VYR_RETURN_IF_FAILED(tracer_, reader.ReadToBuffer(0, pe::kDosHeaderSize), "cannot read DOS header");
    const pe::DosHeader dos = pe::ParseDosHeader(reader.GetBuffer());
    if (dos.magic != pe::kDosMagic || !vyr::RangeFits(dos.ntHeadersOffset, kMinNtHeadersSize, reader.GetSize()))
        return vyr::sOK;

    VYR_RETURN_IF_FAILED(tracer_, reader.ReadToBuffer(dos.ntHeadersOffset, pe::kNtHeadersPrefixSize),
                         "cannot read NT headers");
    const pe::NtHeadersPrefix ntHeaders = pe::ParseNtHeadersPrefix(reader.GetBuffer());
    if (ntHeaders.signature != pe::kNtSignature)
        return vyr::sOK;

    image.emplace(Image{});
    image->ntHeaders = ntHeaders;
    image->optionalHeaderPosition = reader.GetBufferPosition() + reader.GetBufferSize();
    return vyr::sOK;
}

vyr::result_t PeProcessor::ProcessHeaders(IHashCalculatingReader& reader, Image& image,
                                          SignatureVerificationData& data) const
{
    VYR_RETURN_IF_FAILED(tracer_, GetDataDirectory(reader, image), "cannot read optional headers");
    // 7z, told -tPE or no type, opens an image whose headers it takes at the file's start, and looks for no other.
    if (SevenZipOpensPeImage(static_cast<std::uint32_t>(image.optionalHeaderPosition - pe::kNtHeadersPrefixSize),
                             image.ntHeaders.numberOfSections, image.ntHeaders.sizeOfOptionalHeader,
                             image.layout->magic, image.numberOfRvaAndSizes, reader.GetSize()))
        data.uncoveredRoom.OpensAs(UncoveredArchive::PeImage);

    const vyr::ByteRange cliEntry = reader.GetBuffer().subspan(image.layout->DirectoryOffset(pe::kCliHeaderIndex));
    if (image.numberOfRvaAndSizes > pe::kCliHeaderIndex && pe::ParseDataDirectory(cliEntry).IsPresent())
        data.state.Set(StateFlag::DotNetImage);

    vyr::Bytes table;
    if (image.numberOfRvaAndSizes > pe::kCertificateTableIndex)
        VYR_RETURN_IF_FAILED(tracer_,
                             ProcessDataDirectory(reader, image, !data.IsEmbeddedSignatureLookupDisabled(), table),
                             "cannot process data directory");
    // A catalogue vouches for the digest, which leaves all of the table out. 7z writes the table out as a file of its
    // own, CERTIFICATE.
    const pe::DataDirectory& entry = image.certificateTable;
    if (entry.IsPresent())
    {
        data.uncoveredRoom.AddCatalogueRange(entry.virtualAddress, entry.size);
        data.uncoveredRoom.AddFilePart(entry.virtualAddress, entry.size);
    }
    return table.empty() ? vyr::sOK : VerifyCertificateTable(entry.virtualAddress, table, data);
}

/// Leaves the optional header in the reader's window, hashed up to its checksum.
vyr::result_t PeProcessor::GetDataDirectory(IHashCalculatingReader& reader, Image& image) const
{
    const std::uint64_t position = image.optionalHeaderPosition;
    std::uint8_t magicField[sizeof(std::uint16_t)];
    VYR_RETURN_IF_FAILED(tracer_, reader.ReadWithoutHashing(position, magicField));
    const auto magic = vyr::LoadLe<std::uint16_t>(magicField);
    image.layout = pe::FindOptionalHeaderLayout(magic);
    if (!image.layout)
        VYR_RETURN_RESULT(tracer_, vyr::errNotSupported, "optionalHeaderMagic=" << vyr::text::format_hex(magic));

    VYR_RETURN_IF_FAILED(tracer_, reader.ReadToBuffer(position, image.layout->size));
    image.numberOfRvaAndSizes = vyr::LoadLe<std::uint32_t>(reader.GetBuffer(), image.layout->numberOfRvaAndSizesOffset);
    VYR_RETURN_IF_FAILED(tracer_, reader.AddToHashUpToOffsetAndSkip(position + pe::kCheckSumOffset, pe::kCheckSumSize));
    return vyr::sOK;
}

vyr::result_t PeProcessor::ProcessDataDirectory(IHashCalculatingReader& reader, Image& image, bool readTable,
                                                vyr::Bytes& table) const
{
    const std::uint32_t entryOffset = image.layout->DirectoryOffset(pe::kCertificateTableIndex);
    const pe::DataDirectory entry = pe::ParseDataDirectory(reader.GetBuffer().subspan(entryOffset));
    VYR_RETURN_IF_FAILED(
        tracer_, reader.AddToHashUpToOffsetAndSkip(image.optionalHeaderPosition + entryOffset, pe::kDataDirectorySize));

    const vyr::result_t placement = CheckTablePlacement(reader, image, entry);
    if (placement != vyr::sOK)
        return placement;

    image.certificateTable = entry;
    if (!readTable)
        return vyr::sOK;
    table.resize(entry.size);
    VYR_RETURN_IF_FAILED(tracer_, reader.ReadWithoutHashing(entry.virtualAddress, table));
    return vyr::sOK;
}

/// The table is left out of the digest, so it must hide nothing that the loader uses: sFalse unless it lies in the
/// file, behind all headers and all section data.
vyr::result_t PeProcessor::CheckTablePlacement(IHashCalculatingReader& reader, const Image& image,
                                               pe::DataDirectory table) const
{
    if (!table.IsPresent() || !vyr::RangeFits(table.virtualAddress, table.size, reader.GetSize()))
        return vyr::sFalse;

    // A section table that began earlier would include the checksum or the table's entry, which are not hashed either.
    if (image.ntHeaders.sizeOfOptionalHeader < image.layout->DirectoryOffset(pe::kCertificateTableIndex + 1))
        return vyr::sFalse;

    const std::uint64_t sectionsPosition = image.optionalHeaderPosition + image.ntHeaders.sizeOfOptionalHeader;
    const std::uint32_t sectionsSize = image.ntHeaders.numberOfSections * pe::kSectionHeaderSize;
    if (!vyr::RangeFits(sectionsPosition, sectionsSize, table.virtualAddress))
        return vyr::sFalse;
    const pe::DataDirectory debug = image.numberOfRvaAndSizes > pe::kDebugDirectoryIndex
                                        ? pe::ParseDataDirectory(reader.GetBuffer().subspan(
                                              image.layout->DirectoryOffset(pe::kDebugDirectoryIndex)))
                                        : pe::DataDirectory{};
    if (sectionsSize == 0)
        return CheckWrittenParts(reader, image, debug, {}, table.virtualAddress);

    VYR_RETURN_IF_FAILED(tracer_, reader.ReadToBuffer(sectionsPosition, sectionsSize));
    for (vyr::ByteRange sections = reader.GetBuffer(); !sections.empty();)
    {
        const pe::SectionHeader section = pe::ParseSectionHeader(sections.take(pe::kSectionHeaderSize));
        if (section.pointerToRawData != 0 &&
            !vyr::RangeFits(section.pointerToRawData, section.sizeOfRawData, table.virtualAddress))
            return vyr::sFalse;
    }
    const vyr::Bytes sections(reader.GetBuffer().begin(), reader.GetBuffer().end());
    return CheckWrittenParts(reader, image, debug, sections, table.virtualAddress);
}

/// 7z writes out of the image, besides its sections and the table, the data of each debug directory entry that states
/// a size, from its pointer as far as the file goes, and the COFF symbols with the string table behind them, and the
/// bytes between those and the next one's start: sFalse where any of them reaches the table, so that a file that 7z
/// writes would start in the room, or where the debug directory lies in the table, whose entries the room states.
/// The directory is found by the section whose data holds it, as 7z finds it, and read from each that may hold it.
vyr::result_t PeProcessor::CheckWrittenParts(IHashCalculatingReader& reader, const Image& image,
                                             pe::DataDirectory debug, vyr::ByteRange sections,
                                             std::uint64_t tableStart) const
{
    const pe::NtHeadersPrefix& nt = image.ntHeaders;
    const std::uint64_t strings = nt.pointerToSymbolTable + std::uint64_t{nt.numberOfSymbols} * pe::kCoffSymbolSize;
    std::uint8_t stringsField[sizeof(std::uint32_t)];
    // Symbols whose string table's size lies past the file's end 7z does not write.
    if (nt.pointerToSymbolTable != 0 && nt.numberOfSymbols != 0 &&
        vyr::RangeFits(strings, sizeof stringsField, reader.GetSize()))
    {
        if (!vyr::RangeFits(strings, sizeof stringsField, tableStart))
            return vyr::sFalse;
        VYR_RETURN_IF_FAILED(tracer_, reader.ReadWithoutHashing(strings, stringsField));
        const auto stringsSize = vyr::LoadLe<std::uint32_t>(stringsField);
        if (stringsSize < pe::kLargestCoffStringTable && !vyr::RangeFits(strings, stringsSize, tableStart))
            return vyr::sFalse;
    }
    if (debug.size < pe::kDebugEntrySize)
        return vyr::sOK;
    // Honest images have a few entries; a directory of more than this many is refused unread.
    constexpr std::uint32_t kLargestDebugDirectory = 1024 * pe::kDebugEntrySize;
    if (debug.size > kLargestDebugDirectory)
        return vyr::sFalse;
    vyr::Bytes entries(debug.size - debug.size % pe::kDebugEntrySize);
    for (; !sections.empty();)
    {
        const pe::SectionHeader section = pe::ParseSectionHeader(sections.take(pe::kSectionHeaderSize));
        const std::uint32_t extent = std::max(section.virtualSize, section.sizeOfRawData);
        if (debug.virtualAddress < section.virtualAddress || debug.virtualAddress - section.virtualAddress >= extent)
            continue;
        const std::uint64_t position =
            std::uint64_t{section.pointerToRawData} + (debug.virtualAddress - section.virtualAddress);
        if (!vyr::RangeFits(position, entries.size(), reader.GetSize()))
            continue;
        if (!vyr::RangeFits(position, entries.size(), tableStart))
            return vyr::sFalse;
        VYR_RETURN_IF_FAILED(tracer_, reader.ReadWithoutHashing(position, entries));
        for (vyr::ByteRange rest = entries; !rest.empty();)
        {
            const vyr::ByteRange entry = rest.take(pe::kDebugEntrySize);
            const auto size = vyr::LoadLe<std::uint32_t>(entry, pe::kDebugDataSizeField);
            if (size != 0 &&
                !vyr::RangeFits(vyr::LoadLe<std::uint32_t>(entry, pe::kDebugDataPointerField), size, tableStart))
                return vyr::sFalse;
        }
    }
    return vyr::sOK;
}

/// Only the first entry counts. The signature in it that gives the verdict covers only its own signed parts: the rest
/// of the table, the other signatures in the entry, the bytes behind them and further entries included, is room that
/// nobody signs.
vyr::result_t PeProcessor::VerifyCertificateTable(std::uint64_t position, vyr::ByteRange table,
                                                  SignatureVerificationData& data) const
{
    data.state.Set(StateFlag::EmbeddedSignatureFound);
    vyr::scope_guard noSignature([&] { data.uncoveredRoom.AddRange(position, table.size()); });
    if (table.size() < kMinCertificateTableSize)
        VYR_RETURN(tracer_, vyr::errNotSupported, "unknown data in secure section: size=" << table.size());

    vyr::ByteRange rest = table;
    const auto length = vyr::TakeLe<std::uint32_t>(rest);
    const auto revision = vyr::TakeLe<std::uint16_t>(rest);
    const auto type = vyr::TakeLe<std::uint16_t>(rest);
    if (length > table.size() || length < kCertificateHeaderSize)
        VYR_RETURN(tracer_, vyr::errNotSupported,
                   "inconsistent data in secure section: dwLength=" << length << ", secureSection=" << table.size());
    if (length < table.size())
        VYR_TRACE_WARNING(tracer_, "secure section: signature size is " << length << ", but size according header is "
                                                                        << table.size());
    if (revision != kCertificateRevision2)
        VYR_RETURN(tracer_, vyr::errNotSupported, "unsupported version of WIN_CERTIFICATE: " << revision);
    if (type != kCertificateTypePkcsSignedData)
        VYR_RETURN(tracer_, vyr::errNotSupported, "unsupported certificate type: " << type);

    const vyr::ByteRange signature = rest.first(length - kCertificateHeaderSize);
    noSignature.dismiss();
    const vyr::result_t verified = VerifySignedData(signature, data);
    data.uncoveredRoom.AddRange(position, kCertificateHeaderSize);
    data.uncoveredRoom.AddSignatureRoom(position + kCertificateHeaderSize, signature.size(), data.signedParts);
    data.uncoveredRoom.AddRange(position + length, table.size() - length);
    VYR_RETURN_IF_FAILED(tracer_, verified);
    return vyr::sOK;
}

vyr::result_t PeProcessor::HashRestOfImage(IHashCalculatingReader& reader, const Image& image) const
{
    if (const pe::DataDirectory& table = image.certificateTable; table.IsPresent())
        VYR_PASS_IF_FAILED(reader.AddToHashUpToOffsetAndSkip(table.virtualAddress, table.size));
    VYR_PASS_IF_FAILED(reader.AddRestToHash());

    const std::size_t tail = reader.GetSize() % kDigestAlignment;
    if (tail == 0)
        return vyr::sOK;
    const std::uint8_t zeros[kDigestAlignment] = {};
    return reader.GetHashCalculatorHolder().HashNextBlock(vyr::ByteRange(zeros).subspan(tail));
}

} // namespace

ProcessorPtr MakePeProcessor(const ProcessorContext& context)
{
    return std::make_unique<PeProcessor>(context);
}

} // namespace filesystem_services::authenticode
