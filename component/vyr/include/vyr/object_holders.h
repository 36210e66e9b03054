// What a framework object keeps of others: another object with the tracer that reports on it, and the allocator that
// its buffers come from.
#pragma once

#include <vyr/allocator.h>
#include <vyr/tracer.h>

#include <cstddef>
#include <utility>

namespace vyr::detail {

/// The tracer is released first, then the object: members end in the reverse of this order.
template <class I>
struct ObjectHolder
{
    intrusive_ptr<I> object;
    TracerHolder tracer;
};

/// The base part of every framework object: two words of its own, and the allocator that its buffers come from, which
/// is the process heap unless the object was given the host's. The allocator's reference ends with the object, and also
/// when a later part of the object's construction throws.
class ObjectBase
{
public:
    using Words = std::pair<void*, void*>;

    ObjectBase() noexcept = default;
    explicit ObjectBase(allocator_t<std::byte> allocator) noexcept : allocator_(std::move(allocator)) {}

    ObjectBase(const ObjectBase&) = delete;
    ObjectBase& operator=(const ObjectBase&) = delete;

    /// For the object's containers, which take any element type from it.
    const allocator_t<std::byte>& GetAllocator() const noexcept { return allocator_; }

    /// Null from construction on, whatever the storage held before: nothing in the module gives them a value.
    const Words& GetWords() const noexcept { return words_; }

protected:
    ~ObjectBase() = default;

private:
    Words words_{nullptr, nullptr};
    allocator_t<std::byte> allocator_;
};

} // namespace vyr::detail
