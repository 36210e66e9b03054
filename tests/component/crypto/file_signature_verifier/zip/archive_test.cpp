// The archive over minizip, and the walk over its central directory.
#include "fixtures.h"
#include "format_processors/zip/central_directory.h"
#include "format_processors/zip/zip_io.h"
#include "stream_readers.h"

#include <vyr/implements.h>

#include <gtest/gtest.h>

#include <vector>

namespace test {
namespace {

using namespace filesystem_services;
using namespace authenticode;

// Opens an archive held in memory and keeps what a walk over it finds. A failed open is recorded
// as a test failure but does not stop the test, because a constructor cannot return early through
// ASSERT.
struct OpenedArchive
{
    explicit OpenedArchive(Bytes content) : bytes(std::move(content))
    {
        EXPECT_EQ(archive->OpenArchive(&reader), vyr::sOK);
    }

    // Fills directory and flags, so it has to run before GoTo or any look at the entries.
    ZipResult Walk() { return ProcessCentralDirectory(nullptr, *archive, directory, flags); }

    /// The last entry of that name.
    void GoTo(std::string_view name)
    {
        const auto named = [name](const ZipEntryInfo& entry) { return entry.name.view() == name; };
        // Searches from the back, so that of two entries with one name the later is chosen.
        const auto entry = std::ranges::find_if(directory.entries.rbegin(), directory.entries.rend(), named);
        // ASSERT_NE leaves only this method. The calling test carries on with the archive still at
        // its previous entry.
        ASSERT_NE(entry, directory.entries.rend()) << name;
        archive->GoToFileByPos(entry->posInZipFile, entry->numOfFileInZipFile);
    }

    // Declared before the reader, which is constructed over these bytes. Members are initialised
    // in order of declaration, so moving this below the reader would hand it an unconstructed
    // buffer.
    Bytes bytes;
    filesystem_services::detail::MemoryStreamReader reader{bytes};
    std::shared_ptr<IZipArchive> archive = MakeZipArchive(nullptr);
    CentralDirectoryData directory;
    VerificationResultFlags flags;
};

/// Pieces of bytes at their positions, with zeros between them.
class SparseReader : public vyr::Implements<IStreamReader>
{
public:
    // The stream ends where the last piece ends, so pieces must not be empty and the piece that
    // reaches furthest must come last.
    std::uint64_t GetSize() override { return pieces.back().first + pieces.back().second.size(); }

    std::uint32_t Read(std::uint64_t position, void* buffer, std::uint32_t size) override
    {
        if (failing)
            throw std::domain_error("the disk is gone");
        // Cuts the read at the end of the stream. The inner min keeps the subtraction from
        // wrapping for positions past the end: with 100 bytes, 20 wanted at 90 become 10, and 20
        // wanted at 120 become 0.
        size = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, GetSize() - std::min(position, GetSize())));
        auto* const target = static_cast<std::uint8_t*>(buffer);
        std::fill_n(target, size, 0);
        for (const auto& [start, bytes] : pieces)
        {
            // Copies just the overlap of the piece and the request, and runs zero times if there
            // is none. For a piece that starts at 1000, a read of 4 bytes at 998 gives two zeros
            // and then bytes[0] and bytes[1].
            for (std::uint64_t at = std::max(start, position); at < std::min(start + bytes.size(), position + size);
                 ++at)
                target[at - position] = bytes[at - start];
        }
        return size;
    }

    std::vector<std::pair<std::uint64_t, Bytes>> pieces;
    // Makes Read throw, while GetSize keeps working.
    bool failing = false;
};

// Reads the current entry in pieces smaller than the content, so that state has to survive between
// calls: 13 bytes arrive as 5, 5 and 3, and a count of 0 then ends the loop. The entry stays open,
// because the result of closing it is what callers examine.
std::string ReadEntry(IZipArchive& archive)
{
    std::string content;
    std::uint8_t piece[5];
    EXPECT_EQ(archive.OpenCurrentFile(), vyr::sOK);
    for (std::uint32_t count = 0; archive.ReadCurrentFile(piece, count) == vyr::sOK && count != 0;)
        content.append(piece, piece + count);
    return content;
}

TEST(ZipArchive, RefusesMisuse)
{
    const auto archive = MakeZipArchive(nullptr);
    std::uint32_t count = 0;
    EXPECT_EQ(archive->OpenArchive(nullptr), vyr::errInvalidArgument);
    EXPECT_EQ(archive->GetNumberEntries(count), eZipInvalidFormat);
    EXPECT_EQ(archive->GoToFirstFile(), eZipInvalidFormat);
    EXPECT_EQ(archive->OpenCurrentFile(), eZipInvalidFormat);
    // With no entry open, reading is an error, yet closing succeeds.
    EXPECT_EQ(archive->ReadCurrentFile({}, count), vyr::errUnspecified);
    EXPECT_EQ(archive->CloseCurrentFile(), vyr::sOK);

    OpenedArchive opened(Package("unsigned.jar"));
    // A second open is refused even with the same stream, and the walk below shows that the first
    // one stays usable.
    EXPECT_EQ(opened.archive->OpenArchive(&opened.reader), vyr::errAlreadyExists);
    EXPECT_EQ(opened.Walk(), ZipVerifyStatus::Succeeded);
    // The walk leaves the archive at its last entry, so there is no next one.
    EXPECT_EQ(opened.archive->GoToNextFile(), vyr::errNotFound);
}

TEST(ZipArchive, ComparesChecksumsWithAndWithoutZip64)
{
    for (const char* name : {"unsigned.jar", "altered/prefixed.jar", "altered/zip64.jar", "unsigned.msix"})
    {
        SCOPED_TRACE(name);
        const Bytes bytes = Package(name);
        OpenedArchive intact(bytes);
        ASSERT_EQ(intact.Walk(), ZipVerifyStatus::Succeeded);
        // Positions count from the start of the whole stream, also where other bytes precede the
        // archive.
        EXPECT_EQ(intact.directory.entries.front().posInZipFile, Find(bytes, kCentralHeader));
        intact.GoTo("hello.txt");
        EXPECT_EQ(ReadEntry(*intact.archive), "Hello, world\n");
        EXPECT_EQ(intact.archive->CloseCurrentFile(), vyr::sOK);

        OpenedArchive changed(Flipped(bytes, Find(bytes, kGreeting)));
        ASSERT_EQ(changed.Walk(), ZipVerifyStatus::Succeeded);
        changed.GoTo("hello.txt");
        // Changed content is still handed out. The mismatch surfaces when the entry is closed, so
        // a caller that ignores that result would accept these bytes.
        EXPECT_EQ(ReadEntry(*changed.archive), "Iello, world\n");
        EXPECT_EQ(changed.archive->CloseCurrentFile(), eZipInvalidFormat);
        EXPECT_EQ(changed.archive->OpenCurrentFile(), eZipInvalidFormat);
    }
}

TEST(ZipArchive, ComparesTheChecksumOfADeflatedEntry)
{
    for (const char* name : {"unsigned.jar", "altered/zip64.jar"})
    {
        OpenedArchive opened(Package(name));
        ASSERT_EQ(opened.Walk(), ZipVerifyStatus::Succeeded);
        // In the local header and in the central one, so that the two still agree.
        const std::size_t header = opened.directory.entries.back().posInZipFile;
        // The CRC-32 lies 16 bytes into a central header.
        const auto checksum = vyr::AsText(vyr::ByteRange(opened.bytes).subspan(header + 16, 4));
        // Find yields the first occurrence, which is in the local header, as local headers precede
        // the central directory.
        OpenedArchive changed(Flipped(Flipped(opened.bytes, Find(opened.bytes, checksum)), header + 16));
        ASSERT_EQ(changed.Walk(), ZipVerifyStatus::Succeeded);

        // Sized to the entry exactly, so one read takes everything and none returns 0. Closing
        // must compare the checksum all the same.
        Bytes content(opened.directory.entries.back().uncompressedSize);
        std::uint32_t count = 0;
        ASSERT_EQ(changed.archive->OpenCurrentFile(), vyr::sOK) << name;
        EXPECT_EQ(changed.archive->ReadCurrentFile(content, count), vyr::sOK) << name;
        EXPECT_EQ(count, content.size()) << name;
        EXPECT_EQ(changed.archive->CloseCurrentFile(), eZipInvalidFormat) << name;
    }
}

TEST(ZipArchive, ReadsAnEntryBeyondFourGibibytes)
{
    // 5 GiB is 5,368,709,120, more than the 4,294,967,295 that a 32-bit offset can hold.
    constexpr std::uint64_t kShift = 5ULL << 30;
    Bytes bytes = Package("unsigned.msix");
    // The local header's offset in the Zip64 extra field: 46 bytes of fixed header, 9 of name,
    // then 4 of field id and size and two 8-byte sizes, which makes 75.
    const std::size_t firstOffset = Find(bytes, kCentralHeader) + 46 + std::string_view("hello.txt").size() + 20;
    // The other two fields are the central directory's offset in the Zip64 end record and that
    // record's own offset in its locator. All three count from the start of the stream, so they
    // move with the archive.
    for (const std::size_t field : {firstOffset, Find(bytes, "PK\6\6") + 48, Find(bytes, "PK\6\7") + 8})
        vyr::StoreLe<std::uint64_t>(bytes, field, vyr::LoadLe<std::uint64_t>(bytes, field) + kShift);
    const auto reader = vyr::MakeObject<SparseReader>();
    reader->pieces = {{kShift, bytes}};

    const auto archive = MakeZipArchive(nullptr);
    ASSERT_EQ(archive->OpenArchive(reader.get()), vyr::sOK);
    // Opening leaves the archive at its first entry, the one whose offset was moved.
    EXPECT_EQ(ReadEntry(*archive), "Hello, world\n");
}

TEST(ZipArchive, RefusesAMethodThatItCannotDecompress)
{
    constexpr std::uint8_t kBzip2 = 12;
    Bytes bytes = Package("unsigned.jar");
    // The method is at 8 in the local header, here at the very start of the file, and at 10 in the
    // central one. Both change so that the headers still agree.
    bytes[8] = bytes[Find(bytes, kCentralHeader) + 10] = kBzip2;
    EXPECT_EQ(OpenedArchive(bytes).archive->OpenCurrentFile(), eZipInvalidFormat);
}

TEST(ZipArchive, CarriesTheStreamsExceptionAcrossMinizip)
{
    const auto reader = vyr::MakeObject<SparseReader>();
    reader->pieces = {{0, Package("unsigned.jar")}};
    const auto archive = MakeZipArchive(nullptr);
    ASSERT_EQ(archive->OpenArchive(reader.get()), vyr::sOK);
    // Set after opening, so that the exception arises while the entry is opened. The fresh archive
    // below meets it during OpenArchive itself.
    reader->failing = true;
    EXPECT_THROW(archive->OpenCurrentFile(), std::domain_error);
    EXPECT_THROW(MakeZipArchive(nullptr)->OpenArchive(reader.get()), std::domain_error);
}

TEST(ZipIo, NeverSeeksAroundTheEndsOfTheNumberRange)
{
    const Bytes bytes(100);
    filesystem_services::detail::MemoryStreamReader reader(bytes);
    ZipIo io(nullptr);
    const zlib_filefunc64_def file = io.GetFileFunctions();
    // The steps run in order, each from the position that the one before left. A refused seek
    // returns -1 and moves nothing: 105 - 106 would fall below zero. Offset -1 from the start is
    // the largest unsigned position and is accepted, but one step further would wrap to 0 and is
    // refused, as is the unknown origin 3.
    const struct
    {
        int origin;
        std::int64_t offset;
        int result;
        std::int64_t position;
    } steps[] = {
        {ZLIB_FILEFUNC_SEEK_END, 5, 0, 105},
        {ZLIB_FILEFUNC_SEEK_END, -101, -1, 105},
        {ZLIB_FILEFUNC_SEEK_CUR, -106, -1, 105},
        {ZLIB_FILEFUNC_SEEK_CUR, -105, 0, 0},
        {ZLIB_FILEFUNC_SEEK_SET, -1, 0, -1},
        {ZLIB_FILEFUNC_SEEK_CUR, 1, -1, -1},
        {3, 0, -1, -1},
    };
    for (const auto& step : steps)
    {
        const auto seek = [&] {
            return static_cast<int>(
                file.zseek64_file(file.opaque, nullptr, static_cast<ZPOS64_T>(step.offset), step.origin));
        };
        EXPECT_EQ(io.Call(&reader, seek), step.result) << step.offset;
        EXPECT_EQ(file.ztell64_file(file.opaque, nullptr), static_cast<ZPOS64_T>(step.position)) << step.offset;
    }
}

TEST(ZipIo, EndsTheStreamWhereItIsTold)
{
    const Bytes bytes(100, 1);
    filesystem_services::detail::MemoryStreamReader reader(bytes);
    ZipIo io(nullptr);
    // Seeks from the end now count from 50, not 100: -20 leads to 30 and reads 20 bytes, -10 leads
    // to 40 and gets 10 of the 20 wanted, and 10 leads to 60, where nothing is left.
    io.EndStreamAt(50);
    const zlib_filefunc64_def file = io.GetFileFunctions();
    Bytes buffer(20);
    const auto readFrom = [&](std::int64_t offset) {
        return io.Call(&reader, [&] {
            file.zseek64_file(file.opaque, nullptr, static_cast<ZPOS64_T>(offset), ZLIB_FILEFUNC_SEEK_END);
            return static_cast<int>(file.zread_file(file.opaque, nullptr, buffer.data(), buffer.size()));
        });
    };
    EXPECT_EQ(readFrom(-20), 20);
    EXPECT_EQ(file.ztell64_file(file.opaque, nullptr), 50u);
    EXPECT_EQ(readFrom(-10), 10);
    EXPECT_EQ(readFrom(10), 0);
}

TEST(CentralDirectory, EndsAtAnEntryBeyondTheLargestCount)
{
    constexpr std::uint32_t kHeaderSize = 46;
    // 65,537 headers, two more than a 16-bit count can express.
    constexpr std::uint32_t kHeaders = 0x10001;
    Bytes bytes;
    for (std::uint32_t i = 1; i <= kHeaders; ++i)
    {
        bytes.insert(bytes.end(), kCentralHeader.begin(), kCentralHeader.end());
        // Pads each signature with zeros to a full header, which gives it an empty name, extra
        // field and comment.
        bytes.resize(i * kHeaderSize);
    }
    bytes.insert(bytes.end(), kEndRecord.begin(), kEndRecord.end());
    // In turn: the disk numbers, both 16-bit entry counts at 0xFFFF, the directory's size and its
    // offset. The comment's length follows.
    for (const std::uint32_t field : {0U, 0xFFFFFFFFU, kHeaders * kHeaderSize, 0U})
        vyr::AppendLe<std::uint32_t>(bytes, field);
    vyr::AppendLe<std::uint16_t>(bytes, 0);

    OpenedArchive opened(std::move(bytes));
    EXPECT_EQ(opened.Walk().error(), eZipInvalidFormat);
    // Entries read before the error stay in the directory.
    EXPECT_EQ(opened.directory.entries.size(), 0xFFFFU);
}

TEST(CentralDirectory, RefusesEncryptionAndASecondManifest)
{
    const Bytes bytes = Package("rsa.jar");
    // Bit 0 of the flags, 8 bytes into the central header, marks an entry as encrypted.
    EXPECT_EQ(OpenedArchive(Flipped(bytes, Find(bytes, kCentralHeader) + 8)).Walk().error(), eZipInvalidFormat);

    OpenedArchive doubled(Package("altered/two-manifests.jar"));
    // A second manifest yields a verdict with a flag, not an error as encryption does.
    EXPECT_EQ(doubled.Walk(), ZipVerifyStatus::Untrusted);
    EXPECT_TRUE(doubled.flags.Has(VerificationResultFlag::Failure));
}

TEST(CentralDirectory, FindsTheAndroidManifestAtItsLastEntry)
{
    for (const char* name : {"digests/sha-256-wrong.apk", "altered/duplicate.jar"})
    {
        OpenedArchive opened(Package(name));
        ASSERT_EQ(opened.Walk(), ZipVerifyStatus::Succeeded) << name;
        // Stays empty for the archive without such an entry, and must then equal an equally empty
        // androidManifestIndex.
        std::optional<std::uint32_t> last;
        for (std::uint32_t index = 0; index < opened.directory.entries.size(); ++index)
        {
            if (opened.directory.entries[index].name.view() == "AndroidManifest.xml")
                last = index;
        }
        EXPECT_EQ(last.has_value(), std::string_view(name).ends_with(".apk")) << name;
        EXPECT_EQ(opened.directory.androidManifestIndex, last) << name;
    }
}

TEST(CentralDirectory, ClassifiesNames)
{
    using enum ZipEntryKind;
    // Case is ignored, and signature names count directly under META-INF only. The SIG- prefix
    // outranks the extension, which may be absent or short and alphanumeric: .p7s passes, while
    // .class, a bare dot and .a-b do not. A base name loses just its last extension, so a.SF.dsa
    // gives a.SF, and an empty one, as in .SF, makes the entry Other.
    const std::tuple<const char*, ZipEntryKind, const char*> cases[] = {
        {"meta-inf/manifest.mf", Manifest, ""},
        {"META-INF/sub/MANIFEST.MF", Other, ""},
        // Java goes by the stored name; readers write this one where the manifest is, and the names rule sees to it.
        {"./META-INF/MANIFEST.MF", Other, ""},
        {"./META-INF/RSA.SF", Other, ""},
        {"META-INF/MANIFEST.MF.bak", Other, ""},
        {"META-INF/", Other, ""},
        {"META-INF/.SF", Other, ""},
        {"META-INF/SIG-", Other, ""},
        {"META-INF/SIG-CERT.SF", SignatureRelated, ""},
        {"meta-inf/sig-x", SignatureRelated, ""},
        {"META-INF/SIG-x.p7s", SignatureRelated, ""},
        {"META-INF/SIG-x.class", Other, ""},
        {"META-INF/SIG-x.", Other, ""},
        {"META-INF/SIG-x.a-b", Other, ""},
        {"META-INF/Cert.sf", SignatureFile, "Cert"},
        {"META-INF/a.SF.dsa", SignatureBlock, "a.SF"},
        {"META-INF/a.EC", SignatureBlock, "a"},
        {"appxsignature.p7x", AppxSignature, ""},
        {"a/AppxSignature.p7x", Other, ""},
        {"AppxBlockMap.xml", AppxBlockMap, ""},
    };
    for (const auto& [name, kind, expectedBaseName] : cases)
    {
        std::string_view baseName;
        EXPECT_EQ(ClassifyZipEntryName(name, baseName), kind) << name;
        EXPECT_EQ(baseName, expectedBaseName) << name;
    }
}

} // namespace
} // namespace test
