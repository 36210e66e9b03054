/*
 * Tests the indexes that find records in a database file, sorted ones and hash tables, and the
 * root and reputation databases that search through them. `Source` writes `a.dat` and names the
 * index file beside it, and `Build` runs a builder and takes its index. A built index gets its
 * final name when it is closed, so tests drop it, or reset `roots_`, before they list the folder
 * or reopen the file. Further tests damage either file, fill hash tables until no slot is free,
 * and clean up old index files.
 */
#include "database/index/binary_index.h"
#include "database/index/bit_windows.h"
#include "database/index/index_directory.h"
#include "database_test.h"

#include <filesystem>
#include <set>

namespace crypto::cdb2::internal {
namespace {

using namespace std::string_literals;
using crypto_provider::HashType;
using v21::CertDbV2;

// These are the 32 raw bytes of the digest, not hex text. Tests cut them to 20 bytes where they
// need a key as long as a SHA-1 thumbprint.
std::string Digest(const std::string& text)
{
    return Text(CalculateSha256(vyr::AsBytes(text)));
}

/// The value, or "-" when the key is not found.
std::string Get(const IIndex& index, const std::string& key)
{
    vyr::ByteRange value;
    const vyr::result_t found = index.Get(vyr::AsBytes(key), value);
    // Any result other than success or a missing key becomes "failure", so an error can't pass for
    // an absent key.
    return found == errKeyNotFound ? "-" : found == vyr::sOK ? Text(value) : "failure";
}

class IndexTest : public DatabaseTest
{
protected:
    IndexSource Source(const Records& records, std::optional<std::uint32_t> claimedCount = {})
    {
        Write("a.dat", records);
        // Only the count in the header changes and the records stay, so the builders meet a file
        // whose header passes its checksum but announces too many or too few records.
        if (claimedCount)
            Edit("a.dat", Resealed([&](DBHeader& header) { header.recordCount = *claimedCount; }));
        return {Path("a.00.idx"), Open("a.dat"), tracer_};
    }

    static std::unique_ptr<IIndex> Build(const std::unique_ptr<IIndexBuilder>& builder)
    {
        EXPECT_EQ(builder->Build(), vyr::sOK);
        return builder->AcquireIndex();
    }

    vyr::result_t OpenRoots()
    {
        // Closes the database of an earlier call first, so that its index is finished before this
        // opening looks for one.
        roots_.reset();
        return RootCertDbProvider(tracer_).Open({nullptr, Path("a.dat"), Path("")}, roots_);
    }

    std::unique_ptr<CertDbV2> OpenReputations(const Records& records)
    {
        Write("a.dat", records, CertDbV2::kClass);
        std::unique_ptr<CertDbV2> database;
        EXPECT_EQ(CertDbV2Provider(tracer_).Open({nullptr, Path("a.dat"), Path("")}, database), vyr::sOK);
        return database;
    }

    HashTableStatistics statistics_;
    std::unique_ptr<RootCertDb> roots_;
};

TEST_F(IndexTest, EveryKindFindsExactlyTheStoredKeysWhenBuiltAndWhenReopened)
{
    // Short keys, many of them prefixes of others, that crowd the same slots.
    Records records = {{"\x7F", "low"}, {"\x80", "high"}};
    // The keys are added from "999" down to "1", so a sorted index can't rely on the order of the
    // file. Each value is the negated key, such as "-12" for "12", so an entry that leads to the
    // wrong record shows.
    for (int number = 999; number > 0; --number)
        records.emplace_back(std::to_string(number), std::to_string(-number));

    // The second round has no records at all: the loop over the content does nothing, and each
    // absent key must still give "-" rather than an error.
    for (const Records& content : {records, Records{}})
    {
        const IndexSource source = Source(content);
        const auto check = [&](const std::unique_ptr<IIndex>& index) {
            for (const auto& [key, value] : content)
                ASSERT_EQ(Get(*index, key), value);
            // These fall before, between and after the stored keys: "" sorts first, "1000" comes
            // right after its prefix "100", "5a" lies between "599" and "6", and "\xFF" sorts
            // last.
            for (const char* absent : {"", "0", "1000", "5a", "\xFF"})
                EXPECT_EQ(Get(*index, absent), "-");
        };
        check(Build(CreateBinaryIndexBuilder(source)));
        check(OpenBinaryIndex(source));
        // The file at this path is still the binary index, closed at the end of the statement that
        // built it. Opening it as the other kind must throw instead of misreading its entries. The
        // builders below then replace it.
        EXPECT_THROW(OpenHashTableIndex(source, Probing::Strict), std::runtime_error);
        check(Build(CreateHashTableIndexBuilder(source, statistics_, Probing::Strict)));
        check(OpenHashTableIndex(source, Probing::Strict));
        check(Build(CreateHashedHashTableIndexBuilder(source, statistics_, Probing::Lenient)));
        check(OpenHashedHashTableIndex(source, Probing::Lenient));
    }
}

TEST_F(IndexTest, BinaryIndexGivesAllValuesOfAKeyAndWantsTheAnnouncedCount)
{
    const Records records = {{"k", "1"}, {"kk", "x"}, {"k", "2"}, {"", "y"}, {"k", "3"}};
    vyr::vector_t<vyr::ByteRange> values;
    {
        const auto builder = CreateBinaryIndexBuilder(Source(records));
        const auto index = Build(builder);
        // A builder gives its index away once; `Build` has already taken it.
        EXPECT_THROW(builder->AcquireIndex(), vyr::CheckFailedException);
        ASSERT_EQ(index->GetAll(vyr::AsBytes("k"), values), vyr::sOK);
        // A multiset leaves the order of the values open but still counts them. The longer key
        // "kk" must not add its "x".
        std::multiset<std::string> texts;
        for (const vyr::ByteRange value : values)
            texts.insert(Text(value));
        EXPECT_EQ(texts, (std::multiset<std::string>{"1", "2", "3"}));
        // Without this, closing the index would leave its file in the folder, and the last check
        // of this test expects `a.dat` alone.
        index->CancelCommitOnClose();
    }

    // Five records under a header that announces four are reported as a result, while a count of
    // six, which leaves an entry unfilled, ends in an exception.
    EXPECT_EQ(CreateBinaryIndexBuilder(Source(records, 4))->Build(), errDamagedContainer);
    // Entries that no record fills have no key to be sorted by.
    EXPECT_THROW(CreateBinaryIndexBuilder(Source(records, 6))->Build(), std::runtime_error);
    // `a.dat` still claims six records. The provider turns the builder's exception into a result
    // code, and no partly built file stays behind.
    EXPECT_EQ(OpenRoots(), vyr::errExceptionHasNoResultCode);
    EXPECT_EQ(Files(), Names{"a.dat"});
}

TEST(HashTableLayout, WindowsAndSizesAreThoseOfStoredIndexes)
{
    const test::Bytes key = test::FromHex("12 34 56");
    std::vector<std::uint32_t> slots;
    // The key is read as the little-endian number 0x563412, and each 11-bit window starts 11 bits
    // after the last, modulo 24. The first is 0x563412 & 0x7FF = 0x412. The third starts at bit
    // 22, takes the top two bits (1) and wraps to the lowest nine (0x012 << 2 = 0x48), which gives
    // 0x049. As 11 and 24 share no factor, there are 24 windows before the start comes round
    // again.
    BitWindows windows(key, 11);
    do
        slots.push_back(windows.Current());
    while (windows.Advance());
    ASSERT_EQ(slots.size(), 24U);
    slots.resize(6);
    EXPECT_EQ(slots, (std::vector<std::uint32_t>{0x412, 0x2C6, 0x049, 0x31A, 0x125, 0x468}));

    // Columns are the record count, then the table bits for lenient and for strict probing. 65535
    // records fill less than half of 2^17 = 131072 slots; 65536 are exactly half, which moves
    // strict probing to 18 bits. Lenient probing stays at 17 until four fifths are full: 104857 is
    // just below 104857.6 and 104858 just above.
    const std::uint32_t sizes[][3] = {{0, 2, 2},       {1, 2, 2},        {1000, 11, 11},   {65535, 17, 17},
                                      {65536, 17, 18}, {104857, 17, 18}, {104858, 18, 18}, {500'000'000, 30, 30}};
    for (const auto& [records, lenient, strict] : sizes)
    {
        EXPECT_EQ(ChooseTableBits(records, Probing::Lenient), lenient) << records;
        EXPECT_EQ(ChooseTableBits(records, Probing::Strict), strict) << records;
    }
}

TEST_F(IndexTest, KeysWithoutAFreeSlotFallBackOrThrow)
{
    // Every window of these keys is 0.
    const Records records = {{"\0"s, "1"}, {"\0\0"s, "2"}, {"\0\0\0"s, "3"}};
    const auto index = Build(CreateHashedHashTableIndexBuilder(Source(records), statistics_, Probing::Lenient));
    EXPECT_EQ(Get(*index, "\0\0\0"s), "3");
    EXPECT_EQ(Get(*index, "\0\0\0\0"s), "-");
    // The counts fit one key taking slot 0 and the other two trying all their windows in vain: 16
    // for the two-byte key and 8 for the one-byte key, one window for each bit. Three records get
    // 2^3 slots.
    EXPECT_EQ(std::tuple(statistics_.collidedItems, statistics_.collisions, statistics_.longestProbe,
                         statistics_.tableBits, statistics_.itemCount),
              std::tuple(2U, 16U + 8U, 16U, 3U, 3U));

    EXPECT_THROW(CreateHashedHashTableIndexBuilder(Source(records), statistics_, Probing::Strict)->Build(),
                 std::runtime_error);
    // A single key fits, but each window of the absent key "\0\0" then leads to the taken slot 0.
    // Strict probing never reaches a free slot that would prove the key absent, so the search
    // throws instead of giving "-".
    const auto strict = Build(CreateHashedHashTableIndexBuilder(Source({records[0]}), statistics_, Probing::Strict));
    EXPECT_THROW(Get(*strict, "\0\0"s), std::runtime_error);

    // The header claims one record, which gives 2^2 = 4 slots by the sizes above, too few for the
    // five records in the file.
    EXPECT_EQ(
        CreateHashedHashTableIndexBuilder(Source(Records(5, {"k", "v"}), 1), statistics_, Probing::Lenient)->Build(),
        vyr::errUnspecified);
}

TEST_F(IndexTest, DataIsValidatedOnlyWhenNoIndexMatches)
{
    Write("a.dat", {{"key", "value"}});
    // The index is named after the first 20 hex digits, that is 10 bytes, of the database's header
    // checksum. Another header therefore means another index file.
    const std::string index = "a." + test::ToHex(Open("a.dat")->GetHeaderChecksum()).substr(0, 20) + ".idx";
    ASSERT_EQ(OpenRoots(), vyr::sOK);
    roots_.reset();
    // Whether the index sorts before `a.dat` depends on its digits, hence the minimum and maximum.
    ASSERT_EQ(Files(), (Names{std::min("a.dat"s, index), std::max("a.dat"s, index)}));
    const test::Bytes goodIndex = test::ReadFile(folder_ / index);

    // The last byte belongs to the data, so the header and the name of the index stay as they
    // were. The next opening succeeds because the matching index spares it the check of the data.
    Edit("a.dat", [](test::Bytes& bytes) { bytes.back() ^= 1; });
    EXPECT_EQ(OpenRoots(), vyr::sOK);
    roots_.reset();

    // Each change leaves the index with a correct checksum but tied to another parent, data end or
    // class. It then no longer matches, the data is checked after all, and the flipped bit is
    // found.
    for (const auto& damage : {Resealed([](DBHeader& header) { header.parentChecksum[0] ^= 1; }),
                               Resealed([](DBHeader& header) { --header.dataEnd; }),
                               Resealed([](DBHeader& header) { header.dbClass = CertDbV2::kClass; })})
    {
        // Each round starts from the good index, so that one mismatch is tested at a time.
        test::WriteFile(folder_ / index, goodIndex);
        Edit(index, damage);
        EXPECT_EQ(OpenRoots(), vyr::errInvalidSignature);
    }

    // The same records and version give the same header, and so the same index name. The index
    // left damaged by the last round must be replaced by one equal to the first, byte for byte.
    Write("a.dat", {{"key", "value"}});
    ASSERT_EQ(OpenRoots(), vyr::sOK);
    roots_.reset();
    EXPECT_EQ(test::ReadFile(folder_ / index), goodIndex);
}

TEST_F(IndexTest, ADamagedEntryNeverGivesAWrongValue)
{
    const IndexSource source = Source({{"a", "1"}, {"b", "2"}, {"c", "3"}});
    for (const bool binary : {true, false})
    {
        // The result is dropped at once, which closes the index and puts its file in place for the
        // edits below.
        Build(binary ? CreateBinaryIndexBuilder(source)
                     : CreateHashTableIndexBuilder(source, statistics_, Probing::Lenient));
        for (std::uint32_t position = 0; position < 170; ++position)
        {
            Edit("a.00.idx", [&](test::Bytes& bytes) {
                // Every 32-bit word behind the header gets the same value: 0xFFFFFFFF in the first
                // round, as 0 - 1 wraps, then 0 to 168. The header stays whole, so the index still
                // opens and the search itself meets the bad positions.
                for (std::size_t offset = DBHeader::kPaddedSize; offset < bytes.size(); offset += 4)
                    vyr::StoreLe<std::uint32_t>(bytes, offset, position - 1);
            });
            const auto index = binary ? OpenBinaryIndex(source) : OpenHashTableIndex(source, Probing::Lenient);
            try
            {
                const std::string value = Get(*index, "b");
                EXPECT_TRUE(value == "2" || value == "-" || value == "failure") << value;
            }
            catch (const std::runtime_error& error)
            {
                EXPECT_STREQ(error.what(), "entry not found");
            }
        }
    }
}

TEST_F(IndexTest, CleanupRemovesTheFamilyAtOrBelowItsFolderOnly)
{
    for (const char* name : {"in/a.01.idx", "in/A.02.IDX", "in/a.03.idx~GUID", "in/sub/a.04.idx", "in/a.dat",
                             "in/a.idx", "in/ab.05.idx", "in/a.06.idx/file", "a.07.idx"})
        test::WriteFile(folder_ / name, "");
    // The link leads back to the test's folder. If the cleanup followed it, `a.07.idx` would go
    // too.
    std::filesystem::create_directory_symlink("..", folder_ / "in/up");

    EXPECT_EQ(CleanupIndexDirectory(tracer_, Path("in/a.dat")), vyr::errInvalidArgument);
    // The star is taken literally: as a wildcard it would have matched `ab.05.idx`, which must
    // survive.
    EXPECT_EQ(CleanupIndexDirectory(tracer_, Path("in/*.01.idx")), vyr::sOK);
    EXPECT_EQ(CleanupIndexDirectory(tracer_, Path("in/a.01.idx")), vyr::sOK);
    // The named index itself stays, as do the folder called `a.06.idx` and names without the
    // middle part. Gone are the index in other letter case, the one with a suffix after `.idx`,
    // and the one in the subfolder.
    EXPECT_EQ(Files("in"), (Names{"a.01.idx", "a.06.idx", "a.dat", "a.idx", "ab.05.idx", "sub", "up"}));
    EXPECT_EQ(Files("in/sub"), Names{});
    EXPECT_EQ(Files(), (Names{"a.07.idx", "in"}));
}

TEST_F(IndexTest, LosingItsTemporaryFileToAnotherBuilderHarmsNoIndex)
{
    const IndexSource source = Source({{"a", "1"}});
    // This index stays open while a second builder for the same path runs and finishes. It must go
    // on answering, and closing it afterwards must not spoil the finished file.
    auto slower = Build(CreateBinaryIndexBuilder(source));
    Build(CreateBinaryIndexBuilder(source));
    EXPECT_EQ(Files(), (Names{"a.00.idx", "a.dat"}));

    EXPECT_EQ(Get(*slower, "a"), "1");
    slower.reset();
    EXPECT_EQ(Get(*OpenBinaryIndex(source), "a"), "1");
}

TEST_F(IndexTest, ADanglingSearchRecordFailsTheWholeRootSearch)
{
    // A search goes in two steps: the digest of the search text leads to an identifier, and the
    // identifier to the certificate. "bad" has one sound record and one whose identifier "gone"
    // has no certificate.
    Write("a.dat", {{"id", "DER"},
                    {Digest("twice"), "id"},
                    {Digest("twice"), "id"},
                    {Digest("bad"), "id"},
                    {Digest("bad"), "gone"}});
    ASSERT_EQ(OpenRoots(), vyr::sOK);

    vyr::vector_t<vyr::ByteRange> found;
    EXPECT_EQ(roots_->FindCertificates(vyr::AsBytes("twice"), found), vyr::sOK);
    EXPECT_EQ(roots_->FindCertificates(vyr::AsBytes("bad"), found), errKeyNotFound);
    // `found` still holds the two results for "twice", because the failed search left it alone. A
    // text without any search record is a success with an empty result.
    ASSERT_EQ(found.size(), 2U);
    EXPECT_EQ(Text(found[1]), "DER");
    EXPECT_EQ(roots_->FindCertificates(vyr::AsBytes("other"), found), vyr::sOK);
    EXPECT_TRUE(found.empty());
}

TEST_F(IndexTest, StatusValuesAreReadByTheirLength)
{
    const std::string key = Digest("certificate").substr(0, 20);
    // The fields are one byte of status, eight of end date, four of lifetime and four of flags,
    // little-endian, followed by three spare bytes: 1 + 8 + 4 + 4 + 3 = 20.
    const std::string value = Text(test::FromHex("03 0100000000000080 02000000 04000000 FFFFFF"));
    const std::string flags = Text(CertDbV2::MakeFlagsValue(8));
    const std::uint64_t end = 0x8000000000000001;

    using Status = std::optional<std::tuple<int, std::uint64_t, std::uint32_t, std::uint32_t>>;
    // Each case cuts the value to a length. At 13 bytes the flags come from the separate record
    // under the key with "a" added, and count as 0 if that is too short; from 17 bytes on, the
    // value's own flags win. Lengths that end inside a field, such as 12 or 16, give no status.
    const std::tuple<std::size_t, std::string, Status> cases[] = {
        {1, flags, {{3, 0, 0, 0}}},
        {13, flags + "more", {{3, end, 2, 8}}},
        {13, flags.substr(0, 3), {{3, end, 2, 0}}},
        {17, flags, {{3, end, 2, 4}}},
        {20, flags, {{3, end, 2, 4}}},
        {0, flags, {}},
        {12, flags, {}},
        {16, flags, {}},
    };
    for (const auto& [length, flagsValue, expected] : cases)
    {
        v21::CertificateStatusRecord record;
        Status status;
        if (OpenReputations({{key, value.substr(0, length)}, {key + "a", flagsValue}})
                ->FindByThumbprint(vyr::AsBytes(key), record))
            status = {{record.status, record.endDate, record.ttl, record.flags}};
        EXPECT_EQ(status, expected) << length;
    }
}

TEST_F(IndexTest, TheMetaRecordSetsTheLengthOfThumbprints)
{
    const std::string sha256 = Digest("certificate");
    const std::string sha1 = sha256.substr(0, 20);
    v21::CertificateStatusRecord record;

    // Both digests are stored, but with "sha256" announced only the 32-byte one is a valid
    // thumbprint. The bare digest is no public key entry either, and the algorithm's name is
    // case-sensitive.
    const auto database = OpenReputations({{"thumbprint_algorithm", "sha256"}, {sha1, "1"}, {sha256, "1"}});
    EXPECT_EQ(database->GetThumbprintAlgorithm(), HashType::Sha256);
    EXPECT_TRUE(database->FindByThumbprint(vyr::AsBytes(sha256), record));
    EXPECT_FALSE(database->FindByThumbprint(vyr::AsBytes(sha1), record));
    EXPECT_FALSE(database->FindByPublicKey(vyr::AsBytes(sha256), record));
    EXPECT_THROW(OpenReputations({{"thumbprint_algorithm", "SHA256"}}), std::runtime_error);
}

} // namespace
} // namespace crypto::cdb2::internal
