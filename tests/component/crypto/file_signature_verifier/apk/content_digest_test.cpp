#include "format_processors/apk/apk_digest_calculator.h"

#include <gtest/gtest.h>
#include <support/bytes.h>
#include <vyr/implements.h>

namespace filesystem_services::authenticode::apk {
namespace {

/// Leaves the caller's buffers as they are, which is zero, so that gigabytes cost only their digest.
struct ZeroReader : vyr::Implements<IStreamReader>
{
    std::uint64_t GetSize() override { return UINT32_MAX; }
    std::uint32_t Read(std::uint64_t, void*, std::uint32_t size) override { return size; }
};

TEST(ApkContentDigest, CountsTheChunksOfAlmostFourGibibytes)
{
    const ApkParts parts{.signingBlockOffset = 0xFFFF0000,
                         .centralDirectoryOffset = 0xFFFF1000,
                         .endOfCentralDirectoryOffset = 0xFFFF1000 + 46};
    const ContentDigestKind kinds[] = {ContentDigestKind::ChunkedSha256};
    const auto digests =
        CalculateContentDigests(*vyr::MakeObject<ZeroReader>(), parts.endOfCentralDirectoryOffset + 22, parts, kinds);

    // Worked out with Python's hashlib, over 4098 chunks.
    EXPECT_EQ(test::ToHex(digests.at(0).digest), "602bdcd36fc8e923cd17fbcbbb1227c678779d2c99a9b70bd8a7a09478abd00e");
}

} // namespace
} // namespace filesystem_services::authenticode::apk
