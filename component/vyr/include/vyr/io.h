// The stream through which the module reads and writes files.
#pragma once

#include <vyr/object.h>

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

} // namespace vyr
