#include <crypto/xml_dom/xml_string.h>

#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace crypto::xml_dom {
namespace {

// A block is reused for a shorter text unless most of it would lie idle.
constexpr size_t LargestReusedCapacity(size_t length)
{
    constexpr size_t kFactor = 3;
    constexpr size_t kSlack = 8;
    return kFactor * (length + kSlack);
}

XmlString Concatenate(std::string_view left, std::string_view right)
{
    XmlString result;
    result.reserve(left.size() + right.size());
    result += left;
    result += right;
    return result;
}

} // namespace

XmlString::XmlString(std::string_view text, size_t capacity)
{
    if (capacity == 0)
        return;
    if (capacity > std::numeric_limits<uint32_t>::max())
        throw std::length_error("XML text is too long");

    block_ = new (::operator new(sizeof(Block) + capacity + 1)) Block{0, static_cast<uint32_t>(capacity)};
    WriteAt(0, text);
}

XmlString::XmlString(std::string_view text) : XmlString(text, text.size()) {}

XmlString::XmlString(const XmlString& other) : XmlString(other, other.size()) {}

XmlString::XmlString(XmlString&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}

XmlString::~XmlString()
{
    ::operator delete(block_);
}

XmlString& XmlString::operator=(std::string_view text)
{
    if (text.size() > capacity() || capacity() > LargestReusedCapacity(text.size()))
        *this = XmlString(text);
    else
        WriteAt(0, text);
    return *this;
}

XmlString& XmlString::operator=(const XmlString& other)
{
    if (this != &other)
        *this = std::string_view(other);
    return *this;
}

XmlString& XmlString::operator=(XmlString&& other) noexcept
{
    std::swap(block_, other.block_);
    return *this;
}

XmlString& XmlString::operator+=(std::string_view text)
{
    const size_t length = size() + text.size();
    if (length <= capacity())
    {
        WriteAt(size(), text);
        return *this;
    }

    // `text` may lie in the present block, so that one is freed last.
    XmlString grown(*this, capacity() + length);
    grown.WriteAt(size(), text);
    return *this = std::move(grown);
}

void XmlString::reserve(size_t count)
{
    if (count > capacity())
        *this = XmlString(*this, count);
}

size_t XmlString::find(char character, size_t start) const
{
    if (start >= size())
        return npos;
    const size_t found = std::string_view(c_str() + start).find(character);
    return found == npos ? npos : start + found;
}

// Makes `text` the tail of the string from `offset` on; it must fit the block.
void XmlString::WriteAt(size_t offset, std::string_view text)
{
    if (!block_)
        return;
    if (!text.empty())
        std::memmove(Characters() + offset, text.data(), text.size());
    block_->length = static_cast<uint32_t>(offset + text.size());
    Characters()[block_->length] = '\0';
}

XmlString operator+(const XmlString& left, const XmlString& right)
{
    return Concatenate(left, right);
}

XmlString operator+(const XmlString& left, const char* right)
{
    return Concatenate(left, right);
}

XmlString operator+(const char* left, const XmlString& right)
{
    return Concatenate(left, right);
}

} // namespace crypto::xml_dom
