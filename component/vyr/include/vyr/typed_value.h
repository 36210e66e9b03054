// The value of an exception property: any type that a descriptor can describe, kept on the process heap.
#pragma once

#include <vyr/format.h>
#include <vyr/type_descriptor.h>

namespace vyr {
namespace types {

class typed_value_t
{
public:
    /// The empty value, which a move also leaves behind.
    typed_value_t() noexcept = default;

    /// Copies the described value. The code alone decides how it prints and what `get` answers.
    typed_value_t(const type_descriptor_t& descriptor, const void* value, std::uint32_t typeCode);

    template <class T, ScalarCode kCode = ScalarCodeOf<T>::value>
    explicit typed_value_t(const T& value)
        : typed_value_t(DescribeScalar<T>(), &value, static_cast<std::uint32_t>(kCode))
    {}

    typed_value_t(const typed_value_t& other) : typed_value_t(other.descriptor_, other.data_, other.typeCode_) {}
    typed_value_t(typed_value_t&& other) noexcept { swap(other); }
    typed_value_t& operator=(typed_value_t other) noexcept;
    ~typed_value_t();

    std::uint32_t type_code() const noexcept { return typeCode_; }
    const void* data() const noexcept { return data_; }

    /// Null unless the value is of exactly this type.
    template <class T>
    const T* get() const noexcept
    {
        const bool isOfType = typeCode_ == static_cast<std::uint32_t>(ScalarCodeOf<T>::value);
        return isOfType ? static_cast<const T*>(data_) : nullptr;
    }

private:
    void swap(typed_value_t& other) noexcept;

    type_descriptor_t descriptor_;
    void* data_ = nullptr;
    std::uint32_t typeCode_ = 0;
};

} // namespace types

namespace detail {

/// Integers in hexadecimal with all their digits, texts as they are, anything else as "<typeid=code>".
void WriteTypedValue(TextStream& stream, const types::typed_value_t& value);

} // namespace detail
} // namespace vyr
