// Presents a file that the host opened as an ordinary stream.
#pragma once

#include <vyr/host_native_io.h>
#include <vyr/intrusive_ptr.h>
#include <vyr/io.h>

namespace vyr {

struct INativeIoAttachment : IObject
{
    static constexpr iid_t kIid = 0xED04EBA0;

    /// The object is closed with the adapter. Attachments of one object are counted; another object is refused.
    virtual result_t Attach(IHostNativeIo* io) = 0;
    /// The last one forgets the object without closing it.
    virtual result_t Detach() = 0;
    virtual result_t GetAttached(IHostNativeIo** io) = 0;
    virtual result_t AttachKeepOpen(IHostNativeIo* io) = 0;
};

struct INativeIoOwnership : IObject
{
    static constexpr iid_t kIid = 0x122D0A82;

    /// Whether the attached object outlives the adapter.
    virtual bool IsKeptOpen() = 0;
    virtual void SetKeptOpen(bool keepOpen) = 0;
};

struct INativeObjectSource : IObject
{
    static constexpr iid_t kIid = 0x6AF78004;

    /// The attached object's address, which means nothing to another process: errNotMatched. `address` may be null.
    virtual result_t GetNativeObject(std::uint32_t processId, std::uint64_t* address) = 0;
};

struct INativeHandleSource : IObject
{
    static constexpr iid_t kIid = 0xBBDF74F6;

    virtual result_t GetNativeHandle(std::uint64_t* handle) = 0;
};

/// Read 0x1, write 0x2, shared reading 0x4, unbuffered 0x8.
struct IOpenFlags : IObject
{
    static constexpr iid_t kIid = 0xB9A5309B;

    virtual result_t GetOpenFlags(std::uint32_t& flags) = 0;
    virtual result_t SetOpenFlags(std::uint32_t flags) = 0;
    /// Not implemented: a host's file is opened once.
    virtual result_t Reopen(std::uint32_t flags) = 0;
};

struct IPropertyEnumerator : IObject
{
    /// sFalse after the last.
    virtual result_t Next(property_id_t& id, variant_t& value) = 0;
};

/// The file's own properties come from the host; any other is kept in the bag, and only those are counted and listed.
struct IPropertyBag : IObject
{
    static constexpr iid_t kIid = 0x3A4E9AE4;

    virtual result_t GetProperty(property_id_t id, variant_t& value) = 0;
    virtual result_t SetProperty(property_id_t id, const variant_t& value) = 0;
    virtual result_t EnumerateProperties(IPropertyEnumerator** enumerator) = 0;
    virtual std::uint32_t GetPropertyCount() = 0;
};

/// The adapter also answers IIO, IFileDescriptor and the interfaces above. While nothing is attached, whatever needs
/// the file gives errUnspecifiedPlatform. One thread uses it at a time.
intrusive_ptr<INativeIoAttachment> CreateNativeIoAdapter();

} // namespace vyr
