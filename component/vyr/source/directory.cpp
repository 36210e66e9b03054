#include <vyr/directory.h>

#include <vyr/native_file.h>
#include <vyr/text/encoding.h>

namespace vyr {

result_t FileFinder::Open(u16string_view directory)
{
    std::string path;
    const result_t converted = ToNativePath(directory, path);
    return FAILED(converted) ? converted : OpenNative(std::move(path));
}

result_t FileFinder::OpenNative(std::string directory)
{
    *this = {};
    os::FileInfo info;
    os::Error error = os::ListDirectory(directory, entries_);
    if (error == os::Error::None)
        error = os::Inspect(directory, info);
    if (error != os::Error::None)
    {
        entries_.clear();
        return ResultFromOsError(error);
    }

    directory_ = std::move(directory);
    identity_ = info.identity;
    return sOK;
}

result_t FileFinder::Next() noexcept
{
    if (HasEntry())
        ++position_;
    return HasEntry() ? sOK : sFalse;
}

u16string_t FileFinder::GetName() const
{
    return text::ToUtf16(entries_.at(position_).name);
}

u16string_t FileFinder::GetPath() const
{
    return text::ToUtf16(GetNativePath());
}

std::string FileFinder::GetNativePath() const
{
    return directory_ + (directory_.ends_with('/') ? "" : "/") + entries_.at(position_).name;
}

result_t DirectoryWalker::Open(u16string_view directory)
{
    entered_.clear();
    return Start(directory);
}

result_t DirectoryWalker::OpenAvoidingAncestors(u16string_view directory)
{
    entered_.clear();
    std::string path;
    if (SUCCEEDED(ToNativePath(directory, path)))
    {
        // The root is its own parent.
        os::FileInfo info;
        while (os::Inspect(path += "/..", info) == os::Error::None && entered_.insert(info.identity).second)
        {}
    }
    return Start(directory);
}

result_t DirectoryWalker::Start(u16string_view directory)
{
    Clear();
    FileFinder finder;
    if (const result_t opened = finder.Open(directory); FAILED(opened))
        return opened;

    entered_.insert(finder.identity_);
    stack_.push_back(std::move(finder));
    MoveToPresentedEntry();
    return sOK;
}

result_t DirectoryWalker::Advance()
{
    if (!stack_.empty())
        stack_.back().Next();
    MoveToPresentedEntry();
    return stack_.empty() ? sFalse : sOK;
}

u16string_t DirectoryWalker::GetCurrentDirectoryPath() const
{
    return stack_.empty() ? u16string_t() : text::ToUtf16(stack_.back().directory_);
}

bool DirectoryWalker::Descend()
{
    const FileAttributes attributes = stack_.back().GetAttributes();
    FileFinder child;
    if (!(attributes.IsDirectory() || attributes.IsReparsePoint()) ||
        FAILED(child.OpenNative(stack_.back().GetNativePath())))
        return false;

    if (!entered_.insert(child.identity_).second)
        return false;

    stack_.push_back(std::move(child));
    return true;
}

void DirectoryWalker::MoveToPresentedEntry()
{
    while (!stack_.empty())
    {
        if (!stack_.back().HasEntry())
        {
            stack_.pop_back();
            if (!stack_.empty())
                stack_.back().Next();
        }
        else if (!Descend())
        {
            return;
        }
    }
}

} // namespace vyr
