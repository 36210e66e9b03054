/*
 * Drives one in-memory stream through seeks, writes and reads, where each step starts from the
 * position and size that the one before it left. It shows that a gap is filled with zeros and that
 * positions beyond 32 bits are refused on writing.
 */
#include <gtest/gtest.h>
#include <vyr/memory_io.h>

namespace vyr {
namespace {

TEST(MemoryIo, GrowsWithZerosButNeverWraps)
{
    // Declared before the stream that writes into it, so that it is destroyed after it.
    Bytes data;
    intrusive_ptr<IIO> stream;
    ASSERT_EQ(memory_io::CreateReadWriteIo(data, stream.put()), sOK);
    std::uint32_t count = 0;
    std::uint64_t position = 0;
    char buffer[8] = {};

    EXPECT_EQ(stream->Seek(SeekOrigin::Current, -1, nullptr), errInvalidArgument);
    EXPECT_EQ(stream->Seek(SeekOrigin::Begin, 2, nullptr), sOK);
    EXPECT_EQ(stream->Write("ab", 2, &count), sOK);
    EXPECT_EQ(stream->Seek(SeekOrigin::End, -3, &position), sOK);
    EXPECT_EQ(position, 1U);
    EXPECT_EQ(stream->Read(buffer, sizeof buffer, &count), sOK);
    EXPECT_EQ(std::string_view(buffer, count), std::string_view("\0ab", 3));

    // As an offset from the beginning, -1 becomes the largest 64-bit position. Two bytes written
    // at either position would wrap in 64 or 32 bits, to 1 in both cases.
    for (const std::int64_t far : {std::int64_t{-1}, std::int64_t{UINT32_MAX}})
    {
        EXPECT_EQ(stream->Seek(SeekOrigin::Begin, far, nullptr), sOK);
        EXPECT_EQ(stream->Write("ab", 2, &count), errOutOfMemory);
        EXPECT_EQ(stream->Read(buffer, sizeof buffer, &count), sOK);
        EXPECT_EQ(count, 0U);
    }
    EXPECT_EQ(stream->SetSize(std::uint64_t{1} << 32), errOutOfMemory);
    EXPECT_EQ(data.size(), 4U);
}

} // namespace
} // namespace vyr
