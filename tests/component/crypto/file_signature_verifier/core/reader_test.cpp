/*
 * Checks the readers that feed hashing and file type detection, along with the adapter, temporary
 * file and exception helpers around them. Most reader tests put a recording source of known bytes
 * under the reader they check, then compare both what comes out and the exact list of reads that
 * reached the source. Because that list grows over a whole test and buffering readers keep their
 * window between calls, the order of the cases is part of what is expected. The adapter tests use
 * a host file in memory that counts how often it is closed.
 */
#include "format_processors/zip/zip_records.h"
#include "hash_calculating_reader.h"
#include "native_io_adapter.h"
#include "pending_exception_helper.h"
#include "signatures/authenticode/file_type_detection.h"
#include "signatures/authenticode/temp_file_holder.h"
#include "stream_readers.h"

#include <gtest/gtest.h>
#include <support/bytes.h>
#include <support/command.h>
#include <support/host_file.h>
#include <vyr/framework.h>
#include <vyr/text/encoding.h>

namespace filesystem_services::authenticode {
namespace {

using file_signature_verifier::detail::HashCalculator;
using Reads = std::vector<std::pair<std::uint64_t, std::uint32_t>>;

test::Bytes Pattern(std::size_t size)
{
    // 251 is prime and below 256, so the bytes at offsets that differ by a power of two differ
    // too: offset 0 holds 0, offset 256 holds 5 and offset 1000 holds 247. Data taken from the
    // wrong window or block therefore shows up in a comparison.
    test::Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i % 251);
    return bytes;
}

/// Also counts the reads into a window that does not start on a 64-byte boundary.
struct RecordingReader : vyr::Implements<IStreamReader>
{
    explicit RecordingReader(std::size_t size) : bytes(Pattern(size)) {}

    std::uint64_t GetSize() override { return bytes.size(); }
    std::uint32_t Read(std::uint64_t position, void* buffer, std::uint32_t size) override
    {
        // The size asked for is logged, not the size delivered, and the read is logged even when
        // it starts at or past the end.
        reads.emplace_back(position, size);
        misaligned += reinterpret_cast<std::uintptr_t>(buffer) % vyr::kWindowAlignment != 0 ? 1 : 0;
        return filesystem_services::detail::MemoryStreamReader(bytes).Read(position, buffer, size);
    }

    // Serves both as the content and as the expected result; a test that plants something in it
    // does so before the first read.
    test::Bytes bytes;
    Reads reads;
    int misaligned = 0;
};

TEST(HashCalculatingReader, HashesWhatIsNotSkippedAndReadsItOnce)
{
    constexpr std::uint32_t kMiB = 1 << 20;
    // Beyond the 100 bytes that the calls below hash or skip, this leaves two full windows of 1
    // MiB and a last one of 10 bytes.
    const auto source = vyr::MakeObject<RecordingReader>(2 * kMiB + 110);
    HashCalculatorHolder holder(nullptr, {HashClassId::Sha256}, {});
    ASSERT_EQ(holder.CreateHashCalculators(), vyr::sOK);
    holder.ExcludeAllContentHashes();

    HashCalculator reader(nullptr, source.get(), holder);
    EXPECT_EQ(reader.ReadToBuffer(0, 36), vyr::sOK);
    // Offsets count from the start of the file. This hashes bytes 0 to 3 and skips 4 to 7, so
    // hashing goes on at 8.
    EXPECT_EQ(reader.AddToHashUpToOffsetAndSkip(4, 4), vyr::sOK);
    // Offset 2 lies behind the position 8 already reached: the call succeeds and hashes nothing a
    // second time.
    EXPECT_EQ(reader.AddToHashUpToOffset(2), vyr::sOK);
    // Hashes 8 to 29 and skips to 100, past the 36 bytes in the buffer. Bytes 36 to 99 are thus
    // never read, and the next read starts at 100.
    EXPECT_EQ(reader.AddToHashUpToOffsetAndSkip(30, 70), vyr::sOK);
    EXPECT_EQ(reader.AddRestToHash(), vyr::sOK);
    EXPECT_EQ(source->reads, (Reads{{0, 36}, {100, kMiB}, {100 + kMiB, kMiB}, {100 + 2 * kMiB, 10}}));
    EXPECT_EQ(source->misaligned, 0);

    test::Bytes hashed = source->bytes;
    // The later range goes first, as erasing 4 to 7 before it would shift the offsets 30 and 100.
    hashed.erase(hashed.begin() + 30, hashed.begin() + 100);
    hashed.erase(hashed.begin() + 4, hashed.begin() + 8);
    const test::TempFolder folder;
    test::WriteFile(folder / "hashed", hashed);
    DigestsById digests;
    // One map takes all three sets of results, so its size of 1 shows that they hold a single
    // digest between them.
    ASSERT_EQ(holder.GetHashValues(digests, digests, digests), vyr::sOK);
    ASSERT_EQ(digests.size(), 1U);
    // For standard input, sha256sum prints two spaces and a dash after the digest.
    EXPECT_EQ(test::ToHex(digests[HashClassId::Sha256]) + "  -\n",
              test::RunShell("sha256sum < " + folder / "hashed").output);
}

TEST(HashCalculatingReader, ReadsNothingForNoDigestAndReportsShortReads)
{
    const auto source = vyr::MakeObject<RecordingReader>(100);
    HashCalculatorHolder holder(nullptr, {}, {});
    // CreateHashCalculators has not run on this holder, which turns the block down.
    EXPECT_EQ(holder.HashNextBlock(source->bytes), vyr::errInvalidState);
    holder.ExcludeAllHashes();

    HashCalculator reader(nullptr, source.get(), holder);
    // Only 10 of the 16 bytes exist from 90 on, which is a different error from the read at 100,
    // where there are none at all.
    EXPECT_EQ(reader.ReadToBuffer(90, 16), vyr::errLessThan);
    EXPECT_EQ(reader.ReadToBuffer(100, 1), vyr::errInvalidState);
    EXPECT_EQ(source->reads, (Reads{{90, 16}, {100, 1}}));
}

TEST(ForEachWindow, HandsOutFullWindowsAndTheRestUntilTheHandlerStops)
{
    const auto source = vyr::MakeObject<RecordingReader>(kHashWindowSize + 30);
    std::vector<std::size_t> sizes;
    const auto handler = [&sizes](vyr::ByteRange window) {
        sizes.push_back(window.size());
        return window.size() == 10 ? vyr::sFalse : vyr::sOK;
    };
    // The third argument is a length, not an end: 10 plus the window size plus 20 is exactly the
    // end of the source, which gives a full window and one of 20 bytes.
    EXPECT_EQ(ForEachWindow(*source, 10, kHashWindowSize + 20, handler), vyr::sOK);
    // The rest is 10 bytes, for which the handler returns sFalse, and that result comes back to
    // the caller.
    EXPECT_EQ(ForEachWindow(*source, 0, kHashWindowSize + 10, handler), vyr::sFalse);
    // This range ends 10 bytes past the source. The full window is still handed out, but the short
    // one behind it is an error and never reaches the handler, so the list of sizes ends with a
    // full window.
    EXPECT_EQ(ForEachWindow(*source, 20, kHashWindowSize + 20, handler), vyr::errUnspecified);
    EXPECT_EQ(sizes, (std::vector<std::size_t>{kHashWindowSize, 20, kHashWindowSize, 10, kHashWindowSize}));
    EXPECT_EQ(source->misaligned, 0);
}

TEST(BufferedStreamReader, ReadsTheSourceOnceForEachWindow)
{
    const auto source = vyr::MakeObject<RecordingReader>(5000);
    vyr::intrusive_ptr<IStreamReader> reader;
    // A window of no bytes is refused.
    EXPECT_EQ(CreateBufferedStreamReader(nullptr, source.get(), reader, 0), vyr::errInvalidArgument);
    ASSERT_EQ(CreateBufferedStreamReader(nullptr, source.get(), reader, 1000), vyr::sOK);

    // The first three cases share the window from 4000 to 5000. Reads at or past the end return 0
    // without touching the source, even at UINT64_MAX, where position plus size would overflow.
    // The last read spans two windows and loads both.
    const std::tuple<std::uint64_t, std::uint32_t, std::uint32_t> cases[] = {
        {4500, 10, 10}, {4100, 10, 10}, {4990, 100, 10}, {5000, 1, 0}, {UINT64_MAX, 9, 0}, {0, 1500, 1500}};
    for (const auto& [position, size, expected] : cases)
    {
        test::Bytes buffer(size);
        ASSERT_EQ(reader->Read(position, buffer.data(), size), expected);
        // The check for 0 comes first because the position may then lie outside the source's
        // bytes.
        EXPECT_TRUE(expected == 0 || std::equal(&buffer[0], &buffer[0] + expected, &source->bytes[position]));
    }
    EXPECT_EQ(source->reads, (Reads{{4000, 1000}, {0, 1000}, {1000, 1000}}));
    EXPECT_EQ(source->misaligned, 0);
}

TEST(BufferedStreamReader, ShowsBytesWhereItsWindowHoldsThem)
{
    const auto source = vyr::MakeObject<RecordingReader>(5000);
    vyr::intrusive_ptr<IStreamReader> reader;
    ASSERT_EQ(CreateBufferedStreamReader(nullptr, source.get(), reader, 1000), vyr::sOK);
    const auto window = vyr::TryQueryInterface<IStreamWindow>(reader);
    ASSERT_TRUE(window);

    // The window is loaded where a view starts that it does not hold whole, and the stream's end cuts a view short.
    const std::tuple<std::uint64_t, std::uint32_t, std::uint32_t> cases[] = {
        {4500, 10, 10},     {4100, 10, 10},  {4990, 100, 10},   {5000, 1, 0},
        {UINT64_MAX, 9, 0}, {0, 1000, 1000}, {500, 1000, 1000}, {600, 900, 900}};
    for (const auto& [position, size, expected] : cases)
    {
        const vyr::ByteRange view = window->View(position, size);
        ASSERT_EQ(view.size(), expected) << position;
        EXPECT_TRUE(expected == 0 || std::equal(view.begin(), view.end(), &source->bytes[position])) << position;
    }
    // The view at 500 needs bytes up to 1500, of which the window from 0 to 1000 holds half, so a
    // new one is loaded at 500. The view from 600 to 1500 then fits in it without another read.
    EXPECT_EQ(source->reads, (Reads{{4000, 1000}, {0, 1000}, {500, 1000}}));
}

TEST(BufferedStreamReader, ShowsASearchTheSignatureThatTwoViewsShare)
{
    using zip::local_header::kSignature;
    // The search looks at 16 KiB at a time, three bytes of each again in the next.
    constexpr std::uint64_t kAcross = (16 << 10) - 2;
    const auto source = vyr::MakeObject<RecordingReader>(40000);
    // The signature takes bytes 16382 to 16385: the first look ends after two of them, and the
    // next starts at 16381 and sees all four.
    vyr::StoreLe<std::uint32_t>(source->bytes, kAcross, kSignature);
    vyr::intrusive_ptr<IStreamReader> buffered;
    ASSERT_EQ(CreateBufferedStreamReader(nullptr, source.get(), buffered, 20000), vyr::sOK);

    // The second range ends one byte before the signature does and the third begins one byte into
    // it, so neither holds it whole. The last range has no signature, but reaches one byte past
    // the stream's end, and the search answers true for it.
    const std::tuple<std::uint64_t, std::uint64_t, bool> cases[] = {
        {0, 40000, true}, {0, kAcross + 3, false}, {kAcross + 1, 40000, false}, {20000, 40001, true}};
    // The source offers no IStreamWindow and the buffered reader does; the search must answer
    // alike over both.
    for (IStreamReader* reader : {static_cast<IStreamReader*>(source.get()), buffered.get()})
    {
        for (const auto& [begin, end, holds] : cases)
            EXPECT_EQ(zip::HoldsSignature(*reader, begin, end, kSignature), holds) << begin << " to " << end;
    }
}

TEST(StreamReader, ThrowsWhenTheStreamShrinks)
{
    test::HostFile file(Pattern(100));
    const auto adapter = vyr::CreateNativeIoAdapter();
    adapter->Attach(&file);
    const auto reader = CreateStreamReader(vyr::query_interface_cast<vyr::IIO>(adapter));
    EXPECT_TRUE(vyr::TryQueryInterface<vyr::IFileDescriptor>(reader));

    std::uint8_t buffer[50];
    EXPECT_EQ(reader->Read(90, buffer, sizeof buffer), 10U);
    EXPECT_EQ(reader->Read(200, buffer, sizeof buffer), 0U);
    file.content.resize(95);
    // This same read gave 10 bytes before. Now the file has only 5 from 90 on, and the reader
    // throws instead of returning a short count.
    EXPECT_THROW(reader->Read(90, buffer, sizeof buffer), vyr::CheckFailedException);
}

TEST(NativeIoAdapter, PresentsTheHostsFileAsAStream)
{
    test::HostFile file(Pattern(100));
    test::HostFile other({});
    {
        const auto adapter = vyr::CreateNativeIoAdapter();
        const auto io = vyr::query_interface_cast<vyr::IIO>(adapter);
        std::uint64_t position = 0;
        EXPECT_EQ(io->GetPosition(&position), vyr::errUnspecifiedPlatform);
        EXPECT_EQ(adapter->Attach(&file), vyr::sOK);
        // A second file is refused and the first stays attached.
        EXPECT_EQ(adapter->Attach(&other), vyr::errInvalidArgument);

        EXPECT_EQ(io->Seek(vyr::SeekOrigin::End, -10, nullptr), vyr::sOK);
        // This would land at -110. The failed seeks leave the position at 90, as the check below
        // shows.
        EXPECT_EQ(io->Seek(vyr::SeekOrigin::Current, -200, nullptr), vyr::errMedia);
        EXPECT_EQ(io->Seek(vyr::SeekOrigin{3}, 0, nullptr), vyr::errInvalidArgument);
        EXPECT_EQ(io->GetPosition(&position), vyr::sOK);
        EXPECT_EQ(position, 90U);
        EXPECT_EQ(io->Flush(), vyr::errNotInitialized);

        std::uint32_t flags = 0;
        file.values[vyr::host_property::kAccessMode] = 0x70001;
        EXPECT_EQ(vyr::query_interface_cast<vyr::IOpenFlags>(io)->GetOpenFlags(flags), vyr::sOK);
        EXPECT_EQ(flags, 0x5U);
    }
    vyr::CreateNativeIoAdapter()->AttachKeepOpen(&other);
    // The adapter closed its file when its last reference went. The other file stays open both
    // after the refused Attach and after AttachKeepOpen, whose adapter is gone by the end of that
    // statement.
    EXPECT_EQ(file.closed, 1);
    EXPECT_EQ(other.closed, 0);
}

TEST(NativeIoAdapter, KeepsPropertiesThatAreNotTheFiles)
{
    constexpr vyr::property_id_t kOwn = 0x10400001;
    test::HostFile file({});
    auto bag = vyr::query_interface_cast<vyr::IPropertyBag>(vyr::CreateNativeIoAdapter());
    vyr::query_interface_cast<vyr::INativeIoAttachment>(bag)->Attach(&file);

    vyr::variant_t value;
    EXPECT_EQ(bag->GetProperty(kOwn, value), vyr::errNotFound);
    value.assign(std::int32_t{7});
    EXPECT_EQ(bag->SetProperty(kOwn, value), vyr::sOK);
    // A property of the file goes through to the host's file, so the enumerator below lists only
    // kOwn.
    EXPECT_EQ(bag->SetProperty(vyr::host_property::kAttributes, value), vyr::sOK);
    EXPECT_EQ(file.values[vyr::host_property::kAttributes], 7U);

    vyr::intrusive_ptr<vyr::IPropertyEnumerator> enumerator;
    ASSERT_EQ(bag->EnumerateProperties(enumerator.put()), vyr::sOK);
    // Drops the test's last reference to the adapter: the enumerator must keep what it lists by
    // itself.
    bag.reset();
    vyr::property_id_t id = 0;
    EXPECT_EQ(enumerator->Next(id, value), vyr::sOK);
    EXPECT_EQ(id, kOwn);
    EXPECT_EQ(enumerator->Next(id, value), vyr::sFalse);
}

TEST(FileTypeDetection, GoesByTheBytesAndThenByTheName)
{
    // Builds a 64-byte DOS header with the relocation table's offset at 24 and the NT headers'
    // offset at 60. As the cases show, a table offset of 0 or 64 is accepted and 63 is not, while
    // an NT headers' offset is refused when it is no multiple of 4, as 0x82, or has its top bit
    // set.
    const auto dos = [](std::uint16_t relocations, std::uint32_t ntHeaders) {
        test::Bytes header{'M', 'Z'};
        header.resize(64);
        vyr::StoreLe<std::uint16_t>(header, 24, relocations);
        vyr::StoreLe<std::uint32_t>(header, 60, ntHeaders);
        return std::string(vyr::AsText(header));
    };
    // Bytes that settle the type win over the name, as with the executable and the archive called
    // a.js. PKCX alone does not settle it, so the extension decides between P7x and Cat.
    // Extensions match in either case, and only the last one of the last path component counts:
    // a.js/b has none, and the final dot of a.js. leaves an empty one.
    const std::tuple<std::string, std::u16string_view, FileFormat> cases[] = {
        {dos(0, 4), u"a.js", FileFormat::PortableExecutable},
        {dos(64, 0x80).substr(0, 63), u"", FileFormat::Unknown},
        {dos(63, 0x80), u"", FileFormat::Unknown},
        {dos(64, 0x82), u"", FileFormat::Unknown},
        {dos(64, 0x80000000), u"", FileFormat::Unknown},
        {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", u"", FileFormat::MicrosoftInstaller},
        {"\xCF\xFA\xED\xFE", u"", FileFormat::MachO},
        {"\xCA\xFE\xBA\xBE", u"", FileFormat::Unknown},
        {"\177ELF", u"", FileFormat::Elf},
        {"PK\5\6", u"a.js", FileFormat::Zip},
        {"PKCX", u"a.p7x", FileFormat::P7x},
        {"PKCX", u"a.cat", FileFormat::Cat},
        {"xar", u"A.PS1", FileFormat::PowerShellScript},
        {"", u"a.ps1.ps1xml", FileFormat::PowerShellXmlScript},
        {"", u"a.js/b", FileFormat::Unknown},
        {"", u"a.js.", FileFormat::Unknown},
    };
    for (const auto& [content, name, expected] : cases)
    {
        filesystem_services::detail::MemoryStreamReader reader(vyr::AsBytes(content));
        EXPECT_EQ(DetectFileType(nullptr, &reader, name), expected) << test::ToHex(vyr::AsBytes(content));
    }
}

TEST(TempFileHolder, RemovesAFileThatOutlivesItsHandle)
{
    const test::TempFolder folder;
    {
        TempFileHolder holder(nullptr);
        ASSERT_EQ(holder.CreateTempFile(vyr::text::ToUtf16(folder.Path()), u"ioc", u"msi", true), vyr::sOK);
        // With the handle closed the file is still on disk; it goes when the holder is destroyed
        // at the end of this block.
        holder.GetFile().Close();
        EXPECT_EQ(test::ListFolder(folder.Path()).size(), 1U);
    }
    EXPECT_TRUE(test::ListFolder(folder.Path()).empty());
}

TEST(PendingExceptionHelper, RethrowsTheFirstExceptionOnce)
{
    crypto::PendingExceptionHelper helper(nullptr);
    for (const auto& error : {std::make_exception_ptr(std::bad_alloc()), std::make_exception_ptr(std::bad_cast())})
    {
        try
        {
            std::rethrow_exception(error);
        }
        catch (...)
        {
            // Must be called inside the handler, the only place where the exception is current.
            // The second round stores nothing, as bad_alloc is already held.
            helper.StoreCurrentException();
        }
    }
    EXPECT_TRUE(helper.HasStoredException());
    EXPECT_THROW(helper.RethrowStoredException(), std::bad_alloc);
    // The first rethrow emptied the helper, so this one does nothing.
    EXPECT_NO_THROW(helper.RethrowStoredException());
}

} // namespace
} // namespace filesystem_services::authenticode
