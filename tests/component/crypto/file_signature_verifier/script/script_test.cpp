// Signed scripts of every kind and encoding.
#include <support/command.h>
#include <support/verifier_harness.h>
#include <vyr/text/encoding.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using test::Verdict;

const Verdict kTrusted(vyr::sOK, 0x20005);
const Verdict kChanged(vyr::sFalse, 0x20061);
const Verdict kUnsigned(vyr::sFalse, 0);

std::string Script(const std::string& name)
{
    return test::ReadText(test::SourcePath("tests/component/crypto/file_signature_verifier/script/fixtures/" + name));
}

std::string Replaced(std::string text, std::string_view from, std::string_view to)
{
    return text.replace(text.find(from), from.size(), to);
}

std::string ToUtf16Le(const std::string& text)
{
    return std::string(vyr::AsText(vyr::AsBytes(vyr::text::ToUtf16(text).view())));
}

std::string SwapByteOrder(std::string text)
{
    for (std::size_t i = 0; i < text.size(); i += 2)
        std::swap(text[i], text[i + 1]);
    return text;
}

class ScriptTest : public testing::Test
{
protected:
    Verdict Verify(const std::string& content, std::string_view name)
    {
        return harness_.Verify(vyr::AsBytes(content), name).Masked();
    }

    test::VerifierHarness harness_;
};

TEST_F(ScriptTest, CoversTheTextOnBothSidesOfTheBlock)
{
    for (const std::string name :
         {"utf8.ps1", "utf8-bom.psm1", "utf16.psd1", "utf8.ps1xml", "utf16.ps1xml", "utf8.js", "utf8.vbs", "utf8.wsf"})
    {
        const std::string script = Script(name);
        EXPECT_EQ(Verify(script, name), kTrusted) << name;
        EXPECT_EQ(Verify(Replaced(script, "l", "L"), name), kChanged) << name;
        EXPECT_EQ(Verify(script + "xx", name), kChanged) << name;
    }
    EXPECT_EQ(Verify(Script("stranger.ps1"), "a.ps1"), Verdict(vyr::sFalse, 0x20041));
}

TEST_F(ScriptTest, DigestIgnoresTheEncoding)
{
    // Only PowerShell hashes the byte-order mark.
    for (const auto& [name, withMark] : {std::pair{"utf8.ps1", kChanged}, {"utf8.js", kTrusted}})
    {
        const std::string script = Script(name);
        const std::string marked = "\xEF\xBB\xBF" + script;
        EXPECT_EQ(Verify(ToUtf16Le(script), name), kTrusted) << name;
        EXPECT_EQ(Verify(SwapByteOrder(ToUtf16Le(script)), name), kTrusted) << name;
        EXPECT_EQ(Verify(marked, name), withMark) << name;
        EXPECT_EQ(Verify(SwapByteOrder(ToUtf16Le(marked)), name), withMark) << name;
    }
    EXPECT_EQ(Verify(Script("utf16.psd1") + "x", "a.psd1"), kUnsigned);
    // A malformed sequence must not pass for the character that it resembles.
    EXPECT_EQ(Verify(Replaced(Script("utf8.ps1"), "\xE2\x82\xAC", "\xE2\x82\x2C"), "a.ps1"), kChanged);
}

TEST_F(ScriptTest, TrustsOnlyTextThatIsItsBytes)
{
    // Each signed text holds U+FFFD, as malformed UTF-8 decodes: a copy with 0x92 in its place has the same digest,
    // which Windows PowerShell reads as ANSI, where it is a closing quote.
    for (const std::string name :
         {"replacement.ps1", "replacement.ps1xml", "replacement.js", "replacement.vbs", "replacement.wsf"})
    {
        const std::string script = Script(name);
        EXPECT_EQ(Verify(script, name), kTrusted) << name;
        for (const char* malformed : {"\x92", "\xEF\xBF", "\xED\xA0\x80", "\xC0\xA2", "\xF4\x90\x80\x80"})
            EXPECT_EQ(Verify(Replaced(script, "\xEF\xBF\xBD", malformed), name), kChanged) << name << malformed;
    }
}

/// What osslsigncode says of the file, at the time of the tests.
std::string OsslsigncodeVerdict(const std::string& script, std::string_view name)
{
    const test::TempFolder folder;
    test::WriteFile(folder / std::string(name), script);
    const std::string output = test::RunShell("osslsigncode verify -CAfile " + test::Pki("root.pem") +
                                              " -time 1735689600 -in " + folder / std::string(name) + " 2>&1")
                                   .output;
    return output.substr(output.find_last_of('\n', output.size() - 2) + 1);
}

/// The PowerShell script that has the digest of a script of another kind, which osslsigncode does not sign: its text,
/// what follows its block and the text's length in two code units, then the block. The fixtures' script signed it so.
std::string AsPowerShell(const std::string& script, std::u16string_view begin, std::u16string_view end,
                         std::u16string_view prefix)
{
    std::u16string text;
    for (std::size_t i = 0; i + 1 < script.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<std::uint8_t>(script[i]) |
                                             static_cast<std::uint8_t>(script[i + 1]) << 8));
    const std::size_t start = text.rfind(begin);
    const std::size_t linesEnd = text.find(end, start);
    // The mark, which these kinds do not hash.
    const std::u16string before = text.substr(1, start - 1);
    std::u16string powershell = before + text.substr(linesEnd + end.size());
    powershell += {static_cast<char16_t>(before.size()), static_cast<char16_t>(before.size() >> 16)};
    powershell += u"\r\n# SIG # Begin signature block\r\n";
    std::u16string_view lines = std::u16string_view(text).substr(start + begin.size(), linesEnd - start - begin.size());
    for (std::size_t lineEnd = 0; lineEnd != lines.npos; lines.remove_prefix(lineEnd + 2))
    {
        lineEnd = lines.find(u"\r\n");
        powershell.append(u"# ").append(lines.substr(prefix.size(), lineEnd - prefix.size())).append(u"\r\n");
        if (lineEnd == lines.npos)
            break;
    }
    powershell += u"# SIG # End signature block\r\n";
    return std::string(vyr::AsText(vyr::AsBytes(std::u16string_view(powershell))));
}

/// UTF-16 is hashed as its code units, so other bytes give another digest, and a lone surrogate, high or low, stands
/// for itself: osslsigncode verifies each (the other kinds by their PowerShell form), and so does the module. A lone
/// surrogate changed into U+FFFD, as .NET reads it, or into the other half, fails the digest.
TEST_F(ScriptTest, TrustsUtf16WhateverItsCodeUnits)
{
    const struct
    {
        const char* name;
        std::u16string_view begin, end, prefix;
    } kinds[] = {
        {"surrogate.ps1"},
        {"surrogate.ps1xml"},
        {"surrogate.js", u"\r\n// SIG // Begin signature block\r\n", u"\r\n// SIG // End signature block\r\n",
         u"// SIG // "},
        {"surrogate.vbs", u"\r\n'' SIG '' Begin signature block\r\n", u"\r\n'' SIG '' End signature block\r\n",
         u"'' SIG '' "},
        {"surrogate.wsf", u"\r\n<signature>\r\n", u"\r\n</signature>\r\n", u"** SIG ** "},
    };
    for (const auto& kind : kinds)
    {
        const std::string script = Script(kind.name);
        EXPECT_EQ(Verify(script, kind.name), kTrusted) << kind.name;
        if (kind.begin.empty())
            EXPECT_EQ(OsslsigncodeVerdict(script, kind.name), "Succeeded\n") << kind.name;
        else
            EXPECT_EQ(OsslsigncodeVerdict(AsPowerShell(script, kind.begin, kind.end, kind.prefix), "a.ps1"),
                      "Succeeded\n")
                << kind.name;

        const std::string_view high("\x00\xD8", 2), low("\x00\xDC", 2);
        const std::string_view lone = script.find(high) != script.npos ? high : low;
        ASSERT_EQ(script.find(lone) % 2, 0u) << kind.name;
        for (const std::string_view other : {std::string_view("\xFD\xFF"), lone == high ? low : high})
            EXPECT_EQ(Verify(Replaced(script, lone, other), kind.name), kChanged) << kind.name;
    }
    // A script that is UTF-16BE throughout, block included, as its mark says.
    EXPECT_EQ(Verify(SwapByteOrder(Script("surrogate.ps1")), "a.ps1"), kTrusted);
}

/// osslsigncode takes a script without the UTF-16LE mark for UTF-8: behind text in UTF-16BE it writes its block in
/// UTF-8, and it signs the UTF-8 reading of the bytes before the block, in which every malformed byte reads U+FFFD. So
/// it verifies other marks and other text with the same signature: C0 C1 or 80 80 for FE FF, and "₭" (20 AD) for "€"
/// (20 AC), which PowerShell runs as other text. What it signs is a text with two U+FFFD and a NUL before each letter,
/// which in valid UTF-8 is trusted. By its mark, as PowerShell reads it, the file is UTF-16BE, in which the block is no
/// comment: the module finds no signature in it, and says why in its trace.
TEST_F(ScriptTest, ReadsUtf16BeByItsMark)
{
    const std::string script = Script("utf16be.ps1");
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD", kTwoReplacements = "\xEF\xBF\xBD\xEF\xBF\xBD";
    // Each holds osslsigncode's block as it wrote it.
    const struct
    {
        const char* change;
        std::string file;
        Verdict verdict;
    } files[] = {
        {"none", script, kUnsigned},
        {"another character", Replaced(script, "\x20\xAC", "\x20\xAD"), kUnsigned},
        {"C0 C1 for the mark", Replaced(script, "\xFE\xFF", "\xC0\xC1"), kChanged},
        {"80 80 for the mark", Replaced(script, "\xFE\xFF", "\x80\x80"), kChanged},
        {"the signed text", Replaced(Replaced(script, "\xFE\xFF", kTwoReplacements), "\xAC", kReplacement), kTrusted},
    };
    for (const auto& [change, file, verdict] : files)
    {
        EXPECT_EQ(OsslsigncodeVerdict(file, "a.ps1"), "Succeeded\n") << change;
        EXPECT_EQ(Verify(file, "a.ps1"), verdict) << change;
    }
    // Without the mark, the UTF-8 reading is another text.
    EXPECT_NE(OsslsigncodeVerdict(script.substr(2), "a.ps1"), "Succeeded\n");
    EXPECT_EQ(Verify(script.substr(2), "a.ps1"), kChanged);

    const std::string said = "the script holds a signature block in UTF-8";
    harness_.host.GetTracer().StartWatching(said);
    EXPECT_EQ(Verify(script, "a.ps1"), kUnsigned);
    EXPECT_TRUE(harness_.host.GetTracer().StopWatching().starts_with(said));
}

TEST_F(ScriptTest, LengthPinsTheBlock)
{
    const std::string script = Replaced(Script("utf8.wsf"), "</job>", "");
    EXPECT_EQ(Verify(Replaced(script, "hello", "hello</job>"), "a.wsf"), kChanged);
}

TEST_F(ScriptTest, WithoutALengthTheBlockComesLast)
{
    for (const std::string name : {"utf8.ps1", "utf8.ps1xml"})
    {
        const std::string script = Script(name);
        const std::size_t blockStart = script.find("\r\n\r\n") + 2;
        const std::string moved = Replaced(script.substr(0, blockStart), "hello", script.substr(blockStart) + "hello");
        EXPECT_EQ(Verify(moved, name), kChanged) << name;
    }
}

TEST_F(ScriptTest, NothingHidesInTheBlock)
{
    const std::string script = Script("utf8.ps1");
    const std::pair<const char*, const char*> cases[] = {
        {"# MII", "evil\r\n# MII"},
        {"# MII", "# \nevil\r\n# MII"},
        {"# MII", "# \revil   \r\n# MII"},
        {"# MII", "# ====\r\n# MII"},
        {"# MII", "# AMII"},
        {"\r\n# SIG # End", "\r\n# \r\n# SIG # End"},
        {"# SIG # End", "# SIG # end"},
    };
    for (const auto& [from, to] : cases)
        EXPECT_EQ(Verify(Replaced(script, from, to), "a.ps1"), kUnsigned) << to;
    EXPECT_EQ(Verify(Replaced(Script("utf8.ps1xml"), "\r\n<!-- MII", "\r\n<!-- \r\n<!-- MII"), "a.ps1xml"), kUnsigned);

    // The last begin marker opens the block, so what follows an earlier one is content.
    const std::string begin = "\r\n# SIG # Begin signature block\r\n";
    EXPECT_EQ(Verify(Replaced(script, begin, begin + "evil" + begin), "a.ps1"), kChanged);
}

TEST_F(ScriptTest, ACatalogueVouchesForThePlainBytes)
{
    const std::string fixtures =
        test::SourcePath("tests/component/crypto/file_signature_verifier/signatures/fixtures/");
    const std::string listed = test::ReadText(fixtures + "listed.txt");
    const test::TempFolder catalogues;
    test::WriteFile(catalogues / "trusted.cat", test::ReadFile(fixtures + "trusted.cat"));
    test::VerifierHarness harness({.roots = {test::Pki("root.pem")}, .catalogs = catalogues.Path()});
    EXPECT_TRUE(harness.Verify(vyr::AsBytes(listed), "a.ps1").IsTrusted());
    EXPECT_FALSE(harness.Verify(vyr::AsBytes(ToUtf16Le(listed)), "a.ps1").IsTrusted());
}

TEST_F(ScriptTest, DoesNotReadTheBlockOfAScriptThatIsTooLargeToHold)
{
    std::string script = Script("utf8.ps1");
    script.resize((32 << 20) + 1, ' ');
    EXPECT_EQ(Verify(script, "a.ps1"), kUnsigned);
}

TEST_F(ScriptTest, UnsignedScripts)
{
    EXPECT_EQ(Verify("", "a.ps1"), kUnsigned);
    EXPECT_EQ(Verify("\xFF\xFE", "a.ps1"), kUnsigned);
    EXPECT_EQ(Verify(Script("utf8.js"), "a.vbs"), kUnsigned);

    harness_.settings.flags.Set(filesystem_services::VerificationFlag::DontLookupEmbeddedSignature);
    EXPECT_EQ(Verify(Script("utf8.ps1"), "a.ps1"), kUnsigned);
}

} // namespace
