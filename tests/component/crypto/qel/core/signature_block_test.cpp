/*
 * Checks the search for a signature block at the end of text content and the decoding of such a
 * block. Header and Block build blocks as text, sound or with chosen faults, and Scan runs the
 * search over them in memory with a given window size. The last test compares the search in memory
 * with the one through a read callback.
 */
#include "core_test.h"

#include <crypto/asn1/der/base64.h>
#include <crypto/qel/core/signature_block.h>

#include "content/block_scanner.h"
#include "content/crc32.h"

namespace crypto::qel {
namespace {

using QelSignatureBlockTest = QelCoreTest;

std::string Header(std::uint32_t length, std::uint32_t checksum, bool isBase64 = false, std::uint8_t version = 1)
{
    std::uint8_t fields[12] = {version, isBase64};
    // The length fills bytes 3 to 6 and the checksum then bytes 6 to 9, so the length must be
    // stored first and keeps only its low three bytes. In the other order its top byte would
    // overwrite the lowest byte of the checksum.
    vyr::StoreLe<std::uint32_t>(fields, 3, length);
    vyr::StoreLe<std::uint32_t>(fields, 6, checksum);
    // 12 bytes become 16 Base64 characters without padding, and one more holds the terminating
    // zero that the string below needs.
    char text[17];
    asn1::der::Base64Encode(text, fields, sizeof(fields));
    return std::string("\r\n=!") + text;
}

// With `base64Length` the text is already encoded, and the header gives the decoded length:
// "YWJjZA==" goes with 4. The checksum covers the text as written, not the decoded bytes.
std::string Block(const std::string& text, std::uint32_t base64Length = 0)
{
    const std::uint32_t length = base64Length != 0 ? base64Length : static_cast<std::uint32_t>(text.size());
    return Header(length, QelCrc32(0, vyr::AsBytes(text)), base64Length != 0) + text + "%%";
}

QelResult Scan(const std::string& text, std::size_t windowSize, QelScannedContent& content)
{
    ByteSpan bytes = vyr::AsBytes(text);
    return QelScanForSignatureBlock({QelReadMemory, &bytes}, windowSize, qelGost3411_2012_256, content);
}

TEST_F(QelSignatureBlockTest, TheLastValidBlockIsFoundWithEveryWindowSize)
{
    const std::string block = Block("payload");
    const struct
    {
        const char* what;
        std::string before, block, after;
    } cases[] = {
        {"alone", "", block, ""},
        {"with bytes after it", "text\r\r\n=", block, "more\r\n=!"},
        {"after another", "text" + Block("first") + "text", block, ""},
        {"around another", "text", Block("outer" + block), ""},
        {"inside a damaged one", Header(40, 0) + "text", block, "1234567%%"},
        {"inside one that the content cuts short", Header(5000, 0), block, "text"},
        {"before a bad checksum", "text", block, Header(7, 0) + "payload%%"},
        {"none: no payload", Header(0, 0) + "%%text", "", ""},
        {"none: another version", Header(7, QelCrc32(0, vyr::AsBytes("payload")), false, 2) + "payload%%", "", ""},
        {"none: no end marker", block.substr(0, block.size() - 1) + "!", "", ""},
        {"none: empty", "", "", ""},
    };
    // `expected` is the block that must be found, empty where there is none.
    for (const auto& [what, before, expected, after] : cases)
    {
        const std::string text = before + expected + after;
        // Starting at one byte, the windows cut markers, headers and payloads at many places; the
        // last window is larger than the content.
        for (std::size_t windowSize = 1; windowSize <= text.size() + 1; ++windowSize)
        {
            SCOPED_TRACE(testing::Message() << what << ", window " << windowSize);
            QelScannedContent content;
            ASSERT_EQ(Scan(text, windowSize, content), expected.empty() ? qelSignatureNotFound : qelOk);
            ASSERT_EQ(vyr::AsText(content.block), expected);
            ASSERT_EQ(content.entireSize, text.size());
            // Size and digest of the whole content are due even when no block is found; offset and
            // checked digest only with a block.
            ASSERT_EQ(content.entireDigest, QelHashBytes(qelGost3411_2012_256, {vyr::AsBytes(text)}));
            if (!expected.empty())
            {
                ASSERT_EQ(content.blockOffset, before.size());
                // This digest stops where the block begins, so bytes after the block do not enter
                // it.
                ASSERT_EQ(content.checkedDigest, QelHashBytes(qelGost3411_2012_256, {vyr::AsBytes(before)}));
            }
        }
    }
}

// Fills half a window with headers that each claim half a window of payload, so their claims
// overlap. The '%' characters behind them supply the end marker for each claim, and only the
// checksum tells them from real blocks. The scan gives up with an error instead of reporting that
// nothing was found.
TEST_F(QelSignatureBlockTest, OverlappingFalseBlocksEndTheScan)
{
    std::string text;
    while (text.size() < kQelScanWindow / 2)
        text += Header(kQelScanWindow / 2, 0);
    text.resize(kQelScanWindow + 100, '%');

    QelScannedContent content;
    EXPECT_EQ(Scan(text, kQelScanWindow, content), qelErrInvalidFormat);
    EXPECT_EQ(Scan(text, 100, content), qelErrInvalidFormat);
}

// The third case decodes to six bytes where the header says 4. An extra "%%" keeps a valid ending
// but breaks the length, while a final "!" fails on the ending and gives a different error.
TEST_F(QelSignatureBlockTest, OnlyASoundBlockIsDecoded)
{
    const struct
    {
        std::string block;
        QelResult result;
        std::string payload;
    } cases[] = {
        {Block("raw"), qelOk, "raw"},
        {Block("YWJjZA==", 4), qelOk, "abcd"},
        {Block("YWJjZGVm", 4), qelErrInvalidFormat, ""},
        {Block("YW\njZA==", 4), qelErrInvalidFormat, ""},
        {Header(3, 0) + "raw%%", qelErrInvalidFormat, ""},
        {Block("raw") + "%%", qelErrInvalidFormat, ""},
        {Block("raw") + "!", qelErrInvalidArgument, ""},
    };
    for (const auto& [block, result, expected] : cases)
    {
        QelBytes payload;
        EXPECT_EQ(QelDecodeSignatureBlock(vyr::AsBytes(block), payload), result) << block;
        EXPECT_EQ(vyr::AsText(payload), expected);
    }
}

TEST_F(QelSignatureBlockTest, ABlockIsFoundInMemoryAndExtractedFromAStream)
{
    // At most 5 bytes come per read, less than a header, so the extraction has to cope with short
    // reads.
    Stream stream{Fixture("signed.txt"), 5};
    ByteSpan found;
    QelBytes extracted;
    std::uint64_t offset = 0;
    ASSERT_EQ(QelFindEmbeddedSignature(stream.content, found), qelOk);
    ASSERT_EQ(QelExtractEmbeddedSignatureByCallback(Stream::Read, &stream, extracted, offset), qelOk);
    EXPECT_EQ(offset, Fixture("unsigned.txt").size());
    // The search in memory returns a view into the content given to it, which must stay alive; the
    // extraction fills a buffer of its own.
    EXPECT_EQ(found.data(), stream.content.data() + offset);
    EXPECT_TRUE(found == extracted);
}

} // namespace
} // namespace crypto::qel
