// The owner of a record whose type is known at run time, as settings travel between the host and the module.
#pragma once

#include <vyr/allocator.h>
#include <vyr/range.h>

namespace vyr {

/// The life of the records of one type. Records lie in blocks of the given allocator.
struct IStructOperations
{
    /// Both give null when there is no memory.
    virtual void* Create(IAllocator& allocator) const = 0;
    virtual void* Clone(const void* source, IAllocator& allocator) const = 0;
    /// Ends the record without freeing its block.
    virtual void Destroy(void* record) const noexcept = 0;

protected:
    ~IStructOperations() = default;
};

/// A record of another described type that lies within a record, as its base does.
struct EmbeddedStruct
{
    std::uint32_t serializationId = 0;
    std::size_t offset = 0;
};

/// The host's description of a record type. It outlives every record of the type.
struct StructDescriptor
{
    std::uint32_t serializationId = 0;
    const IStructOperations* operations = nullptr;
    range_t<const EmbeddedStruct> embedded;
};

class anyptr_t
{
public:
    anyptr_t() noexcept = default;

    /// Takes the record over. Without an allocator it is only borrowed, and cannot be copied.
    anyptr_t(void* record, const StructDescriptor* descriptor, IAllocator* allocator) noexcept;

    /// A record in its default state. Throws std::bad_alloc.
    static anyptr_t Create(const StructDescriptor& descriptor, IAllocator& allocator);

    /// Clones the record. Throws std::bad_alloc, which leaves the target of an assignment as it was.
    anyptr_t(const anyptr_t& other);
    anyptr_t& operator=(const anyptr_t& other);
    anyptr_t(anyptr_t&& other) noexcept;
    anyptr_t& operator=(anyptr_t&& other) noexcept;
    ~anyptr_t();

    void* get() const noexcept { return record_; }
    explicit operator bool() const noexcept { return record_ != nullptr; }

    /// Zero without a descriptor.
    std::uint32_t SerializationId() const noexcept { return descriptor_ ? descriptor_->serializationId : 0; }

    /// The record, or the one embedded in it, that has this id; null when empty. Throws InvalidArgumentException.
    void* Cast(std::uint32_t serializationId) const;

private:
    void swap(anyptr_t& other) noexcept;

    void* record_ = nullptr;
    const StructDescriptor* descriptor_ = nullptr;
    intrusive_ptr<IAllocator> allocator_;
};

/// A record type states `static constexpr std::uint32_t kSerializationId`.
template <class Record>
Record* anyptr_cast(const anyptr_t& holder)
{
    return static_cast<Record*>(holder.Cast(Record::kSerializationId));
}

} // namespace vyr
