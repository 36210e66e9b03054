// The stream through which the module reads and writes files.
#pragma once

#include <vyr/datetime.h>
#include <vyr/intrusive_ptr.h>
#include <vyr/object.h>
#include <vyr/string.h>

namespace vyr {

enum class SeekOrigin : std::uint32_t
{
    Begin = 0,
    Current = 1,
    End = 2,
};

struct IIO : IObject
{
    static constexpr iid_t kIid = 0x0000000A;

    /// May bring fewer bytes than asked for; only none at all marks the end.
    virtual result_t Read(void* buffer, std::uint32_t size, std::uint32_t* count) = 0;
    virtual result_t Write(const void* buffer, std::uint32_t size, std::uint32_t* count) = 0;
    /// `position` may be null.
    virtual result_t Seek(SeekOrigin origin, std::int64_t offset, std::uint64_t* position) = 0;
    virtual result_t GetPosition(std::uint64_t* position) = 0;
    virtual result_t GetSize(std::uint64_t* size) = 0;
    virtual result_t SetSize(std::uint64_t size) = 0;
    virtual result_t Flush() = 0;
};

/// Offered beside IIO by a stream over a named file. The module asks only for the name.
struct IFileDescriptor : IObject
{
    static constexpr iid_t kIid = 0x79E672F8;

    virtual result_t GetFileName(u16string_t& name) = 0;
    virtual result_t GetAttributes(std::uint32_t& attributes) = 0;
    virtual result_t SetAttributes(std::uint32_t attributes) = 0;
    virtual result_t GetCreationTime(datetime::TimeValue& time) = 0;
    virtual result_t GetLastAccessTime(datetime::TimeValue& time) = 0;
    virtual result_t GetLastWriteTime(datetime::TimeValue& time) = 0;
    // The same three times as bare counts of ticks.
    virtual result_t GetCreationTicks(std::uint64_t& ticks) = 0;
    virtual result_t GetLastAccessTicks(std::uint64_t& ticks) = 0;
    virtual result_t GetLastWriteTicks(std::uint64_t& ticks) = 0;
    virtual result_t GetFileSize(std::uint64_t& size) = 0;
};

/// `stream` with an IFileDescriptor that knows the name and nothing else.
intrusive_ptr<IIO> CreateNamedFileIo(intrusive_ptr<IIO> stream, u16string_t name);

} // namespace vyr
