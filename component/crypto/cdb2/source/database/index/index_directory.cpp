/*
 * Names index files after their database and removes those left under other digits. MakeIndexPath
 * joins the database's name up to its last dot, digits of the header checksum and the extension.
 * CleanupIndexDirectory takes such a name apart again and walks the directory for regular files of
 * the same family. A failed removal is logged and the walk goes on, whereas a failure of the walk
 * itself is returned.
 */
#include "index_directory.h"

#include <vyr/directory.h>
#include <vyr/native_file.h>
#include <vyr/path.h>
#include <vyr/text/ascii.h>
#include <vyr/text/encoding.h>
#include <vyr/trace.h>

#include <algorithm>

namespace crypto::cdb2::internal {
namespace {

constexpr vyr::u16string_view kIndexExtension = u".idx";
constexpr std::size_t kChecksumBytesInName = 10;

/// Stands for "FAMILY.*.idx*" in either case. The family is a plain name, even when it holds a '*' or a '?'.
struct MatchMask
{
    /// With its dot.
    vyr::u16string_view family;

    // The name is a copy, lowered in place so that the lower-case extension is found in either
    // case. With the family "certdb_v2.", "CERTDB_V2.0a1b.IDX.tmp" matches and "certdb_v2.dat"
    // does not.
    bool Matches(vyr::u16string_t name) const
    {
        std::transform(name.begin(), name.end(), name.begin(), vyr::text::to_lower_ascii<char16_t>);
        return vyr::text::iequals(name.view().substr(0, family.size()), family) &&
               name.view().find(kIndexExtension, family.size()) != vyr::u16string_view::npos;
    }
};

vyr::result_t MakeMatchMask(vyr::ITracer* tracer, vyr::u16string_view name, MatchMask& mask)
{
    const std::size_t dot = name.find(u'.');
    if (dot == name.npos)
        VYR_RETURN(tracer, vyr::errInvalidArgument, "No dot in '" << name << "'");

    // In "certdb_v2.0a1b.idx" the digits end at the second dot and the rest is the extension. In
    // "certdb_v2.dat" they end at the "t", so the name is rejected.
    const std::size_t digitsEnd = name.find_first_not_of(u"0123456789abcdefABCDEF", dot + 1);
    if (digitsEnd == name.npos || name.substr(digitsEnd) != kIndexExtension)
        VYR_RETURN(tracer, vyr::errInvalidArgument, "Filename does not end with .idx: '" << name << "'");

    // A view into `name`, which therefore has to outlive the mask.
    mask.family = name.substr(0, dot + 1);
    return vyr::sOK;
}

void RemoveStaleIndex(vyr::ITracer* tracer, vyr::u16string_view path)
{
    const vyr::result_t removed = vyr::RemoveFile(path);
    if (vyr::FAILED(removed))
        VYR_TRACE_ERROR(tracer,
                        "result=" << vyr::FormatResult(removed) << ", message=Failed to remove '" << path << "'");
    else
        VYR_TRACE_INFO(tracer, "Removed file '" << path << "', result=" << vyr::FormatResult(removed));
}

} // namespace

vyr::u16string_t MakeIndexPath(vyr::u16string_view directory, const IDatabase& database)
{
    vyr::string_view stem = database.GetName();
    if (const std::size_t dot = stem.rfind('.'); dot != stem.npos)
        stem = stem.substr(0, dot + 1);
    // Shortened digits merely select the file; the parent checksum, compared on opening, decides
    // whether it fits.
    const vyr::text::hex_bytes digits(vyr::ByteRange(database.GetHeaderChecksum()).first(kChecksumBytesInName));

    vyr::u16string_t path(directory);
    return vyr::filesystem::JoinPath(path, vyr::text::ToUtf16(vyr::Format(stem, digits, kIndexExtension)));
}

vyr::result_t CleanupIndexDirectory(vyr::ITracer* tracer, vyr::u16string_view indexPath)
{
    const vyr::u16string_view name = vyr::filesystem::FileName(indexPath);
    // A bare file name equals its whole path, and then the current directory is searched.
    const vyr::u16string_view directory = name == indexPath ? u"." : vyr::filesystem::ParentPath(indexPath);
    MatchMask mask;
    VYR_RETURN_IF_FAILED(tracer, MakeMatchMask(tracer, name, mask));

    vyr::DirectoryWalker walker;
    VYR_RETURN_IF_FAILED(tracer, walker.OpenAvoidingAncestors(directory),
                         "Failed to open enumerator for directory '" << directory << "'");
    while (const vyr::FileFinder* entry = walker.Current())
    {
        if (entry->GetAttributes().IsRegularFile() && entry->GetName() != name && mask.Matches(entry->GetName()))
            RemoveStaleIndex(tracer, entry->GetPath());
        VYR_RETURN_IF_FAILED(tracer, walker.Advance(),
                             "DirectoryEnumerator::Next() failed in directory '" << directory << "'");
    }
    return vyr::sOK;
}

} // namespace crypto::cdb2::internal
