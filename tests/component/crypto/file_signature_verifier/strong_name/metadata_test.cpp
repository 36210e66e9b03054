/*
 * Checks how strong name data is decoded, on small inputs written out in the tests: the row sizes
 * of metadata tables, the compressed integers, and the key blob that `CrackSignatureKey` turns
 * into DER and a hash class. The cases sit on the edges where a size, an encoding or an error code
 * changes. No assembly file is needed.
 */
#include "signatures/cli_strong_name/metadata_tables.h"
#include "signatures/cli_strong_name/strong_name_details.h"

#include <crypto/crypto_provider/provider_result.h>
#include <support/bytes.h>

#include <gtest/gtest.h>

namespace {

using namespace filesystem_services::cli;
using crypto::hash::HashClassId;
using test::FromHex;
using test::ToHex;

TEST(MetadataTables, IndexesWidenWithTheTablesTheyName)
{
    // An index that can name several tables spends low bits on saying which, so it outgrows two
    // bytes sooner: five such bits leave 11, and 2048 rows are already too many. `MethodImpl`
    // grows by 4 because two of its columns widen at once. `Param` is named by a plain index,
    // which lasts up to 65535 rows.
    const struct
    {
        Table grown;
        std::uint32_t firstWideCount;
        Table measured;
        std::uint32_t narrowRow;
        std::uint32_t wideRow;
    } cases[] = {
        {Table::MethodSpec, 2048, Table::CustomAttribute, 6, 8}, {Table::ModuleRef, 8192, Table::MemberRef, 6, 8},
        {Table::AssemblyRef, 16384, Table::TypeRef, 6, 8},       {Table::MemberRef, 32768, Table::MethodImpl, 6, 10},
        {Table::Param, 65536, Table::MethodDef, 14, 16},
    };
    for (const auto& [grown, firstWideCount, measured, narrowRow, wideRow] : cases)
    {
        TableLayout layout;
        std::uint32_t& count = layout.rowCounts[static_cast<std::size_t>(grown)];
        count = firstWideCount - 1;
        EXPECT_EQ(layout.GetTableRowSize(measured), narrowRow) << count;
        ++count;
        EXPECT_EQ(layout.GetTableRowSize(measured), wideRow) << count;
    }

    const TableLayout wideHeaps{.stringIndexSize = 4, .guidIndexSize = 4, .blobIndexSize = 4};
    // 18 is a two-byte number and four wide heap indexes; 28 is 16 bytes of fixed fields and three
    // wide indexes.
    EXPECT_EQ(wideHeaps.GetTableRowSize(Table::Module), 18u);
    EXPECT_EQ(wideHeaps.GetTableRowSize(Table::Assembly), 28u);
}

TEST(MetadataTables, ReadsCompressedIntegers)
{
    // The last column counts the bytes left over. In "8102" the top two bits of 0x81 give the
    // length, and the rest makes 0x102. Input that ends too early must leave the range as it was,
    // so "c00001" keeps all 3 bytes.
    const std::tuple<const char*, std::uint32_t, std::size_t> cases[] = {
        {"7f00", 0x7F, 1},    {"8102", 0x102, 0},     {"c0000100", 0x100, 0},     {"dfffffff", 0x1FFFFFFF, 0},
        {"", kUnreadable, 0}, {"81", kUnreadable, 1}, {"c00001", kUnreadable, 3},
    };
    for (const auto& [hex, value, left] : cases)
    {
        const test::Bytes bytes = FromHex(hex);
        vyr::ByteRange rest = bytes;
        EXPECT_EQ(ReadCompressedUnsigned(rest), value) << hex;
        EXPECT_EQ(rest.size(), left) << hex;
    }
}

TEST(StrongNameKey, BecomesDer)
{
    StrongNameKey key;
    // The numbers are little-endian, so 017f is the modulus 0x7F01. The exponent 0x80 has its top
    // bit set and gets a zero byte in DER to stay positive. The blob's length of 0x16 ends at the
    // modulus, and the trailing ffff must be ignored. A hash algorithm of zero means SHA-1.
    ASSERT_EQ(CrackSignatureKey(
                  nullptr, false,
                  FromHex("00000000 00000000 16000000 06020000 00240000 52534131 10000000 80000000 017f ffff"), key),
              vyr::sOK);
    EXPECT_EQ(key.hashClassId, HashClassId::Sha1);
    EXPECT_EQ(ToHex(key.publicKey), "300802027f0102020080");

    ASSERT_EQ(CrackSignatureKey(nullptr, false,
                                FromHex("00240000 0e800000 16000000 06020000 00240000 52534131 10000000 03000000 0180"),
                                key),
              vyr::sOK);
    EXPECT_EQ(key.hashClassId, HashClassId::Sha512);
    EXPECT_EQ(ToHex(key.publicKey), "30080203008001020103");

    // The same key with its modulus padded by zero bytes, as the key of a certificate never is.
    ASSERT_EQ(CrackSignatureKey(
                  nullptr, false,
                  FromHex("00240000 0e800000 18000000 06020000 00240000 52534131 20000000 03000000 01800000"), key),
              vyr::sOK);
    // The padding must go, or the same key would have two encodings and a comparison by bytes
    // would miss it.
    EXPECT_EQ(ToHex(key.publicKey), "30080203008001020103");
}

TEST(StrongNameKey, TheNeutralKeyStandsForThePlatformOnlyAsAnIdentity)
{
    const test::Bytes neutral = FromHex("00000000 00000000 04000000 00000000");
    StrongNameKey key;
    EXPECT_EQ(CrackSignatureKey(nullptr, false, neutral, key), vyr::errUnexpected);
    ASSERT_EQ(CrackSignatureKey(nullptr, true, neutral, key), vyr::sOK);
    // These bytes are not in the input, so `CrackSignatureKey` supplies the whole key itself.
    EXPECT_TRUE(ToHex(key.publicKey).starts_with("3081890281810093d25a4d34"));
    EXPECT_TRUE(ToHex(key.publicKey).ends_with("57fad1070203010001"));
}

TEST(StrongNameKey, RefusesEachWrongField)
{
    constexpr vyr::result_t kEncodingError = crypto::crypto_provider::ProviderResult::EncodingError;
    const test::Bytes good = FromHex("00240000 04800000 16000000 06020000 00240000 52534131 10000000 03000000 0180");
    // Each row changes one byte of `good`. At offset 8, a length of 0x17 claims 23 bytes where 22
    // follow, while 0x14 covers just the 20 bytes of headers and leaves no modulus. At offset 24,
    // 0x11 is 17 bits, not whole bytes, and 0x18 needs 3 bytes of modulus where there are 2.
    const std::tuple<std::size_t, std::uint8_t, vyr::result_t> cases[] = {
        {1, 0x22, kEncodingError},        {4, 0x02, kEncodingError},        {8, 0x17, kEncodingError},
        {8, 0x14, vyr::errUnexpected},    {12, 0x07, vyr::errNotSupported}, {17, 0xA4, vyr::errNotSupported},
        {23, 0x32, vyr::errNotSupported}, {24, 0x11, vyr::errNotSupported}, {24, 0x18, vyr::errNotSupported},
    };
    StrongNameKey key;
    for (const auto& [offset, value, code] : cases)
    {
        test::Bytes blob = good;
        blob[offset] = value;
        EXPECT_EQ(CrackSignatureKey(nullptr, true, blob, key), code) << offset;
    }
    // The cut leaves only the first three fields, whose length still promises 22 bytes of key.
    EXPECT_EQ(CrackSignatureKey(nullptr, true, vyr::ByteRange(good).first(12), key), kEncodingError);
}

} // namespace
