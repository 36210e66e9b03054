#include <support/files.h>
#include <vyr/directory.h>
#include <vyr/text/encoding.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace vyr {
namespace {

TEST(DirectoryWalker, GoesDepthFirstThroughLinksAndEndsOnACycle)
{
    const test::TempFolder folder;
    for (const char* name : {"root/z", "root/b/back\\slash", "root/a", "outside/c"})
        test::WriteFile(folder / name, "");
    std::filesystem::create_directory(folder / "root/empty");
    std::filesystem::create_directory_symlink("..", folder / "root/b/up");
    std::filesystem::create_directory_symlink("../outside", folder / "root/out");
    std::filesystem::create_symlink("a", folder / "root/to-file");

    std::string seen;
    DirectoryWalker walker;
    ASSERT_EQ(walker.Open(text::ToUtf16(folder / "root/")), sOK);
    for (; const FileFinder* entry = walker.Current(); walker.Advance())
    {
        seen += text::ToUtf8(entry->GetPath()).c_str() + (folder / "root/").size();
        seen += entry->GetAttributes().IsRegularFile() ? " " : "@ ";
    }
    EXPECT_EQ(seen, "a b/back\\slash b/up@ out/c to-file@ z ");
    EXPECT_EQ(walker.Advance(), sFalse);
}

TEST(DirectoryWalker, TellsAnEmptyDirectoryFromAMissingOne)
{
    const test::TempFolder folder;
    DirectoryWalker walker;
    EXPECT_EQ(walker.Open(text::ToUtf16(folder.Path())), sOK);
    EXPECT_EQ(walker.Current(), nullptr);
    EXPECT_EQ(walker.Open(text::ToUtf16(folder / "missing")), errPathNotFound);
}

} // namespace
} // namespace vyr
