// Checks the files of an unpacked AppX or MSIX package against its block map.
//
// A processor exists only for a block map whose digest the package's signature file states. That file itself is not
// verified by this: hand the same bytes to the file verifier, or a match here means nothing.
#pragma once

#include <vyr/object.h>
#include <vyr/string.h>

namespace vyr {
struct IIO;
}

namespace filesystem_services {

struct ApplicationPackageFileInfo
{
    /// As the block map has it, with backslashes. It is hostile input and may point anywhere.
    vyr::u16string_t name;
    /// Names the file to `IApplicationPackageProcessor::Verify`.
    std::uint32_t context = 0;
};

struct IApplicationPackageEnumerator : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x0B8FE1FF;

    virtual vyr::result_t Reset() = 0;
    /// sFalse after the last file. A failure does not move on.
    virtual vyr::result_t Next(ApplicationPackageFileInfo* file) = 0;
};

/// Serves one call of `Verify` at a time.
struct IApplicationPackageProcessor : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x029D9809;

    virtual vyr::result_t Enum(IApplicationPackageEnumerator** enumerator) = 0;
    /// `content` is the file's uncompressed bytes. Only sOK means that they match: sFalse is a difference.
    virtual vyr::result_t Verify(vyr::IIO* content, const std::uint32_t* context) = 0;
};

} // namespace filesystem_services
