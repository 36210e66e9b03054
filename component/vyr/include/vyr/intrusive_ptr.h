// The owning pointer to a reference-counted interface.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace vyr {

template <class I>
void intrusive_ptr_add_ref(I* object) noexcept
{
    object->AddRef();
}

template <class I>
class intrusive_ptr
{
public:
    using element_type = I;

    constexpr intrusive_ptr() noexcept = default;
    constexpr intrusive_ptr(std::nullptr_t) noexcept {}

    /// Adds a reference; `attach` takes one over instead.
    intrusive_ptr(I* object) noexcept : object_(object)
    {
        if (object_)
            intrusive_ptr_add_ref(object_);
    }

    intrusive_ptr(const intrusive_ptr& other) noexcept : intrusive_ptr(other.object_) {}
    intrusive_ptr(intrusive_ptr&& other) noexcept : object_(other.detach()) {}

    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, I*>>>
    intrusive_ptr(const intrusive_ptr<U>& other) noexcept : intrusive_ptr(other.get())
    {}

    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, I*>>>
    intrusive_ptr(intrusive_ptr<U>&& other) noexcept : object_(other.detach())
    {}

    ~intrusive_ptr()
    {
        if (object_)
            object_->Release();
    }

    /// The new object is held before the old one is released, whose destructor may look at this pointer.
    intrusive_ptr& operator=(intrusive_ptr other) noexcept
    {
        swap(other);
        return *this;
    }

    /// Takes over a reference that the caller owns.
    [[nodiscard]] static intrusive_ptr attach(I* object) noexcept
    {
        intrusive_ptr owner;
        owner.object_ = object;
        return owner;
    }

    /// Hands the reference to the caller: `*out = object.detach();`.
    [[nodiscard]] I* detach() noexcept { return std::exchange(object_, nullptr); }

    void reset(intrusive_ptr other = nullptr) noexcept { swap(other); }
    void swap(intrusive_ptr& other) noexcept { std::swap(object_, other.object_); }

    /// Empties the pointer and offers it as the out-parameter of a call that stores a referenced interface.
    I** put() noexcept
    {
        reset();
        return &object_;
    }

    I* get() const noexcept { return object_; }
    I* operator->() const noexcept { return object_; }
    I& operator*() const noexcept { return *object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

    bool operator==(const I* object) const noexcept { return object_ == object; }

    template <class U>
    bool operator==(const intrusive_ptr<U>& other) const noexcept
    {
        return object_ == other.get();
    }

private:
    I* object_ = nullptr;
};

} // namespace vyr
