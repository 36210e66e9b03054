// The handle on an operation that completes through a callback.
#pragma once

#include <vyr/object.h>

#include <array>

namespace vyr {

/// The words mean what the host says; the module only copies them.
struct RequestProgressInfo
{
    std::array<std::uint32_t, 8> words{};
};

/// The operation reports through its callback exactly once, also after Cancel.
struct IAsyncOperationController : IObject
{
    static constexpr iid_t kIid = 0x1BC9A480;

    /// Waits until the operation has ended.
    virtual result_t Wait() = 0;
    /// sOK when the operation ended in time, sFalse when it did not.
    virtual result_t WaitFor(std::uint32_t milliseconds) = 0;
    /// Asks the operation to end early.
    virtual result_t Cancel() = 0;
    virtual result_t GetRequestProgress(RequestProgressInfo& progress) = 0;
};

} // namespace vyr
