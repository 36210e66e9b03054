#include "signatures/cli_strong_name/image_context.h"

#include <crypto/crypto_provider/provider_result.h>

namespace filesystem_services::cli {
namespace {

using crypto::crypto_provider::ProviderResult;

/// The DOS stub is held in memory, and no real one comes near this size.
constexpr std::uint32_t kNtHeadersOffsetLimit = 1 << 20;

constexpr std::uint32_t kCor20HeaderSize = 72;
constexpr std::size_t kMetadataField = 8;
constexpr std::size_t kFlagsField = 16;
constexpr std::size_t kStrongNameSignatureField = 32;
constexpr std::uint32_t kStrongNameSignedFlag = 0x8;

vyr::result_t ReadDosProgram(vyr::ITracer* tracer, ImageContext& context)
{
    VYR_RETURN_IF_FAILED(tracer, ReadExactly(context.reader, 0, context.dosHeader));
    const pe::DosHeader dos = pe::ParseDosHeader(context.dosHeader);
    if (dos.magic != pe::kDosMagic || dos.ntHeadersOffset < pe::kDosHeaderSize ||
        dos.ntHeadersOffset >= kNtHeadersOffsetLimit)
        VYR_RETURN(tracer, vyr::errUnexpected);

    const std::uint32_t stubSize = dos.ntHeadersOffset - pe::kDosHeaderSize;
    if (stubSize >= context.fileSize)
        VYR_RETURN(tracer, vyr::errUnexpected);
    VYR_RETURN_IF_FAILED(tracer, ReadBytes(context.reader, pe::kDosHeaderSize, stubSize, context.dosStub));
    return vyr::sOK;
}

vyr::result_t ReadNtHeaders(vyr::ITracer* tracer, std::uint64_t offset, ImageContext& context)
{
    vyr::Bytes& headers = context.ntHeaders;
    const auto readUpTo = [&](std::size_t size) {
        const std::size_t known = headers.size();
        headers.resize(size);
        return ReadRecord(context.reader, offset, vyr::MutableByteRange(headers).subspan(known));
    };

    VYR_RETURN_IF_FAILED(tracer, readUpTo(sizeof(pe::kNtSignature)));
    if (vyr::LoadLe<std::uint32_t>(headers) != pe::kNtSignature)
        VYR_RETURN(tracer, vyr::errUnexpected);

    VYR_RETURN_IF_FAILED(tracer, readUpTo(pe::kNtHeadersPrefixSize + sizeof(pe::OptionalHeaderLayout::magic)));
    context.layout = pe::FindOptionalHeaderLayout(vyr::LoadLe<std::uint16_t>(headers, pe::kNtHeadersPrefixSize));
    if (!context.layout)
        return vyr::errUnexpected;

    VYR_RETURN_IF_FAILED(tracer, readUpTo(pe::kNtHeadersPrefixSize + context.layout->size));
    return vyr::sOK;
}

/// Empty when the optional header has too few directories.
pe::DataDirectory GetCliDirectory(const ImageContext& context)
{
    const vyr::ByteRange optionalHeader = vyr::ByteRange(context.ntHeaders).subspan(pe::kNtHeadersPrefixSize);
    if (vyr::LoadLe<std::uint32_t>(optionalHeader, context.layout->numberOfRvaAndSizesOffset) <= pe::kCliHeaderIndex)
        return {};
    return pe::ParseDataDirectory(optionalHeader.subspan(context.layout->DirectoryOffset(pe::kCliHeaderIndex)));
}

Cor20Header ParseCor20Header(vyr::ByteRange bytes)
{
    return {.size = vyr::LoadLe<std::uint32_t>(bytes),
            .metadata = pe::ParseDataDirectory(bytes.subspan(kMetadataField)),
            .isStrongNameSigned = (vyr::LoadLe<std::uint32_t>(bytes, kFlagsField) & kStrongNameSignedFlag) != 0,
            .strongNameSignature = pe::ParseDataDirectory(bytes.subspan(kStrongNameSignatureField))};
}

} // namespace

vyr::result_t GetPeNetHeader(vyr::ITracer* tracer, ImageContext& context)
{
    VYR_PASS_IF_FAILED(ReadDosProgram(tracer, context));
    const std::uint64_t ntHeadersOffset = pe::kDosHeaderSize + context.dosStub.size();
    VYR_PASS_IF_FAILED(ReadNtHeaders(tracer, ntHeadersOffset, context));

    const pe::DataDirectory directory = GetCliDirectory(context);
    if (directory.virtualAddress == 0 || directory.size < kCor20HeaderSize)
        VYR_RETURN(tracer, ProviderResult::NotSigned);

    const pe::NtHeadersPrefix prefix = pe::ParseNtHeadersPrefix(context.ntHeaders);
    context.sectionTableOffset = ntHeadersOffset + pe::kNtHeadersPrefixSize + prefix.sizeOfOptionalHeader;
    VYR_RETURN_IF_FAILED(
        tracer, context.rvaConverter.Init(context.reader, context.sectionTableOffset, prefix.numberOfSections));

    std::uint64_t headerOffset = 0;
    Record<kCor20HeaderSize> header{};
    VYR_RETURN_IF_FAILED(tracer, context.rvaConverter.Convert(directory.virtualAddress, headerOffset));
    VYR_RETURN_IF_FAILED(tracer, ReadExactly(context.reader, headerOffset, header));
    context.cor20Header = ParseCor20Header(header);
    if (context.cor20Header.size < kCor20HeaderSize || context.cor20Header.size > directory.size)
        VYR_RETURN(tracer, ProviderResult::NotSigned);
    return vyr::sOK;
}

} // namespace filesystem_services::cli
