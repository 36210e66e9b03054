/*
 * Owns a copy of one value whose type is known only at run time, in a heap block sized by its
 * descriptor. The descriptor, block and type code travel together, because destruction needs the
 * descriptor that the block was made with. For text output, the typed getters are tried in turn,
 * with the type code as the last resort.
 */
#include <vyr/typed_value.h>

#include <vyr/allocator.h>

#include <new>

namespace vyr {
namespace types {
namespace {

constexpr std::size_t kStorageAlignment = 8;

} // namespace

typed_value_t::typed_value_t(const type_descriptor_t& descriptor, const void* value, std::uint32_t typeCode)
    : descriptor_(descriptor), typeCode_(typeCode)
{
    if (descriptor_.size() == 0)
        return;

    data_ = vyr::detail::DefaultHeapAlloc(descriptor_.size(), kStorageAlignment);
    if (!data_)
        throw std::bad_alloc();
    // No destructor runs for an object whose constructor throws, so the block is freed here.
    // DestroyValue is left out because no value was completed.
    try
    {
        detail::CopyValue(descriptor_, data_, value);
    }
    catch (...)
    {
        vyr::detail::DefaultHeapFree(data_, descriptor_.size(), kStorageAlignment);
        throw;
    }
}

// The parameter is already a separate object, so its destructor releases the old value after the
// swap.
typed_value_t& typed_value_t::operator=(typed_value_t other) noexcept
{
    swap(other);
    return *this;
}

typed_value_t::~typed_value_t()
{
    if (!data_)
        return;
    detail::DestroyValue(descriptor_, data_);
    vyr::detail::DefaultHeapFree(data_, descriptor_.size(), kStorageAlignment);
}

void typed_value_t::swap(typed_value_t& other) noexcept
{
    std::swap(descriptor_, other.descriptor_);
    std::swap(data_, other.data_);
    std::swap(typeCode_, other.typeCode_);
}

} // namespace types

void detail::WriteTypedValue(TextStream& stream, const types::typed_value_t& value)
{
    if (const auto* int32 = value.get<std::int32_t>())
        stream << text::hex_value(*int32);
    else if (const auto* uint32 = value.get<std::uint32_t>())
        stream << text::hex_value(*uint32);
    else if (const auto* int64 = value.get<std::int64_t>())
        stream << text::hex_value(*int64);
    else if (const auto* uint64 = value.get<std::uint64_t>())
        stream << text::hex_value(*uint64);
    else if (const auto* narrow = value.get<string_t>())
        stream << *narrow;
    else if (const auto* wide = value.get<u16string_t>())
        stream << text::format_value(*wide);
    else
        stream << "<typeid=" << value.type_code() << ">";
}

} // namespace vyr
