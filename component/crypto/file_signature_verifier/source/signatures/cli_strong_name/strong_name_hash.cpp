#include "signatures/cli_strong_name/strong_name_hash.h"

#include "covered_ranges.h"
#include "internal_factory.h"

#include <algorithm>

namespace filesystem_services::cli {
namespace {

namespace provider = crypto::crypto_provider;
using Hasher = provider::IProviderHashCalculator;

/// Sections may share raw data, so a table of thousands could have a small file hashed for hours. This is the number
/// of sections that the PE format allows, so an image that keeps to it is never refused.
constexpr std::uint64_t kMaxPassesOverFile = 96;

/// Hashes ranges of the file through one buffer.
class RangeHasher
{
public:
    RangeHasher(const ImageContext& context, Hasher& hasher)
        : reader_(context.reader), hasher_(hasher), fileSize_(context.fileSize)
    {}

    /// A range ends with the file at the latest, and is empty unless `begin` is below `end`.
    vyr::result_t HashRange(std::uint64_t begin, std::uint64_t end)
    {
        end = std::min(end, fileSize_);
        while (begin < end)
        {
            const auto wanted = static_cast<std::uint32_t>(std::min<std::uint64_t>(end - begin, buffer_.size()));
            const std::uint32_t count = reader_.Read(begin, buffer_.data(), wanted);
            if (count == 0)
                break;
            hashed_ += count;
            if (vyr::DivideRoundingUp(hashed_, kMaxPassesOverFile) > fileSize_)
                return vyr::errInvalidSize;
            VYR_PASS_IF_FAILED(hasher_.Update(buffer_.data(), count));
            begin += count;
        }
        return vyr::sOK;
    }

private:
    static constexpr std::size_t kBufferSize = 1 << 16;

    IStreamReader& reader_;
    Hasher& hasher_;
    const std::uint64_t fileSize_;
    std::uint64_t hashed_ = 0;
    vyr::WindowBytes buffer_ = vyr::WindowBytes(kBufferSize);
};

/// An Authenticode signature is added later, and changes the checksum and the entry of the certificate table.
vyr::Bytes GetNtHeadersAsSigned(const ImageContext& context)
{
    vyr::Bytes headers = context.ntHeaders;
    const vyr::MutableByteRange optionalHeader = vyr::MutableByteRange(headers).subspan(pe::kNtHeadersPrefixSize);
    vyr::StoreLe<std::uint32_t>(optionalHeader, pe::kCheckSumOffset, 0);
    vyr::StoreLe<std::uint64_t>(optionalHeader, context.layout->DirectoryOffset(pe::kCertificateTableIndex), 0);
    return headers;
}

vyr::result_t ComputeHash(vyr::ITracer* tracer, const ImageContext& context, Hasher& hasher)
{
    const RvaConverter& sections = context.rvaConverter;
    const vyr::Bytes ntHeaders = GetNtHeadersAsSigned(context);
    const vyr::ByteRange headers[] = {context.dosHeader, context.dosStub, ntHeaders, sections.GetSectionHeaders()};
    for (const vyr::ByteRange block : headers)
        VYR_RETURN_IF_FAILED(tracer, hasher.UpdateRange(block), "cannot add block to hash");

    const std::uint64_t signatureEnd = context.signatureOffset + context.cor20Header.strongNameSignature.size;
    RangeHasher ranges(context, hasher);
    for (std::size_t index = 0; index < sections.GetSectionCount(); ++index)
    {
        const pe::SectionHeader section = sections.GetSection(index);
        const std::uint64_t begin = section.pointerToRawData;
        const std::uint64_t end = begin + section.sizeOfRawData;
        VYR_RETURN_IF_FAILED(tracer, ranges.HashRange(begin, std::min(end, context.signatureOffset)));
        VYR_RETURN_IF_FAILED(tracer, ranges.HashRange(std::max(begin, signatureEnd), end));
    }
    return vyr::sOK;
}

vyr::result_t CreateHasher(vyr::ITracer* tracer, crypto::hash::HashClassId id, vyr::intrusive_ptr<Hasher>& hasher)
{
    VYR_RETURN_IF_FAILED(tracer, crypto::fsv::GetInternalFactory()->CreateHashCalculator(id, hasher));
    if (!hasher)
        VYR_RETURN(tracer, vyr::errNotSupported);
    return vyr::sOK;
}

vyr::result_t GetHashValue(vyr::ITracer* tracer, Hasher& hasher, crypto::HashValue& value)
{
    crypto::HashValue calculated;
    VYR_RETURN_IF_FAILED(tracer, hasher.Finalize(&calculated));
    const provider::HashType type = provider::FindHashTypeByAlgorithmId(crypto::hash::HashClassId{calculated.id});
    if (type == provider::HashType::None)
        VYR_RETURN(tracer, vyr::errNotSupported);
    value = {static_cast<std::uint32_t>(type), std::move(calculated.digest)};
    return vyr::sOK;
}

/// Its offset is a file offset; empty when the image has none.
pe::DataDirectory FindCertificateTable(const ImageContext& context)
{
    const vyr::ByteRange optionalHeader = vyr::ByteRange(context.ntHeaders).subspan(pe::kNtHeadersPrefixSize);
    if (vyr::LoadLe<std::uint32_t>(optionalHeader, context.layout->numberOfRvaAndSizesOffset) <=
        pe::kCertificateTableIndex)
        return {};
    return pe::ParseDataDirectory(optionalHeader.subspan(context.layout->DirectoryOffset(pe::kCertificateTableIndex)));
}

} // namespace

vyr::result_t CalculateContentHash(vyr::ITracer* tracer, crypto::hash::HashClassId id, const ImageContext& context,
                                   crypto::HashValue& value)
{
    VYR_TRACE_BEGIN(tracer, Info);
    vyr::intrusive_ptr<Hasher> hasher;
    VYR_RETURN_IF_FAILED(tracer, CreateHasher(tracer, id, hasher));
    VYR_RETURN_IF_FAILED(tracer, ComputeHash(tracer, context, *hasher));
    VYR_RETURN_IF_FAILED(tracer, GetHashValue(tracer, *hasher, value));
    VYR_RETURN_END(tracer, Info, vyr::sOK);
}

void DeclareUnhashedRoom(const ImageContext& context, UncoveredRoom& room)
{
    // The headers are hashed as they were read, one after the other, but for the two fields that Authenticode changes.
    const std::uint64_t optionalHeader = context.dosHeader.size() + context.dosStub.size() + pe::kNtHeadersPrefixSize;
    const std::uint64_t headersEnd = optionalHeader - pe::kNtHeadersPrefixSize + context.ntHeaders.size();
    const std::uint64_t checksum = optionalHeader + pe::kCheckSumOffset;
    const std::uint64_t certificateTable = optionalHeader + context.layout->DirectoryOffset(pe::kCertificateTableIndex);
    CoveredRanges hashed;
    hashed.Add(0, checksum);
    hashed.Add(checksum + pe::kCheckSumSize, certificateTable - checksum - pe::kCheckSumSize);
    hashed.Add(certificateTable + pe::kDataDirectorySize, headersEnd - certificateTable - pe::kDataDirectorySize);
    hashed.Add(context.sectionTableOffset, context.rvaConverter.GetSectionHeaders().size());

    std::uint64_t imageEnd = context.sectionTableOffset + context.rvaConverter.GetSectionHeaders().size();
    const RvaConverter& sections = context.rvaConverter;
    for (std::size_t index = 0; index < sections.GetSectionCount(); ++index)
    {
        const pe::SectionHeader& section = sections.GetSection(index);
        hashed.Add(section.pointerToRawData, section.sizeOfRawData);
        imageEnd = std::max(imageEnd, std::uint64_t{section.pointerToRawData} + section.sizeOfRawData);
    }
    // The signature is its key's value over the hash.
    hashed.Add(context.signatureOffset, context.cor20Header.strongNameSignature.size);
    hashed.DeclareTheRest(0, context.fileSize, room);

    // Compilers leave only zeros in the image where the hash does not reach: between the section table and the first
    // section, and between sections. Readers take archives from there that no detector stands for (unar an ARC
    // archive anywhere in a file's first 512 KiB that starts with "MZ", 7z with -tnsis an installer's data), so other
    // bytes there are a finding. The two fields that Authenticode changes hold values; the certificate table's entry
    // may point anywhere, and where it points inside the image it makes no padding anything else.
    CoveredRanges written = hashed;
    written.Add(checksum, pe::kCheckSumSize);
    written.Add(certificateTable, pe::kDataDirectorySize);
    for (const StreamSpan& blank : written.FindTheRest(0, imageEnd))
        room.AddPadding(blank.begin, blank.end - blank.begin);

    // Compilers end the image with its last section, and only a certificate table follows it. Readers that look for
    // archives behind an executable's image, and its certificate table, find whatever stands there, of every kind they
    // know.
    CoveredRanges image;
    image.Add(0, imageEnd);
    if (const pe::DataDirectory table = FindCertificateTable(context); table.IsPresent())
        image.Add(table.virtualAddress, table.size);
    for (const StreamSpan& behind : image.FindTheRest(imageEnd, context.fileSize))
        room.AddPadding(behind.begin, behind.end - behind.begin);
}

vyr::result_t CalculateKeyHash(vyr::ITracer* tracer, crypto::hash::HashClassId id, vyr::ByteRange keyBlob,
                               crypto::HashValue& value)
{
    vyr::intrusive_ptr<Hasher> hasher;
    VYR_RETURN_IF_FAILED(tracer, CreateHasher(tracer, id, hasher));
    VYR_RETURN_IF_FAILED(tracer, hasher->UpdateRange(keyBlob));
    return GetHashValue(tracer, *hasher, value);
}

} // namespace filesystem_services::cli
