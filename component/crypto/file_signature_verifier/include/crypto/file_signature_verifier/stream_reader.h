// Random access to the file under verification.
#pragma once

#include <vyr/object.h>

namespace filesystem_services {

/// Reports failure by throwing. One thread uses it at a time.
struct IStreamReader : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x9AFC94DA;

    virtual std::uint64_t GetSize() = 0;
    /// Returns the number of bytes copied, which is less than `size` only at the end of the stream.
    virtual std::uint32_t Read(std::uint64_t position, void* buffer, std::uint32_t size) = 0;
};

} // namespace filesystem_services
