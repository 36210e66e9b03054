/*
 * Checks that a typed value copies, prints and destroys data by what a byte signature says. Small
 * helpers build such signatures from the inside out: a kind is wrapped as an element, an element
 * as a field, and fields are packed into byte strings. The tests hand a signature and a plain
 * struct to typed_value_t and judge the copy by reference counts, addresses and recorded
 * destructor calls.
 */
#include "doubles.h"

#include <vyr/typed_value.h>
#include <vyr/vector.h>

#include <gtest/gtest.h>

namespace vyr::types {
namespace {

using doubles::References;
using Signature = std::vector<std::uint8_t>;

constexpr std::uint8_t kTrivial = type_descriptor_t::kTrivial;

// Takes `left` by value, so it can grow while `right` is read even when both come from the same
// vector.
Signature operator+(Signature left, const Signature& right)
{
    for (const std::uint8_t byte : right)
        left.push_back(byte);
    return left;
}

Signature Kind(TypeKind kind)
{
    return {static_cast<std::uint8_t>(kind)};
}

// Writes seven bits a byte, lowest first, with the top bit set while more follow: 200 becomes
// 0xC8, 0x01.
Signature Number(size_t number)
{
    const auto low = static_cast<std::uint8_t>(number | 0x80);
    return number < 0x80 ? Signature{static_cast<std::uint8_t>(number)} : Signature{low} + Number(number >> 7);
}

Signature ByteString(const Signature& content)
{
    return Number(content.size()) + content;
}

// Puts the traits and the size in front of the kind: Element<char>(Kind(TypeKind::Custom)) gives
// 0, 1 and the kind's byte.
template <class T>
Signature Element(const Signature& signature, std::uint8_t traits = 0)
{
    return Signature{traits} + Number(sizeof(T)) + signature;
}

Signature Field(size_t offset, const Signature& element)
{
    return Signature{2, 'i', 'd'} + Number(offset) + ByteString(element);
}

std::string Printed(const typed_value_t& value)
{
    StringStream stream;
    vyr::detail::WriteTypedValue(stream, value);
    return stream.str().c_str();
}

TEST(TypedValue, PrintsAndIsReadOnlyAsItsOwnType)
{
    EXPECT_EQ(Printed(typed_value_t(-1)), "0xffffffff");
    EXPECT_EQ(Printed(typed_value_t(std::uint64_t{0x1F})), "0x000000000000001f");
    // Printing stops at the accented letter, so the c after it is missing too.
    EXPECT_EQ(Printed(typed_value_t(u16string_t(u"ab\u00e9c"))), "ab");
    EXPECT_EQ(Printed(typed_value_t(u32string_t(U"ab"))), "<typeid=9>");

    typed_value_t source(7u);
    EXPECT_EQ(source.get<std::int32_t>(), nullptr);
    const typed_value_t moved = std::move(source);
    EXPECT_EQ(*moved.get<std::uint32_t>(), 7u);
    // A moved-from value has type id 0 and can still be copied.
    EXPECT_EQ(Printed(typed_value_t(source)), "<typeid=0>");
}

TEST(TypedValue, ACopyOwnsEverythingThatItsSignatureDescribes)
{
    using Owner = intrusive_ptr<IObject>;
    struct Optional
    {
        Owner value;
        bool present;
    };
    struct Record
    {
        // Pushes the later fields to offsets of 200 and more, which take two bytes in the
        // signature. No field describes the padding itself.
        std::uint8_t padding[200];
        std::uint32_t number;
        string_t text;
        Owner pair[2];
        vector_t<Owner> list;
        Optional present;
        Optional absent;
        Owner nested;
        typed_value_t inner;
    };

    const Signature owner = Element<Owner>(Kind(TypeKind::Interface));
    const Signature ownerRecord = ByteString(owner);
    const type_record_t nestedType{ownerRecord.data()};
    // The 1 behind NestedInterface picks the second entry. The entry points into `ownerRecord`,
    // which therefore has to outlive it.
    const type_record_t* const nestedTypes[] = {nullptr, &nestedType};
    const Signature scalar = Kind(TypeKind::Scalar);
    const Signature optional = Element<Optional>(Kind(TypeKind::Optional) + owner);
    const Signature signature =
        Kind(TypeKind::DerivedStruct) + Signature{0} +
        ByteString(Field(offsetof(Record, number), Element<std::uint32_t>(scalar + Signature{0x15}, kTrivial)) +
                   Field(offsetof(Record, text), Element<string_t>(scalar + Signature{7})) +
                   Field(offsetof(Record, pair), Element<Owner[2]>(Kind(TypeKind::Array) + owner))) +
        ByteString(Field(offsetof(Record, list), Element<Bytes>(Kind(TypeKind::Vector) + Element<Owner>({0, 1}))) +
                   Field(offsetof(Record, present), optional) + Field(offsetof(Record, absent), optional) +
                   Field(offsetof(Record, nested), Element<Owner>(Kind(TypeKind::NestedInterface) + Signature{1})) +
                   Field(offsetof(Record, inner), Element<typed_value_t>(scalar + Signature{0x20})));

    const Owner object = MakeObject<doubles::Plain<doubles::IFirst>>();
    const Record record{{},
                        7,
                        "a text that is too long to lie inline",
                        {object, object},
                        {object, object, object},
                        {object, true},
                        {object, false},
                        object,
                        typed_value_t(5)};
    // Taken after the record is built, so the record's own eight references are already in the
    // count.
    const std::uint32_t before = References(object);
    {
        const typed_value_t value({sizeof(Record), 0, signature, nestedTypes}, &record, 0);
        const Record& copy = *static_cast<const Record*>(value.data());
        EXPECT_EQ(copy.number, 7u);
        EXPECT_EQ(copy.text, record.text);
        // Different addresses prove a real copy; the text is long so that its characters lie
        // outside the string object.
        EXPECT_NE(copy.text.data(), record.text.data());
        EXPECT_EQ(copy.list.size(), 3u);
        EXPECT_EQ(Printed(copy.inner), "0x00000005");
        // The copy adds 2 for the pair, 3 for the list and 1 each for `present` and `nested`.
        // `absent` holds a pointer too, but its flag is false, so that pointer is not copied.
        EXPECT_EQ(References(object), before + 7);
    }
    EXPECT_EQ(References(object), before);
}

TEST(TypedValue, AFailedCopyDestroysWhatItHadBuilt)
{
    struct Handler final : ITypeHandler
    {
        void Copy(void* destination, const void* source) const override
        {
            if (*static_cast<const char*>(source) == '!')
                throw std::bad_alloc();
            *static_cast<char*>(destination) = *static_cast<const char*>(source);
        }
        void Destroy(void* value) const noexcept override { destroyed += *static_cast<char*>(value); }

        mutable std::string destroyed;
    } handler;

    const custom_type_t custom{&handler};
    const Signature letter = Element<char>(Kind(TypeKind::Custom));
    const Signature signature =
        Kind(TypeKind::Struct) + Signature{0} +
        ByteString(Field(0, letter) + Field(1, Element<char[4]>(Kind(TypeKind::Array) + letter)));

    // a, b and c are copied before the `!` throws, and the e is not reached. The finished letters
    // are destroyed newest first, across the border between array and struct, and the failed one
    // is not among them.
    EXPECT_THROW(typed_value_t({5, 0, signature, &custom}, "abc!e", 0), std::bad_alloc);
    EXPECT_EQ(handler.destroyed, "cba");
}

} // namespace
} // namespace vyr::types
