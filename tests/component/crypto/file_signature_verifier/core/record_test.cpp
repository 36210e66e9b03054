/*
 * Exercises the record that a signature check fills in: how its flags print, how two verdicts
 * compare, how a candidate's result is taken over, which hashes a verdict calls for, and how
 * digests are packed into a hint and read back. Most tests build a request, put flags, digests or
 * a hint straight into it, call one method of its data and then look at the result beside it. No
 * file or signature is parsed, so the expected values follow from those inputs alone. The hint
 * tests feed what one request wrote into the settings of a second one.
 */
#include "hash_calculator_holder.h"
#include "marker_hash_value.h"
#include "signatures/authenticode/combined_hash.h"
#include "signatures/authenticode/hash_hint.h"

#include <gtest/gtest.h>
#include <support/bytes.h>

namespace filesystem_services::authenticode {
namespace {

using file_signature_verifier::detail::GetVerdictRank;
using enum VerificationResultFlag;

// The data works on the settings and result next to it through their addresses, so what its
// methods decide shows up in `result`. Keep a Request where it was built: a copy's data would
// still point into the original.
struct Request
{
    explicit Request(VerificationFlags flags = {}) : settings{{flags, {}}}, data({}, &settings, &result, nullptr) {}

    VerificationSettings2 settings;
    VerificationResult2 result;
    SignatureVerificationData data;
};

std::string Text(const auto& value)
{
    // The text is copied into a string within this expression, before the temporary that Format
    // returns is gone.
    return std::string(std::string_view(vyr::Format(value)));
}

vyr::Bytes Blob(const std::string& hex)
{
    return vyr::Bytes(vyr::ByteRange(test::FromHex(hex)));
}

TEST(VerificationFlags, PrintWithTheirNames)
{
    EXPECT_EQ(Text(VerificationFlags()), "0x0 [None]");
    // 0x1401 is 0x1, 0x400 and 0x1000. The first two bits have names; the last has none and is
    // printed as a number, so no set bit is lost from the text.
    EXPECT_EQ(Text(VerificationFlags(0x1401U)), "0x1401 [DontLookupCatalogs|DontDetectFileType|0x1000]");
    EXPECT_EQ(Text(VerificationResultFlags(0x100005U)), "0x00100005 [Signed|Trusted|0x100000]");
    EXPECT_EQ(Text(VerificationResultFlags(0x100000U)), "0x00100000 [0x100000]");
    EXPECT_EQ(Text(FileFormat::Unknown) + Text(FileFormat{77}), "Unknown77");
    EXPECT_EQ(Text(FileHashType::Sha256ForCatalog), "0x1001 (Sha256ForCatalog)");
}

TEST(VerificationData, RanksVerdicts)
{
    // A row's position is its expected rank, from 0 for no flags to 11, so a row put in between
    // moves up the rank of all behind it. The order is not by trust alone: an explicit Untrusted
    // (8) outranks a Trusted that the system checked (7), but not a plain Trusted (9).
    const VerificationResultFlags ascending[] = {
        {},
        Signed | Invalid,
        Untrusted | CheckedBySystem,
        Revoked | CheckedBySystem,
        Expired | CheckedBySystem,
        Expired,
        Revoked | Expired,
        Trusted | CheckedBySystem,
        Untrusted | Explicit,
        Trusted,
        Trusted | Explicit | CheckedBySystem,
        Trusted | Explicit,
    };
    int rank = 0;
    for (const VerificationResultFlags flags : ascending)
        EXPECT_EQ(GetVerdictRank(flags), rank++) << Text(flags);

    Request skipped;
    Request checked;
    // Both verdicts are Trusted, so only the skipped CRL retrieval sets them apart. The comparison
    // is strict: a verdict is not lower than itself.
    skipped.result.flags = Trusted | CrlRetrievalSkipped;
    checked.result.flags = Trusted;
    EXPECT_TRUE(skipped.data.IsVerdictLowerThan(checked.data));
    EXPECT_FALSE(checked.data.IsVerdictLowerThan(skipped.data));
    EXPECT_FALSE(skipped.data.IsVerdictLowerThan(skipped.data));

    // A revocation check that did not end leaves the chain untrusted, below any chain that it does not cost trust.
    Request unknown;
    EXPECT_EQ(unknown.data.SetResultByCode(ProviderResult::RevocationUnknown), vyr::sFalse);
    EXPECT_EQ(unknown.result.flags, Signed | Untrusted | CrlRetrievalSkipped);
    EXPECT_TRUE(unknown.data.IsVerdictLowerThan(skipped.data));
}

TEST(VerificationData, TakesACandidateButKeepsItsHint)
{
    Request request;
    request.result.hashHint = {ToHashId(FileHashType::Sha1), {1}};
    CandidateVerification candidate(request.data);
    EXPECT_EQ(candidate.data.SetResultByCode(ProviderResult::Revoked), vyr::sFalse);
    // This code comes back as it is and leaves the verdict alone: the flags taken over below are
    // still those of Revoked.
    EXPECT_EQ(candidate.data.SetResultByCode(ProviderResult::FileNotAccessible), ProviderResult::FileNotAccessible);
    // The lifetime only shrinks, and 0 does not count as a shorter one: 600, then 300, still 300
    // after 0, and 900 does not raise it.
    for (const std::uint32_t ttl : {600, 300, 0, 900})
        candidate.data.ReduceVerdictTtl(ttl);

    request.data.TakeResultFrom(candidate.data);
    EXPECT_EQ(request.result.flags, Signed | Revoked);
    EXPECT_EQ(request.result.verdictLifetime, 300U);
    EXPECT_EQ(request.result.hashHint.digest, vyr::Bytes{1});
}

TEST(VerificationData, SelectsTheHashesThatTheVerdictNeeds)
{
    const HashIdSet none;
    const HashIdSet sha256{HashClassId::Sha256};
    const HashIdSet catalog{HashClassId::Sha1};
    // Each row gives the settings and verdict, then the hash classes expected for the content and
    // for catalogue lookup. A trusted verdict needs the content's hash alone, an expired one needs
    // both, and an untrusted one only the catalogue's.
    const struct
    {
        VerificationFlags settings;
        VerificationResultFlags verdict;
        HashIdSet content;
        HashIdSet catalog;
    } cases[] = {
        {{}, Signed | Trusted, sha256, none},
        {{}, Signed | Expired, sha256, catalog},
        {{}, Signed | Untrusted, none, catalog},
        {VerificationFlag::DontLookupCatalogs, Signed | Invalid, none, none},
        {VerificationFlag::DontCalculateEmbeddedSignatureHash, Signed | Trusted, none, none},
        {VerificationFlag::DontValidateCertificates, Signed | NotChecked, none, none},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(Text(row.settings) + Text(row.verdict));
        Request request(row.settings);
        request.result.flags = row.verdict;
        request.data.state.Set(StateFlag::EmbeddedSignatureFound);
        request.data.signatureDetails.fileDigest.id = ToHashId(FileHashType::Sha256);
        // Sha1 is named twice and Sha384 once, yet the rows that look up catalogues expect Sha1
        // alone.
        HashCalculatorHolder holder(nullptr, {HashClassId::Sha1, HashClassId::Sha1, HashClassId::Sha384}, {});

        EXPECT_EQ(request.data.SelectHashHelper(holder, nullptr), vyr::sOK);
        EXPECT_EQ(holder.GetHashIdSets().content, row.content);
        EXPECT_EQ(holder.GetHashIdSets().catalog, row.catalog);
    }
}

TEST(VerificationData, DoesNotTrustADigestThatCannotBeCalculated)
{
    for (const FileHashType kind : {FileHashType::Md2, FileHashType::NetSignatureHashFlag})
    {
        Request request;
        request.result.flags = Signed | Trusted;
        request.data.signatureDetails.fileDigest.id = ToHashId(kind);
        HashCalculatorHolder holder(nullptr, {}, {});
        // A digest of a kind that cannot be calculated costs the verdict its trust: Trusted is
        // dropped and the failure flags take its place, while Signed stays.
        EXPECT_EQ(request.data.SelectHashHelper(holder, nullptr), vyr::sFalse);
        EXPECT_EQ(request.result.flags, Signed | Failure | Invalid | NotSupported);
    }
}

TEST(HashHint, FoldsEqualDigestsAndReadsThemBack)
{
    const std::string sha1(40, '1');
    const std::string first(64, 'a');
    const std::string second(64, 'b');
    // Where the catalogue's digest equals the SHA-256, it is stored once, under c200. Where it
    // differs, the SHA-256 goes under 0200 and the other digest under 4110, once for both
    // `sha256ForCatalog` and `rawExternalSha256`.
    const struct
    {
        std::string forCatalog;
        std::string expected;
    } cases[] = {
        {first, "434f4d42"
                "0100" +
                    sha1 + "c200" + first + "fcff0100"},
        {second, "434f4d42"
                 "0100" +
                     sha1 + "0200" + first + "4110" + second + "fcff0100"},
    };
    for (const auto& row : cases)
    {
        Request written;
        written.data.sha1 = {static_cast<std::uint32_t>(HashClassId::Sha1), Blob(sha1)};
        written.data.sha256 = {static_cast<std::uint32_t>(HashClassId::Sha256), Blob(first)};
        // The id is the plain SHA-256's, so in the first row the two values are equal in id and
        // digest.
        written.data.sha256ForCatalog = {written.data.sha256.id, Blob(row.forCatalog)};
        written.data.rawExternalSha256 = written.data.sha256ForCatalog;
        written.data.customHash = filesystem_services::detail::MakeMarkerHashValue(true);
        ASSERT_EQ(WriteFileHashHint(nullptr, written.data), vyr::sOK);
        EXPECT_EQ(written.result.hashHint.id, ToHashId(FileHashType::Combined));
        EXPECT_EQ(test::ToHex(written.result.hashHint.digest), row.expected);

        Request read;
        read.settings.hashHint = written.result.hashHint;
        ASSERT_EQ(ReadFileHashHint(nullptr, read.data), vyr::sOK);
        EXPECT_EQ(read.data.sha1, written.data.sha1);
        EXPECT_EQ(read.data.sha256, written.data.sha256);
        EXPECT_EQ(read.data.sha256ForCatalog, written.data.sha256ForCatalog);
        EXPECT_EQ(read.data.rawExternalSha256, written.data.rawExternalSha256);
        EXPECT_TRUE(filesystem_services::detail::IsMarkerHashValue(read.data.customHash));
        // No SHA-1 for catalogues was written, and reading must not make one up from the plain
        // SHA-1.
        EXPECT_TRUE(read.data.sha1ForCatalog.digest.empty());
    }
}

TEST(HashHint, RejectsMalformedHints)
{
    const std::string magic = "434f4d42";
    const std::string sha1(40, '1');
    // The magic alone is a valid hint without entries. The truncated rows stop within the magic,
    // after one byte of an entry's two-byte header, or 20 bytes into a digest of 32.
    const struct
    {
        FileHashType kind;
        std::string hex;
        vyr::result_t expected;
    } cases[] = {
        {FileHashType::Sha256, "", vyr::errNotInitialized},
        {FileHashType::Md2, "00", vyr::errUnspecified},
        {FileHashType::Formal, "010000", vyr::errInvalidSize},
        {FileHashType::Combined, magic, vyr::sOK},
        {FileHashType::Combined, "434f4d", vyr::errUnspecified},
        {FileHashType::Combined, magic + "0100" + sha1 + "01", vyr::errUnspecified},
        {FileHashType::Combined, magic + "0100" + sha1 + "c200" + sha1, vyr::errUnspecified},
        {FileHashType::Combined, magic + "8300" + std::string(96, '1'), vyr::errNotSupported},
        {FileHashType::Combined, magic + "4100" + sha1, vyr::errNotSupported},
    };
    for (const auto& row : cases)
    {
        Request request;
        request.settings.hashHint = {ToHashId(row.kind), Blob(row.hex)};
        EXPECT_EQ(ReadFileHashHint(nullptr, request.data), row.expected) << row.hex;
        // Two of the rows hold a whole SHA-1 entry in front of the broken one. It must not be kept
        // either: a hint that fails leaves no digest behind.
        EXPECT_TRUE(request.data.sha1.digest.empty()) << row.hex;
    }
}

TEST(CombinedHashReader, YieldsNothingAfterATruncatedEntry)
{
    // The magic, an entry's header c200 and a single byte of its 32-byte digest. The second call
    // must fail like the first, not go on from the byte left over.
    const vyr::Bytes blob = Blob("434f4d42c20011");
    CombinedHashReader reader(blob);
    TypedHash hash;
    EXPECT_EQ(reader.Next(hash), vyr::errUnspecified);
    EXPECT_EQ(reader.Next(hash), vyr::errUnspecified);
    EXPECT_TRUE(hash.digest.empty());
}

} // namespace
} // namespace filesystem_services::authenticode
