// The encoding of the values in a signature state: little-endian, unpadded, sequences behind a 32-bit count.
#pragma once

#include <vyr/datetime.h>
#include <vyr/flags.h>
#include <vyr/vector.h>

namespace crypto::signature_checking {

template <class Enum>
concept WordEnum = std::is_enum_v<Enum> && sizeof(Enum) == sizeof(std::uint32_t);

class BlobWriter
{
public:
    /// Appends the values in their order.
    template <class... Values>
    void operator()(const Values&... values)
    {
        (Write(values), ...);
    }

    /// Throws std::overflow_error for a count beyond 32 bits.
    void WriteCount(std::size_t count);

    vyr::Bytes Take() noexcept { return std::move(bytes_); }

private:
    void Write(std::uint32_t value) { vyr::AppendLe<std::uint32_t>(bytes_, value); }
    void Write(std::uint64_t value) { vyr::AppendLe<std::uint64_t>(bytes_, value); }
    void Write(vyr::datetime::TimeValue time) { Write(time.count()); }
    void Write(WordEnum auto value) { Write(static_cast<std::uint32_t>(value)); }
    template <WordEnum Enum>
    void Write(vyr::Flags<Enum> flags)
    {
        Write(flags.Bits());
    }
    void Write(vyr::ByteRange bytes);
    void Write(const vyr::u16string_t& text);

    vyr::Bytes bytes_;
};

/// Throws std::out_of_range when the data end inside a value. Nothing is allocated for bytes that are not there.
class BlobReader
{
public:
    explicit BlobReader(vyr::ByteRange data) noexcept : rest_(data) {}

    /// Reads the values in their order.
    template <class... Values>
    void operator()(Values&... values)
    {
        (Read(values), ...);
    }

    /// The count of a sequence whose elements take at least `elementSize` bytes each.
    std::uint32_t ReadCount(std::size_t elementSize);

    std::size_t Remaining() const noexcept { return rest_.size(); }

private:
    template <std::unsigned_integral Word>
    Word TakeWord()
    {
        return vyr::LoadLe<Word>(TakeValue(sizeof(Word)));
    }

    vyr::ByteRange TakeValue(std::size_t size);

    void Read(std::uint32_t& value) { value = TakeWord<std::uint32_t>(); }
    void Read(std::uint64_t& value) { value = TakeWord<std::uint64_t>(); }
    void Read(vyr::datetime::TimeValue& time) { time = vyr::datetime::TimeValue(TakeWord<std::uint64_t>()); }
    template <WordEnum Enum>
    void Read(Enum& value)
    {
        value = static_cast<Enum>(TakeWord<std::uint32_t>());
    }
    template <WordEnum Enum>
    void Read(vyr::Flags<Enum>& flags)
    {
        flags = vyr::Flags<Enum>(TakeWord<std::uint32_t>());
    }
    void Read(vyr::Bytes& bytes);
    void Read(vyr::u16string_t& text);

    vyr::ByteRange rest_;
};

} // namespace crypto::signature_checking
