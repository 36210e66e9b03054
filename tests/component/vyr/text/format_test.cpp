/*
 * Pins down the exact text that the formatting code writes, from single integers under a format to
 * whole streams and hex dumps. Most cases build a string in one Format call and compare it in a
 * table, so manipulators in a call act on the arguments after them. The last test appends to
 * strings through format_stream instead.
 */
#include <vyr/format.h>
#include <vyr/vector.h>

#include <gtest/gtest.h>

#include <ios>

namespace vyr::text {
namespace {

// With no stream operator of its own it is written as the number -3, even though its underlying
// type is a character type.
enum class Unnamed : int8_t
{
    Value = -3
};

enum class Named
{
    Value
};

TextStream& operator<<(TextStream& stream, Named)
{
    return stream << "named";
}

void ExpectTexts(std::initializer_list<std::pair<string_t, string_view>> cases)
{
    for (const auto& [written, expected] : cases)
        EXPECT_EQ(written.view(), expected);
}

TEST(Format, IntegersUnderAFormat)
{
    const auto write = [](integer value, const format_spec& format) { return Format(format_value(value, format)); };
    const auto padded = [](alignment where) { return format_spec(6, '0').set_alignment(where); };
    const auto based = [](uint32_t base) { return format_spec().set_base(base).set_show_base(true); };
    // Internal alignment puts the fill after the sign or prefix: 255 in width 6 gives "0x" and
    // then "00ff". Base 2 gets no prefix, base 99 still writes 35 as "z", and a fill of "é" is
    // dropped here. A negative value in hex has the digits of its own type's size, so -42 as an
    // int gives eight.
    ExpectTexts({
        {write(-5, padded(alignment::internal)), "-00005"},
        {write(-5, padded(alignment::right)), "0000-5"},
        {write(-5, padded(alignment::left)), "-50000"},
        {write(255, padded(alignment::internal).set_base(16).set_show_base(true)), "0x00ff"},
        {write(0, based(16)), "0x0"},
        {write(0, based(8)), "00"},
        {write(35, based(99)), "z"},
        {write(INT32_MIN, {}), "-2147483648"},
        {write(INT64_MIN, {}), "-9223372036854775808"},
        {write(UINT64_MAX, based(2)), string_t(64, '1')},
        {write(7, format_spec(3, U'é')), "7"},
        {Format(hex(-42), ' ', hex(int64_t{-1})), "ffffffd6 ffffffffffffffff"},
        {Format(dec(1234, {2, '0'}), dec(5, 3)), "1234  5"},
    });
}

TEST(Format, TheStreamKeepsItsStateButSpendsItsWidth)
{
    // A width serves one value: after width_fill(4, '.') the 1 becomes "...1" and the 2 stays
    // bare, yet the fill remains for the later setw. Floating-point values are padded with spaces
    // even under a fill of '0'. fixed_value leaves its precision of 3 behind but not its notation.
    // The second case states its length because the text holds a zero byte.
    ExpectTexts({
        {Format(true, 'c', uint8_t{65}, Unnamed::Value, Named::Value), "1c65-3named"},
        {Format(static_cast<const char*>(nullptr), std::string("a\0b", 3)), {"(null)a\0b", 9}},
        {Format(std::hex, 255, ' ', std::showbase, 255, ' ', std::oct, 8, ' ', std::dec, -8), "ff 0xff 010 -8"},
        {Format(width_fill(4, '.'), 1, 2, std::left, setw(4), u"é€", "|"), "...12é€..|"},
        {Format(std::internal, width_fill(6, '0'), format_hex(0x1F)), "0x001f"},
        {Format(1.5, ' ', std::scientific, setprecision(1), fill('0'), setw(8), 1.5), "1.500000  1.5e+00"},
        {Format(std::scientific, fixed_value(1.5), ' ', 1.5), "  1.500 1.500e+00"},
        {Format(1e300), "1e+300"},
    });
}

TEST(Format, Wrappers)
{
    const Bytes bytes{0x01, 0xAB};
    ExpectTexts({
        {Format(format_hex8(-2147483578), ' ', format_hex8(uint8_t{1})), "0x80000046 0x00000001"},
        {Format(hex_value(0x1234), ' ', hex_value(uint8_t{1}), ' ', hex_value(0x1F, 2, false)), "0x00001234 0x01 1f"},
        {Format(dec_value(7), ' ', named_number("Revoked", 3)), "000000000007 Revoked(3)"},
        {Format(blob(bytes), blob(ByteRange())), "Size:2, Data [0x01 0xab]Size:0, Data []"},
        {Format(hex_bytes(bytes), ' ', hex_bytes(bytes, "0x", ", ")), "01ab 0x01, 0xab"},
        {BytesToHexString(bytes), "01ab"},
    });

    u16string_t spaced(6, u'#');
    BytesToHexText(bytes, spaced.data());
    // The untouched "#" shows that neither a terminator nor a trailing space is written.
    EXPECT_EQ(spaced, u"01 ab#");
}

TEST(Format, TextIntoStringsOfEitherWidth)
{
    const char unterminated[] = {'a', 'b', 'c'};
    string_t narrow;
    // Precision limits what is read, so the array needs no terminator. It also limits what is
    // written: "xy" and the two bytes of "é" would make four, so "é" is left out whole. A null
    // pointer gives fill alone here, not "(null)".
    format_stream(narrow, format_spec(4, '.').set_precision(3))
        << unterminated << static_cast<const char*>(nullptr) << u"xyé";
    EXPECT_EQ(narrow, ".abc.....xy");

    u16string_t wide = u"=";
    format_stream(wide) << UINT64_MAX << " " << u"é" << hex(255) << width_fill(3, U'€') << 1;
    EXPECT_EQ(wide, u"=18446744073709551615 éff€€1");
}

} // namespace
} // namespace vyr::text
