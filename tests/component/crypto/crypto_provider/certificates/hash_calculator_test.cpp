#include <crypto/asn1/der/oids.h>
#include <internal/crypto_provider/hash_calculator.h>
#include <support/bytes.h>
#include <vyr/implements.h>
#include <vyr/io.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace crypto::crypto_provider {
namespace {

using hash::HashClassId;

std::string Finish(IProviderHashCalculator& calculator)
{
    HashValue value;
    EXPECT_EQ(calculator.Finalize(&value), vyr::sOK);
    return test::ToHex(value.digest);
}

/// Starts at its end and brings at most `portion` bytes a read.
class SlowStream : public vyr::Implements<vyr::IIO>
{
public:
    SlowStream(vyr::ByteRange content, size_t portion, vyr::result_t resultAtEnd = vyr::sOK)
        : content_(content), portion_(portion), resultAtEnd_(resultAtEnd)
    {}

    vyr::result_t Read(void* buffer, std::uint32_t size, std::uint32_t* count) override
    {
        const vyr::ByteRange taken = rest_.take(std::min({size_t{size}, portion_, rest_.size()}));
        std::copy(taken.begin(), taken.end(), static_cast<std::uint8_t*>(buffer));
        *count = static_cast<std::uint32_t>(taken.size());
        return taken.empty() ? resultAtEnd_ : vyr::sOK;
    }

    vyr::result_t Seek(vyr::SeekOrigin, std::int64_t offset, std::uint64_t*) override
    {
        rest_ = content_.subspan(offset);
        return vyr::sOK;
    }

    vyr::result_t Write(const void*, std::uint32_t, std::uint32_t*) override { return vyr::errNotSupported; }
    vyr::result_t GetPosition(std::uint64_t*) override { return vyr::errNotSupported; }
    vyr::result_t GetSize(std::uint64_t*) override { return vyr::errNotSupported; }
    vyr::result_t SetSize(std::uint64_t) override { return vyr::errNotSupported; }
    vyr::result_t Flush() override { return vyr::errNotSupported; }

private:
    vyr::ByteRange content_;
    vyr::ByteRange rest_;
    size_t portion_;
    vyr::result_t resultAtEnd_;
};

TEST(HashCalculator, Md2MatchesRfc1319HoweverTheInputIsSplit)
{
    const std::pair<std::string_view, const char*> suite[] = {
        {"", "8350e5a3e24c153df2275c9f80692773"},
        {"a", "32ec01ec4a6dac72c0ab96fb34c0b5d1"},
        {"abc", "da853b0d3f88d99b30283a69e6ded6bb"},
        {"message digest", "ab4f496bfb2a530b219ff33031fe06b0"},
        {"abcdefghijklmnopqrstuvwxyz", "4e8ddff3650292ab5a4108c3aa47940b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "da33def2a42df13975352846c30338cd"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "d5976f79d83d3a0dc9806c3c66f3efd8"},
    };
    const auto calculator = CreateHashCalculator(HashClassId::Md2);
    for (const auto& [message, digest] : suite)
    {
        for (size_t split = 0; split <= message.size(); ++split)
        {
            calculator->Init();
            calculator->UpdateRange(vyr::AsBytes(message.substr(0, split)));
            calculator->UpdateRange(vyr::AsBytes(message.substr(split)));
            EXPECT_EQ(Finish(*calculator), digest) << message << " split at " << split;
        }
    }
}

TEST(HashCalculator, EveryHashTypeLeadsToItsCalculatorAndOid)
{
    const std::pair<HashType, const char*> beginnings[] = {
        {HashType::Sha1, "a9993e36"},   {HashType::Sha256, "ba7816bf"}, {HashType::Sha384, "cb00753f"},
        {HashType::Sha512, "ddaf35a1"}, {HashType::Md5, "90015098"},    {HashType::Md2, "da853b0d"},
    };
    for (const auto& [type, beginning] : beginnings)
    {
        const auto calculator = CreateHashCalculator(FindAlgorithmIdByOid(FindOidByHashType(type)));
        HashValue value;
        EXPECT_EQ(calculator->Update("abc", 3), vyr::sOK);
        EXPECT_EQ(calculator->Update(nullptr, 0), vyr::errInvalidArgument);
        EXPECT_EQ(calculator->Finalize(&value), vyr::sOK);
        EXPECT_TRUE(test::ToHex(value.digest).starts_with(beginning)) << beginning;
        EXPECT_EQ(value.digest.size(), GetDigestSize(type));
        EXPECT_EQ(FindHashTypeByAlgorithmId(HashClassId{value.id}), type);
    }

    EXPECT_EQ(FindAlgorithmIdByOid(asn1::der::digest_algorithms::Sha224()), HashClassId::None);
    EXPECT_EQ(FindAlgorithmIdByOid({}), HashClassId::None);
    EXPECT_FALSE(CreateHashCalculator(HashClassId{1}));
}

TEST(HashCalculator, AStreamIsHashedFromItsStartUntilNoBytesCome)
{
    const test::Bytes content(2 << 20, 'a');
    const auto calculator = CreateHashCalculator(HashClassId::Sha256);
    calculator->UpdateRange(content);
    const std::string expected = Finish(*calculator);

    for (const size_t portion : {size_t{1000}, content.size()})
    {
        calculator->Init();
        EXPECT_EQ(calculator->UpdateFromStream(vyr::MakeObject<SlowStream>(content, portion).get()), vyr::sOK);
        EXPECT_EQ(Finish(*calculator), expected);
    }

    calculator->Init();
    EXPECT_EQ(calculator->UpdateFromStream(vyr::MakeObject<SlowStream>(content, 1000U, vyr::errMedia).get()),
              vyr::errMedia);
    EXPECT_EQ(calculator->UpdateFromStream(nullptr), vyr::errInvalidArgument);
}

} // namespace
} // namespace crypto::crypto_provider
