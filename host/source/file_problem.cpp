/*
 * Finds out why a path could not be used, in words that a user can act on, by examining the path
 * again after the failure. FindPathProblem runs its tests from coarse to fine (existence, kind,
 * then an actual open and read) and returns the first reason that it finds, or an empty string.
 * DescribePathFailure adds the path and falls back on a given text, and CheckPath and
 * ReadNamedFile throw the outcome as an Error. The reason therefore reflects the file system at
 * the time of that second look.
 */
#include <host/error.h>
#include <host/file_problem.h>
#include <os/file.h>
#include <os/filesystem.h>
#include <vyr/native_file.h>

#include <new>

namespace host {
namespace {

std::string FindMissing(os::Error error, PathKind kind)
{
    const char* const what = kind == PathKind::Folder ? "no such folder" : "no such file";
    switch (error)
    {
    case os::Error::FileNotFound:
        return what;
    case os::Error::PathNotFound:
        return std::string(what) + ": a folder on its path is missing or is a file";
    case os::Error::AccessDenied:
        return "permission denied: this user may not search a folder on its path";
    case os::Error::InvalidName:
        return "the name is too long: Linux takes at most 255 bytes between two slashes, and 4,095 in all";
    default:
        // An empty reason makes DescribePathFailure use the text that its caller supplied.
        return {};
    }
}

std::string FindWrongKind(os::FileKind found, PathKind kind)
{
    // For PathKind::FileOrFolder neither comparison below holds, so folders and regular files both
    // pass and only the last return gives a reason.
    if (found == os::FileKind::Directory)
        return kind == PathKind::File ? "a folder, not a regular file" : "";
    if (found == os::FileKind::Regular)
        return kind == PathKind::Folder ? "a file, not a folder" : "";
    return kind == PathKind::Folder ? "not a folder" : "not a regular file but a device, a FIFO or a socket";
}

/// Files under /proc and /sys tell a size that their content does not have, while a check reads as far as the size.
/// `firstCount` is what a read of the first byte gave.
bool TellsWrongSize(os::File& file, const os::FileInfo& info, std::size_t firstCount)
{
    // A size of 0 is wrong as soon as the first read has given a byte. Handling it here also keeps
    // the subtraction below from wrapping round.
    if (info.size == 0)
        return firstCount != 0;
    char byte = 0;
    std::size_t count = 0;
    std::uint64_t position = 0;
    // Reads the last byte that the size promises. For a size of 4096 and a content of 10 bytes,
    // the read at 4095 succeeds with a count of 0, which gives the mismatch away. A failed seek or
    // read is not taken as one.
    return file.Seek(os::Origin::Begin, static_cast<std::int64_t>(info.size - 1), position) == os::Error::None &&
           file.Read(&byte, 1, count) == os::Error::None && count == 0;
}

std::string FindUnreadable(const std::string& path, const os::FileInfo& info)
{
    os::File file;
    if (const os::Error error = file.Open(path); error != os::Error::None)
        return error == os::Error::AccessDenied ? "permission denied: this user may not read it" : "";
    char byte = 0;
    std::size_t count = 0;
    if (file.Read(&byte, 1, count) != os::Error::None)
        return "it cannot be read from its start, as some files of the kernel cannot: copy what is to be checked to a "
               "regular file";
    if (TellsWrongSize(file, info, count))
        return "its content does not have the size that it tells, as under /proc and /sys: copy it to a regular file "
               "and check that";
    return {};
}

} // namespace

std::string FindPathProblem(const std::string& path, PathKind kind)
{
    if (path.empty())
        return "an empty argument names no file";

    os::FileInfo info;
    if (const os::Error error = os::Inspect(path, info); error != os::Error::None)
    {
        // The first inspection follows links, this one looks at the link itself. If it succeeds
        // where the other failed, the link exists and its target is what cannot be reached.
        if (os::Inspect(path, info, os::Links::Keep) == os::Error::None && info.kind == os::FileKind::Link)
            return "a link that leads to nothing, or round in a loop";
        return FindMissing(error, kind);
    }
    if (std::string wrongKind = FindWrongKind(info.kind, kind); !wrongKind.empty())
        return wrongKind;
    // Nothing but a regular file is opened, since opening a FIFO could wait for a writer.
    return info.kind == os::FileKind::Regular ? FindUnreadable(path, info) : "";
}

std::string DescribePathFailure(const std::string& path, std::string_view otherwise, PathKind kind)
{
    const std::string problem = FindPathProblem(path, kind);
    return (path.empty() ? "''" : path) + ": " + (problem.empty() ? std::string(otherwise) : problem);
}

std::string DescribePathFailure(const std::string& path, vyr::result_t code, PathKind kind)
{
    return DescribePathFailure(path, DescribeResult(code), kind);
}

void CheckPath(vyr::result_t code, const std::string& path, PathKind kind)
{
    // The code stays available to handlers. kWhole takes the message as it is; without it the
    // constructor would append the description of the code once more.
    if (vyr::FAILED(code))
        throw Error(code, DescribePathFailure(path, code, kind), Error::kWhole);
}

void ThrowTooLargeToRead(const std::string& path)
{
    throw Error(vyr::errOutOfMemory, path + ": more than this process has the memory to read", Error::kWhole);
}

std::vector<std::uint8_t> ReadNamedFile(const std::string& path)
{
    std::vector<std::uint8_t> content;
    // Running out of memory arrives as an exception and not as a result code, so CheckPath would
    // not see it.
    try
    {
        CheckPath(vyr::ResultFromOsError(os::ReadWholeFile(path, content)), path);
    }
    catch (const std::bad_alloc&)
    {
        ThrowTooLargeToRead(path);
    }
    return content;
}

} // namespace host
