// What one strong-name check has read of an assembly, and the reading of its PE and CLI headers.
#pragma once

#include "signatures/cli_strong_name/image_reading.h"
#include "signatures/cli_strong_name/rva_converter.h"

#include <vyr/string.h>

namespace filesystem_services::cli {

/// The CLI header (ECMA-335 II.25.3.3).
struct Cor20Header
{
    std::uint32_t size = 0;
    pe::DataDirectory metadata;
    /// Clear while the space for the signature is only reserved.
    bool isStrongNameSigned = false;
    pe::DataDirectory strongNameSignature;
};

struct ImageContext
{
    ImageContext(vyr::ITracer* tracer, IStreamReader& image)
        : reader(image), fileSize(image.GetSize()), rvaConverter(tracer, fileSize)
    {}

    IStreamReader& reader;
    const std::uint64_t fileSize;

    Record<pe::kDosHeaderSize> dosHeader{};
    vyr::Bytes dosStub;
    /// The PE signature, the file header and as much of the optional header as `layout` describes.
    vyr::Bytes ntHeaders;
    const pe::OptionalHeaderLayout* layout = nullptr;
    Cor20Header cor20Header;
    std::uint64_t sectionTableOffset = 0;
    RvaConverter rvaConverter;

    std::uint64_t signatureOffset = 0;
    vyr::Bytes signature;

    vyr::Bytes identityKey;
    // The arguments of the attribute of an enhanced strong name, as hexadecimal text.
    vyr::string_t signaturePublicKey;
    vyr::string_t countersignature;
};

/// Fills the headers and the section table. NotSigned for an image without a usable CLI header, errUnexpected for a
/// file that is no PE image.
vyr::result_t GetPeNetHeader(vyr::ITracer* tracer, ImageContext& context);

} // namespace filesystem_services::cli
