/*
 * Turns a host object that reads and writes at explicit offsets into a stream with its own
 * position, a property bag and a file descriptor. The classes build on each other: the holder
 * keeps the host pointer and counts attachments, the stream adds the position, and the adapter
 * adds properties, open flags and times. They share the one pointer `io_`, so an object has to be
 * attached before calls that need the file can succeed. Property ids listed in `kFileProperties`
 * go to the host, while other ids live in a map inside the adapter. Host access bits are
 * translated to the stream's flags on the way in and out.
 */
#include "native_io_adapter.h"

#include <os/process.h>
#include <vyr/framework.h>

#include <algorithm>
#include <map>

namespace vyr {
namespace {

using Properties = std::map<property_id_t, variant_t>;

// Membership here decides the route in GetProperty and SetProperty: a listed id goes to the host,
// any other to the map. A new entry also needs a PropertyKind that ReadFileProperty and
// WriteFileProperty handle as intended, since their default case treats it as a 32-bit integer.
constexpr property_id_t kFileProperties[] = {
    host_property::kFileName,     host_property::kAccessMode,     host_property::kAttributes,    host_property::kSwitch,
    host_property::kCreationTime, host_property::kLastAccessTime, host_property::kLastWriteTime,
};

struct AccessBit
{
    std::uint32_t host;
    std::uint32_t stream;
};

// Host mode 0x10001 matches the first and third rows and becomes 0x1 | 0x4 = 0x5; mapped back, 0x5
// gives 0x10001 again.
constexpr AccessBit kAccessBits[] = {{0x1, 0x1}, {0x2, 0x2}, {0x10000, 0x4}, {0x100, 0x8}};
constexpr std::uint32_t kAttributeMask = 0xFFF;

// The two member pointers choose the direction, so a single table serves both. A bit without a row
// is dropped: stream flags 0x13 become host bits 0x3.
std::uint32_t MapAccessBits(std::uint32_t bits, std::uint32_t AccessBit::*from, std::uint32_t AccessBit::*to) noexcept
{
    std::uint32_t mapped = 0;
    for (const AccessBit& bit : kAccessBits)
        mapped |= bits & bit.*from ? bit.*to : 0;
    return mapped;
}

std::uint32_t AccessModeToStreamFlags(std::uint32_t mode) noexcept
{
    return MapAccessBits(mode, &AccessBit::host, &AccessBit::stream);
}

// Applied when attributes are read and when they are written through IFileDescriptor, so 0x12345
// passes as 0x345 either way.
std::uint32_t LowTwelveBits(std::uint32_t attributes) noexcept
{
    return attributes & kAttributeMask;
}

bool IsFileProperty(property_id_t id) noexcept
{
    return std::find(std::begin(kFileProperties), std::end(kFileProperties), id) != std::end(kFileProperties);
}

result_t ReadFileProperty(IHostNativeIo& io, property_id_t id, variant_t& value)
{
    switch (PropertyKind(id))
    {
    case types::VariantType::WString:
        return ReadTextProperty(io, id, value);
    case types::VariantType::DateTime:
        return ReadDateTimeProperty(io, id, value);
    case types::VariantType::Bool:
        return ReadBoolProperty(io, id, value);
    default:
        return ReadInt32Property(io, id, value);
    }
}

result_t WriteFileProperty(IHostNativeIo* io, property_id_t id, const variant_t& value)
{
    switch (PropertyKind(id))
    {
    // The name is the one text property in the list, and it can be read but not written.
    case types::VariantType::WString:
        return errNotSupported;
    case types::VariantType::DateTime:
        return SetDateTimeProperty(io, id, types::variant_cast<datetime::TimeValue>(value));
    case types::VariantType::Bool:
        return SetBoolProperty(io, id, types::variant_cast<bool>(value));
    default:
        return SetInt32Property(io, id, types::variant_cast<std::uint32_t>(value));
    }
}

/// Walks the bag's own entries, and keeps the bag alive for that.
class PropertyBagEnumerator : public Implements<IPropertyEnumerator>
{
public:
    // The iterators point into the bag's own map, so the reference to the bag must last as long as
    // they do. Inserting into a std::map leaves them valid, so properties may be added during a
    // walk.
    PropertyBagEnumerator(IPropertyBag* bag, const Properties& entries)
        : bag_(bag), next_(entries.begin()), end_(entries.end())
    {}

    result_t Next(property_id_t& id, variant_t& value) override
    try
    {
        if (next_ == end_)
            return sFalse;
        // The value is copied before the iterator moves. If the copy throws, the entry is not
        // skipped and the next call tries it again.
        value = next_->second;
        id = next_++->first;
        return sOK;
    }
    catch (...)
    {
        return ManageException();
    }

private:
    intrusive_ptr<IPropertyBag> bag_;
    Properties::const_iterator next_;
    Properties::const_iterator end_;
};

/// Holds the host's object.
class NativeIoHolder : public Implements<INativeIoAttachment, INativeObjectSource, INativeIoOwnership>
{
public:
    result_t Attach(IHostNativeIo* io) override { return Hold(io, false); }
    result_t AttachKeepOpen(IHostNativeIo* io) override { return Hold(io, true); }

    result_t Detach() override
    {
        // After two attachments the first Detach leaves the object in place and the second forgets
        // it. A Detach with nothing attached changes nothing and still succeeds.
        if (attachCount_ != 0 && --attachCount_ == 0)
            io_ = nullptr;
        return sOK;
    }

    result_t GetAttached(IHostNativeIo** io) override
    {
        *io = io_;
        return sOK;
    }

    bool IsKeptOpen() override { return keepOpen_; }
    void SetKeptOpen(bool keepOpen) override { keepOpen_ = keepOpen; }

    result_t GetNativeObject(std::uint32_t processId, std::uint64_t* address) override
    {
        // An address is meaningful only inside its own process, so the id is checked before
        // anything is written to `address`.
        if (processId != os::CurrentProcessId())
            return errNotMatched;
        if (address)
            *address = reinterpret_cast<std::uintptr_t>(io_);
        return sOK;
    }

protected:
    ~NativeIoHolder()
    {
        // Closes only an object that is still attached. A last Detach has already set `io_` to
        // null, so the object is then left open whatever `keepOpen_` says.
        if (io_ && !keepOpen_)
            io_->Close();
    }

    // Null while nothing is attached. It is a plain pointer, so whoever attaches the object must
    // keep it alive until it is detached or the holder is gone.
    IHostNativeIo* io_ = nullptr;

private:
    result_t Hold(IHostNativeIo* io, bool keepOpen) noexcept
    {
        // Null is refused, and so is a second object while one is held. After the last Detach a
        // different object can be attached.
        if (!io || (io_ && io != io_))
            return errInvalidArgument;
        // Only the first attachment sets the ownership. Attach followed by AttachKeepOpen on the
        // same object still closes it in the end, unless SetKeptOpen changes that.
        if (!io_)
            keepOpen_ = keepOpen;
        io_ = io;
        ++attachCount_;
        return sOK;
    }

    bool keepOpen_ = false;
    std::uint32_t attachCount_ = 0;
};

/// The host's object reads and writes at given positions, so the stream's position is kept here.
class NativeIoStream : public Extends<NativeIoHolder, IIO>
{
public:
    result_t Read(void* buffer, std::uint32_t size, std::uint32_t* count) override
    {
        if (!io_)
            return errUnspecifiedPlatform;
        *count = 0;
        const result_t status = io_->ReadAt(count, position_, buffer, size);
        // The host reports the end of the file as a status of its own, whereas a stream's reader
        // expects success with a count of zero. The position stays where it was.
        if (status == kHostEndOfFile)
        {
            *count = 0;
            return sOK;
        }
        position_ += *count;
        return ResultFromHostStream(status);
    }

    result_t Write(const void* buffer, std::uint32_t size, std::uint32_t* count) override
    {
        if (!io_)
            return errUnspecifiedPlatform;
        *count = 0;
        const result_t status = io_->WriteAt(count, position_, buffer, size);
        position_ += *count;
        return ResultFromHostStream(status);
    }

    result_t Seek(SeekOrigin origin, std::int64_t offset, std::uint64_t* position) override
    {
        if (!io_)
            return errUnspecifiedPlatform;
        if (origin > SeekOrigin::End)
            return errInvalidArgument;

        // Begin counts from 0, and End replaces the base with the current size. If the size cannot
        // be read, the position is left unchanged.
        std::uint64_t base = origin == SeekOrigin::Current ? position_ : 0;
        if (origin == SeekOrigin::End)
            VYR_PASS_IF_FAILED(GetSize(&base));
        // The sum is unsigned, so a negative offset works by wrapping: position 10 with offset -4
        // gives 6. With offset -12 the result is -2 when read as signed, which the next check
        // refuses.
        const std::uint64_t target = base + static_cast<std::uint64_t>(offset);
        // Begin is exempt because its offset is taken as an unsigned position, which may have the
        // top bit set. A target past the end of the file is accepted for each origin.
        if (origin != SeekOrigin::Begin && static_cast<std::int64_t>(target) < 0)
            return errMedia;

        position_ = target;
        return position ? GetPosition(position) : sOK;
    }

    result_t GetPosition(std::uint64_t* position) override
    {
        if (!io_)
            return errUnspecifiedPlatform;
        *position = position_;
        return sOK;
    }

    result_t GetSize(std::uint64_t* size) override
    {
        return io_ ? ResultFromHostStream(io_->GetSize(size)) : errUnspecifiedPlatform;
    }
    result_t SetSize(std::uint64_t size) override
    {
        return io_ ? ResultFromHostStream(io_->SetSize(size)) : errUnspecifiedPlatform;
    }
    result_t Flush() override { return io_ ? ResultFromHostStream(io_->Flush()) : errUnspecifiedPlatform; }

private:
    // Moved by Read and Write by the count the host reports, and set by Seek. The host never sees
    // it except as the offset of a call.
    std::uint64_t position_ = 0;
};

class NativeIoAdapter : public Extends<NativeIoStream, INativeHandleSource, IPropertyBag, IOpenFlags, IFileDescriptor>
{
public:
    result_t GetNativeHandle(std::uint64_t* handle) override
    {
        return io_ ? ResultFromHostStream(io_->ReadValue(host_property::kNativeHandle, handle, sizeof *handle))
                   : errUnspecifiedPlatform;
    }

    result_t GetProperty(property_id_t id, variant_t& value) override
    try
    {
        // Values read this way are the host's own: the access mode is not mapped to stream flags
        // and the attributes are not masked, unlike in GetOpenFlags and GetAttributes.
        if (IsFileProperty(id))
            return io_ ? ReadFileProperty(*io_, id, value) : errUnspecifiedPlatform;
        const auto entry = properties_.find(id);
        if (entry == properties_.end())
            return errNotFound;
        value = entry->second;
        return sOK;
    }
    catch (...)
    {
        return ManageException();
    }

    result_t SetProperty(property_id_t id, const variant_t& value) override
    try
    {
        if (IsFileProperty(id))
            return WriteFileProperty(io_, id, value);
        properties_[id] = value;
        return sOK;
    }
    catch (...)
    {
        return ManageException();
    }

    result_t EnumerateProperties(IPropertyEnumerator** enumerator) override
    try
    {
        *enumerator = MakeObject<PropertyBagEnumerator>(this, properties_).detach();
        return sOK;
    }
    catch (...)
    {
        return ManageException();
    }

    std::uint32_t GetPropertyCount() override { return static_cast<std::uint32_t>(properties_.size()); }

    result_t GetOpenFlags(std::uint32_t& flags) override
    {
        return vyr::GetProperty(io_, host_property::kAccessMode, flags, &AccessModeToStreamFlags);
    }
    result_t SetOpenFlags(std::uint32_t flags) override
    {
        // Replaces the host's whole access mode with the mapped bits, so host bits that have no
        // row in the table are not carried over.
        return SetInt32Property(io_, host_property::kAccessMode,
                                MapAccessBits(flags, &AccessBit::stream, &AccessBit::host));
    }
    result_t Reopen(std::uint32_t) override { return errNotImplemented; }

    result_t GetFileName(u16string_t& name) override { return vyr::GetProperty(io_, host_property::kFileName, name); }
    result_t GetAttributes(std::uint32_t& attributes) override
    {
        return vyr::GetProperty(io_, host_property::kAttributes, attributes, &LowTwelveBits);
    }
    result_t SetAttributes(std::uint32_t attributes) override
    {
        return SetInt32Property(io_, host_property::kAttributes, LowTwelveBits(attributes));
    }
    result_t GetCreationTime(datetime::TimeValue& time) override
    {
        return vyr::GetProperty(io_, host_property::kCreationTime, time);
    }
    result_t GetLastAccessTime(datetime::TimeValue& time) override
    {
        return vyr::GetProperty(io_, host_property::kLastAccessTime, time);
    }
    result_t GetLastWriteTime(datetime::TimeValue& time) override
    {
        return vyr::GetProperty(io_, host_property::kLastWriteTime, time);
    }
    result_t GetCreationTicks(std::uint64_t& ticks) override { return GetTicks(host_property::kCreationTime, ticks); }
    result_t GetLastAccessTicks(std::uint64_t& ticks) override
    {
        return GetTicks(host_property::kLastAccessTime, ticks);
    }
    result_t GetLastWriteTicks(std::uint64_t& ticks) override { return GetTicks(host_property::kLastWriteTime, ticks); }
    result_t GetFileSize(std::uint64_t& size) override { return GetSize(&size); }

private:
    result_t GetTicks(property_id_t id, std::uint64_t& ticks)
    {
        datetime::TimeValue time;
        const result_t result = vyr::GetProperty(io_, id, time);
        // On failure `ticks` keeps the caller's value.
        if (SUCCEEDED(result))
            ticks = time.count();
        return result;
    }

    Properties properties_;
};

} // namespace

intrusive_ptr<INativeIoAttachment> CreateNativeIoAdapter()
{
    return MakeObject<NativeIoAdapter>();
}

} // namespace vyr
