/*
 * Runs the os layer against the real file system and loader: error codes of opening, private
 * files, mapped views, directories, libraries and variable expansion. Each Files test gets its own
 * temporary folder holding one small file, so it may create, rename and remove names there without
 * affecting the next.
 */
#include <os/file.h>
#include <os/filesystem.h>
#include <os/module.h>
#include <os/process.h>
#include <support/files.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <thread>

namespace os {
namespace {

namespace fs = std::filesystem;

class Files : public testing::Test
{
protected:
    // The folder is declared below but already exists here, as members are initialised before the
    // constructor's body runs.
    Files() { test::WriteFile(folder / "file", "content"); }

    const test::TempFolder folder;
};

TEST_F(Files, OnlyARegularFileOpensAndTheReasonIsTheLastError)
{
    // A plain blocking open of a FIFO for reading waits for a writer, so Open must refuse it
    // without hanging.
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), S_IRWXU), 0);
    fs::create_symlink("loop", folder / "loop");

    // A missing last name gives FileNotFound, a missing or non-directory parent PathNotFound. The
    // name with a NUL at its end would open the existing "file" if it were cut there as a C
    // string.
    const std::pair<std::string, Error> cases[] = {
        {folder / "fifo", Error::AccessDenied},
        {folder / "absent", Error::FileNotFound},
        {folder.Path(), Error::AccessDenied},
        {folder / "absent/file", Error::PathNotFound},
        {"/dev/null", Error::AccessDenied},
        {folder / "file/file", Error::PathNotFound},
        {"absent", Error::FileNotFound},
        {folder / "loop", Error::PathNotFound},
        {folder / "file" + '\0', Error::InvalidName},
        {"", Error::PathNotFound},
        {folder / std::string(5000, 'x'), Error::InvalidName},
    };
    for (const auto& [path, expected] : cases)
    {
        for (const Access access : {Access::Read, Access::Write})
        {
            File file;
            EXPECT_EQ(file.Open(path, {.access = access}), expected) << path;
            EXPECT_EQ(LastError(), static_cast<uint32_t>(expected)) << path;
            EXPECT_FALSE(file.IsOpen());
        }
    }
    // The error is kept per thread: a new one starts at 0 although this thread has just seen
    // failures.
    std::thread([] { EXPECT_EQ(LastError(), 0U); }).join();
}

TEST_F(Files, APrivateFileIsNewHiddenAndGoesWithItsLastOwner)
{
    const OpenOptions options{Access::ReadWrite, Creation::CreateNew, /*ownerOnly=*/true, /*removeOnClose=*/true};
    // The link dangles, so an open that followed it would create "target" instead of reporting
    // that the name is taken.
    fs::create_symlink("target", folder / "planted");
    File file;
    EXPECT_EQ(file.Open(folder / "planted", options), Error::AlreadyExists);
    EXPECT_EQ(file.Open(folder / "file", options), Error::AlreadyExists);
    EXPECT_EQ(test::ReadText(folder / "file"), "content");

    ASSERT_EQ(file.Open(folder / "copy", options), Error::None);
    File owner = std::move(file);
    // Assigning over the moved-from object must not remove the file, which now belongs to owner;
    // the permissions read next would be none if it were gone.
    file = File();
    EXPECT_EQ(fs::status(folder / "copy").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(owner.Close(), Error::None);
    EXPECT_FALSE(fs::exists(folder / "copy"));
}

TEST_F(Files, AViewStaysWithinItsFileAndOutlivesIt)
{
    // Past 4 GiB, so an offset cut to 32 bits would show, and one byte off a page boundary, where
    // mmap itself accepts no offset.
    constexpr uint64_t kFar = (uint64_t{5} << 30) + 1;
    File file;
    uint64_t position = 0;
    ASSERT_EQ(file.Open(folder / "sparse", {Access::ReadWrite, Creation::CreateNew}), Error::None);
    EXPECT_EQ(file.Seek(Origin::Current, -1, position), Error::NegativeSeek);
    ASSERT_EQ(file.Seek(Origin::Begin, kFar, position), Error::None);
    ASSERT_EQ(file.Write("tail", 4), Error::None);

    FileView view;
    // The file ends at kFar + 4, so 5 bytes are one too many. The last two wrap in 64 bits: kFar +
    // SIZE_MAX gives kFar - 1 and UINT64_MAX + 2 gives 1, both of which would pass a check on the
    // bare sum.
    const std::pair<uint64_t, size_t> outside[] = {{kFar, 5}, {kFar, 0}, {kFar, SIZE_MAX}, {UINT64_MAX, 2}};
    for (const auto& [offset, size] : outside)
        EXPECT_EQ(view.Map(file, Access::Read, offset, size), Error::InvalidArgument) << offset << '+' << size;

    ASSERT_EQ(view.Map(file, Access::Read, kFar, 4), Error::None);
    file.Close();
    EXPECT_EQ(RenameFile(folder / "file", folder / "sparse"), Error::None);
    EXPECT_EQ(std::string(view.Bytes().begin(), view.Bytes().end()), "tail");
}

TEST_F(Files, DirectoriesAreMadeWithTheirParentsButNotOverAFile)
{
    EXPECT_EQ(MakeDirectories(folder / "a/b//c/"), Error::None);
    EXPECT_EQ(MakeDirectories(folder / "a/b"), Error::None);
    EXPECT_TRUE(fs::is_directory(folder / "a/b/c"));
    EXPECT_EQ(MakeDirectories(folder / "file/d"), Error::AlreadyExists);
}

TEST_F(Files, ALibraryIsMissingOrBroken)
{
    Library library;
    EXPECT_EQ(library.Load(folder / "absent"), Error::ModuleNotFound);
    EXPECT_EQ(library.Load(folder / "file"), Error::BadImageFormat);
    // Both loads failed. On Linux dlsym takes a null handle as a search of the whole program,
    // which would find malloc.
    EXPECT_EQ(library.Find("malloc"), nullptr) << "the program's own symbols must not answer";
}

TEST(Variables, AreExpandedOnceAndUnknownOnesStay)
{
    // The value holds its own name, so expanding the result again would never settle.
    SetVariable("OS_TEST", "<%OS_TEST%>");
    // In the last case the first two percent signs enclose no name: one stays as text and the
    // second opens %OS_TEST%, leaving the final sign over.
    const std::pair<const char*, const char*> cases[] = {
        {"a%OS_TEST%b", "a<%OS_TEST%>b"},
        {"%OS_UNSET%/%%", "%OS_UNSET%/%%"},
        {"50%%OS_TEST%%", "50%<%OS_TEST%>%"},
    };
    for (const auto& [text, expanded] : cases)
        EXPECT_EQ(ExpandVariables(text), expanded);
}

} // namespace
} // namespace os
