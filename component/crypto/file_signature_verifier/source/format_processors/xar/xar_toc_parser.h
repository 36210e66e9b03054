// The table of contents of a XAR archive: where its checksum, its signatures and its files lie in the heap.
#pragma once

#include <crypto/crypto_provider/hash_type.h>
#include <crypto/hash_value.h>
#include <vyr/result.h>
#include <vyr/string.h>
#include <vyr/tracer.h>

#include <optional>

namespace filesystem_services::authenticode::xar {

using crypto::crypto_provider::HashType;

/// The offset counts from the start of the heap.
struct HeapRange
{
    std::uint64_t offset = 0;
    std::uint64_t size = 0;

    auto operator<=>(const HeapRange&) const = default;
};

struct XarTocChecksum
{
    HeapRange range;
    vyr::string_t style;
};

struct XarTocSignature
{
    HeapRange range;
    vyr::vector_t<vyr::Bytes> certificates;
};

struct XarTocFile
{
    HeapRange range;
    /// Of the bytes as they are stored. Its id is a HashType, None for a style that is not known.
    std::optional<crypto::HashValue> archivedChecksum;
    vyr::string_t name;
};

struct XarToc
{
    XarTocChecksum checksum;
    vyr::vector_t<XarTocSignature> rsaSignatures;
    vyr::vector_t<XarTocSignature> cmsSignatures;
    /// The regular files and every other item that has data, and the extended attributes of every item, each of which
    /// names its item; those nested in an item stand before it.
    vyr::vector_t<XarTocFile> files;
};

/// Of ParseToc: an item that readers write elsewhere than the table says (above the folder they extract to, over
/// another, without a name), or make as another kind (a folder of a file that holds items, a link, a device node), or
/// take from another field. Whatever a signature of such a table covers, it is not what readers extract, so it vouches
/// for nothing, not even through a catalogue of the archive's bytes.
inline constexpr vyr::result_t kMisreadItems = vyr::errProhibited;

/// Throws CheckResultFailedException for a malformed table or one with more than `maxMarkup` tags and attributes, or
/// a standard exception for some malformed values.
XarToc ParseToc(vyr::ITracer* tracer, const char* text, std::uint64_t maxMarkup);

HashType HashTypeFromChecksumStyle(std::string_view style) noexcept;

} // namespace filesystem_services::authenticode::xar
