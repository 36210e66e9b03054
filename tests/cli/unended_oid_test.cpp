// A signature with an object identifier whose last subidentifier does not end (tests/fixtures/elements/unend_oid.py
// makes it) is malformed in every format, as each format's own verifier, run here beside the module, finds it.
#include <gtest/gtest.h>
#include <support/command.h>
#include <support/files.h>

namespace test {
namespace {

const std::string kFixtures = SourcePath("tests/component/crypto/file_signature_verifier");
const std::string kRoot = SourcePath("tests/fixtures/pki/root.pem");
/// 2025-01-01, the time of the tests.
const std::string kTestTime = "1735689600";

struct FormatCase
{
    const char* form;
    const char* file;
    const char* oid; ///< The identifier, in the signature, that is left unended.
    /// Whether the format's own verifier trusts the file at `path`, which unend_oid.py wrote.
    bool (*verifierTrusts)(const std::string& path);
};

bool OsslsigncodeTrusts(const std::string& path)
{
    return RunShell("osslsigncode verify -CAfile " + kRoot + " -time " + kTestTime + " -in " + path +
                    " >/dev/null 2>&1")
               .status == 0;
}

/// jarsigner treats a JAR whose block it cannot parse as unsigned, and still exits with 0.
bool JarsignerTrusts(const std::string& path)
{
    return RunShell("jarsigner -verify " + path + " 2>&1 | grep -qx 'jar verified.'").status == 0;
}

bool OpensslCmsTrusts(const std::string& path)
{
    return RunShell("openssl cms -verify -inform DER -in " + path + ".p7s -content " + path +
                    ".cd -binary -purpose any -CAfile " + kRoot + " -attime " + kTestTime +
                    " -out /dev/null >/dev/null 2>&1")
               .status == 0;
}

const FormatCase kCases[] = {
    // digestAlgorithms of SignedData, which names the algorithms but decides nothing.
    {"pe", "fixtures/rsa-sha256.exe", "2.16.840.1.101.3.4.2.1", OsslsigncodeTrusts},
    {"jar", "zip/fixtures/rsa.jar", "2.16.840.1.101.3.4.2.1", JarsignerTrusts},
    // eContentType, id-data, of a code signature's CMS blob.
    {"mach-o", "mach_o/fixtures/one-directory", "1.2.840.113549.1.7.1", OpensslCmsTrusts},
};

bool ModuleTrusts(const std::string& path)
{
    return RunShell(BuildPath("bin/vyrcheck") + " verify --at 2025-01-01T00:00:00Z --root " + kRoot + " " + path +
                    " >/dev/null 2>&1")
               .status == 0;
}

TEST(UnendedOid, IsMalformedInEveryFormatAsItsOwnVerifierFindsIt)
{
    const TempFolder folder;
    for (const FormatCase& format : kCases)
    {
        SCOPED_TRACE(format.form);
        for (const std::string oid : {"-", format.oid})
        {
            SCOPED_TRACE(oid);
            const std::string path = folder / (std::string(format.form) + (oid == "-" ? "-as-made" : "-unended"));
            ASSERT_EQ(RunShell(SourcePath("tests/fixtures/elements/unend_oid.py") + " " + format.form + " " + oid +
                               " " + kFixtures + "/" + format.file + " " + path)
                          .status,
                      0);
            const bool trusted = format.verifierTrusts(path);
            // The file as it was made is trusted, by both.
            EXPECT_EQ(trusted, oid == "-");
            EXPECT_EQ(ModuleTrusts(path), trusted);
        }
    }
}

} // namespace
} // namespace test
