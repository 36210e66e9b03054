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

/// What zlib makes of `data` as a raw deflate stream: where it ends, or that it stops or runs on past the bytes.
DeflateWalk Inflated(const Bytes& data)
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
        const DeflateWalk expected = Inflated(data);
        const DeflateWalk walked = Walked(data);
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

} // namespace
} // namespace filesystem_services::file_signature_verifier::detail
