/*
 * Tests files on the real file system inside a temporary folder: the result code for each way an
 * open can fail, offsets that need 64 bits, and removal. A last test covers the text form and the
 * randomness of Guid values.
 */
#include <gtest/gtest.h>
#include <support/command.h>
#include <support/files.h>
#include <vyr/guid.h>
#include <vyr/native_file.h>
#include <vyr/text/encoding.h>

namespace vyr {
namespace {

using enum CreateDisposition;

TEST(NativeFile, SaysWhyItCannotOpen)
{
    const test::TempFolder folder;
    test::WriteFile(folder / "file", "content");
    // The division binds tighter than the plus, so the command gets the full path of the pipe.
    ASSERT_EQ(test::RunShell("mkfifo " + folder / "fifo").status, 0);

    // The explicit length of 9 keeps the null inside the name; without it the name would end there
    // and match the existing file. The pipe exists but is refused, and the open must return
    // without waiting for a writer.
    const std::tuple<std::string, CreateDisposition, result_t> cases[] = {
        {"file", OpenExisting, sOK},
        {"file", CreateNew, errAlreadyExists},
        {"file", CreateDisposition{9}, errInvalidArgument},
        {"absent", OpenExisting, errFileNotFound},
        {"absent/file", OpenExisting, errPathNotFound},
        {"fifo", OpenExisting, errAccessDenied},
        {std::string("file\0.exe", 9), OpenExisting, errInvalidPathName},
    };
    for (const auto& [name, disposition, expected] : cases)
    {
        NativeFile file;
        EXPECT_EQ(file.Open(text::ToUtf16(folder / name), kReadSharingAll, disposition), expected) << name;
        EXPECT_EQ(file.is_valid(), expected == sOK) << name;
    }
    // A lone surrogate has no valid UTF-8 form.
    EXPECT_EQ(NativeFile().Open(u"\xD800", kReadSharingAll, OpenExisting), errInvalidPathName);
}

TEST(NativeFile, SeeksBeyondFourGibibytes)
{
    // Cut to 32 bits this offset would be 1 GiB, so a narrowed seek would show in the position
    // below.
    constexpr std::int64_t kFar = std::int64_t{5} << 30;
    const test::TempFolder folder;
    const u16string_t path = text::ToUtf16(folder / "sparse");
    intrusive_ptr<IIO> io;
    ASSERT_EQ(CreateFileIo(path, FileAccess::Read | FileAccess::Write, CreateNew, {}, io.put()), sOK);

    std::uint32_t count = 0;
    std::uint64_t position = 0;
    char bytes[8] = {};
    EXPECT_EQ(io->Seek(SeekOrigin::Begin, kFar, nullptr), sOK);
    EXPECT_EQ(io->Write("tail", 4, &count), sOK);
    EXPECT_EQ(io->Seek(SeekOrigin::End, -3, &position), sOK);
    EXPECT_EQ(position, kFar + 1);
    EXPECT_EQ(io->Read(bytes, sizeof bytes, &count), sOK);
    EXPECT_EQ(std::string(bytes, count), "ail");
    EXPECT_EQ(io->SetSize(2), sOK);
    EXPECT_EQ(io->GetSize(&position), sOK);
    EXPECT_EQ(position, 2U);

    EXPECT_EQ(IsExists(path), sOK);
    // The file is removed while `io` still has it open.
    EXPECT_EQ(RemoveFile(path), sOK);
    // Absence is sFalse, which is a success code too, so callers have to compare the value and not
    // just test for failure.
    EXPECT_EQ(IsExists(path), sFalse);
}

TEST(Guid, IsRandomAndPrintsInGroups)
{
    // The bytes are printed in storage order, and those not listed are zero.
    Guid first{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xF0};
    EXPECT_EQ(GuidToString(first), u"01234567-89AB-CDEF-F000-000000000000");
    Guid second{};
    ASSERT_EQ(GenerateGuid(first), sOK);
    ASSERT_EQ(GenerateGuid(second), sOK);
    EXPECT_NE(first, second);
}

} // namespace
} // namespace vyr
