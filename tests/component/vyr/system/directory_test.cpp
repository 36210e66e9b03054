/*
 * Walks folder trees built on disk and compares what the walker presents with one expected string.
 * Walk() turns a tree into that string; the tests create files and links first, then call it, or
 * use the walker directly for empty and missing folders.
 */
#include <support/files.h>
#include <vyr/directory.h>
#include <vyr/text/encoding.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace vyr {
namespace {

/// The paths a walk from `root` presents, relative to it, each followed by "@" when it is not a regular file.
std::string Walk(const std::string& root)
{
    std::string seen;
    DirectoryWalker walker;
    if (walker.Open(text::ToUtf16(root)) != sOK)
        return "cannot open " + root;
    for (; const FileFinder* entry = walker.Current(); walker.Advance())
    {
        // Drops the root from the path by its length, so `root` has to end in a slash or the names
        // would begin with one.
        seen += text::ToUtf8(entry->GetPath()).c_str() + root.size();
        seen += entry->GetAttributes().IsRegularFile() ? " " : "@ ";
    }
    EXPECT_EQ(walker.Advance(), sFalse);
    return seen;
}

TEST(DirectoryWalker, GoesDepthFirstThroughLinksAndEndsOnACycle)
{
    const test::TempFolder folder;
    for (const char* name : {"root/z", "root/b/back\\slash", "root/a", "outside/c"})
        test::WriteFile(folder / name, "");
    std::filesystem::create_directory(folder / "root/empty");
    std::filesystem::create_directory_symlink("..", folder / "root/b/up");
    std::filesystem::create_directory_symlink("../outside", folder / "root/out");
    std::filesystem::create_symlink("a", folder / "root/to-file");

    // Entries come in name order. Entered folders are not listed themselves, so `empty` leaves no
    // trace; b/up leads back to the root and is presented instead of entered.
    EXPECT_EQ(Walk(folder / "root/"), "a b/back\\slash b/up@ out/c to-file@ z ");
}

TEST(DirectoryWalker, EntersADirectoryOnlyOnceWhateverTheLinksToIt)
{
    // Two links to the next level at each level: without the rule the walk doubles with every level.
    const test::TempFolder folder;
    test::WriteFile(folder / "d2/f", "");
    std::filesystem::create_directories(folder / "d0");
    std::filesystem::create_directories(folder / "d1");
    for (const char* link : {"d0/x", "d0/y"})
        std::filesystem::create_directory_symlink("../d1", folder / link);
    for (const char* link : {"d1/x", "d1/y"})
        std::filesystem::create_directory_symlink("../d2", folder / link);

    // x leads to d1 and x/x to d2, both entered; x/y and y lead to the same two again, so they are
    // only presented.
    EXPECT_EQ(Walk(folder / "d0/"), "x/x/f x/y@ y@ ");
}

TEST(DirectoryWalker, TellsAnEmptyDirectoryFromAMissingOne)
{
    const test::TempFolder folder;
    DirectoryWalker walker;
    EXPECT_EQ(walker.Open(text::ToUtf16(folder.Path())), sOK);
    // Looks like a finished walk, so it takes the result of Open() to tell an empty folder from a
    // missing one.
    EXPECT_EQ(walker.Current(), nullptr);
    EXPECT_EQ(walker.Open(text::ToUtf16(folder / "missing")), errPathNotFound);
}

} // namespace
} // namespace vyr
