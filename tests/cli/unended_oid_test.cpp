// A signature with an object identifier whose last subidentifier does not end (tests/fixtures/elements/unend_oid.py
// makes it) is malformed in every format, as each format's own verifier, run here beside the module, finds it.
#include <gtest/gtest.h>
#include <support/command.h>
#include <support/files.h>

#include <filesystem>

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

bool ModuleTrusts(const std::string& path, const std::string& options = "")
{
    return RunShell(BuildPath("bin/vyrcheck") + " verify --at 2025-01-01T00:00:00Z --root " + kRoot + " " + options +
                    path + " >/dev/null 2>&1")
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

/// The member that the catalogue lists.
const std::string kMember = kFixtures + "/fixtures/unsigned32.exe";

/// osslsigncode reads a catalogue's list only to find a member in it.
bool OsslsigncodeFindsTheMember(const std::string& path)
{
    return RunShell("osslsigncode verify -CAfile " + kRoot + " -time " + kTestTime + " -catalog " + path + " -in " +
                    kMember + " >/dev/null 2>&1")
               .status == 0;
}

// Fields of the signed content that the module passes over: the signer wrote them, so the file is signed as it is.
const FormatCase kContentCases[] = {
    // The type of SpcIndirectDataContent's data: SpcPeImageData, SpcLink of a cabinet, SpcSipInfo of a package.
    {"pe", "fixtures/rsa-sha256.exe", "1.3.6.1.4.1.311.2.1.15", OsslsigncodeTrusts},
    {"embedded", "fixtures/rsa-sha256.cab", "1.3.6.1.4.1.311.2.1.25", OsslsigncodeTrusts},
    {"embedded", "msi/fixtures/metadata.msi", "1.3.6.1.4.1.311.2.1.30", OsslsigncodeTrusts},
    // The algorithm of a catalogue's members, in the list that openssl cms put in an octet string.
    {"cat", "../../../fixtures/cms/cat-der.cat", "1.3.6.1.4.1.311.12.1.2", OsslsigncodeFindsTheMember},
};

TEST(UnendedOid, IsMalformedInTheSignedContentWhereTheModuleDoesNotReadIt)
{
    for (const FormatCase& format : kContentCases)
    {
        SCOPED_TRACE(format.file);
        for (const std::string oid : {"-", format.oid})
        {
            SCOPED_TRACE(oid);
            const TempFolder folder;
            // Catalogues are known by their extension.
            const std::string path = folder / ("signed" + std::filesystem::path(format.file).extension().string());
            ASSERT_EQ(RunShell(SourcePath("tests/fixtures/elements/unend_oid.py") + " " + format.form + " " + oid +
                               " " + kFixtures + "/" + format.file + " " + path + " " +
                               SourcePath("tests/fixtures/pki/rsa.key"))
                          .status,
                      0);
            const bool trusted = format.verifierTrusts(path);
            EXPECT_EQ(trusted, oid == "-");
            EXPECT_EQ(ModuleTrusts(path), trusted);
            if (format.verifierTrusts == OsslsigncodeFindsTheMember)
            {
                EXPECT_EQ(ModuleTrusts(kMember, "--catalogs " + folder.Path() + " "), trusted);
            }
        }
    }
}

} // namespace
} // namespace test
