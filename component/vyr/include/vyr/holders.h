// Small value holders: an optional value, a value or an error, and an action that runs when a scope ends.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

namespace vyr {

/// Like std::optional, but moving from it leaves it empty.
template <class T>
class optional_storage : public std::optional<T>
{
    using Base = std::optional<T>;

public:
    using Base::Base;

    optional_storage() = default;
    optional_storage(const optional_storage&) = default;
    optional_storage(optional_storage&& other) noexcept : Base(static_cast<Base&&>(other)) { other.reset(); }
    optional_storage& operator=(const optional_storage&) = default;

    optional_storage& operator=(optional_storage&& other) noexcept
    {
        if (this != &other)
        {
            Base::operator=(static_cast<Base&&>(other));
            other.reset();
        }
        return *this;
    }
};

/// The value that an operation produced, or the error that kept it from producing one.
template <class T, class Error = int>
class retval
{
public:
    retval(T value) : value_(std::move(value)) {}
    static retval failure(Error error) { return retval(std::nullopt, std::move(error)); }

    bool has_value() const noexcept { return value_.has_value(); }
    const T& value() const { return value_.value(); }
    T value_or(T fallback) const { return value_.value_or(std::move(fallback)); }
    const Error& error() const noexcept { return error_; }

private:
    retval(std::nullopt_t, Error error) : error_(std::move(error)) {}

    std::optional<T> value_;
    Error error_{};
};

/// Runs an action, which must not throw, at the end of the scope unless it was dismissed.
template <class Action>
class [[nodiscard]] scope_guard
{
public:
    explicit scope_guard(Action action, bool dismissed = false) : dismissed_(dismissed), action_(std::move(action)) {}
    scope_guard(const scope_guard&) = delete;
    scope_guard& operator=(const scope_guard&) = delete;

    ~scope_guard()
    {
        if (!dismissed_)
            action_();
    }

    void dismiss() noexcept { dismissed_ = true; }

private:
    bool dismissed_;
    Action action_;
};

namespace types {

/// Where an operation copies from: the value, or the first of the elements. Holds no ownership.
template <class T>
struct ptr_holder
{
    T* ptr = nullptr;

    constexpr T* get() const noexcept { return ptr; }
    constexpr T& operator*() const noexcept { return *ptr; }
    constexpr T* operator->() const noexcept { return ptr; }
};

/// A value of which 0 means that none is set.
template <class T>
struct optional_value
{
    T value{};

    constexpr bool has_value() const noexcept { return value != T(); }
    constexpr bool operator==(T other) const noexcept { return value == other; }
};

} // namespace types

namespace detail {

/// A 64-bit value as two 32-bit words, low word first, the way stored file times hold it. Aligned as a word, so that
/// it lies where a 64-bit integer would in any record that crosses an interface.
struct alignas(std::uint64_t) uint64_value
{
    uint32_t low = 0;
    uint32_t high = 0;

    static constexpr uint64_value zero() noexcept { return {}; }
    static constexpr uint64_value make(uint32_t low, uint32_t high) noexcept { return {low, high}; }
    static constexpr uint64_value make(uint64_t value) noexcept
    {
        return {static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)};
    }

    constexpr uint64_t get() const noexcept { return uint64_t{high} << 32 | low; }
    constexpr bool operator==(const uint64_value&) const noexcept = default;
    constexpr auto operator<=>(const uint64_value& other) const noexcept { return get() <=> other.get(); }
    constexpr uint64_value operator+(uint64_t addend) const noexcept { return make(get() + addend); }
    constexpr uint64_value operator~() const noexcept { return make(~get()); }
    constexpr uint64_value operator&(uint64_value other) const noexcept { return make(get() & other.get()); }
    constexpr uint64_value operator|(uint64_value other) const noexcept { return make(get() | other.get()); }
    constexpr uint64_value& operator&=(uint64_value other) noexcept { return *this = *this & other; }
};

static_assert(sizeof(uint64_value) == sizeof(std::uint64_t));
static_assert(alignof(uint64_value) == alignof(std::uint64_t));

} // namespace detail

} // namespace vyr
