/*
 * Tests how database files are written, opened and replaced. Files come from the fixture's writer
 * or from a script, and several tests damage them before opening them in up to three ways: by
 * path, through a storage that offers file mapping, and through one that withholds it. These ways
 * have to agree on the records, though not on every error code. The last test follows a new file
 * up to the release of its writer, the point at which it takes the old one's place.
 */
#include "database/db_object.h"
#include "database_test.h"

#include <host/data_storage.h>
#include <support/command.h>
#include <vyr/implements.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

namespace crypto::cdb2::internal {
namespace {

// How a test reaches the file: File opens it by path, while the other two go through a folder
// storage that offers a mapping of the item or withholds it.
enum class Backend
{
    File,
    Mapping,
    Memory,
};

constexpr Backend kBackends[] = {Backend::File, Backend::Mapping, Backend::Memory};

/// Its one item claims a size that its stream does not have.
class OverstatingStorage : public vyr::Implements<storage::IDataStorage, vyr::IIO>
{
public:
    explicit OverstatingStorage(std::uint64_t size) : size_(size) {}

    // The storage serves as its own item. detach passes the reference held here on to the caller,
    // who then has to release it.
    vyr::result_t OpenItem(const vyr::u16string_t&, std::uint32_t, vyr::IIO** item) override
    {
        *item = vyr::intrusive_ptr<vyr::IIO>(this).detach();
        return vyr::sOK;
    }
    vyr::result_t GetSize(std::uint64_t* size) override { return *size = size_, vyr::sOK; }
    // Reports success with one byte fewer than asked, 143 for 144, so the count alone reveals the
    // shortfall. The size must be at least 1, or the count wraps.
    vyr::result_t Read(void*, std::uint32_t size, std::uint32_t* count) override { return *count = size - 1, vyr::sOK; }
    vyr::result_t Write(const void*, std::uint32_t, std::uint32_t*) override { return vyr::errNotSupported; }
    vyr::result_t Seek(vyr::SeekOrigin, std::int64_t, std::uint64_t*) override { return vyr::errNotSupported; }
    vyr::result_t GetPosition(std::uint64_t*) override { return vyr::errNotSupported; }
    vyr::result_t SetSize(std::uint64_t) override { return vyr::errNotSupported; }
    vyr::result_t Flush() override { return vyr::errNotSupported; }

private:
    std::uint64_t size_;
};

class ContainerTest : public DatabaseTest
{
protected:
    vyr::result_t OpenWith(Backend backend, DatabasePtr& database)
    {
        if (backend == Backend::File)
            return provider_.Open(Path("a.dat"), kRoots, database);
        const auto mapping = backend == Backend::Mapping ? host::ItemMapping::Offered : host::ItemMapping::Withheld;
        return provider_.Open(*host::CreateFolderStorage(folder_.Path(), mapping), u"a.dat", kRoots, database);
    }

    // Reads until ReadRecord stops returning sOK and compares that final code with expectedEnd,
    // which tells a normal end from a stop at damage. The records read up to then are returned in
    // either case.
    static Records ReadAll(const IDatabase& database, vyr::result_t expectedEnd = errNoRecord)
    {
        Records records;
        RecordPosition position = 0;
        DBRecord record;
        vyr::result_t read = database.GetFirstRecordPosition(position);
        while ((read = database.ReadRecord(position, record.key, record.value)) == vyr::sOK)
            records.emplace_back(Text(record.key), Text(record.value));
        EXPECT_EQ(read, expectedEnd);
        return records;
    }
};

TEST_F(ContainerTest, AllBackendsReadWhatWasWrittenAndIgnoreWhatFollows)
{
    // Keys may repeat or be empty. The third record is as large as one can be: 255 + 65277 octets
    // and 3 of overhead make 65535, the most that 16 bits can hold.
    const Records records = {{"b", "1"}, {"", ""}, {std::string(255, 'k'), std::string(65277, 'v')}, {"b", "2"}};
    for (const Records& content : {records, Records{}})
    {
        Write("a.dat", content);
        // Three octets are the size of an empty record, so a reader that went on past the end
        // stated in the header could take them for one more.
        Edit("a.dat", [](test::Bytes& bytes) { bytes.insert(bytes.end(), {3, 0, 0}); });
        for (const Backend backend : kBackends)
        {
            DatabasePtr database;
            ASSERT_EQ(OpenWith(backend, database), vyr::sOK);
            EXPECT_EQ(ReadAll(*database), content);
            EXPECT_EQ(database->ValidateDataIntegrity(), vyr::sOK);
            EXPECT_EQ(database->GetRecordCount(), content.size());
            EXPECT_EQ(database->GetVersion(), kVersion);
            EXPECT_EQ(database->GetName(), "a.dat");
        }
    }
    // Shows that both storage paths ran; a silent fallback from one to the other would otherwise
    // go unnoticed.
    EXPECT_TRUE(host_.Traced("Will use filemapping database") && host_.Traced("Will use inmemory database"));
}

TEST_F(ContainerTest, WriterAndScriptGiveTheSameBytes)
{
    // Both calls below write script.dat, the second over the first, so the bytes are returned
    // rather than the name.
    const auto script = [&](const std::string& arguments) {
        const std::string command =
            test::SourcePath("scripts/make-database") + " --version " + std::to_string(kVersion);
        EXPECT_EQ(test::RunShell("cd " + folder_.Path() + " && " + command + " " + arguments).status, 0);
        return test::ReadFile(folder_ / "script.dat");
    };

    const test::Bytes roots = script("roots script.dat " + test::SourcePath("tests/fixtures/pki/rsa-chain.pem"));
    // Writing the script's records again in the order they were read must give the same file, so
    // nothing in it may depend on the time or on the tool.
    Write("a.dat", ReadAll(*Open("script.dat")));
    EXPECT_EQ(test::ReadFile(folder_ / "a.dat"), roots);

    using v21::CertDbV2;
    test::WriteFile(folder_ / "list", "untrusted " + std::string(40, '1') + "\ntrusted " + std::string(40, '2') +
                                          " ttl=9 # comment\nexplicit key:3:616263 end=7 flags=0x10\n");
    // These records spell out the list: forty digits 1 are twenty octets of 11, the hex 616263 is
    // "abc", and ttl=9 and end=7 become the third and second status fields. The algorithm record
    // comes first although the list does not mention it.
    Write("a.dat",
          {{"thumbprint_algorithm", "sha1"},
           {std::string(20, '\x11'), Text(CertDbV2::MakeStatusValue({0}))},
           {std::string(20, '\x22'), Text(CertDbV2::MakeStatusValue({1, 0, 9}))},
           {Text(CertDbV2::MakePublicKeyKey({3, vyr::AsBytes("abc")})),
            Text(CertDbV2::MakeFullStatusValue({3, 7, 0, 0x10}))}},
          CertDbV2::kClass);
    EXPECT_EQ(test::ReadFile(folder_ / "a.dat"), script("reputation script.dat list"));
}

TEST_F(ContainerTest, BadHeadersAreRefusedByEveryBackend)
{
    // Through a storage, a refused header surfaces as this general code, whereas opening by path
    // gives a specific one. Faults in the data range or the record count give the same code both
    // ways.
    constexpr vyr::result_t kThrown = vyr::errExceptionHasNoResultCode;
    // The Resealed edits have to leave a valid checksum, or they would be refused before the field
    // in question is judged. A count of 0x55555556 times the 3 octets of the smallest record is
    // 0x100000002, which would shrink to 2 in 32 bits and seem to fit.
    const struct
    {
        const char* name;
        std::function<void(test::Bytes&)> damage;
        vyr::result_t fromFile;
        vyr::result_t fromStorage;
    } cases[] = {
        {"empty", [](test::Bytes& b) { b.clear(); }, errDamagedContainer, kThrown},
        {"short", [](test::Bytes& b) { b.resize(139); }, errDamagedContainer, kThrown},
        {"cut data", [](test::Bytes& b) { b.pop_back(); }, errDamagedContainer, errDamagedContainer},
        {"checksum", [](test::Bytes& b) { b[16] ^= 1; }, errDamagedContainer, kThrown},
        {"magic", Resealed([](DBHeader& h) { ++h.magic; }), errUnknownFormat, kThrown},
        {"newer", Resealed([](DBHeader& h) { ++h.version; }), errUnknownFormat, kThrown},
        {"older", Resealed([](DBHeader& h) { --h.version; }), vyr::sOK, vyr::sOK},
        {"class", Resealed([](DBHeader& h) { h.dbClass = v21::CertDbV2::kClass; }), errOtherContainer, kThrown},
        {"type", Resealed([](DBHeader& h) { h.dataType = DataType::BinaryIndex; }), errOtherContainer, kThrown},
        {"begin", Resealed([](DBHeader& h) { h.dataBegin = h.dataEnd + 1; }), errDamagedContainer, errDamagedContainer},
        {"end", Resealed([](DBHeader& h) { ++h.dataEnd; }), errDamagedContainer, errDamagedContainer},
        {"count", Resealed([](DBHeader& h) { h.recordCount = 0x55555556; }), errDamagedContainer, errDamagedContainer},
    };
    for (const auto& c : cases)
    {
        Write("a.dat", {{"key", "value"}});
        Edit("a.dat", c.damage);
        for (const Backend backend : kBackends)
        {
            DatabasePtr database;
            const vyr::result_t expected = backend == Backend::File ? c.fromFile : c.fromStorage;
            EXPECT_EQ(OpenWith(backend, database), expected) << c.name;
            EXPECT_EQ(database != nullptr, expected == vyr::sOK) << c.name;
        }
    }
}

TEST_F(ContainerTest, DamagedRecordsOpenButNeitherValidateNorRead)
{
    // The first record, of 11 bytes, gets another length; with 9, the two that remain are too few for a record.
    for (const std::uint8_t length : std::initializer_list<std::uint8_t>{0, 2, 5, 9, 12})
    {
        Write("a.dat", {{"key", "value"}});
        // Overwrites the low octet of the first record's length. The header is untouched, so
        // opening succeeds and the damage shows on reading. 0 and 2 are below the 3 octets of
        // overhead, 5 cannot hold the key, and 12 runs past the data.
        Edit("a.dat", [&](test::Bytes& bytes) { bytes[DBHeader::kPaddedSize] = length; });
        for (const Backend backend : kBackends)
        {
            DatabasePtr database;
            ASSERT_EQ(OpenWith(backend, database), vyr::sOK);
            EXPECT_EQ(database->ValidateDataIntegrity(), vyr::errInvalidSignature);
            // Length 9 cuts the value to "val" and that record still reads; the 2 octets after it
            // then fail.
            EXPECT_EQ(ReadAll(*database, errMalformedRecord).size(), length == 9 ? 1U : 0U);
        }
    }
}

TEST_F(ContainerTest, MissingHugeAndShortItemsAreRefused)
{
    DatabasePtr database;
    for (const Backend backend : kBackends)
        EXPECT_EQ(OpenWith(backend, database), vyr::errFileNotFound);

    Write("a.dat", {});
    // 2^32 is one more than a 32-bit size can state.
    std::filesystem::resize_file(folder_ / "a.dat", 1ULL << 32);
    EXPECT_EQ(OpenWith(Backend::Mapping, database), vyr::errInvalidSize);
    EXPECT_EQ(OpenWith(Backend::Memory, database), vyr::errInvalidSize);
    EXPECT_EQ(provider_.Open(*vyr::MakeObject<OverstatingStorage>(144U), u"a", kRoots, database), vyr::errUnspecified);
}

TEST_F(ContainerTest, WhatDoesNotFitIsNotWritten)
{
    // With 3 octets of overhead this value makes a record of 65536, one too many.
    const std::string large(65533, 'x');
    const auto database = Create("a.dat", {});
    EXPECT_EQ(database->AddRecord(vyr::AsBytes(large).first(256), {}), vyr::errInvalidSize);
    EXPECT_EQ(database->AddRecord({}, vyr::AsBytes(large)), vyr::errInvalidSize);
    // Refused records leave the database usable: it commits and reads as empty.
    ASSERT_EQ(database->Commit(), vyr::sOK);
    EXPECT_EQ(ReadAll(*database), Records{});

    DBObject object(tracer_);
    ASSERT_EQ(object.Create(Path("b.dat"), DataType::Database, kRoots, 0), vyr::sOK);
    // Header and data together would be 2^32 octets. The buffer holds just 65533, so Append has to
    // refuse by the size before it reads the data.
    EXPECT_EQ(object.Append(vyr::AsBytes(large.data(), (1ULL << 32) - DBHeader::kPaddedSize)), vyr::errInvalidSize);
    EXPECT_EQ(object.GetHeader().dbSize, DBHeader::kPaddedSize);
}

/// Makes the descriptor of the open file whose name begins with `prefix` that of a pipe.
bool ReplaceByPipe(std::string_view prefix)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    {
        int ends[2];
        // pipe() runs once a name has matched, so passing over other descriptors opens nothing.
        if (!std::filesystem::read_symlink(entry).filename().string().starts_with(prefix) || pipe(ends) != 0)
            continue;
        // dup2 closes the file and puts the pipe under the same number, so the database goes on
        // using that number unaware. Both original ends can then be closed.
        const bool replaced = dup2(ends[1], std::stoi(entry.path().filename())) >= 0;
        close(ends[0]);
        close(ends[1]);
        return replaced;
    }
    return false;
}

TEST_F(ContainerTest, OnlyACompleteDatabaseReplacesTheOldOne)
{
    const Records old = {{"old", "1"}};
    const Records fresh = {{"new", "2"}};
    Write("a.dat", old);
    const DatabasePtr reader = Open("a.dat");

    // The result is dropped without a Commit, so the unfinished file has to disappear again.
    Create("a.dat", fresh);
    EXPECT_EQ(Files(), Names{"a.dat"});

    // Runs in the child process of EXPECT_EXIT, so the limit stays there. With SIGXFSZ ignored,
    // writing 8192 octets against a limit of 4096 fails with an error instead of killing the
    // process. Commit has to fail too once a write has failed.
    const auto commitAfterFailedWrite = [&] {
        auto database = Create("a.dat", fresh);
        const rlimit limit{4096, 4096};
        std::signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool refused = vyr::FAILED(database->AddRecord({}, test::Bytes(8192))) && vyr::FAILED(database->Commit());
        // _exit runs no destructors, so the database is released by hand to let it remove its
        // file.
        database.reset();
        _exit(refused ? 0 : 1);
    };
    EXPECT_EXIT(commitAfterFailedWrite(), testing::ExitedWithCode(0), "");
    EXPECT_EQ(Files(), Names{"a.dat"});

    // A pipe in the place of the file cannot be flushed.
    {
        const auto database = Create("a.dat", fresh);
        // Commit still succeeds, since the flush comes when the database is released at the end of
        // this block. The ~ in the prefix picks the new file and not the a.dat that `reader` holds
        // open.
        ASSERT_EQ(database->Commit(), vyr::sOK);
        ASSERT_TRUE(ReplaceByPipe("a.dat~"));
    }
    EXPECT_TRUE(host_.Traced("Failed to flush file: "));
    EXPECT_EQ(Files(), Names{"a.dat"});

    // The kill comes after Commit but before the release, and no destructor runs. The old file
    // must still be in place, and the Write that follows must cope with whatever the dead process
    // left.
    const auto dieBeforeInstalling = [&] {
        const auto database = Create("a.dat", fresh);
        database->Commit();
        raise(SIGKILL);
    };
    EXPECT_EXIT(dieBeforeInstalling(), testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(ReadAll(*Open("a.dat")), old);

    Write("a.dat", fresh);
    EXPECT_EQ(ReadAll(*Open("a.dat")), fresh);
    // The reader opened at the start still sees the old records, which requires the new file to
    // take the old one's name rather than overwrite its contents.
    EXPECT_EQ(ReadAll(*reader), old);
}

} // namespace
} // namespace crypto::cdb2::internal
