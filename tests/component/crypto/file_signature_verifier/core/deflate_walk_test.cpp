// The walk of a deflate stream ends where zlib's inflating of it ends, stops where zlib stops at an error that 7z stops
// at too, and runs on where zlib does, over streams that zlib made and mutations of them.
#include "uncovered_room/kinds/deflate_walk.h"

#include <gtest/gtest.h>
#include <support/bytes.h>

#include <zlib.h>

#include <algorithm>
#include <random>
#include <string_view>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

using test::Bytes;

// The errors of zlib's inflating at which 7z stops too.
constexpr std::string_view kStops[] = {"invalid block type", "invalid stored block lengths",
                                       "invalid literal/length code", "invalid distance code",
                                       "invalid distance too far back"};

// zlib's refusal of a code lengths' code, at which 7z stops where the code has more codes than its lengths hold and
// reads on where it leaves codes unused: the walk tells them apart (CodeLengthsCodes), zlib does not.
constexpr std::string_view kCodeLengthsRefused = "invalid code lengths set";

/// What zlib makes of `data` as a raw deflate stream: where it ends, or that it stops or runs on past the bytes;
/// `lengthsRefused` where it refuses a code lengths' code.
DeflateWalk Inflated(const Bytes& data, bool* lengthsRefused = nullptr)
{
    z_stream stream = {};
    EXPECT_EQ(inflateInit2(&stream, -MAX_WBITS), Z_OK);
    Bytes out(1 << 16);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    int inflated = Z_OK;
    while (inflated == Z_OK)
    {
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        inflated = inflate(&stream, Z_NO_FLUSH);
    }
    const bool stops = inflated == Z_DATA_ERROR && stream.msg &&
                       std::ranges::find(kStops, std::string_view(stream.msg)) != std::end(kStops);
    if (lengthsRefused)
        *lengthsRefused = inflated == Z_DATA_ERROR && stream.msg && std::string_view(stream.msg) == kCodeLengthsRefused;
    const DeflateWalk walk = inflated == Z_STREAM_END ? DeflateWalk{DeflateEnd::Ends, stream.total_in}
                             : stops                  ? DeflateWalk{DeflateEnd::Stops, 0}
                                                      : DeflateWalk{DeflateEnd::RunsOn, 0};
    inflateEnd(&stream);
    return walk;
}

Bytes Deflated(const Bytes& data, int level, int strategy)
{
    z_stream stream = {};
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, strategy), Z_OK);
    Bytes out(deflateBound(&stream, static_cast<uLong>(data.size())));
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

DeflateWalk Walked(const Bytes& data)
{
    const CarriedHeader header{.held = data, .toRoom = data.size()};
    return WalkDeflate(header, 0);
}

TEST(DeflateWalk, EndsStopsAndRunsOnWhereZlibDoes)
{
    std::mt19937 random(46);
    const auto below = [&random](std::size_t bound) { return static_cast<std::size_t>(random() % bound); };
    // Contents that zlib codes in every way: random bytes, which it stores; text of few words, with many matches;
    // zeros; and runs of each mixed.
    std::vector<Bytes> contents;
    for (const std::size_t size : {0, 1, 300, 70000})
    {
        Bytes noise(size), text, zeros(size), mixed;
        std::ranges::generate(noise, [&] { return static_cast<std::uint8_t>(random()); });
        const std::string_view words[] = {"covered ", "room ", "header ", "stream ", "the ", "a "};
        while (text.size() < size)
            for (const char letter : words[below(std::size(words))])
                text.push_back(static_cast<std::uint8_t>(letter));
        for (std::size_t at = 0; at < size; at += 1000)
            mixed.insert(mixed.end(), (at / 1000) % 2 ? noise.begin() + at : zeros.begin() + at,
                         (at / 1000) % 2 ? noise.begin() + std::min(at + 1000, size)
                                         : zeros.begin() + std::min(at + 1000, size));
        contents.insert(contents.end(), {noise, text, zeros, mixed});
    }
    std::vector<Bytes> streams;
    for (const Bytes& content : contents)
        for (const int level : {0, 1, 6, 9})
            for (const int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY, Z_RLE})
                streams.push_back(Deflated(content, level, strategy));
    std::size_t ends = 0, stops = 0, runsOn = 0;
    const auto judge = [&](const Bytes& data, const std::string& name) {
        bool lengthsRefused = false;
        const DeflateWalk expected = Inflated(data, &lengthsRefused);
        const DeflateWalk walked = Walked(data);
        if (lengthsRefused && walked.how == DeflateEnd::Stops)
        {
            ++stops;
            return;
        }
        ASSERT_EQ(walked.how, expected.how) << name;
        ASSERT_EQ(walked.end, expected.end) << name;
        (expected.how == DeflateEnd::Ends ? ends : expected.how == DeflateEnd::Stops ? stops : runsOn)++;
    };
    for (std::size_t index = 0; index < streams.size(); ++index)
    {
        const Bytes& stream = streams[index];
        judge(stream, "stream " + std::to_string(index));
        // The stream with bytes behind it, cut short, and with bits flipped or bytes changed at random, many times
        // near its start, where the blocks' headers and codes lie.
        Bytes behind = stream;
        behind.insert(behind.end(), {1, 2, 3});
        judge(behind, "stream " + std::to_string(index) + " with bytes behind");
        if (!stream.empty())
            judge(Bytes(stream.begin(), stream.begin() + below(stream.size())),
                  "stream " + std::to_string(index) + " cut");
        for (int round = 0; round < 60 && !stream.empty(); ++round)
        {
            Bytes changed = stream;
            const std::size_t at = below(std::min<std::size_t>(changed.size(), round % 2 ? 64 : changed.size()));
            if (round % 3 == 0)
                changed[at] = static_cast<std::uint8_t>(random());
            else
                changed[at] ^= static_cast<std::uint8_t>(1 << below(8));
            judge(changed, "stream " + std::to_string(index) + " changed at " + std::to_string(at));
        }
    }
    // Random bytes as a stream, which mostly fail at once, in every way that they may.
    for (int round = 0; round < 20000; ++round)
    {
        Bytes data(1 + below(64));
        std::ranges::generate(data, [&] { return static_cast<std::uint8_t>(random()); });
        judge(data, "random bytes " + std::to_string(round));
    }
    // Each way of ending is met many times.
    EXPECT_GT(ends, 1000u);
    EXPECT_GT(stops, 1000u);
    EXPECT_GT(runsOn, 1000u);
}

/// Bits of a deflate stream, written as RFC 1951 packs them: numbers from their lowest bit, codes from their highest.
class BitWriter
{
public:
    void Number(std::uint32_t value, unsigned bits)
    {
        for (unsigned bit = 0; bit < bits; ++bit)
            Bit((value >> bit) & 1);
    }
    void Code(std::uint32_t code, unsigned bits)
    {
        for (unsigned bit = bits; bit-- > 0;)
            Bit((code >> bit) & 1);
    }
    Bytes Done() const { return bytes_; }

private:
    void Bit(std::uint32_t bit)
    {
        if (used_ % 8 == 0)
            bytes_.push_back(0);
        bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | bit << (used_ % 8));
        ++used_;
    }
    Bytes bytes_;
    std::size_t used_ = 0;
};

/// A final dynamic block of 300 copies of "A", whose code lengths' code gives 0 a length of 3 bits, 1 of 1, 17 of
/// 3, 18 of 2 and `extra` (another symbol) `extraLength` bits: the literal/length and distance code lengths are coded
/// with 1, 18 and 0 alone, so that the block decodes whatever else the code lengths' code holds, where a reader builds
/// it.
Bytes BlockOfAs(std::size_t extra, std::uint32_t extraLength, bool withSeventeen)
{
    constexpr std::size_t kOrder[] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::array<std::uint32_t, 19> lengths = {};
    lengths[0] = 3;
    lengths[1] = 1;
    lengths[17] = withSeventeen ? 3 : 0;
    lengths[18] = 2;
    lengths[extra] = extraLength;
    BitWriter bits;
    bits.Number(1, 1);
    bits.Number(2, 2);
    bits.Number(0, 5);
    bits.Number(0, 5);
    bits.Number(15, 4);
    for (const std::size_t symbol : kOrder)
        bits.Number(lengths[symbol], 3);
    // The canonical codes of the shorter lengths: 1 is 0, 18 is 10, 0 is 110, as the longer ones come behind them.
    const auto zeros = [&bits](std::uint32_t count) {
        bits.Code(0b10, 2);
        bits.Number(count - 11, 7);
    };
    zeros(65);
    bits.Code(0, 1);
    zeros(138);
    zeros(52);
    bits.Code(0, 1);
    bits.Code(0, 1);
    // "A" (65) and the block's end (256), the only literal/length codes, of one bit each.
    for (int copy = 0; copy < 300; ++copy)
        bits.Code(0, 1);
    bits.Code(1, 1);
    return bits.Done();
}

// Measured with 7z -tgzip on such blocks behind a stored one: with 17 the code lengths' code is whole and both write
// the As; another symbol of any length on top makes more codes than the lengths hold, and 7z writes nothing of the
// block; without 17 the code leaves codes unused, which zlib refuses and 7z decodes.
TEST(DeflateWalk, StopsAtCodeLengthsOfMoreCodesThanTheyHoldAndReadsOnThroughOnesThatLeaveCodesUnused)
{
    const Bytes whole = BlockOfAs(9, 0, true);
    EXPECT_EQ(Inflated(whole).how, DeflateEnd::Ends);
    EXPECT_EQ(Walked(whole).how, DeflateEnd::Ends);
    for (const auto& [extra, length] : {std::pair<std::size_t, std::uint32_t>{9, 7}, {9, 4}, {9, 1}, {15, 7}})
    {
        bool lengthsRefused = false;
        const Bytes over = BlockOfAs(extra, length, true);
        Inflated(over, &lengthsRefused);
        EXPECT_TRUE(lengthsRefused);
        EXPECT_EQ(Walked(over).how, DeflateEnd::Stops) << extra << " of " << length << " bits";
    }
    bool lengthsRefused = false;
    const Bytes unused = BlockOfAs(9, 0, false);
    Inflated(unused, &lengthsRefused);
    EXPECT_TRUE(lengthsRefused);
    EXPECT_EQ(Walked(unused).how, DeflateEnd::RunsOn);
}

} // namespace
} // namespace filesystem_services::file_signature_verifier::detail
