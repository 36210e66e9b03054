// A raw LZMA or LZMA2 stream set up for liblzma's decoder.
#include "uncovered_room/kinds/raw_lzma.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace filesystem_services::file_signature_verifier::detail {

// Decodes the property bytes into liblzma's options, then cuts their dictionary before the decoder
// is set up from them.
LzmaStart StartRawLzma(lzma_stream& decoder, lzma_vli filter, vyr::ByteRange properties, std::uint64_t reach)
{
    lzma_filter filters[] = {{filter, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    const lzma_ret decoded = lzma_properties_decode(&filters[0], nullptr, properties.data(), properties.size());
    if (decoded != LZMA_OK)
        return decoded == LZMA_OPTIONS_ERROR ? LzmaStart::PropertiesRefused : LzmaStart::Failed;
    // Given no allocator, liblzma takes the options from malloc, so free releases them on either
    // return below.
    const std::unique_ptr<lzma_options_lzma, decltype(&std::free)> options(
        static_cast<lzma_options_lzma*>(filters[0].options), &std::free);
    // A stated 64 MiB with a reach of 1 MiB becomes 1 MiB; a smaller stated size stays, so the
    // cast cannot overflow.
    options->dict_size = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(options->dict_size, std::max<std::uint64_t>(reach, LZMA_DICT_SIZE_MIN)));
    return lzma_raw_decoder(&decoder, filters) == LZMA_OK ? LzmaStart::Started : LzmaStart::Failed;
}

} // namespace filesystem_services::file_signature_verifier::detail
