/*
 * Exercises three ways of holding host data: variants with their conversions, record holders
 * driven by a descriptor, and property helpers that read and write through a host interface. On
 * the other side stand an allocator that counts its blocks and can be told to run dry, and a host
 * with one number, one text and a settable answer. The tests set these up, call the code and check
 * values, result codes and block counts.
 */
#include "doubles.h"

#include <vyr/host_properties.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>

namespace vyr::types {
namespace {

using datetime::TimeValue;

template <class T>
variant_t Holding(const T& value)
{
    variant_t variant;
    variant.assign(value);
    return variant;
}

// Turns std::bad_cast into an empty optional, so a refused conversion can stand in a table; other
// exceptions pass through.
template <class T>
std::optional<T> Converted(const variant_t& value)
try
{
    return variant_cast<T>(value);
}
catch (const std::bad_cast&)
{
    return std::nullopt;
}

TEST(Variant, EachKindHasOnlyItsOwnConversions)
{
    std::int32_t number = 7;
    u16string_t text = u"abc";
    TimeValue time(5);
    // An empty optional means that the conversion is refused. Integers keep their low 32 bits, so
    // 1 << 32 gives 0, yet its truth comes from the whole value; -2.7 is cut to -2, which is
    // 0xFFFFFFFE.
    const struct
    {
        variant_t value;
        std::optional<std::uint32_t> word;
        std::optional<bool> truth;
        bool isText = false;
    } cases[] = {
        {{}},
        {Holding(null_t{})},
        {Holding(true), 1, true},
        {Holding(std::int8_t{-1}), 0xFFFFFFFF, true},
        {Holding(std::uint16_t{0xFFFE}), 0xFFFE, true},
        {Holding(std::int64_t{1} << 32), 0, true},
        {Holding(-2.7), 0xFFFFFFFE, true},
        {Holding(-0.0), 0, false},
        {Holding(std::nan("")), 0, true},
        {Holding(intrusive_ptr<IObject>()), {}, false},
        {Holding(&number), 9, true},
        {Holding(string_t("abc"))},
        {Holding(text), {}, {}, true},
        {Holding(&text), {}, {}, true},
        {Holding(Bytes{1})},
        {Holding(&time)},
    };
    // Changed after the table was built: a variant of &number holds the pointer and reads through
    // it at the cast, hence the 9 above.
    number = 9;

    for (const auto& expected : cases)
    {
        SCOPED_TRACE(&expected - cases);
        const variant_t copy = expected.value;
        EXPECT_EQ(Converted<std::uint32_t>(copy), expected.word);
        EXPECT_EQ(Converted<bool>(copy), expected.truth);
        EXPECT_EQ(Converted<u16string_t>(copy) == text, expected.isText);
        EXPECT_FALSE(Converted<TimeValue>(copy));
    }
    EXPECT_EQ(Holding(time).get_date_time().count(), 5u);
}

TEST(Variant, AssignmentFreesTheOldValueAndAFailedOneLeavesItEmpty)
{
    const auto allocator = MakeObject<doubles::Allocator>();
    const Bytes bytes({1, 2, 3}, allocator);
    variant_t variant = Holding(bytes);
    // One block for `bytes`, one for the variant's copy, which takes its memory from the same
    // allocator.
    EXPECT_EQ(allocator->blocks, 2);

    const variant_t& same = variant;
    // Neither assigning a variant to itself nor the raw type value 0x2000 may disturb the value
    // held.
    variant = same;
    variant.assign_raw(static_cast<VariantType>(0x2000), nullptr);
    EXPECT_EQ(variant.get<Bytes>(), bytes);

    variant.assign(null_t{});
    // null_t is a value of its own, different from empty; storing it gave the copied block back.
    EXPECT_FALSE(variant.empty());
    EXPECT_EQ(allocator->blocks, 1);

    allocator->exhausted = true;
    // The failure does not bring the null back: the variant ends up empty.
    EXPECT_THROW(variant.assign(bytes), std::bad_alloc);
    EXPECT_TRUE(variant.empty());
}

struct Limits
{
    static constexpr std::uint32_t kSerializationId = 2;
    int most = 5;
};

struct Settings
{
    static constexpr std::uint32_t kSerializationId = 1;
    intrusive_ptr<IObject> owned;
    Limits limits;
};

struct SettingsOperations final : IStructOperations
{
    void* Create(IAllocator& allocator) const override
    {
        const Settings defaults;
        return Clone(&defaults, allocator);
    }

    void* Clone(const void* source, IAllocator& allocator) const override
    {
        void* const block = allocator.Alloc(sizeof(Settings));
        // Passes a failed allocation on as null; the holder's side turns it into std::bad_alloc.
        return block ? new (block) Settings(*static_cast<const Settings*>(source)) : nullptr;
    }

    // Ends the record's life only; returning the block is left to the caller.
    void Destroy(void* record) const noexcept override { static_cast<Settings*>(record)->~Settings(); }
};

TEST(RecordHolder, ClonesCastsAndFreesThroughTheHostsDescriptor)
{
    const SettingsOperations operations;
    const EmbeddedStruct embedded[] = {{Limits::kSerializationId, offsetof(Settings, limits)}};
    const StructDescriptor descriptor{Settings::kSerializationId, &operations, embedded};
    const auto allocator = MakeObject<doubles::Allocator>();
    {
        const anyptr_t holder = anyptr_t::Create(descriptor, *allocator);
        // The record now holds a reference to its own allocator, so the count of 1 at the end
        // proves that the original and its clone were destroyed.
        anyptr_cast<Settings>(holder)->owned = allocator;
        EXPECT_EQ(anyptr_cast<Limits>(holder), &anyptr_cast<Settings>(holder)->limits);
        // An id that is neither the record's nor an embedded one throws, while an empty holder
        // just gives null.
        EXPECT_THROW(holder.Cast(3), InvalidArgumentException);
        EXPECT_EQ(anyptr_cast<Limits>(anyptr_t()), nullptr);

        variant_t variant = Holding(holder);
        anyptr_cast<Limits>(holder)->most = 6;
        allocator->exhausted = true;
        EXPECT_THROW(variant.assign(holder), std::bad_alloc);
        // The 5 shows two things: the variant cloned the record before `most` became 6, and the
        // failed assignment left that clone in place.
        EXPECT_EQ(anyptr_cast<Limits>(variant.get<anyptr_t>())->most, 5);
    }
    EXPECT_EQ(allocator->blocks, 0);
    EXPECT_EQ(doubles::References(allocator), 1u);
}

/// Keeps one number and one text, whatever the id.
struct HostProperties final : IHostProperties
{
    // Fills the buffer whatever the answer is, so a caller has to go by the result. `size` may be
    // at most 8, the width of `number`.
    result_t ReadValue(property_id_t, void* buffer, std::uint32_t size) override
    {
        std::memcpy(buffer, &number, size);
        return answer;
    }

    result_t WriteValue(property_id_t, const void* buffer, std::uint32_t size) override
    {
        std::memcpy(&number, buffer, size);
        return answer;
    }

    bool ReadBool(property_id_t) override { return number != 0; }
    result_t WriteBool(property_id_t, bool) override { return answer; }

    result_t ReadText(std::uint32_t* textSize, property_id_t, char16_t* buffer, std::uint32_t size) override
    {
        *textSize = static_cast<std::uint32_t>(text.size() * sizeof(char16_t));
        // A null buffer asks for the size alone, in bytes; otherwise `size` must not exceed it, as
        // the copy reads that much.
        if (buffer)
            std::memcpy(buffer, text.data(), size);
        return answer;
    }

    std::uint64_t number = 0;
    std::u16string text;
    result_t answer = sOK;
};

TEST(HostStreamProperties, TimesChangeTheirEpochAndUnit)
{
    constexpr property_id_t kTime = 0x21E01005;
    // 0 and UINT64_MAX cross unchanged in both directions; 1 shows the conversion.
    const std::pair<std::uint64_t, std::uint64_t> times[] = {{0, 0}, {UINT64_MAX, UINT64_MAX}, {1, 0x46120CE758A6000A}};
    HostProperties host;
    TimeValue read;
    for (const auto& [ticks, stored] : times)
    {
        EXPECT_EQ(SetDateTimeProperty(&host, kTime, TimeValue(ticks)), sOK);
        EXPECT_EQ(host.number, stored);
        EXPECT_EQ(GetProperty(&host, kTime, read), sOK);
        EXPECT_EQ(read.count(), ticks);
    }

    host.answer = MakeResult(0x800000C5);
    EXPECT_EQ(GetProperty(&host, kTime, read), errNotFound);
    EXPECT_EQ(GetProperty(nullptr, kTime, read), errUnspecifiedPlatform);
}

TEST(HostStreamProperties, ANumberIsConvertedOnlyWhenItWasRead)
{
    constexpr property_id_t kAccess = 0x2040004E;
    const auto twice = [](std::uint32_t value) { return 2 * value; };
    HostProperties host;
    // Not sOK, yet no failure: the setter reduces it to sOK, while the getter passes it on and
    // still converts 21 to 42.
    host.answer = 2;
    EXPECT_EQ(SetInt32Property(&host, kAccess, 21), sOK);

    std::uint32_t read = 0;
    EXPECT_EQ(GetProperty(&host, kAccess, read, twice), 2);
    host.answer = MakeResult(0x800000C5);
    EXPECT_EQ(GetProperty(&host, kAccess, read, twice), host.answer);
    EXPECT_EQ(read, 42u);
}

TEST(HostStreamProperties, ASizeIsWidenedWithoutASignAndASwitchIsABoolean)
{
    HostProperties host;
    host.number = UINT64_MAX;
    variant_t value;
    EXPECT_EQ(ReadWidenedProperty(host, 0x20C00001, value), sOK);
    // Four bytes of ones must become 4294967295, not -1.
    EXPECT_TRUE(value.holds<std::int64_t>() && value.get<std::int64_t>() == UINT32_MAX);
    EXPECT_EQ(ReadBoolProperty(host, 0x20601000, value), sOK);
    EXPECT_TRUE(value.holds<bool>() && value.get<bool>());
}

TEST(HostStreamProperties, ATextEndsAtItsFirstTerminator)
{
    using namespace std::string_literals;
    constexpr property_id_t kName = 0x20900041;
    // The s suffix keeps the embedded zeros. A lone terminator has size 2 and gives
    // errUnspecified, size 0 gives errNotMatched, and both leave `read` as it was.
    const std::pair<std::u16string, result_t> cases[] = {
        {u"ab\0c"s, sOK}, {u"ab"s, sOK}, {u"\0"s, errUnspecified}, {u""s, errNotMatched}};
    HostProperties host;
    for (const auto& [stored, result] : cases)
    {
        host.text = stored;
        u16string_t read = u"untouched";
        EXPECT_EQ(GetProperty(&host, kName, read), result);
        EXPECT_TRUE(read == (result == sOK ? u"ab" : u"untouched"));
    }
}

} // namespace
} // namespace vyr::types
