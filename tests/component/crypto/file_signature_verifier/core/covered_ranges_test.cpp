// What a format processor's signature leaves out is what lies outside the ranges it covers, between two bounds.
#include "covered_ranges.h"
#include "stream_readers.h"

#include <gtest/gtest.h>
#include <support/bytes.h>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

TEST(CoveredRanges, HandTheGuardWhatTheyLeaveOut)
{
    // A 7z archive, whose signature header the guard finds wherever it starts in the room, between filler.
    constexpr std::uint64_t kStart = 100;
    test::Bytes file(kStart, 0xA5);
    const test::Bytes archive =
        test::ReadFile(test::SourcePath("tests/component/crypto/file_signature_verifier/core/fixtures/payload.7z"));
    file.insert(file.end(), archive.begin(), archive.end());
    file.resize(file.size() + kStart, 0x5A);
    const std::uint64_t size = file.size();

    const struct
    {
        const char* what;
        std::vector<StreamSpan> covered;
        /// Of the bounds of the room.
        std::uint64_t end;
        UncoveredArchive expected;
    } cases[] = {
        {"nothing covered", {}, size, UncoveredArchive::SevenZip},
        {"everything covered", {{0, size}}, size, UncoveredArchive::None},
        {"everything covered, out of order and overlapping",
         {{kStart, size}, {0, kStart + 1}},
         size,
         UncoveredArchive::None},
        {"the archive's start left out between two ranges",
         {{0, kStart}, {kStart + 1, size}},
         size,
         UncoveredArchive::SevenZip},
        {"the archive's start after the last range", {{0, kStart}}, size, UncoveredArchive::SevenZip},
        {"a range that reaches past the end", {{kStart, UINT64_MAX}}, size, UncoveredArchive::None},
        {"a room that ends before the archive", {}, kStart, UncoveredArchive::None},
    };
    for (const auto& [what, covered, end, expected] : cases)
    {
        CoveredRanges ranges;
        for (const StreamSpan& span : covered)
            ranges.Add(span.begin, span.end - span.begin);
        UncoveredRoom room;
        ranges.DeclareTheRest(0, end, room);

        filesystem_services::detail::MemoryStreamReader reader(file);
        UncoveredFinding finding;
        ASSERT_EQ(room.Find(reader, false, finding), vyr::sOK) << what;
        EXPECT_EQ(finding.archive, expected) << what;
    }
}

} // namespace
} // namespace filesystem_services::file_signature_verifier::detail
