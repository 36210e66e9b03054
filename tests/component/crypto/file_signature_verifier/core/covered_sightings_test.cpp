// The sightings of covered bytes that hashing gathers, held to the pass over covered bytes that they let leave
// stretches unread.
#include "uncovered_room/archive_kinds.h"
#include "uncovered_room/covered_sightings.h"
#include "uncovered_room/detector_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// The sightings that hashing gathers let the pass over covered bytes leave a stretch unread only where they saw it
// whole and no carried header's signature in it, one split across two runs that follow each other too.
TEST(CoveredSightings, TellsAStretchFreeOnlyWhereTheySawItWholeWithoutASignature)
{
    constexpr std::uint64_t kMiB = 1 << 20;
    std::vector<std::uint8_t> bytes(4 * kMiB, '*');
    const auto seen = [&](std::initializer_list<std::uint64_t> cuts) {
        CoveredSightings sightings;
        std::uint64_t from = 0;
        for (const std::uint64_t cut : cuts)
        {
            sightings.See(from, vyr::ByteRange(bytes.data() + from, cut - from));
            from = cut;
        }
        return sightings;
    };
    EXPECT_TRUE(seen({4 * kMiB}).HoldsNoSignature(0, 4 * kMiB));
    // A cabinet's signature 3 MiB in, whole, then split across the runs at each of its joins.
    std::copy_n("MSCF", 4, bytes.begin() + 3 * kMiB);
    for (std::uint64_t split = 3 * kMiB; split <= 3 * kMiB + 4; ++split)
    {
        const CoveredSightings sightings = seen({split, 4 * kMiB});
        EXPECT_FALSE(sightings.HoldsNoSignature(2 * kMiB, 4 * kMiB)) << split;
        EXPECT_TRUE(sightings.HoldsNoSignature(0, 3 * kMiB)) << split;
    }
    // Runs that do not follow each other leave the bytes between unseen.
    CoveredSightings gapped;
    gapped.See(0, vyr::ByteRange(bytes.data(), kMiB));
    gapped.See(kMiB + 8, vyr::ByteRange(bytes.data() + kMiB + 8, kMiB));
    EXPECT_FALSE(gapped.HoldsNoSignature(0, 2 * kMiB));
    EXPECT_TRUE(gapped.HoldsNoSignature(kMiB + 8, 2 * kMiB));
}

// The pass leaves a stretch unread where the sightings tell it free, so they see every signature that it takes in a
// file that readers recognise: each carrier that counts there, at the last place where the pass takes it, in a file
// that starts as an executable and in another, whole in a run and split across two at each of its bytes.
TEST(CoveredSightings, SeeEverySignatureThatThePassOverCoveredBytesTakes)
{
    constexpr std::uint64_t kAround = 64;
    // Where a carrier that its readers take anywhere is put: far into a file.
    constexpr std::uint64_t kFar = std::uint64_t{1} << 40;
    const DetectorTable& table = DetectorTable::Carriers();
    std::size_t carriers = 0;
    for (std::size_t index = 0; index < table.Count(); ++index)
    {
        const SignedArchiveDetector& detector = table.At(index);
        if (!CarriesInRecognisedFile(detector))
            continue;
        ++carriers;
        for (const bool executable : {false, true})
        {
            const std::uint64_t end = CarrySignatureEnd(detector, executable);
            ASSERT_GT(end, 0U) << GetArchiveName(detector.archive);
            const std::uint64_t at = end == UINT64_MAX ? kFar : end - 1;
            const std::uint64_t from = at - std::min(at, kAround);
            std::vector<std::uint8_t> bytes(at - from + detector.magic.size() + kAround, '*');
            std::copy(detector.magic.begin(), detector.magic.end(),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at - from));
            for (std::size_t split = 0; split <= detector.magic.size(); ++split)
            {
                CoveredSightings sightings;
                const std::size_t cut = at - from + split;
                sightings.See(from, vyr::ByteRange(bytes.data(), cut));
                sightings.See(from + cut, vyr::ByteRange(bytes.data() + cut, bytes.size() - cut));
                EXPECT_FALSE(sightings.HoldsNoSignature(from, from + bytes.size()))
                    << GetArchiveName(detector.archive) << " at " << at << (executable ? " in an executable" : "")
                    << ", the runs joined " << split << " bytes into its signature";
            }
        }
    }
    EXPECT_GT(carriers, 0U);
}

} // namespace
} // namespace filesystem_services::file_signature_verifier::detail
