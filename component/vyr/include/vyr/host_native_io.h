// Files that the host opens for the module, with rights that the module's own open may lack.
#pragma once

#include <vyr/host_properties.h>

#include <memory>

namespace vyr {

namespace host_property {

inline constexpr property_id_t kFileName = 0x20900041;
inline constexpr property_id_t kOpenMode = 0x2040004A;
inline constexpr property_id_t kAccessMode = 0x2040004E;
inline constexpr property_id_t kAttributes = 0x20400054;
inline constexpr property_id_t kDeleteOnClose = 0x21600048;
inline constexpr property_id_t kNativeHandle = 0x20500173;
inline constexpr property_id_t kSwitch = 0x20601000;
inline constexpr property_id_t kCreationTime = 0x21E01005;
inline constexpr property_id_t kLastAccessTime = 0x21E01006;
inline constexpr property_id_t kLastWriteTime = 0x21E01007;

} // namespace host_property

/// What a host's file answers to a read at its end.
inline constexpr result_t kHostEndOfFile = MakeResult(0x80000049);

/// Not reference counted: Close ends it. Its result codes are the host's own.
struct IHostNativeIo : IHostProperties
{
    /// `size` counts the terminator.
    virtual result_t WriteUtf8(property_id_t id, const char* text, std::uint32_t size) = 0;
    /// Opens the file that the properties describe.
    virtual result_t Open() = 0;
    virtual void Close() noexcept = 0;

    virtual result_t ReadAt(std::uint32_t* count, std::uint64_t position, void* buffer, std::uint32_t size) = 0;
    virtual result_t WriteAt(std::uint32_t* count, std::uint64_t position, const void* buffer, std::uint32_t size) = 0;
    virtual result_t GetSize(std::uint64_t* size) = 0;
    virtual result_t SetSize(std::uint64_t size) = 0;
    virtual result_t Flush() = 0;

protected:
    ~IHostNativeIo() = default;
};

struct HostObjectKind
{
    std::uint32_t interfaceId;
    std::uint32_t providerId;
    std::uint32_t subtype;
};

inline constexpr HostObjectKind kNativeIoKind{10, 3, 0};

/// The host's root object. It outlives the module's objects and is not reference counted.
struct IHostRoot
{
    virtual result_t CreateObject(IHostNativeIo** object, HostObjectKind kind) = 0;

protected:
    ~IHostRoot() = default;
};

struct IGRootProvider : IObject
{
    static constexpr iid_t kIid = 0xEF9425BB;

    virtual result_t GetRoot(IHostRoot** root) = 0;
};

namespace detail {

struct HostNativeIoCloser
{
    void operator()(IHostNativeIo* io) const noexcept { io->Close(); }
};

using HostNativeIoPtr = std::unique_ptr<IHostNativeIo, HostNativeIoCloser>;

/// `mode` is the host's own access mode. Throws std::runtime_error when the host cannot create or open the file.
HostNativeIoPtr CreateHostNativeIo(const string_t& fileName, std::uint32_t mode, IHostRoot& root);

} // namespace detail
} // namespace vyr
