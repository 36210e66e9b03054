#include <gtest/gtest.h>
#include <support/command.h>
#include <support/files.h>
#include <support/orders.h>

#include <cstring>
#include <filesystem>
#include <sstream>

namespace test {
namespace {

const std::string kFixtures = "tests/component/crypto/file_signature_verifier/";
const std::string kAnchored = "verify --at 2025-01-01T00:00:00Z --root " + SourcePath("examples/root.pem") + " ";

CommandResult
Vyrcheck(const std::string& arguments,
         const std::string& folder = SourcePath("tests/component/crypto/file_signature_verifier/fixtures"))
{
    return RunShell("cd " + folder + " && " + BuildPath("bin/vyrcheck") + " " + arguments + " 2>&1");
}

TEST(Verify, TrustsEveryExample)
{
    const CommandResult result = Vyrcheck(kAnchored + "--trust assembly-key.pem signed.*", SourcePath("examples"));
    EXPECT_EQ(result.status, 0) << result.output;
}

TEST(Verify, PrintsALineForEachFile)
{
    const CommandResult result = Vyrcheck("verify rsa-sha1.exe expired.exe --root " + SourcePath("examples/root.pem") +
                                          " stranger.exe unsigned.cab --at 2025-01-01T00:00:00Z");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "trusted             Example RSA Signer                rsa-sha1.exe\n"
                             "expired             Example Expired Signer            expired.exe\n"
                             "untrusted           Stranger                          stranger.exe\n"
                             "unsigned            -                                 unsigned.cab\n");
    // Flags that may skip a check leave the columns where they are.
    EXPECT_EQ(Vyrcheck("verify --flags 10 unsigned.cab").output,
              "unsigned            -                                 unsigned.cab\n");
}

TEST(Verify, TracesNoErrorForATrustedFile)
{
    // The host offers no verifier of raw external or ELF signatures of its own, which the module may do without.
    const CommandResult result = Vyrcheck("--trace 300 " + kAnchored + "signed.exe", SourcePath("examples"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "trusted             Example RSA Signer                signed.exe\n");
}

TEST(Verify, SaysOfATrustedFileThatNoListCleared)
{
    // A list whose authorityKeyIdentifier names another key than the CA's clears nothing: the file is trusted, as with
    // no list at all, but its line read "trusted" as if a list had cleared it, while chain says "revocation unknown".
    const std::string pki = SourcePath("tests/fixtures/pki/");
    const std::string verify = "verify --root " + pki + "root.pem --crl " + pki + "root.crl --crl ";
    const CommandResult result =
        Vyrcheck(verify + SourcePath("tests/fixtures/revocation/lists/clean-10-other-key-id.crl") + " rsa-sha256.exe");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, "trusted, no CRL     Example RSA Signer                rsa-sha256.exe\n");
    EXPECT_EQ(Vyrcheck(verify + pki + "ca.crl rsa-sha256.exe").output,
              "trusted             Example RSA Signer                rsa-sha256.exe\n");
}

/// A refusal says what was found, also of a signer whose revocation no list told, whose flags then hold
/// CrlRetrievalSkipped: each entry that a reader takes for another name or kind (a link, a device, outside the folder,
/// where another entry is, decoded otherwise, by a Unicode Path field or by its local header, in an APK's signing block
/// road), a record that only a reader from the start sees, an archive where a signature leaves room, in a signature
/// file, bytes other than zeros where only zeros may follow, and script text that is not its bytes, read tampered; an
/// entry that the signature does not cover reads untrusted, as the JAR rule has it, and unsupported where it is that of
/// a signer whose algorithm the module does not use (Ed25519 beside RSA). Only a chain of unknown
/// revocation reads "revocation unknown", with its cause on the line and in the JSON, and the columns stay in place.
TEST(Verify, SaysWhatARefusalFound)
{
    const TempFolder folder;
    Bytes padded = ReadFile(SourcePath(kFixtures + "zip/fixtures/rsa.jar"));
    padded.resize(padded.size() + 512);
    padded.back() = 1;
    WriteFile(folder / "padded.jar", padded);
    std::string script = ReadText(SourcePath(kFixtures + "script/fixtures/replacement.ps1"));
    WriteFile(folder / "ansi.ps1", script.replace(script.find("\xEF\xBF\xBD"), 3, "\x92"));

    const std::vector<std::pair<std::string, const char*>> files = {
        {SourcePath(kFixtures + "zip/fixtures/altered/signed-as-link.jar"), "tampered"},
        {SourcePath(kFixtures + "zip/fixtures/altered/signed-as-device.jar"), "tampered"},
        {SourcePath(kFixtures + "zip/fixtures/outside/parent.jar"), "tampered"},
        {SourcePath(kFixtures + "zip/fixtures/names/composed-twice.jar"), "tampered"},
        {SourcePath(kFixtures + "zip/fixtures/names/code-page.jar"), "tampered"},
        {SourcePath(kFixtures + "zip/fixtures/altered/signed-under-other-name.jar"), "tampered"},
        {SourcePath(kFixtures + "zip/fixtures/altered/signed-under-other-local-name.jar"), "tampered"},
        {SourcePath(kFixtures + "apk/fixtures/link-v2.apk"), "tampered"},
        {SourcePath(kFixtures + "zip/fixtures/altered/record-in-front.jar"), "tampered"},
        {SourcePath(kFixtures + "zip/fixtures/rooms/7z-in-end-comment.jar"), "tampered"},
        {SourcePath(kFixtures + "zip/fixtures/rooms/iso-in-stored-signature.msix"), "tampered"},
        {SourcePath(kFixtures + "zip/fixtures/rooms/tar-in-signature-block.jar"), "tampered"},
        {SourcePath(kFixtures + "fixtures/appended-zip.cab"), "tampered"},
        {folder / "padded.jar", "tampered"},
        {folder / "ansi.ps1", "tampered"},
        {SourcePath(kFixtures + "zip/fixtures/altered/added.jar"), "untrusted"},
        {SourcePath(kFixtures + "zip/fixtures/ed25519-and-rsa.jar"), "unsupported"},
        {SourcePath(kFixtures + "zip/fixtures/rsa.jar"), "trusted, no CRL"},
        {SourcePath("tests/fixtures/revocation/forgeries-left-out.exe"), "revocation unknown"},
    };
    const std::string pki = SourcePath("tests/fixtures/pki/");
    const std::string lists = SourcePath("tests/fixtures/revocation/lists/");
    std::string arguments = "verify --at 2025-01-01T00:00:00Z --root " + pki + "root.pem --crl " + pki +
                            "root.crl --crl " + lists + "clean-10-other-key-id.crl --crl " + lists +
                            "forgeries-compromise-damaged.crl";
    for (const auto& [file, word] : files)
        arguments += " " + file;

    const std::string cause = "a list of CN=Example Signing CA, O=Example Org names CN=Example Forgeries, O=Example "
                              "Org, and no key that the module validated verified it, so it may revoke it";
    std::istringstream lines(Vyrcheck(arguments).output);
    std::istringstream json(Vyrcheck("--json " + arguments).output);
    for (const auto& [file, word] : files)
    {
        std::string line;
        std::string object;
        ASSERT_TRUE(std::getline(lines, line) && std::getline(json, object)) << file;
        const std::string known = std::string(word) == "revocation unknown" ? " (" + cause + ")" : "";
        EXPECT_EQ(line, (word + std::string(20 - std::strlen(word), ' ')).append(line.substr(20, 34)) + file + known);
        EXPECT_EQ(line.substr(20, 8), "Example ") << line;
        EXPECT_EQ(object.find(R"("Failure")") != std::string::npos, std::string(word) == "tampered") << object;
        EXPECT_EQ(object.find(R"("NotSupported")") != std::string::npos, std::string(word) == "unsupported") << object;
        EXPECT_EQ(object.find(R"("revocationUnknown":")" + cause + "\"") != std::string::npos, !known.empty())
            << object;
    }
}

TEST(Verify, TracesEveryCodeWithItsText)
{
    // The module's trace printed the codes of its components as "Unknown result code".
    for (const auto& [arguments, text] :
         {std::pair<std::string, std::string>{kAnchored + "stranger.exe unsigned.cab", "0x80040005 (Untrusted)"},
          {"module --root-db rsa-sha1.exe rsa-sha1.exe", "0x8000000d (Not a database of a known format)"}})
    {
        const std::string trace = Vyrcheck("--trace 800 " + arguments).output;
        EXPECT_NE(trace.find(text), std::string::npos) << arguments;
        EXPECT_EQ(trace.find("Unknown result code"), std::string::npos) << trace;
    }
}

TEST(Verify, TellsASignerThatIsNotValidYetFromOneThatHasExpired)
{
    // The longest verdict keeps the signers in one column with the others.
    const std::string arguments =
        " --root " + SourcePath("examples/root.pem") + " rsa-sha1.exe expired.exe unsigned.cab";
    EXPECT_EQ(Vyrcheck("verify --at 2010-01-01T00:00:00Z" + arguments).output,
              "not yet valid       Example RSA Signer                rsa-sha1.exe\n"
              "not yet valid       Example Expired Signer            expired.exe\n"
              "unsigned            -                                 unsigned.cab\n");
    EXPECT_EQ(Vyrcheck("verify --at 2030-01-01T00:00:00Z" + arguments).output,
              "trusted             Example RSA Signer                rsa-sha1.exe\n"
              "expired             Example Expired Signer            expired.exe\n"
              "unsigned            -                                 unsigned.cab\n");
}

TEST(Verify, GoesOnAfterAFileThatCannotBeChecked)
{
    const CommandResult result = Vyrcheck(kAnchored + "--json absent stamped.exe");
    EXPECT_EQ(result.status, 2);
    for (const char* expected : {
             R"({"code":"0x80010102","trusted":false,"file":"absent","flags":"0x00000000","flagNames":[]})",
             "vyrcheck: absent: no such file\n",
             R"({"code":"0x00000000","trusted":true,"file":"stamped.exe","flags":"0x00029805","flagNames":["Signed",)",
             R"("signingTime":"2023-06-01T00:00:00Z")",
         })
        EXPECT_NE(result.output.find(expected), std::string::npos) << result.output;
}

TEST(Verify, LetsACatalogueVouchForAnUnsignedFile)
{
    const TempFolder catalogs;
    WriteFile(catalogs / "a.cat",
              ReadFile(SourcePath("tests/component/crypto/file_signature_verifier/signatures/fixtures/trusted.cat")));
    const std::string arguments = kAnchored + "--json --catalogs " + catalogs.Path();
    const CommandResult listed = Vyrcheck(arguments + " unsigned32.exe");
    EXPECT_NE(listed.output.find(R"("trusted":true,"file":"unsigned32.exe","flags":"0x00009105")"), std::string::npos)
        << listed.output;
    EXPECT_EQ(Vyrcheck(arguments + " unsigned.cab").status, 1);
}

TEST(Verify, NamesTheFilesOfTheCatalogueFolderThatAreNoCatalogue)
{
    // They were passed over in silence. A folder of catalogues may well hold a README, so the verdicts stay.
    const TempFolder catalogs;
    WriteFile(catalogs / "a.cat", ReadFile(SourcePath(kFixtures + "signatures/fixtures/trusted.cat")));
    WriteFile(catalogs / "README", "Catalogues of the example programs");
    WriteFile(catalogs / "empty.cat", "");
    WriteFile(catalogs / "inner/root.pem", ReadFile(SourcePath("examples/root.pem")));
    // The cache reads regular files alone, and enters folders also behind a link: a link to a catalogue, a FIFO and a
    // device are passed over, and none of them is opened, which would wait for ever.
    const TempFolder elsewhere;
    WriteFile(elsewhere / "b.cat", ReadFile(SourcePath(kFixtures + "signatures/fixtures/trusted.cat")));
    RunShell("ln -s " + elsewhere / "b.cat" + " " + catalogs / "linked.cat" + " && mkfifo " + catalogs / "fifo.cat" +
             " && ln -s /dev/zero " + catalogs / "zero.cat" + " && ln -s " + catalogs / "absent" + " " +
             catalogs / "dangling.cat" + " && ln -s " + catalogs / "inner" + " " + catalogs / "zfolder");
    const CommandResult result = Vyrcheck(kAnchored + "--catalogs " + catalogs.Path() + " unsigned32.exe");
    EXPECT_EQ(result.status, 0) << result.output;
    const std::string unfollowed = ": a link, which the catalogue cache does not follow to a file";
    for (const std::string& expected : {
             std::string("trusted             Example RSA Signer                unsigned32.exe\n"),
             "vyrcheck: " + catalogs / "README" + ": no catalogue: not PKCS #7 signed data in DER; passed over\n",
             "vyrcheck: " + catalogs / "empty.cat" + ": an empty file, which holds no catalogue; passed over\n",
             "vyrcheck: " + catalogs / "inner/root.pem" +
                 ": no catalogue: not PKCS #7 signed data in DER; passed over\n",
             "vyrcheck: " + catalogs / "linked.cat" + unfollowed + ": put the catalogue itself below the folder; " +
                 "passed over\n",
             "vyrcheck: " + catalogs / "fifo.cat" + ": not a regular file but a device, a FIFO or a socket; passed " +
                 "over\n",
             "vyrcheck: " + catalogs / "zero.cat" + unfollowed +
                 " (not a regular file but a device, a FIFO or a socket); passed over\n",
             "vyrcheck: " + catalogs / "dangling.cat" + unfollowed +
                 " (a link that leads to nothing, or round in a loop); passed over\n",
         })
        EXPECT_NE(result.output.find(expected), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("a.cat"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find(catalogs / "zfolder"), std::string::npos) << result.output;
}

TEST(Verify, TakesOddFileNamesAsTheyAre)
{
    const TempFolder folder;
    for (const char* name : {"[a,b]", "line\nbreak", "\xFF.exe"})
        WriteFile(folder / name, ReadFile(SourcePath("examples/signed.exe")));
    const CommandResult result = Vyrcheck(kAnchored + "*", folder.Path());
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("line?break\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("  \xFF.exe\n"), std::string::npos) << result.output;
    // Names are UTF-8 or bytes whatever the locale, that of a bare system too.
    EXPECT_EQ(Vyrcheck("--json " + kAnchored + "*", folder.Path()).output,
              Vyrcheck("--json " + kAnchored + "*", "'" + folder.Path() + "' && LC_ALL=C").output);
}

TEST(Verify, KeepsTheBytesOfANameThatIsNotUtf8InJson)
{
    const TempFolder folder;
    for (const char* name : {"\xFF\xFE.exe", "\u00E9.exe"})
        WriteFile(folder / name, ReadFile(SourcePath("examples/signed.exe")));
    const std::string output = Vyrcheck(kAnchored + "--json *.exe absent\xFF", folder.Path()).output;
    for (const char* expected : {"\"file\":\"\uFFFD\uFFFD.exe\",\"fileHex\":\"fffe2e657865\",\"flags\"",
                                 "\"file\":\"absent\uFFFD\",\"fileHex\":\"616273656e74ff\",\"flags\""})
        EXPECT_NE(output.find(expected), std::string::npos) << output;
    EXPECT_NE(output.find("\"file\":\"\u00E9.exe\",\"flags\""), std::string::npos) << output;
    EXPECT_NE(Vyrcheck("--help").output.find(R"(as in "fileHex")"), std::string::npos);
}

TEST(Verify, DoesNotTakeAnIllEncodedNameForItsLookAlike)
{
    const std::string fixtures = SourcePath("tests/component/crypto/file_signature_verifier/");
    const TempFolder folder;
    WriteFile(folder / "catalogs/a.cat", ReadFile(fixtures + "signatures/fixtures/trusted.cat"));
    WriteFile(folder / "\uFFFD.exe", ReadFile(fixtures + "fixtures/unsigned32.exe"));
    WriteFile(folder / "\xFF.exe", "listed nowhere");

    // With these flags the digest is taken from the file that the stream names.
    const std::string arguments = kAnchored + "--flags 500 --catalogs catalogs ";
    EXPECT_EQ(Vyrcheck(arguments + "\uFFFD.exe", folder.Path()).status, 0);
    EXPECT_NE(Vyrcheck(arguments + "\xFF.exe", folder.Path()).status, 0);
}

TEST(Verify, SetsTheExitStatus)
{
    const std::string pki = SourcePath("tests/fixtures/pki/");
    // Every file of a folder must hold what its option takes.
    const TempFolder crls;
    for (const char* name : {"ca.crl", "root.crl"})
        WriteFile(crls / name, ReadFile(pki + name));
    const std::pair<std::string, int> cases[] = {
        {"verify --help", 0},
        {"--version", 0},
        {"verify rsa-sha1.exe", 1},
        {"verify --at 2025-01-01T00:00:00Z --trust " + pki + "ec.pem --trust " + pki +
             "rsa.pem rsa-sha1.exe ec-sha1.exe",
         0},
        {kAnchored + "--distrust " + pki + "ca.pem rsa-sha1.exe", 1},
        {kAnchored + "--crl " + crls.Path() + " revoked.exe", 1},
        {kAnchored + "--flags 0x2 rsa-sha1.exe", 1},
        {"", 2},
        {kAnchored, 2},
        {kAnchored + "--flags z rsa-sha1.exe", 2},
        {kAnchored + "--crl make.sh rsa-sha1.exe", 2},
        {kAnchored + "--catalogs absent rsa-sha1.exe", 2},
        {"verify --at yesterday rsa-sha1.exe", 2},
        {"verify --root make.sh rsa-sha1.exe", 2},
    };
    for (const auto& [arguments, status] : cases)
    {
        const CommandResult result = Vyrcheck(arguments);
        EXPECT_EQ(result.status, status) << arguments << '\n' << result.output;
    }
}

TEST(Verify, PassesOverAFolderInsideOneOfRootsOrTrustedCertificates)
{
    const std::string pki = SourcePath("tests/fixtures/pki/");
    const TempFolder folder;
    WriteFile(folder / "roots/root.pem", ReadFile(SourcePath("examples/root.pem")));
    WriteFile(folder / "trusted/rsa.pem", ReadFile(pki + "rsa.pem"));
    for (const char* trust : {"roots", "trusted"})
        WriteFile(folder / trust + "/java/cacerts", "a store of another kind");

    const std::string verify = "verify --at 2025-01-01T00:00:00Z ";
    for (const std::string& arguments :
         {verify + "--root " + folder / "roots", verify + "--trust " + folder / "trusted"})
    {
        const CommandResult result = Vyrcheck(arguments + " rsa-sha1.exe");
        EXPECT_EQ(result.status, 0) << arguments << '\n' << result.output;
    }
}

TEST(Verify, TakesTheSystemsFolderOfCertificatesAsRoots)
{
    const std::string system = "/etc/ssl/certs";
    if (!std::filesystem::is_directory(system))
        GTEST_SKIP() << system << " is missing";
    // It holds certificates in PEM and, in a folder of its own, a store of another kind.
    for (const std::string& arguments : {"verify --root " + system + " rsa-sha1.exe",
                                         "chain --root " + system + " " + SourcePath("tests/fixtures/pki/server.pem")})
    {
        const CommandResult result = Vyrcheck(arguments);
        EXPECT_EQ(result.status, 1) << arguments << '\n' << result.output;
    }
}

TEST(Verify, DistrustsAKeyInEveryEncodingThatTheLibraryReads)
{
    // Each file is signed by a re-issue of a certificate with its key encoded otherwise, and is trusted as it stands.
    const std::pair<const char*, const char*> cases[] = {
        {"../pki/rsa.pem", "rsa-ber-lengths.exe rsa-long-modulus-length.exe rsa-padded-exponent.exe "
                           "rsa-padded-modulus.exe rsa-trailing-bytes.exe rsa-padded-modulus.msi"},
        {"../pki/ec.pem", "ec-compressed.exe ec-hybrid.exe ec-compressed.cab ec-hybrid.ps1"},
        {"dsa.pem", "dsa-ber-y.exe dsa-trailing-y.exe"},
        // Listed in a catalogue that a re-issue signed.
        {"../pki/rsa.pem", "program.exe"},
        // Their chains bring the signing CA re-issued as a cross-certificate; the APK is signed by each scheme.
        {"../pki/ca.pem", "ca-padded-modulus.jar ca-padded-modulus.apk"},
        // The time-stamping authority vouches for the time at which the expired signer was valid.
        {"../pki/tsa.pem", "expired-stamped-by-reissued-tsa.exe"},
    };
    const std::string folder = SourcePath("tests/fixtures/reencoded");
    const TempFolder catalogs;
    WriteFile(catalogs / "a.cat", ReadFile(folder + "/rsa-padded-modulus.cat"));
    const std::string verify =
        "verify --at 2025-01-01T00:00:00Z --root ../pki/root.pem --catalogs " + catalogs.Path() + " ";
    for (const auto& [distrusted, files] : cases)
    {
        EXPECT_EQ(Vyrcheck(verify + files, folder).status, 0) << files;
        const CommandResult result = Vyrcheck(verify + "--distrust " + distrusted + " " + files, folder);
        EXPECT_EQ(result.status, 1) << result.output;
        std::istringstream lines(result.output);
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(line.starts_with("distrusted ")) << line;
    }
}

TEST(Verify, DistrustsEveryExampleByAReissueOfItsCa)
{
    // The CA's modulus has one leading zero byte too many; the strong name's key, another, has the same. The XAR
    // archive with an RSA signature brings its certificates in its table, not in a CMS signature.
    const std::string reissues = SourcePath("tests/fixtures/reencoded/");
    const CommandResult result =
        Vyrcheck(kAnchored + "--trust assembly-key.pem --distrust " + reissues + "ca-padded-modulus.pem --distrust " +
                     reissues + "identity-padded-modulus.pem signed.* ../" + kFixtures + "xar/fixtures/rsa.xar",
                 SourcePath("examples"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output.find("\ntrusted"), std::string::npos) << result.output;
    EXPECT_FALSE(result.output.starts_with("trusted")) << result.output;
}

TEST(Verify, TakesNoTimeFromAReissueOfADistrustedTimeStampingAuthority)
{
    // Each expired signer was stamped by the authority while it was valid; the distrust names the authority's re-issue.
    const std::string reissues = SourcePath("tests/fixtures/reencoded/");
    const CommandResult result = Vyrcheck(kAnchored + "--distrust " + reissues + "tsa-padded-modulus.pem " + reissues +
                                              "expired-stamped-by-tsa.exe zip/fixtures/expired-stamped.jar "
                                              "fixtures/expired-stamped-in-time.exe",
                                          SourcePath(kFixtures));
    EXPECT_EQ(result.status, 1);
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.starts_with("distrusted ")) << line;
}

TEST(Verify, TakesNoTimeFromATimeStampingAuthorityRevokedForWhatMayBeACompromise)
{
    // The authority was revoked on 2024-06-01, after it stamped each file; the expired signers were stamped in time.
    const std::string pki = SourcePath("tests/fixtures/pki/");
    std::string arguments = "verify --at 2025-01-01T00:00:00Z --root " + pki + "root.pem --crl " + pki + "root.crl";
    for (const char* format : {"cab", "cat", "macho", "msi", "ps1", "xar"})
        arguments.append(" tests/cli/module/fixtures/stamped.").append(format);
    for (const char* file : {"zip/fixtures/expired-stamped.jar", "zip/fixtures/stamped.jar",
                             "fixtures/expired-stamped-in-time.exe", "fixtures/stamped.exe"})
        arguments.append(" ").append(kFixtures).append(file);

    // The last: a list that says superseded, given before a later one that says keyCompromise.
    for (const auto& [reason, verdict] :
         {std::pair<std::string, const char*>{"keyCompromise", "revoked "},
          {"unexplained", "revoked "},
          {"superseded", "trusted "},
          {"superseded.crl --crl " + pki + "tsa-revoked-keyCompromise-later", "revoked "}})
    {
        const std::string crl = std::string(" --crl ").append(pki).append("tsa-revoked-").append(reason).append(".crl");
        const CommandResult result = Vyrcheck(arguments + crl, SourcePath("."));
        EXPECT_EQ(result.status, std::string_view(verdict) == "trusted " ? 0 : 1) << reason;
        std::istringstream lines(result.output);
        size_t count = 0;
        for (std::string line; std::getline(lines, line); ++count)
            EXPECT_TRUE(line.starts_with(verdict)) << reason << ": " << line;
        EXPECT_EQ(count, 10U) << reason << ": " << result.output;
    }
}

TEST(Verify, JudgesTheSignerAtTheTimeOfTheCheckWhereItsTimeStampingAuthorityIsOfUnknownRevocation)
{
    // The signers were stamped in 2023 by the authority; the lists (stamps.py) revoke "rsa" for a compromise of its key
    // in 2024. Where lists of the authority's CA speak of it and none clears it, being out of date or naming it without
    // a signature that verifies, the stamps give no time: "rsa" is revoked, the expired signer expired.
    const std::string lists = SourcePath("tests/fixtures/revocation/lists/");
    std::string arguments = "verify --at 2025-01-01T00:00:00Z --root " + SourcePath("tests/fixtures/pki/root.pem") +
                            " --crl " + SourcePath("tests/fixtures/pki/root.crl");
    std::vector<std::pair<std::string, bool>> files;
    for (const char* format : {"cab", "cat", "macho", "msi", "ps1", "xar"})
        files.emplace_back(std::string("tests/cli/module/fixtures/stamped.") + format, false);
    for (const auto& [file, expired] : {std::pair<const char*, bool>{"zip/fixtures/expired-stamped.jar", true},
                                        {"zip/fixtures/stamped.jar", false},
                                        {"fixtures/expired-stamped-in-time.exe", true},
                                        {"fixtures/stamped.exe", false}})
        files.emplace_back(kFixtures + file, expired);

    for (const auto& [crls, unknown] :
         {std::pair<std::string, bool>{"stamps-signer-compromised-outdated.crl", true},
          {"stamps-signer-compromised.crl --crl " + lists + "stamps-tsa-held-damaged.crl", true},
          // A current list of the CA clears the authority, so the stamps give their time, and a list of the CA's name
          // that no key of it signed and that names nobody (unverified.py) changes nothing.
          {"stamps-signer-compromised.crl", false},
          {"stamps-signer-compromised.crl --crl " + lists + "unverified-clean.crl", false}})
    {
        std::string command = arguments + " --crl " + lists + crls;
        for (const auto& file : files)
            command.append(" ").append(file.first);
        const CommandResult result = Vyrcheck(command, SourcePath("."));
        std::istringstream lines(result.output);
        size_t count = 0;
        for (std::string line; std::getline(lines, line); ++count)
        {
            ASSERT_LT(count, files.size()) << result.output;
            const char* verdict = !unknown ? "trusted " : files[count].second ? "expired " : "revoked ";
            EXPECT_TRUE(line.starts_with(verdict)) << crls << ": " << line;
        }
        EXPECT_EQ(count, files.size()) << crls << ": " << result.output;
    }
}

TEST(Verify, CountsAReasonThatMayBeACompromiseInAnyListAndAnyOrder)
{
    // The authority stamped each file before it was revoked on 2024-06-01, so its reason decides.
    const std::string pki = SourcePath("tests/fixtures/pki/");
    std::string files;
    for (const char* format : {"cab", "macho", "msi", "ps1"})
        files.append(" tests/cli/module/fixtures/stamped.").append(format);
    files.append(" ").append(kFixtures).append("fixtures/stamped.exe");
    files.append(" ").append(kFixtures).append("zip/fixtures/stamped.jar");
    const std::string signedByRsa = " " + kFixtures + "fixtures/rsa-sha256.exe";

    const struct
    {
        std::vector<std::string> crls;
        std::string files;
        const char* verdict;
    } cases[] = {
        // Issued at the same time, superseded in one and keyCompromise in the other.
        {{"crls/tsa-same-time-superseded.crl", "crls/tsa-same-time-keyCompromise.crl"}, files, "revoked "},
        // One list that names the authority twice.
        {{"crls/tsa-listed-twice-superseded-first.crl"}, files, "revoked "},
        {{"crls/tsa-listed-twice-compromise-first.crl"}, files, "revoked "},
        {{"crls/tsa-same-time-superseded.crl", "tsa-revoked-superseded.crl"}, files, "trusted "},
        // A delta list revokes the signer, with its complete list or without.
        {{"crls/ca-delta.crl", "crls/ca-base.crl"}, signedByRsa, "revoked "},
        {{"crls/ca-delta.crl"}, signedByRsa, "revoked "},
        // The signer, revoked after the stamps, counts as revoked from the invalidity date that its entry gives.
        {{"crls/rsa-invalid-since-2022.crl"}, files, "revoked "},
        {{"crls/rsa-invalid-since-2022.crl", "crls/rsa-invalid-since-none.crl"}, files, "revoked "},
        {{"crls/rsa-invalid-since-2023-12.crl"}, files, "trusted "},
        {{"crls/rsa-invalid-since-none.crl"}, files, "trusted "},
        // Every entry of a list is read: the first names the list's own issuer, the second revokes.
        {{"crls/ca-names-itself-tsa.crl"}, files, "revoked "},
        {{"crls/ca-names-itself-rsa.crl"}, signedByRsa, "revoked "},
        {{"crls/ca-names-other-rsa.crl"}, signedByRsa, "revoked "},
        {{"crls/root-names-itself-ca.crl"}, files + signedByRsa, "revoked "},
        {{"crls/ca-indirect-back-rsa.crl"}, signedByRsa, "revoked "},
        {{"crls/ca-indirect-other-rsa.crl"}, signedByRsa, "trusted "},
    };
    for (const auto& test : cases)
    {
        GiveInEveryOrder("--crl", pki, test.crls, [&](const std::string& crls) {
            std::string arguments = "verify --at 2025-01-01T00:00:00Z --root ";
            arguments.append(pki).append("root.pem --crl ").append(pki).append("root.crl").append(crls);
            const CommandResult result = Vyrcheck(arguments.append(test.files), SourcePath("."));
            std::istringstream lines(result.output);
            size_t count = 0;
            for (std::string line; std::getline(lines, line); ++count)
                EXPECT_TRUE(line.starts_with(test.verdict)) << crls << ": " << line;
            EXPECT_EQ(count, std::count(test.files.begin(), test.files.end(), ' ')) << crls << result.output;
        });
    }
}

TEST(Verify, CountsAListSignedByTheIssuersKeyWhicheverCertificateOfThatKeyTheChainHolds)
{
    // Each chain holds a twin of the signing CA, of its name and key, whose keyUsage lacks cRLSign; the CA's own lists
    // revoke the signer, and the time-stamping authority for a compromise of its key. openssl verify -crl_check and
    // osslsigncode refuse the lists (error 35) and the files with them.
    const std::string pki = SourcePath("tests/fixtures/pki/");
    const TempFolder catalogs;
    WriteFile(catalogs / "a.cat", ReadFile(SourcePath("tests/fixtures/revocation/revoked-by-twin.cat")));
    const std::string arguments = "verify --at 2025-01-01T00:00:00Z --root " + pki + "root.pem --crl " + pki +
                                  "root.crl --crl " + pki + "ca.crl --catalogs " + catalogs.Path() + " ";
    const std::pair<std::string, const char*> cases[] = {
        {"tests/fixtures/revocation/revoked-by-twin.exe", "revoked "},
        {"tests/fixtures/revocation/revoked-by-twin.cab", "revoked "},
        {"tests/fixtures/revocation/revoked-by-twin.p7x", "revoked "},
        {kFixtures + "fixtures/unsigned32.exe", "revoked "},
        {"--crl " + pki + "tsa-revoked-keyCompromise.crl tests/fixtures/revocation/stamped-by-twin-tsa.exe",
         "revoked "},
        // Revoked after it stamped the file, and not for what may be a compromise.
        {"--crl " + pki + "tsa-revoked-superseded.crl tests/fixtures/revocation/stamped-by-twin-tsa.exe", "trusted "},
    };
    for (const auto& [files, verdict] : cases)
    {
        const CommandResult result = Vyrcheck(arguments + files, SourcePath("."));
        EXPECT_TRUE(result.output.starts_with(verdict)) << files << ": " << result.output;
    }
}

TEST(Verify, TakesNoCertificateThatRepeatsAnExtensionForACa)
{
    // Not a CA by its first basicConstraints, a CA by its second; the other CA comes from the same script.
    const CommandResult result =
        Vyrcheck("verify --at 2025-01-01T00:00:00Z --root ../pki/root.pem under-repeating-ca.exe "
                 "ec-issued.exe",
                 SourcePath("tests/fixtures/forged"));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("invalid             Example Under Repeating CA"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("\ntrusted             Example EC-Issued Signer"), std::string::npos) << result.output;
}

TEST(Verify, CallsAFileWhoseCheckAFlagSkippedNotFullyChecked)
{
    // One byte changed in the content of each; the last signer is revoked by the lists.
    const TempFolder folder;
    for (const auto& [name, offset] :
         {std::pair<const char*, std::size_t>{"signed.exe", 201}, {"signed.msi", 4096}, {"signed.ps1", 5}})
    {
        Bytes content = ReadFile(SourcePath("examples/") + name);
        content.at(offset) ^= 1;
        WriteFile(folder / "tampered-" + name, content);
    }
    const std::string pki = SourcePath("tests/fixtures/pki/");
    for (const char* name : {"ca.crl", "root.crl"})
        WriteFile(folder / "crls/" + name, ReadFile(pki + name));
    WriteFile(folder / "revoked.exe", ReadFile(SourcePath(kFixtures + "fixtures/revoked.exe")));

    const std::string tampered = " tampered-signed.exe tampered-signed.msi tampered-signed.ps1";
    const std::pair<std::string, const char*> cases[] = {
        {tampered, "tampered "},
        {"--flags 10" + tampered, "not fully checked "},
        {"--flags 0x18" + tampered, "not fully checked "},
        {"--flags 8 --crl crls revoked.exe", "not fully checked "},
        {"--crl crls revoked.exe", "revoked "},
        // A skipped check does not hide what the others found.
        {"--flags 8" + tampered, "tampered "},
        {"--flags 10 " + SourcePath("examples/signed.exe"), "not fully checked "},
    };
    for (const auto& [arguments, verdict] : cases)
    {
        const CommandResult result = Vyrcheck(kAnchored + arguments, folder.Path());
        EXPECT_EQ(result.status, 1) << arguments << '\n' << result.output;
        std::istringstream lines(result.output);
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(line.starts_with(verdict)) << arguments << ": " << line;
    }

    const CommandResult json = Vyrcheck(kAnchored + "--json --flags 18 tampered-signed.exe", folder.Path());
    EXPECT_NE(json.output.find(R"({"code":"0x00000000","trusted":false,"file":"tampered-signed.exe",)"),
              std::string::npos)
        << json.output;
    EXPECT_NE(json.output.find(R"("skippedChecks":["revocation","contentDigest"])"), std::string::npos) << json.output;
    EXPECT_EQ(Vyrcheck(kAnchored + "--json signed.exe", SourcePath("examples")).output.find("skippedChecks"),
              std::string::npos);

    const std::string help = Vyrcheck("verify --help").output;
    for (const char* flag :
         {" 1 looks in no catalogue", "; 8 skips the revocation check", "; 10 skips comparing the content",
          "; 200 skips validating the signer's certificates", "; 800 reads the file", "\"not fully checked\""})
        EXPECT_NE(help.find(flag), std::string::npos) << flag << '\n' << help;
}

} // namespace
} // namespace test
