/*
 * Checks the revocation data from the bytes up: the container, the databases in it, the checker
 * built from them, and the handles through which they are used. Most tests take the database out
 * of a fixture with FirstDatabase, overwrite single fields where needed and load the result. The
 * checker tests pass whole containers, whose databases must also be signed and match the required
 * roots. Failures there are observed twice, through the result and through the text that
 * FailureLog collects.
 */
#include "core_test.h"

#include <crypto/qel/core/default_result_handler.h>
#include <crypto/qel/core/revocation_checker.h>
#include <crypto/qel/core/revocation_database.h>

#include <cstring>

namespace crypto::qel {
namespace {

using QelRevocationTest = QelCoreTest;

/// 2023-06-01, when the fixtures were signed.
constexpr std::uint64_t kSigningTime = 133300512000000000;

// Where the fields lie in the database of revoked.rdb, whose first section has one group of two records.
constexpr std::size_t kLength = 8;
constexpr std::size_t kIdentifierLength = 12;
constexpr std::size_t kTableOffset = 88;
constexpr std::size_t kSectionCount = 92;
// Directly behind the count, 92 + 4 = 96. Entries take 12 bytes, so the second is at 108 and the
// first section at 120, behind both.
constexpr std::size_t kFirstEntry = 96;
constexpr std::size_t kSecondEntry = 108;
constexpr std::size_t kSection = 120;
// The section starts with two 32-bit fields, 120 + 8 = 128. A group takes 12 bytes itself, which
// puts the first record at 140.
constexpr std::size_t kGroup = 128;

// Returns a copy, because `blob` is only a view and the container is released on return. The
// fixture must hold exactly one database, as index 1 has to be refused.
test::Bytes FirstDatabase(const std::string& name)
{
    QelHandle<QelRevocationDbContainer> container;
    ByteSpan blob;
    EXPECT_EQ(QelRevocationLoadContainer(Fixture(name), container), qelOk);
    EXPECT_EQ(QelRevocationGetDatabase(container.get(), 1, blob), qelErrInvalidValue);
    EXPECT_EQ(QelRevocationGetDatabase(container.get(), 0, blob), qelOk);
    return {blob.begin(), blob.end()};
}

TEST_F(QelRevocationTest, ADatabaseListsAndFindsItsRecords)
{
    QelHandle<QelRevocationDb> database;
    ByteSpan bytes;
    // Reused for whatever the calls return: the time of the database, a count, and the time of a
    // record.
    std::uint64_t number = 0;
    ASSERT_EQ(QelRevocationLoadDb(FirstDatabase("revoked.rdb"), database), qelOk);
    EXPECT_EQ(QelRevocationGetDbInfo(database.get(), bytes, number), qelOk);
    EXPECT_EQ(test::ToHex(bytes), "1001");
    EXPECT_EQ(number, kSigningTime);
    EXPECT_EQ(QelRevocationGetKeyCount(database.get(), number), qelOk);
    EXPECT_EQ(number, 2U);
    EXPECT_EQ(QelRevocationGetKeyByIndex(database.get(), 2, bytes, number), qelErrNotFound);
    EXPECT_EQ(QelRevocationGetKeyByIndex(database.get(), 1, bytes, number), qelOk);
    EXPECT_EQ(test::ToHex(bytes), "1004");
    // The last two are 1004 cut short and 1004 with a byte added; a serial must match in its full
    // length, not as a prefix.
    for (const char* serial : {"1002", "1005", "10", "100400"})
        EXPECT_EQ(QelRevocationFindKey(database.get(), test::FromHex(serial), number), qelErrNotFound) << serial;

    QelRevokedPair pair;
    ASSERT_EQ(QelRevocationLoadDb(FirstDatabase("objects-revoked.rdb"), database), qelOk);
    EXPECT_EQ(QelRevocationGetKeyPairCount(database.get(), number), qelOk);
    // The count is still in `number`, so this is the last pair.
    ASSERT_EQ(QelRevocationGetKeyPairByIndex(database.get(), number - 1, pair), qelOk);
    EXPECT_EQ(QelRevocationFindKeyPair(database.get(), pair), qelOk);
    // The same pair with one part changed, first the algorithm and then the serial. Each part has
    // to match for a hit.
    EXPECT_EQ(QelRevocationFindKeyPair(database.get(), {qelGost3411_2012_512, pair.hash, pair.serialNumber}),
              qelErrNotFound);
    EXPECT_EQ(QelRevocationFindKeyPair(database.get(), {pair.hashAlgorithm, pair.hash, test::FromHex("1004")}),
              qelErrNotFound);
}

// Each case overwrites one 32-bit field of an otherwise valid database, so the result belongs to
// that field alone.
TEST_F(QelRevocationTest, DamagedFieldsAreRefused)
{
    const struct
    {
        std::size_t offset;
        std::uint32_t value;
        // The first value is the tag of a container, so a container passed as a database is
        // refused. Several values aim at 32-bit overflow: 0x15555556 entries of 12 bytes would
        // wrap to 8, and 0x1999999A records of 10 bytes to 4. The second entry is pointed at the
        // first section, so that the two would overlap. An unknown kind of section, 3, is
        // accepted.
        QelResult result;
    } cases[] = {
        {0, 0x5956544D, qelErrInvalidFormat},
        {4, 0x20000, qelErrInvalidFormat},
        {kLength, 0x10000, qelErrInvalidArgument},
        {kLength, 0, qelErrNotEnough},
        {kLength, 79, qelErrNotEnough},
        {kIdentifierLength, 65, qelErrInvalidArgument},
        {kTableOffset, 91, qelErrInvalidArgument},
        {kTableOffset, 0xFFFFFFFE, qelErrNotEnough},
        {kSectionCount, 0x15555556, qelErrInvalidArgument},
        {kFirstEntry, 3, qelOk},
        {kFirstEntry + 4, 0xFFFFFFFF, qelErrInvalidArgument},
        {kFirstEntry + 4, 7, qelErrNotEnough},
        {kSecondEntry + 8, kSection, qelErrInvalidArgument},
        {kSection, 2, qelErrInvalidFormat},
        {kSection + 4, 3, qelErrInvalidFormat},
        {kGroup, 0xFFFFFFF8, qelErrInvalidFormat},
        {kGroup + 4, 0x1999999A, qelErrInvalidFormat},
        {kGroup + 8, 21, qelErrInvalidFormat},
    };
    for (const auto& [offset, value, result] : cases)
    {
        test::Bytes blob = FirstDatabase("revoked.rdb");
        vyr::StoreLe<std::uint32_t>(blob, offset, value);
        QelHandle<QelRevocationDb> database;
        EXPECT_EQ(QelRevocationLoadDb(blob, database), result) << offset << " = " << value;
        // A refused load leaves the handle empty, so there is nothing to free.
        EXPECT_EQ(database != nullptr, result == qelOk);
    }
}

// Makes two groups that both start at offset 0 and so name the same bytes. With records of 10
// bytes, a serial of 2 and a time of 8, two groups of 2 come to 40 bytes and pass, while two
// groups of 3 come to 60 and are refused, although each would fit alone.
TEST_F(QelRevocationTest, GroupsThatShareRecordsMayNotOutgrowTheirSection)
{
    for (const std::uint32_t count : {2, 3})
    {
        test::Bytes blob = FirstDatabase("revoked.rdb");
        std::size_t offset = kSection + 4;
        // The first value is the number of groups; then each group has the length of its serials,
        // its count of records and their offset. The exchange stores at the old offset and moves
        // it on by 4.
        for (const std::uint32_t field : {2U, 2U, count, 0U, 2U, count, 0U})
            vyr::StoreLe<std::uint32_t>(blob, std::exchange(offset, offset + 4), field);
        QelHandle<QelRevocationDb> database;
        EXPECT_EQ(QelRevocationLoadDb(blob, database), count == 2 ? qelOk : qelErrInvalidFormat);
    }
}

// Turns each report into text such as "1001#1 Duplicate revocation database." and appends it, so a
// second, unexpected report would show in the comparison. When the container itself cannot be
// read, the serial is empty and the index -1.
struct FailureLog : QelDefaultResultHandler
{
    void OnRdbLoadFailed(const char* message, ByteSpan rootSerial, std::int32_t index, QelResult) noexcept override
    {
        text += test::ToHex(rootSerial) + '#' + std::to_string(index) + ' ' + message;
    }

    // Lets a case refuse a database that the checker has already accepted.
    QelResult OnRevocationDbLoad(const QelRevocationDb&) noexcept override { return loadResult; }

    std::string text;
    QelResult loadResult = qelOk;
};

TEST_F(QelRevocationTest, ACheckerNeedsOneVerifiedDatabaseForEachRequiredRoot)
{
    const test::Bytes root = Certificate("root");
    const test::Bytes otherRoot = Certificate("other-root");
    test::Bytes altered = Fixture("revoked.rdb");
    // The database begins 28 bytes into the container, and this is the first byte of its first
    // record, at 28 + 128 + 12 = 168. The structure stays valid, so only the signature can reveal
    // the change.
    altered[28 + kGroup + 12] ^= 1;
    // An empty container passes even with both lists required, whereas a container that is present
    // must cover the required roots. A database refused by the handler counts as absent.
    const struct
    {
        test::Bytes container;
        bool bothRequired;
        QelResult loadResult;
        QelResult result;
        std::string log;
    } cases[] = {
        {{}, true, qelOk, qelOk, ""},
        {Fixture("revoked.rdb"), false, qelOk, qelOk, ""},
        {Fixture("both-roots.rdb"), true, qelOk, qelOk, ""},
        {Fixture("revoked.rdb"), true, qelOk, qelErrRdbAbsent, "2001#1 Required revocation database is absent."},
        {Fixture("revoked.rdb"), false, qelErrUnknown, qelErrRdbAbsent,
         "1001#0 Required revocation database is absent."},
        {Fixture("duplicate.rdb"), false, qelOk, qelErrRdbAlreadyExists, "1001#1 Duplicate revocation database."},
        {Fixture("code-signed.rdb"), false, qelOk, qelErrUntrusted,
         "1001#0 Failed to verify signature of revocation database."},
        {altered, false, qelOk, qelErrUntrusted, "1001#0 Failed to verify signature of revocation database."},
        {root, false, qelOk, qelErrInvalidFormat, "#-1 Failed to load revocation databases container."},
    };
    for (const auto& [container, bothRequired, loadResult, result, log] : cases)
    {
        const ByteSpan roots[] = {root};
        // The second list adds a root that only matters with `bothRequired`; without it, a missing
        // database for that root is accepted.
        const ByteSpan crlRoots[] = {root, otherRoot};
        FailureLog handler;
        handler.loadResult = loadResult;
        QelRevocationCheckerPtr checker;
        EXPECT_EQ(QelCreateRevocationChecker(roots, crlRoots, bothRequired, container, handler, checker), result)
            << log;
        EXPECT_EQ(handler.text, log);
    }
}

// Revocation is reported through the flags, not the result: the last two checks both return qelOk,
// and a caller that looks at the result alone would miss it.
TEST_F(QelRevocationTest, ACertificateIsRevokedFromItsTimeOn)
{
    const test::Bytes root = Certificate("root");
    const ByteSpan roots[] = {root};
    QelDefaultResultHandler handler;
    QelRevocationCheckerPtr checker;
    ASSERT_EQ(QelCreateRevocationChecker(roots, {}, false, Fixture("revoked.rdb"), handler, checker), qelOk);

    QelVerificationFlags flags;
    const test::Bytes serial = test::FromHex("1004");
    // The checker has no database for this root, so it gives an error rather than an answer.
    EXPECT_EQ(checker->CheckCertificate(test::FromHex("2001"), serial, kSigningTime, flags), qelErrUnknown);
    // One tick before the recorded time the certificate still counts as good; at the time itself
    // it is revoked, so the border is inclusive.
    EXPECT_EQ(checker->CheckCertificate(test::FromHex("1001"), serial, kSigningTime - 1, flags), qelOk);
    EXPECT_TRUE(flags.Empty());
    EXPECT_EQ(checker->CheckCertificate(test::FromHex("1001"), serial, kSigningTime, flags), qelOk);
    EXPECT_TRUE(flags == QelVerificationFlag::Revoked);
}

// Casts each handle to the other type to show that the operations check the tag before they use
// the rest of the object. This works because both kinds keep the tag in their first four bytes.
TEST_F(QelRevocationTest, EveryOperationRefusesAHandleWithoutItsTag)
{
    QelHandle<QelRevocationDbContainer> container;
    QelHandle<QelRevocationDb> database;
    ASSERT_EQ(QelRevocationLoadContainer(Fixture("revoked.rdb"), container), qelOk);
    ASSERT_EQ(QelRevocationLoadDb(FirstDatabase("revoked.rdb"), database), qelOk);
    // The handles begin with their tags, as a caller that keeps them opaque may check.
    std::uint32_t tag = 0;
    std::memcpy(&tag, static_cast<const void*>(database.get()), sizeof(tag));
    EXPECT_EQ(tag, 0x57514C4Eu);
    std::memcpy(&tag, static_cast<const void*>(container.get()), sizeof(tag));
    EXPECT_EQ(tag, 0x5956544Du);

    // Each kind is handed the other.
    auto* const notADatabase = reinterpret_cast<QelRevocationDb*>(container.get());
    auto* const notAContainer = reinterpret_cast<QelRevocationDbContainer*>(database.get());
    ByteSpan bytes;
    std::uint64_t number = 0;
    std::uint32_t count = 0;
    const test::Bytes serial = test::FromHex("1004");
    // The contents do not matter, as the handle is refused before the pair is looked at.
    QelRevokedPair pair{qelGost3411_2012_256, serial, serial};
    for (QelRevocationDb* const wrong : {notADatabase, static_cast<QelRevocationDb*>(nullptr)})
    {
        EXPECT_EQ(QelRevocationGetDbInfo(wrong, bytes, number), qelErrInvalidArgument);
        EXPECT_EQ(QelRevocationFindKey(wrong, serial, number), qelErrInvalidArgument);
        EXPECT_EQ(QelRevocationFindKeyPair(wrong, pair), qelErrInvalidArgument);
        EXPECT_EQ(QelRevocationGetKeyCount(wrong, number), qelErrInvalidArgument);
        EXPECT_EQ(QelRevocationGetKeyByIndex(wrong, 0, bytes, number), qelErrInvalidArgument);
        EXPECT_EQ(QelRevocationGetKeyPairCount(wrong, number), qelErrInvalidArgument);
        EXPECT_EQ(QelRevocationGetKeyPairByIndex(wrong, 0, pair), qelErrInvalidArgument);
        // Freeing has to refuse as well: the object behind the wrong pointer is still owned by its
        // real handle and is used again below.
        EXPECT_EQ(QelRevocationFreeDb(wrong), qelErrInvalidArgument);
    }
    for (QelRevocationDbContainer* const wrong : {notAContainer, static_cast<QelRevocationDbContainer*>(nullptr)})
    {
        EXPECT_EQ(QelRevocationGetContainerVersion(wrong, count), qelErrInvalidArgument);
        EXPECT_EQ(QelRevocationGetDatabaseCount(wrong, count), qelErrInvalidArgument);
        EXPECT_EQ(QelRevocationGetDatabase(wrong, 0, bytes), qelErrInvalidArgument);
        EXPECT_EQ(QelRevocationFreeContainer(wrong), qelErrInvalidArgument);
    }
    EXPECT_EQ(QelRevocationGetDatabaseCount(container.get(), count), qelOk);
    EXPECT_EQ(count, 1u);
    // The handles give up ownership first; otherwise their destructors would free the same objects
    // a second time.
    EXPECT_EQ(QelRevocationFreeDb(database.release()), qelOk);
    EXPECT_EQ(QelRevocationFreeContainer(container.release()), qelOk);
}

TEST_F(QelRevocationTest, ACheckerIsCountedThroughTheTableThatItBeginsWith)
{
    QelRevocationCheckerPtr checker;
    ASSERT_EQ(QelCreateEmptyRevocationChecker(checker), qelOk);
    // A caller that knows only the table: its first entry adds a reference, its second drops one.
    const auto* const table = *reinterpret_cast<const QelRevocationCheckerTable* const*>(checker.get());
    // The entries of the table take the shared base type, so the checker is converted once for
    // both calls.
    auto* const object = static_cast<QelSharedObject*>(checker.get());
    // Creation leaves one reference, held by `checker`. The two calls must balance, so that its
    // destructor drops the last one.
    EXPECT_EQ(table->shared.addRef(object), 2u);
    EXPECT_EQ(table->shared.release(object), 1u);
    QelVerificationFlags flags;
    EXPECT_EQ(table->checkCertificate(checker.get(), {}, {}, 0, flags), qelOk);
    // A checker without data does not fail; it says through a flag that nothing was checked.
    EXPECT_TRUE(flags == QelVerificationFlag::RevocationCheckSkipped);
}

} // namespace
} // namespace crypto::qel
