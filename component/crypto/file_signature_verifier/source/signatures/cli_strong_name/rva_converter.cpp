/*
 * Init reads the raw section headers once and has to succeed before Convert can find anything, as
 * the section count follows from the size of the stored table. Convert then tries the sections in
 * table order and takes the first that yields a file offset. Whatever made the sections refuse,
 * its caller sees only NotSigned.
 */
#include "signatures/cli_strong_name/rva_converter.h"

#include "signatures/cli_strong_name/image_reading.h"

#include <crypto/crypto_provider/provider_result.h>

namespace filesystem_services::cli {

using crypto::crypto_provider::ProviderResult;

vyr::result_t RvaConverter::Init(IStreamReader& reader, std::uint64_t sectionTableOffset,
                                 std::uint16_t numberOfSections)
{
    const std::uint32_t size = numberOfSections * pe::kSectionHeaderSize;
    VYR_RETURN_IF_FAILED(tracer_, ReadBytes(reader, sectionTableOffset, size, table_));
    return vyr::sOK;
}

vyr::result_t RvaConverter::Convert(std::uint32_t rva, std::uint64_t& fileOffset) const
{
    for (std::size_t index = 0; index < GetSectionCount(); ++index)
    {
        if (vyr::SUCCEEDED(TryToConvertRva(index, rva, fileOffset)))
            return vyr::sOK;
    }
    VYR_RETURN(tracer_, ProviderResult::NotSigned, "Failed to convert RVA=" << rva);
}

pe::SectionHeader RvaConverter::GetSection(std::size_t index) const
{
    return pe::ParseSectionHeader(GetSectionHeaders().subspan(index * pe::kSectionHeaderSize));
}

vyr::result_t RvaConverter::TryToConvertRva(std::size_t index, std::uint32_t rva, std::uint64_t& fileOffset) const
{
    const pe::SectionHeader section = GetSection(index);
    // The lower bound is tested first, so the subtraction cannot wrap below zero.
    if (rva < section.virtualAddress || rva - section.virtualAddress >= section.virtualSize)
        return vyr::errNotFound;

    // Both fields are 32 bits wide, so the sum is taken in 64 bits and cannot wrap past the file
    // size check.
    const std::uint64_t begin = section.pointerToRawData;
    const std::uint64_t end = begin + section.sizeOfRawData;
    if (end > fileSize_)
        VYR_RETURN(tracer_, ProviderResult::TrustFailure,
                   "Invalid section range! sectionIndex=" << index << ", section begin=" << begin
                                                          << ", section end=" << end << ", fileSize=" << fileSize_);

    // With VirtualAddress 0x2000, VirtualSize 0x1000, PointerToRawData 0x400 and SizeOfRawData
    // 0x200, RVA 0x2010 gives file offset 0x410, while RVA 0x2200 is refused: it exists in memory
    // but has no byte in the file.
    const std::uint32_t offsetInSection = rva - section.virtualAddress;
    if (offsetInSection >= section.sizeOfRawData)
        VYR_RETURN(tracer_, ProviderResult::UnknownError,
                   "Invalid offset in section! RVA="
                       << rva << ", sectionIndex=" << index << ", VirtualAddress=" << section.virtualAddress
                       << ", VirtualSize=" << section.virtualSize << ", PointerToRawData=" << begin
                       << ", SizeOfRawData=" << section.sizeOfRawData);

    fileOffset = begin + offsetInSection;
    return vyr::sOK;
}

} // namespace filesystem_services::cli
