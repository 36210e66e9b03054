/*
 * Tests the splitting and joining of paths as pure text, then a LibraryHolder that loads a real
 * library from the build folder. The library test runs in order: each lookup relies on what the
 * holder has loaded so far.
 */
#include <support/files.h>
#include <vyr/library.h>
#include <vyr/path.h>
#include <vyr/text/encoding.h>

#include <gtest/gtest.h>

namespace vyr::filesystem {
namespace {

TEST(Path, SplitsAtTheLastSlashOnly)
{
    // The parent loses its closing slash except at the root, where "/" remains. A backslash or
    // drive letter separates nothing.
    const std::array<string_view, 3> cases[] = {
        {"", "", ""},          {"name", "", "name"},      {"/name", "/", "name"},
        {"/a/b/", "/a/b", ""}, {"a/b/c.d", "a/b", "c.d"}, {"D:\\name", "", "D:\\name"},
    };
    for (const auto& [path, parent, name] : cases)
    {
        EXPECT_EQ(ParentPath(path), parent);
        EXPECT_EQ(FileName(path), name);
    }
}

TEST(Path, JoinsWithOneSeparator)
{
    // An empty side adds no slash, and a backslash at the end does not count as one.
    const std::array<u16string_view, 3> cases[] = {
        {u"a", u"b", u"a/b"}, {u"a/", u"b", u"a/b"}, {u"", u"b", u"b"}, {u"a", u"", u"a"}, {u"a\\", u"b", u"a\\/b"},
    };
    for (const auto& [directory, name, joined] : cases)
    {
        u16string_t path = directory;
        EXPECT_EQ(JoinPath(path, name), joined);
    }
}

TEST(LibraryHolder, KeepsItsLibraryWhenAnotherCannotBeLoaded)
{
    dll::LibraryHolder holder;
    void* address = nullptr;
    EXPECT_EQ(holder.GetProcAddress("EVP_PKEY_id", address), os::Error::ModuleNotFound);

    const u16string_t path = MakeLibraryFileName(test::BuildPath("lib/quenta_1_1"));
    ASSERT_EQ(holder.Load(path), os::Error::None);
    EXPECT_EQ(holder.Load(u"libc.so.6"), os::Error::ModuleNotFound) << "the search path is not used";
    // The lookup still succeeds after the failed load, so the first library was not let go.
    ASSERT_EQ(holder.GetProcAddress("EVP_PKEY_id", address), os::Error::None);

    u16string_t holderOfAddress;
    // Any failure to keep the library loaded would show here, as the address is traced back to the
    // file it came from.
    EXPECT_EQ(GetModuleFilePath(address, holderOfAddress), sOK);
    EXPECT_EQ(FileName(holderOfAddress), u"quenta_1_1.dll");
}

} // namespace
} // namespace vyr::filesystem
