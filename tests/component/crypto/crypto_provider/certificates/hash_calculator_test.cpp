/*
 * Checks the hash calculators against known digests, with input given whole, in two parts or
 * through a stream, and checks the mappings between hash types, OIDs and algorithm ids. A new
 * calculator can take data at once; after Finalize the tests call Init before they use it again.
 */
#include <crypto/asn1/der/oids.h>
#include <internal/crypto_provider/hash_calculator.h>
#include <support/awkward_stream.h>
#include <support/bytes.h>

#include <gtest/gtest.h>

namespace crypto::crypto_provider {
namespace {

using hash::HashClassId;

// Ends the calculation, so the calculator needs Init before the next message. The text is compared
// with lowercase digits.
std::string Finish(IProviderHashCalculator& calculator)
{
    HashValue value;
    EXPECT_EQ(calculator.Finalize(&value), vyr::sOK);
    return test::ToHex(value.digest);
}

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
        // Runs up to and including the full size, so that either part can be empty. MD2 works in
        // blocks of 16 bytes, and the longer messages are thus cut inside blocks as well as
        // between them.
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
    // Goes round in a circle: type to OID, OID to algorithm id, id to calculator, and from the id
    // in the result back to the type. The expected beginnings are those of the hash of "abc".
    for (const auto& [type, beginning] : beginnings)
    {
        const auto calculator = CreateHashCalculator(FindAlgorithmIdByOid(FindOidByHashType(type)));
        HashValue value;
        EXPECT_EQ(calculator->Update("abc", 3), vyr::sOK);
        // A null pointer is refused even with a length of zero, and the refused call must not
        // disturb the digest of what came before.
        EXPECT_EQ(calculator->Update(nullptr, 0), vyr::errInvalidArgument);
        EXPECT_EQ(calculator->Finalize(&value), vyr::sOK);
        EXPECT_TRUE(test::ToHex(value.digest).starts_with(beginning)) << beginning;
        EXPECT_EQ(value.digest.size(), GetDigestSize(type));
        EXPECT_EQ(FindHashTypeByAlgorithmId(HashClassId{value.id}), type);
    }

    // A signer's SHA-224 has its calculator, but no file digest is of that type.
    EXPECT_EQ(FindAlgorithmIdByOid(asn1::der::digest_algorithms::Sha224()), HashClassId::Sha224);
    EXPECT_EQ(FindHashTypeByAlgorithmId(HashClassId::Sha224), HashType::None);
    EXPECT_EQ(FindAlgorithmIdByHashType(HashType::None), HashClassId::None);
    EXPECT_TRUE(FindOidByHashType(HashType::None).empty());
    EXPECT_EQ(FindAlgorithmIdByOid({}), HashClassId::None);
    // An id without a calculator yields null, not an object that fails later.
    EXPECT_FALSE(CreateHashCalculator(HashClassId{1}));
}

TEST(HashCalculator, AStreamIsHashedFromItsStartUntilNoBytesCome)
{
    // These are 2097152 bytes, which the step of 1000 below does not divide: 152 are left over.
    const test::Bytes content(2 << 20, 'a');
    const auto calculator = CreateHashCalculator(HashClassId::Sha256);
    calculator->UpdateRange(content);
    const std::string expected = Finish(*calculator);

    for (const std::uint32_t step : {1000U, UINT32_MAX})
    {
        const auto stream = vyr::MakeObject<test::AwkwardStream>(content, step);
        // Starts at the end, so the digest can only be right if the calculator goes back to the
        // beginning by itself.
        ASSERT_EQ(stream->Seek(vyr::SeekOrigin::End, 0, nullptr), vyr::sOK);
        calculator->Init();
        EXPECT_EQ(calculator->UpdateFromStream(stream.get()), vyr::sOK);
        EXPECT_EQ(Finish(*calculator), expected);
    }

    calculator->Init();
    const auto failing = vyr::MakeObject<test::AwkwardStream>(content, 1000U, content.size(), vyr::errMedia);
    // The stream's own error comes back unchanged and is not mistaken for the end of the data.
    EXPECT_EQ(calculator->UpdateFromStream(failing.get()), vyr::errMedia);
    EXPECT_EQ(calculator->UpdateFromStream(nullptr), vyr::errInvalidArgument);
}

} // namespace
} // namespace crypto::crypto_provider
