/*
 * Holds a record of a type known only through its descriptor, together with the allocator that
 * provided it. Copies clone the record through the descriptor's operations, moves swap the three
 * members, and the destructor destroys and frees. A null allocator marks a record that is not
 * freed here.
 */
#include <vyr/anyptr.h>

#include <vyr/exception.h>

#include <new>

namespace vyr {

anyptr_t::anyptr_t(void* record, const StructDescriptor* descriptor, IAllocator* allocator) noexcept
    : record_(record), descriptor_(descriptor), allocator_(allocator)
{}

anyptr_t anyptr_t::Create(const StructDescriptor& descriptor, IAllocator& allocator)
{
    void* const record = descriptor.operations->Create(allocator);
    if (!record)
        throw std::bad_alloc();
    return {record, &descriptor, &allocator};
}

anyptr_t::anyptr_t(const anyptr_t& other)
{
    if (!other.record_)
        return;
    // Cloning needs both the descriptor and the allocator. Without either, record_ stays null and
    // the copy throws just as when Clone returns null.
    if (other.descriptor_ && other.allocator_)
        record_ = other.descriptor_->operations->Clone(other.record_, *other.allocator_);
    if (!record_)
        throw std::bad_alloc();
    descriptor_ = other.descriptor_;
    allocator_ = other.allocator_;
}

anyptr_t& anyptr_t::operator=(const anyptr_t& other)
{
    // The clone is made before the swap, so a throwing copy leaves this object unchanged.
    if (this != &other)
        anyptr_t(other).swap(*this);
    return *this;
}

anyptr_t::anyptr_t(anyptr_t&& other) noexcept
{
    swap(other);
}

anyptr_t& anyptr_t::operator=(anyptr_t&& other) noexcept
{
    // The temporary takes the old record with it and frees it. Moving an object onto itself keeps
    // its value.
    anyptr_t(std::move(other)).swap(*this);
    return *this;
}

anyptr_t::~anyptr_t()
{
    if (!record_ || !allocator_)
        return;
    // The record is destroyed before its memory is freed. Without a descriptor only the memory is
    // released.
    if (descriptor_)
        descriptor_->operations->Destroy(record_);
    allocator_->Free(record_);
}

// Returns the record, or the address of a struct embedded in it: a member at offset 16 gives the
// record's address plus 16. An empty pointer casts to null for every id, and an id found nowhere
// throws.
void* anyptr_t::Cast(std::uint32_t serializationId) const
{
    if (!record_ || SerializationId() == serializationId)
        return record_;
    if (descriptor_)
    {
        for (const EmbeddedStruct& member : descriptor_->embedded)
        {
            if (member.serializationId == serializationId)
                return static_cast<std::byte*>(record_) + member.offset;
        }
    }
    throw InvalidArgumentException(VYR_HERE);
}

void anyptr_t::swap(anyptr_t& other) noexcept
{
    std::swap(record_, other.record_);
    std::swap(descriptor_, other.descriptor_);
    allocator_.swap(other.allocator_);
}

} // namespace vyr
