// A cursor over the little-endian, length-prefixed fields of an APK signature scheme block.
#pragma once

#include <vyr/exception.h>
#include <vyr/range.h>

namespace filesystem_services::authenticode::apk {

/// A field does not fit into what holds it.
class FormatException : public vyr::exception
{
public:
    using exception::exception;

    const char* what() const noexcept override { return NarrowMessage().data(); }
};

/// Copies nothing. Each read names its field for the FormatException that a shortage throws.
class BlockReader
{
public:
    explicit BlockReader(vyr::ByteRange bytes) noexcept : bytes_(bytes) {}

    bool IsEmpty() const noexcept { return bytes_.empty(); }
    /// What has not been read yet.
    vyr::ByteRange AsRange() const noexcept { return bytes_; }

    template <class T = std::uint32_t>
    T Read(std::string_view field)
    {
        static_assert(sizeof(T) == sizeof(std::uint32_t));
        return T{vyr::LoadLe<std::uint32_t>(Take(field, sizeof(T)))};
    }

    /// As a reader of its own, or as a vyr::ByteRange.
    template <class T = BlockReader>
    T ReadLengthPrefixed(std::string_view field)
    {
        return T(Take(field, ReadLength(field)));
    }

private:
    std::uint32_t ReadLength(std::string_view field);
    vyr::ByteRange Take(std::string_view field, std::size_t size);
    vyr::string_t DescribeShortage(std::string_view field, std::size_t size) const;

    vyr::ByteRange bytes_;
};

} // namespace filesystem_services::authenticode::apk
