#include <host/error.h>
#include <host/file_problem.h>
#include <host/signature_state_file.h>
#include <os/file.h>
#include <os/filesystem.h>
#include <vyr/guid.h>
#include <vyr/holders.h>
#include <vyr/native_file.h>
#include <vyr/text/encoding.h>

#include <algorithm>
#include <filesystem>
#include <new>

namespace host {
namespace {

std::string MakeNormalPath(const std::string& path)
{
    std::string absolute;
    if (os::MakeAbsolute(path, absolute) != os::Error::None)
        absolute = path;
    return std::filesystem::path(absolute).lexically_normal().string();
}

/// The longest name of a file that the file systems of Linux take, in bytes.
constexpr std::size_t kLongestName = 255;

/// A new name in the folder of `path`, so that a rename replaces the file in one step. The file's own name is cut
/// where the new one would be too long for a folder to take.
std::string MakeNeighbourName(const std::string& path)
{
    vyr::Guid guid;
    Check(vyr::GenerateGuid(guid), "cannot name a temporary file");
    const std::string suffix = '~' + std::string(vyr::text::ToUtf8(vyr::GuidToString(guid)).c_str());
    const std::size_t nameStart = path.rfind('/') + 1;
    const std::size_t kept = std::min(path.size() - nameStart, kLongestName - suffix.size());
    return path.substr(0, nameStart + kept) + suffix;
}

/// The folder that holds `path`, where a missing state would be made.
std::string FolderOf(const std::string& path)
{
    const std::size_t separator = path.rfind('/');
    return separator == std::string::npos ? "." : separator == 0 ? "/" : path.substr(0, separator);
}

void CheckWritten(os::Error error, const std::string& path)
{
    if (error == os::Error::AccessDenied)
        throw Error(vyr::ResultFromOsError(error),
                    path + (os::IsOnReadOnlyFileSystem(path) || os::IsOnReadOnlyFileSystem(FolderOf(path))
                                ? ": a read-only file system, where no user may write it"
                                : ": permission denied: this user may not write it or in its folder"),
                    Error::kWhole);
    // /proc and /sys make no files of their own: they answer that the name does not exist.
    if (os::FileInfo info; error == os::Error::FileNotFound && os::Inspect(path, info) != os::Error::None &&
                           FindPathProblem(FolderOf(path), PathKind::Folder).empty())
        throw Error(vyr::ResultFromOsError(error),
                    path + ": no file can be made in its folder, as under /proc and /sys", Error::kWhole);
    CheckPath(vyr::ResultFromOsError(error), path);
}

/// Opens the state for writing as any program would, so that the kernel follows its links under its own guards (with
/// fs.protected_symlinks it refuses a link that another user put in a shared folder such as /tmp) and decides whether
/// this user may write the file. Returns the name of the file reached, with no link in it: a rename over that name
/// replaces the file and keeps the links to it. Nothing in the file is changed; a missing one is made empty.
std::string OpenTarget(const std::string& path, os::FileIdentity& identity)
{
    os::File file;
    CheckWritten(
        file.Open(path, {.access = os::Access::Write, .creation = os::Creation::OpenOrCreate, .ownerOnly = true}),
        path);
    std::string target;
    CheckWritten(file.Identify(identity), path);
    CheckWritten(file.FindName(target), path);
    return target;
}

/// The rename replaces whatever has the name by then, so the name must still be the file that was opened.
void CheckTarget(const std::string& path, const std::string& target, const os::FileIdentity& opened)
{
    os::FileInfo info;
    if (os::Inspect(target, info, os::Links::Keep) != os::Error::None || info.kind != os::FileKind::Regular ||
        info.identity != opened)
        throw Error(vyr::errAccessDenied,
                    std::string("--state ")
                        .append(path)
                        .append(": ")
                        .append(target)
                        .append(" was moved or replaced while the state was saved"),
                    Error::kWhole);
}

} // namespace

bool IsSameFile(const std::string& first, const std::string& second)
{
    os::FileInfo firstInfo;
    os::FileInfo secondInfo;
    const bool firstExists = os::Inspect(first, firstInfo) == os::Error::None;
    const bool secondExists = os::Inspect(second, secondInfo) == os::Error::None;
    if (firstExists || secondExists)
        return firstExists && secondExists && firstInfo.identity == secondInfo.identity;
    return MakeNormalPath(first) == MakeNormalPath(second);
}

SignatureStateFile::SignatureStateFile(std::string path, std::vector<std::string> subjects,
                                       FindNameProblem findNameProblem, vyr::ByteRange build)
    : path_(std::move(path)), subjects_(std::move(subjects)), findNameProblem_(std::move(findNameProblem)),
      build_(vyr::ToBytes(build)), stampedAt_(os::ChangeClockNanoseconds()), stamp_(MakeStamp())
{
    Refuse(path_);
}

vyr::Bytes SignatureStateFile::Load() const
{
    std::vector<std::uint8_t> content;
    os::Error read = os::Error::None;
    try
    {
        read = os::ReadWholeFile(path_, content);
    }
    catch (const std::bad_alloc&)
    {
        ThrowTooLargeToRead(path_);
    }
    if (read != os::Error::None || MakeStamp() != stamp_)
        return {};
    const vyr::ByteRange stored(content);
    return stored.starts_with(stamp_) ? vyr::ToBytes(stored.subspan(stamp_.size())) : vyr::Bytes();
}

void SignatureStateFile::Save(vyr::ByteRange state) const
{
    if (MakeStamp() != stamp_)
        return;

    // The stamp could not tell the subject that was read from one written since in the same tick, so the state is not
    // kept for it: as git smudges a racy index entry, the next run finds no state and checks again.
    vyr::Bytes content;
    if (ChangesOfSubjectsShow())
    {
        content = stamp_;
        content.append(state);
    }
    os::FileIdentity opened;
    const std::string target = OpenTarget(path_, opened);
    const std::string written = MakeNeighbourName(target);
    os::File file;
    CheckWritten(
        file.Open(written, {.access = os::Access::Write, .creation = os::Creation::CreateNew, .ownerOnly = true}),
        path_);
    vyr::scope_guard removeLeftover([&] { os::RemoveFile(written); });
    CheckWritten(file.Write(content.data(), content.size()), path_);
    CheckWritten(file.Flush(), path_);
    CheckWritten(file.Close(), path_);
    CheckTarget(path_, target, opened);
    // The path was checked when the run began, and a link may lead elsewhere now.
    Refuse(target);
    // A reader, and the next run, find the old state or the new one, whole.
    CheckWritten(os::RenameFile(written, target), path_);
    removeLeftover.dismiss();
}

/// `reached` is the path, or when saving the file that it leads to: the name checked at the start may be a link.
void SignatureStateFile::Refuse(const std::string& reached) const
{
    os::FileInfo info;
    if (os::Inspect(reached, info) == os::Error::None && info.kind != os::FileKind::Regular)
        CheckPath(vyr::errAccessDenied, reached);
    const std::string shown = "--state " + path_ + (reached == path_ ? "" : " (" + reached + ")") + ": ";
    for (const std::string& subject : subjects_)
    {
        if (!subject.empty() && IsSameFile(reached, subject))
            throw Error(vyr::errAlreadyExists,
                        std::string(shown)
                            .append("the same file as ")
                            .append(subject)
                            .append(", which the state would replace"),
                        Error::kWhole);
    }
    if (const std::string problem = findNameProblem_ ? findNameProblem_(reached) : ""; !problem.empty())
        throw Error(vyr::errAlreadyExists, shown + problem, Error::kWhole);
}

/// Whether any write to a subject since the stamp must have changed its change time, so that the stamp tells the state
/// of what was read from the state of what another write left behind; one through a shared mapping to a page that the
/// writer keeps dirty need not (os::ChangeTimeTellsLaterChanges).
bool SignatureStateFile::ChangesOfSubjectsShow() const
{
    return std::ranges::all_of(subjects_, [this](const std::string& subject) {
        os::FileInfo info;
        return os::Inspect(subject, info) != os::Error::None || os::ChangeTimeTellsLaterChanges(info, stampedAt_);
    });
}

/// The builds come first, after their size: a state saved before they were recorded begins with the identity of its
/// file, which is never taken for a record of builds, and so it is checked again.
vyr::Bytes SignatureStateFile::MakeStamp() const
{
    vyr::Bytes stamp;
    vyr::AppendLe<std::uint32_t>(stamp, static_cast<std::uint32_t>(build_.size()));
    stamp.append(build_);
    for (const std::string& subject : subjects_)
    {
        os::FileInfo info;
        if (os::Inspect(subject, info) != os::Error::None)
            info = {};
        for (const std::uint64_t value : {info.identity.device, info.identity.inode, info.size, info.changeTime})
            vyr::AppendLe<std::uint64_t>(stamp, value);
    }
    return stamp;
}

} // namespace host
