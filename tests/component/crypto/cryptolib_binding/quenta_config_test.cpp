/*
 * Checks how the path of the library is worked out from the module's path and an optional
 * quenta.config beside it, and how environment variables in that file are expanded. Each test
 * writes the file's raw bytes and calls Find, which turns a thrown error into its message, so that
 * paths and failures are compared alike as strings.
 */
#include "quenta_config.h"

#include <os/process.h>
#include <support/files.h>
#include <vyr/text/encoding.h>

#include <gmock/gmock.h>

#include <unistd.h>

namespace crypto::cryptolib {
namespace {

using testing::EndsWith;
using vyr::text::ToUtf16;

class QuentaConfig : public testing::Test
{
protected:
    // An empty file will do, as the library is only looked for here and never loaded.
    QuentaConfig() { test::WriteFile(library, ""); }

    /// The first two bytes are no byte-order mark here: they are skipped whatever they hold.
    void Configure(vyr::u16string_view text, const std::string& trailer = "") const
    {
        test::WriteFile(config, "##" + std::string(vyr::AsText(vyr::AsBytes(text))) + trailer);
    }

    /// The library's path, or the message of the failure.
    std::string Find() const
    try
    {
        return std::string(PathText(FindQuentaLibrary(ToUtf16(folder / "module.so"))));
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }

    const test::TempFolder folder;
    const std::string config = folder / "quenta.config";
    // The accented letter makes each lookup through this directory depend on a correct conversion
    // between UTF-8 and UTF-16.
    const std::string directory = folder / "líbs";
    const std::string library = directory + "/quenta_1_1.dll";
};

TEST_F(QuentaConfig, WithoutARegularFileTheLibraryIsBesideTheModule)
{
    // No library exists at this path, so the default is returned without a check that the file is
    // there.
    EXPECT_EQ(Find(), folder / "quenta_1_1.dll");

    Configure(ToUtf16(directory));
    ASSERT_EQ(rename(config.c_str(), (folder / "target").c_str()), 0);
    // The link leads to a valid configuration, yet the default still holds: a link is not
    // followed.
    ASSERT_EQ(symlink("target", config.c_str()), 0);
    EXPECT_EQ(Find(), folder / "quenta_1_1.dll");
}

TEST_F(QuentaConfig, NamesTheDirectory)
{
    os::SetVariable("QUENTA_TEST_HOME", folder.Path());
    for (const std::string& text : {directory, directory + "/", std::string("%QUENTA_TEST_HOME%/líbs")})
    {
        Configure(ToUtf16(text));
        EXPECT_EQ(Find(), library);
        Configure(ToUtf16(text), "x");
        EXPECT_EQ(Find(), library) << "an odd last byte is ignored";
    }
}

TEST_F(QuentaConfig, SizeIsBetween2And65536)
{
    for (const size_t size : {0, 1, 65537})
    {
        test::WriteFile(config, std::string(size, 'a'));
        EXPECT_EQ(Find(), "Quenta-loader: Invalid config file size");
    }
    // Two bytes pass the size check but leave no directory, so the bare file name is what gets
    // looked up.
    Configure(u"");
    EXPECT_THAT(Find(), EndsWith("invalid path: 'quenta_1_1.dll'. Error: 0x80010102 (File not found)"));
    // The largest size allowed: 2 + 32767 * 2 = 65536 bytes, so the complaint is about the path
    // and not the size.
    Configure(vyr::u16string_t(32767, u'a'));
    EXPECT_THAT(Find(), testing::StartsWith("Quenta-loader: Config file contains invalid path: 'aaa"));
}

TEST_F(QuentaConfig, SaysWhatIsWrongWithThePath)
{
    // The line break is not trimmed but becomes part of the directory's name, hence a missing path
    // rather than a missing file.
    Configure(ToUtf16(directory + "\n"));
    EXPECT_EQ(Find(), "Quenta-loader: Config file contains invalid path: '" + directory +
                          "\n/quenta_1_1.dll'. Error: 0x80010103 (Path not found)");

    // Writing a file below it makes quenta_1_1.dll a directory, which exists but is refused.
    test::WriteFile(folder / "other/quenta_1_1.dll/file", "");
    Configure(ToUtf16(folder / "other"));
    EXPECT_THAT(Find(), EndsWith("Error: 0x00000001 (False)"));

    // A lone surrogate has no UTF-8 form, so the message shows the path's bytes in hexadecimal:
    // 00d8 is the surrogate, 2f00 the slash and 7100 the q, low byte first.
    Configure(u"\xD800");
    EXPECT_THAT(Find(), testing::HasSubstr("invalid path: '00d82f007100"));

    // Cut at the NUL, the path would be that of the existing library and would pass.
    Configure(ToUtf16(library + '\0'));
    EXPECT_THAT(Find(), testing::HasSubstr("invalid path")) << "a NUL must not cut the file name off";

    os::SetVariable("QUENTA_TEST_EMPTY", "");
    Configure(u"%QUENTA_TEST_EMPTY%" + ToUtf16(directory));
    EXPECT_EQ(Find(), "Quenta-loader: Failed to expand environment variables in config");
}

TEST(QuentaVariables, AreExpandedOnceFromLeftToRight)
{
    os::SetVariable("QUENTA_A", "%QUENTA_B%");
    os::SetVariable("QUENTA_B", "b");
    // A name that is not set keeps both its percent signs and uses them up. In
    // %QUENTA_UNSET%QUENTA_B% the second sign closes the first name, so QUENTA_B% has no opening
    // sign left and stays. The empty name in %% behaves the same, and a value put in is not
    // searched again.
    const std::pair<vyr::u16string_view, vyr::u16string_view> cases[] = {
        {u"x%QUENTA_B%y%QUENTA_B%", u"xbyb"},
        {u"%QUENTA_A%", u"%QUENTA_B%"},
        {u"%QUENTA_UNSET%QUENTA_B%", u"%QUENTA_UNSET%QUENTA_B%"},
        {u"50%/dir", u"50%/dir"},
        {u"%%QUENTA_B%", u"%%QUENTA_B%"},
    };
    for (const auto& [text, expected] : cases)
    {
        vyr::u16string_t expanded;
        EXPECT_EQ(ExpandEnvironmentVariables(text, expanded), vyr::sOK);
        EXPECT_EQ(expanded, expected);
    }
}

} // namespace
} // namespace crypto::cryptolib
