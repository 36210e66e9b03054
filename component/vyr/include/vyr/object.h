// The root of every interface: reference counting and queries for other interfaces.
#pragma once

#include <vyr/result.h>

#include <cstdint>

namespace vyr {

using iid_t = std::uint32_t;
using clsid_t = std::uint32_t;

/// An interface derives from IObject, states its id and lists its operations in slot order:
///
///     struct IClock : vyr::IObject
///     {
///         static constexpr vyr::iid_t kIid = 0x12345678;
///         virtual vyr::result_t GetTicks(std::uint64_t& ticks) = 0;
///     };
///
/// An interface pointer handed from one party to another carries one reference for the receiver.
struct IObject
{
    static constexpr iid_t kIid = 0;

    /// Both return the new count, as information only.
    virtual std::uint32_t AddRef() noexcept = 0;
    virtual std::uint32_t Release() noexcept = 0;

    /// Stores a referenced pointer to the interface `iid`, or returns errInterfaceNotSupported.
    virtual result_t QueryInterface(iid_t iid, void** out) noexcept = 0;

protected:
    // Not virtual: an object ends through Release, inside the module that made it.
    ~IObject() = default;
};

/// An ordered list of interface types.
template <class... Interfaces>
struct InterfaceList
{};

} // namespace vyr
