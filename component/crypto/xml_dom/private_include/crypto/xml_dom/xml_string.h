// The text type of the XML tree: one pointer wide, so that nodes with empty values cost no allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace crypto::xml_dom {

// A NUL-terminated string of bytes. Lengths are kept in 32 bits; a longer text throws std::length_error.
class XmlString
{
public:
    static constexpr size_t npos = std::string_view::npos;

    XmlString() = default;
    explicit XmlString(std::string_view text);
    XmlString(const XmlString& other);
    XmlString(XmlString&& other) noexcept;
    ~XmlString();

    XmlString& operator=(std::string_view text);
    XmlString& operator=(const XmlString& other);
    XmlString& operator=(XmlString&& other) noexcept;

    XmlString& operator+=(std::string_view text);
    XmlString& operator+=(char character) { return *this += std::string_view(&character, 1); }

    void reserve(size_t count);
    void clear() { *this = std::string_view(); }

    [[nodiscard]] const char* c_str() const { return block_ ? Characters() : ""; }
    [[nodiscard]] size_t size() const { return block_ ? block_->length : 0; }
    [[nodiscard]] size_t capacity() const { return block_ ? block_->capacity : 0; }
    [[nodiscard]] bool empty() const { return size() == 0; }
    // The search ends at the first NUL.
    [[nodiscard]] size_t find(char character, size_t start = 0) const;

    operator std::string_view() const { return {c_str(), size()}; }

private:
    // The characters follow this header in the same allocation.
    struct Block
    {
        uint32_t length;
        uint32_t capacity;
    };

    XmlString(std::string_view text, size_t capacity);

    [[nodiscard]] char* Characters() const { return reinterpret_cast<char*>(block_ + 1); }
    void WriteAt(size_t offset, std::string_view text);

    Block* block_ = nullptr;
};

XmlString operator+(const XmlString& left, const XmlString& right);
XmlString operator+(const XmlString& left, const char* right);
XmlString operator+(const char* left, const XmlString& right);

} // namespace crypto::xml_dom
