// The section table of an image, which maps relative virtual addresses to file offsets.
#pragma once

#include "format_processors/pe_format.h"

#include <crypto/file_signature_verifier/stream_reader.h>
#include <vyr/tracer.h>
#include <vyr/vector.h>

namespace filesystem_services::cli {

class RvaConverter
{
public:
    RvaConverter(vyr::ITracer* tracer, std::uint64_t fileSize) : tracer_(tracer), fileSize_(fileSize) {}

    vyr::result_t Init(IStreamReader& reader, std::uint64_t sectionTableOffset, std::uint16_t numberOfSections);
    /// NotSigned unless a section that lies inside the file has raw data at that address.
    vyr::result_t Convert(std::uint32_t rva, std::uint64_t& fileOffset) const;

    std::size_t GetSectionCount() const noexcept { return table_.size() / pe::kSectionHeaderSize; }
    pe::SectionHeader GetSection(std::size_t index) const;
    /// The table as it stands in the file.
    vyr::ByteRange GetSectionHeaders() const noexcept { return table_; }

private:
    vyr::result_t TryToConvertRva(std::size_t index, std::uint32_t rva, std::uint64_t& fileOffset) const;

    vyr::TracerHolder tracer_;
    std::uint64_t fileSize_;
    vyr::Bytes table_;
};

} // namespace filesystem_services::cli
