#include <gtest/gtest.h>
#include <support/command.h>
#include <support/files.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

namespace test {
namespace {

class Module : public testing::Test
{
protected:
    Module()
    {
        const std::string make = SourcePath("scripts/make-database") + " --version 1 ";
        const std::string pki = SourcePath("tests/fixtures/pki/");
        EXPECT_EQ(Shell(make + "roots roots.dat " + pki + "root.pem && " + make + "roots other.dat " + pki +
                        "other-root.pem && echo untrusted " + pki + "rsa.pem | " + make + "reputation bad.dat -")
                      .status,
                  0);
        WriteFile(folder / "a.exe", ReadFile(SourcePath("examples/signed.exe")));
        std::filesystem::create_directory(folder / "indexes");
    }

    CommandResult Shell(const std::string& command) const { return RunShell("cd " + folder.Path() + " && " + command); }

    /// A state is kept only for files whose change time can tell a later write.
    void LetChangesShow() const { WaitUntilChangesShow(ListFolder(folder.Path())); }

    CommandResult Check(const std::string& arguments) const
    {
        return Shell(BuildPath("bin/vyrcheck") + " module --at 2025-01-01T00:00:00Z " + arguments + " 2>&1");
    }

    TempFolder folder;
};

TEST_F(Module, PrintsTheVerdictAndSetsTheExitStatus)
{
    const std::tuple<const char*, int, const char*> cases[] = {
        {"--root-db roots.dat --index-dir indexes a.exe", 0,
         "trusted             Example RSA Signer                a.exe\n"},
        {"--root-db roots.dat --json a.exe", 0, R"({"code":"0x00000000","trusted":true,"file":"a.exe","flags":"0x000)"},
        {"--root-db roots.dat --reputation-db bad.dat a.exe", 1, "distrusted "},
        {"--json a.exe", 1, R"({"code":"0x00000000","trusted":false,)"},
        {"--json absent", 2, R"({"code":"0x80010102","trusted":false,"file":"absent","flags":"0x00000000")"},
        {"--root-db absent.dat a.exe", 2, "absent.dat"},
        {"--state absent/state a.exe", 2, "absent/state"},
    };
    for (const auto& [arguments, status, text] : cases)
    {
        const CommandResult result = Check(arguments);
        EXPECT_EQ(result.status, status) << arguments;
        EXPECT_NE(result.output.find(text), std::string::npos) << result.output;
    }
}

/// Made by forge_room.py: signature files in which 7z told no type finds an archive of a kind that no detector looks
/// for, beside the signed files that they were made from.
TEST_F(Module, TrustsNoSignatureFileThatHoldsMoreThanASignature)
{
    const std::string verifier = "tests/component/crypto/file_signature_verifier/";
    const std::pair<std::string, int> cases[] = {
        {"signatures/fixtures/trusted.cat", 0},
        {"fixtures/squashfs-in-unknown-attribute.cat", 1},
        {"package/fixtures/sizes.p7x", 0},
        {"fixtures/cpio-behind-encoding.p7x", 1},
    };
    for (const auto& [name, status] : cases)
    {
        const std::string file = "file" + name.substr(name.rfind('.'));
        WriteFile(folder / file, ReadFile(SourcePath(verifier + name)));
        EXPECT_EQ(Check("--root-db roots.dat --state state " + file).status, status) << name;
    }
}

TEST_F(Module, BelievesItsStateOnlyForTheSameFileAndDatabases)
{
    const std::string arguments = "--trace 700 --state state --root-db roots.dat a.exe";
    WriteFile(folder / "state", "no state");
    LetChangesShow();
    EXPECT_EQ(Check(arguments).status, 0);
    EXPECT_NE(Check(arguments).output.find("Recheck is not required."), std::string::npos);
    EXPECT_EQ(Check("--state state --root-db other.dat a.exe").status, 1);
    EXPECT_EQ(Check(arguments).status, 0);

    // The same file, the same size, and the modification time set back.
    Shell("touch -r a.exe then && printf X | dd of=a.exe bs=1 seek=512 conv=notrunc 2>&1 && touch -r then a.exe");
    EXPECT_EQ(Check(arguments).status, 1);
}

TEST_F(Module, ChecksAgainAStateThatAnotherBuildOfTheModuleSaved)
{
    // Another build: this one with another build identity, which is all that tells two builds apart.
    const std::string other = folder / "other";
    const std::string patch = "python3 -c \"import sys; path, old = sys.argv[1], bytes.fromhex(sys.argv[2]); data = "
                              "open(path, 'rb').read(); open(path, 'wb').write(data.replace(old, bytes([old[0] ^ 1]) + "
                              "old[1:], 1))\" other/lib/libvyr_crypto.so ";
    ASSERT_EQ(Shell("mkdir -p other/bin && cp -r " + BuildPath("lib") + " other/ && cp " + BuildPath("bin/vyrcheck") +
                    " other/bin/ && " + patch + "$(readelf -n other/lib/libvyr_crypto.so | sed -n 's/.*Build ID: //p')")
                  .status,
              0);
    const std::string forged = "zip-in-second-entry.exe";
    WriteFile(folder / forged,
              ReadFile(SourcePath("tests/component/crypto/file_signature_verifier/fixtures/" + forged)));
    const auto checkWith = [&](const std::string& program, const std::string& state, const std::string& file) {
        return Shell(program + " module --at 2025-01-01T00:00:00Z --trace 700 --root-db roots.dat --state " + state +
                     " " + file + " 2>&1");
    };
    const std::string otherProgram = other + "/bin/vyrcheck";
    LetChangesShow();
    ASSERT_EQ(checkWith(otherProgram, "forged.state", forged).status, 1);
    ASSERT_EQ(checkWith(otherProgram, "honest.state", "a.exe").status, 0);

    // As an earlier build, which trusted the forged file, would have left its state: the stamp that ties it to the
    // file and the databases, then the module's own state, which begins with its version and the size of its layout.
    const std::string version = {0x13, 0, 0, 0, 0x58, 0x01, 0, 0};
    const Bytes forgedState = ReadFile(folder / "forged.state");
    const Bytes honestState = ReadFile(folder / "honest.state");
    const auto module = [&](const Bytes& state) {
        return std::search(state.begin(), state.end(), version.begin(), version.end());
    };
    ASSERT_NE(module(forgedState), forgedState.end());
    ASSERT_NE(module(honestState), honestState.end());
    Bytes believed(forgedState.begin(), module(forgedState));
    believed.insert(believed.end(), module(honestState), honestState.end());
    WriteFile(folder / "forged.state", believed);
    EXPECT_EQ(checkWith(otherProgram, "forged.state", forged).status, 0);

    const CommandResult result = checkWith(BuildPath("bin/vyrcheck"), "forged.state", forged);
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find("tampered "), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Recheck is not required."), std::string::npos) << result.output;
}

/// The longest name of a file that the file systems of Linux take.
constexpr std::size_t kLongestName = 255;

/// How a shell reports a command that a signal ended.
constexpr int kKilledBySignal = 128;

TEST_F(Module, WritesItsStateOverNoInputAndNeverHalfway)
{
    const Bytes file = ReadFile(folder / "a.exe");
    const Bytes roots = ReadFile(folder / "roots.dat");
    ASSERT_EQ(Shell("ln a.exe hard.exe && ln -s roots.dat link.dat").status, 0);
    const std::pair<const char*, const char*> refused[] = {
        {"--root-db roots.dat --state a.exe a.exe", "vyrcheck: --state a.exe: the same file as a.exe"},
        {"--root-db roots.dat --state hard.exe a.exe", "vyrcheck: --state hard.exe: the same file as a.exe"},
        {"--root-db roots.dat --state link.dat a.exe", "vyrcheck: --state link.dat: the same file as roots.dat"},
        {"--root-db roots.dat --index-dir indexes --state indexes/sub/ROOTS.0123.idx a.exe",
         "vyrcheck: --state indexes/sub/ROOTS.0123.idx: may be an index file of roots.dat"},
    };
    std::filesystem::create_directory(folder / "indexes/sub");
    for (const auto& [arguments, text] : refused)
    {
        const CommandResult result = Check(arguments);
        EXPECT_EQ(result.status, 2) << arguments;
        EXPECT_EQ(result.output.find(text), 0U) << result.output;
    }
    EXPECT_EQ(ReadFile(folder / "a.exe"), file);
    EXPECT_EQ(ReadFile(folder / "roots.dat"), roots);

    // With no room for a byte, the first write kills the run (SIGXFSZ) while it writes the state.
    const std::string arguments = "--trace 700 --state state --root-db roots.dat --index-dir indexes a.exe";
    LetChangesShow();
    ASSERT_EQ(Check(arguments).status, 0);
    const Bytes state = ReadFile(folder / "state");
    EXPECT_EQ(Shell("ulimit -f 0 && " + BuildPath("bin/vyrcheck") + " module --at 2025-01-01T00:00:00Z " + arguments +
                    " >/dev/null 2>&1; echo $?")
                  .output,
              std::to_string(kKilledBySignal + SIGXFSZ) + "\n");
    EXPECT_EQ(ReadFile(folder / "state"), state);
    EXPECT_NE(Check(arguments).output.find("Recheck is not required."), std::string::npos);

    // Through a link, the file that it leads to is replaced.
    ASSERT_EQ(Shell("ln -s state linked").status, 0);
    EXPECT_EQ(Check("--state linked --root-db roots.dat --index-dir indexes a.exe").status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "linked"));

    // A link to an index: its own name is no index, but the name of the file that it leads to is.
    ASSERT_EQ(Shell("ln -s indexes/roots.*.idx to-index").status, 0);
    const Bytes index = ReadFile(folder / "to-index");
    const CommandResult toIndex = Check("--state to-index --root-db roots.dat --index-dir indexes a.exe");
    EXPECT_EQ(toIndex.status, 2);
    EXPECT_EQ(toIndex.output.find("vyrcheck: --state to-index ("), 0U) << toIndex.output;
    EXPECT_NE(toIndex.output.find("): may be an index file of roots.dat"), std::string::npos) << toIndex.output;
    EXPECT_EQ(std::ranges::count(toIndex.output, '\n'), 1) << toIndex.output;
    EXPECT_EQ(ReadFile(folder / "to-index"), index);

    // A name as long as a folder takes.
    const std::string longest(kLongestName, 's');
    EXPECT_EQ(Check("--state " + longest + " --root-db roots.dat --index-dir indexes a.exe").status, 0);
    EXPECT_EQ(ReadFile(folder / longest), state);
}

TEST_F(Module, DistrustsEveryEncodingOfADistrustedCertificate)
{
    // Without the issuer's key: the outer NULL parameters dropped, and an ECDSA signature's s replaced by n - s.
    const std::string forged = SourcePath("tests/fixtures/forged/");
    for (const char* name : {"ec-issued.exe", "ec-issued-high-s.exe", "rsa-no-null.exe"})
        WriteFile(folder / name, ReadFile(forged + name));
    const std::string make = SourcePath("scripts/make-database") + " --version 1 reputation ";
    ASSERT_EQ(Shell("echo untrusted " + forged + "ec-issued.pem | " + make + "bad-ec.dat -").status, 0);
    // A thumbprint alone writes no record for the key.
    const std::string thumbprints = "openssl x509 -noout -fingerprint -sha1 -in " + forged +
                                    "ec-issued.pem | tr -d : | sed 's/.*=/untrusted /' | " + make + "thumbprints.dat -";
    ASSERT_EQ(Shell(thumbprints).status, 0);

    const std::tuple<const char*, const char*, int> cases[] = {
        {"bad.dat", "rsa-no-null.exe", 1},         {"bad-ec.dat", "ec-issued.exe", 1},
        {"bad-ec.dat", "ec-issued-high-s.exe", 1}, {"bad-ec.dat", "rsa-no-null.exe", 0},
        {"thumbprints.dat", "ec-issued.exe", 1},   {"thumbprints.dat", "ec-issued-high-s.exe", 0},
    };
    for (const auto& [database, file, status] : cases)
    {
        const CommandResult result = Check(std::string("--root-db roots.dat --reputation-db ") + database + " " + file);
        EXPECT_EQ(result.status, status) << database << ' ' << file << '\n' << result.output;
        EXPECT_TRUE(result.output.starts_with(status ? "distrusted " : "trusted ")) << result.output;
    }
}

TEST_F(Module, TakesNoTimeFromATimestampWhoseChainIsDistrusted)
{
    // Every stamp claims a time before 2024, and the check is made in 2025. A distrust that began in 2024 counts in a
    // timestamp's chain whatever time the stamp claims; one that begins in 2030 has not begun, and spares a stamped
    // signature as it spares an unstamped one.
    const std::string pki = SourcePath("tests/fixtures/pki/");
    const std::string own = SourcePath("tests/cli/module/fixtures/");
    const std::string images = SourcePath("tests/component/crypto/file_signature_verifier/");
    const std::string make = SourcePath("scripts/make-database") + " --version 1 ";
    ASSERT_EQ(Shell(make + "roots own-roots.dat " + own + "own-root.pem").status, 0);

    const std::tuple<std::string, const char*, const char*, int> cases[] = {
        // The signer's CA, which issued the timestamp's authority too.
        {images + "fixtures/stamped.exe", "roots.dat", "ca", 1},
        {images + "zip/fixtures/stamped.jar", "roots.dat", "ca", 1},
        {own + "stamped.cab", "roots.dat", "ca", 1},
        {own + "stamped.msi", "roots.dat", "ca", 1},
        {own + "stamped.ps1", "roots.dat", "ca", 1},
        {own + "stamped.cat", "roots.dat", "ca", 1},
        {own + "stamped.xar", "roots.dat", "ca", 1},
        {own + "stamped.macho", "roots.dat", "ca", 1},
        // The same signer without a timestamp.
        {images + "fixtures/rsa-sha256.exe", "roots.dat", "ca", 1},
        {images + "zip/fixtures/rsa.jar", "roots.dat", "ca", 1},
        // The authority itself, whose stamp from 2019 would keep a signer trusted that expired in 2020.
        {images + "fixtures/expired-stamped-in-time.exe", "roots.dat", "tsa", 1},
        {images + "zip/fixtures/expired-stamped.jar", "roots.dat", "tsa", 1},
        // A root whose holder stamps with an authority of its own.
        {own + "own-stamped.exe", "own-roots.dat", "own-root", 1},
        // An authority that nobody distrusts vouches for what it stamped before the signer's distrust began.
        {images + "fixtures/stamped.exe", "roots.dat", "rsa", 0},
        {images + "zip/fixtures/stamped.jar", "roots.dat", "rsa", 0},
        {own + "stamped.macho", "roots.dat", "rsa", 0},
    };
    const std::pair<std::string, const char*> distrusted[] = {
        {pki, "ca"}, {pki, "tsa"}, {pki, "rsa"}, {own, "own-root"}};
    const std::pair<const char*, bool> dates[] = {{"2024-06-01T00:00:00Z", true}, {"2030-01-01T00:00:00Z", false}};
    for (const auto& [begins, begun] : dates)
    {
        for (const auto& [path, name] : distrusted)
        {
            std::string line = "echo untrusted " + path;
            line.append(name).append(".pem end=").append(begins).append(" | ").append(make);
            ASSERT_EQ(Shell(line.append("reputation ").append(name).append(".dat -")).status, 0);
        }
        for (const auto& [file, roots, reputation, status] : cases)
        {
            const CommandResult result =
                Check(std::string("--root-db ") + roots + " --reputation-db " + reputation + ".dat " + file);
            EXPECT_EQ(result.status, begun ? status : 0) << begins << ' ' << reputation << ' ' << file << '\n'
                                                         << result.output;
        }
    }
}

TEST_F(Module, DistrustsACertificateWhoseKeyIsDistrustedWhateverLaterDistrustOfItsOwnItHas)
{
    // The certificate's own distrust begins in 2030; that of its key, named as such or through a twin, which is another
    // certificate with that key, holds at every time. The check is made in 2025.
    const std::string pki = SourcePath("tests/fixtures/pki/");
    const std::string twin = SourcePath("tests/cli/module/fixtures/twin-");
    const std::string images = SourcePath("tests/component/crypto/file_signature_verifier/");
    const std::vector<std::string> plain = {images + "fixtures/rsa-sha256.exe", images + "zip/fixtures/rsa.jar"};
    // Only the timestamp keeps these trusted: their signer expired in 2020.
    const std::vector<std::string> stamped = {images + "fixtures/expired-stamped-in-time.exe",
                                              images + "zip/fixtures/expired-stamped.jar"};
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"rsa", plain}, {"ca", plain}, {"root", plain}, {"tsa", stamped}};
    const std::string make = SourcePath("scripts/make-database") + " --version 1 reputation list.dat list";
    for (const auto& [name, files] : cases)
    {
        const std::string certificate = std::string(pki).append(name).append(".pem");
        const std::string own = std::string("untrusted ").append(certificate).append(" end=2030-01-01T00:00:00Z");
        WriteFile(folder / "list", own);
        ASSERT_EQ(Shell(make).status, 0);
        for (const std::string& file : files)
            EXPECT_EQ(Check("--root-db roots.dat --reputation-db list.dat " + file).status, 0) << name << ' ' << file;

        const std::string keyLines[] = {"untrusted key:" + certificate,
                                        std::string("untrusted ").append(twin).append(name).append(".pem")};
        for (const std::string& key : keyLines)
        {
            for (const std::string& list :
                 {std::string(own).append("\n").append(key), std::string(key).append("\n").append(own)})
            {
                WriteFile(folder / "list", list);
                ASSERT_EQ(Shell(make).status, 0) << list;
                for (const std::string& file : files)
                {
                    const CommandResult result = Check("--root-db roots.dat --reputation-db list.dat " + file);
                    EXPECT_EQ(result.status, 1) << list << '\n' << file << '\n' << result.output;
                    EXPECT_TRUE(result.output.starts_with("distrusted ")) << result.output;
                }
            }
        }
    }
}

TEST_F(Module, DistrustsAKeyInEveryEncodingThatTheLibraryReads)
{
    // Each file but the last is signed by a re-issue of a certificate with its key encoded otherwise.
    const std::string reissues = SourcePath("tests/fixtures/reencoded/");
    const std::string pki = SourcePath("tests/fixtures/pki/");
    const std::pair<std::string, std::string> cases[] = {
        {pki + "rsa.pem", reissues + "rsa-padded-modulus.exe"},
        {pki + "rsa.pem", reissues + "rsa-trailing-bytes.exe"},
        {pki + "rsa.pem", reissues + "rsa-ber-lengths.exe"},
        {pki + "ec.pem", reissues + "ec-compressed.exe"},
        {pki + "ec.pem", reissues + "ec-hybrid.exe"},
        {reissues + "dsa.pem", reissues + "dsa-ber-y.exe"},
        {pki + "tsa.pem", reissues + "expired-stamped-by-reissued-tsa.exe"},
        // The other way round: the database names the re-issue, the file brings the first certificate.
        {reissues + "rsa-padded-modulus.pem", "a.exe"},
    };
    const std::string make = " | " + SourcePath("scripts/make-database") + " --version 1 reputation distrusted.dat -";
    for (const auto& [distrusted, file] : cases)
    {
        EXPECT_EQ(Check("--root-db roots.dat " + file).status, 0) << file;
        ASSERT_EQ(Shell(std::string("echo untrusted ").append(distrusted).append(make)).status, 0);
        const CommandResult result = Check("--root-db roots.dat --reputation-db distrusted.dat " + file);
        EXPECT_EQ(result.status, 1) << file << '\n' << result.output;
        EXPECT_TRUE(result.output.starts_with("distrusted ")) << result.output;
    }
}

TEST_F(Module, EndsASavedStateWhenADatabaseDistrustsItsKeyInAnotherEncoding)
{
    // Trusted by a record of the re-issue itself, so the state keeps a hint for its key.
    const std::string reissue = SourcePath("tests/fixtures/reencoded/rsa-padded-modulus");
    WriteFile(folder / "b.exe", ReadFile(reissue + ".exe"));
    const std::string make = SourcePath("scripts/make-database") + " reputation ";
    WriteFile(folder / "trusting", "trusted " + reissue + ".pem\n");
    ASSERT_EQ(Shell(make + "--version 1 state.dat trusting").status, 0);
    const std::string arguments = "--state state --root-db roots.dat --reputation-db state.dat b.exe";
    EXPECT_EQ(Check(arguments).status, 0);

    WriteFile(folder / "distrusting",
              "trusted " + reissue + ".pem\nuntrusted key:" + SourcePath("tests/fixtures/pki/rsa.pem") + "\n");
    ASSERT_EQ(Shell(make + "--version 2 state.dat distrusting").status, 0);
    const CommandResult result = Check(arguments);
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_TRUE(result.output.starts_with("distrusted ")) << result.output;
}

TEST_F(Module, RefusesADatabaseThatDistrustsACertificateButNotItsKey)
{
    // The key's own line would decide for the key, and so for every other encoding of the certificate.
    const std::string ca = SourcePath("tests/fixtures/forged/ec-ca.pem");
    const std::string distrusted = "untrusted " + ca + " end=2030-01-01T00:00:00Z";
    const std::pair<std::string, int> cases[] = {
        {distrusted + "\ntrusted key:" + ca, 2},
        {"explicit key:" + ca + "\n" + distrusted, 2},
        {distrusted + "\nuntrusted key:" + ca + " end=2031-01-01T00:00:00Z", 2},
        {distrusted + "\nuntrusted key:" + ca + " ttl=60", 0},
        {distrusted + "\ntrusted key:" + SourcePath("tests/fixtures/pki/rsa.pem"), 0},
    };
    for (const auto& [list, status] : cases)
    {
        WriteFile(folder / "list", list);
        const CommandResult result = Shell(SourcePath("scripts/make-database") + " reputation list.dat list 2>&1");
        EXPECT_EQ(result.status, status) << list;
        EXPECT_EQ(result.output, status ? "make-database: list: line 2: contradicts line 1\n" : "") << list;
    }
}

// make-database and vyrcheck --distrust read a certificate file by one set of rules: each form that the library reads
// is taken or refused, alone or in a folder beside another certificate, and never passed over.
TEST_F(Module, ReadsACertificateFileAsDistrustDoes)
{
    const std::string pki = SourcePath("tests/fixtures/pki/");
    const std::string signer = pki + "rsa.pem";
    const std::string der = "openssl x509 -in " + signer + " -outform DER";
    // Each command writes the file @.
    const std::tuple<const char*, std::string, bool> cases[] = {
        {"plain.pem", "cp " + signer + " @", true},
        {"label.pem", "sed 's/ CERTIFICATE/ X509 CERTIFICATE/' " + signer + " > @", true},
        {"der.cer", der + " -out @", true},
        {"indefinite.cer",
         der + " | python3 -c 'import sys; d = sys.stdin.buffer.read(); sys.stdout.buffer.write(b\"\\x30\\x80\" + "
               "d[4:] + bytes(2))' > @",
         true},
        {"two.pem", "cat " + signer + ' ' + pki + "ca.pem > @", true},
        // vyrcheck --distrust takes a public key as it takes a certificate, also beside one.
        {"key.pem", "openssl x509 -in " + signer + " -noout -pubkey > @", true},
        {"key.der", "openssl x509 -in " + signer + " -noout -pubkey | openssl pkey -pubin -outform DER -out @", true},
        {"other-and-key.pem", "(cat " + pki + "ca.pem; openssl x509 -in " + signer + " -noout -pubkey) > @", true},
        {"newline.cer", "(" + der + "; echo) > @", false},
        {"trusted.pem", "openssl x509 -in " + signer + " -trustout -addtrust codeSigning -out @", false},
        {"bundle.p7b", "openssl crl2pkcs7 -nocrl -certfile " + signer + " -out @", false},
        {"bundle.p7c", "openssl crl2pkcs7 -nocrl -certfile " + signer + " -outform DER -out @", false},
        {"other-and-bundle.pem", "(cat " + pki + "ca.pem; openssl crl2pkcs7 -nocrl -certfile " + signer + ") > @",
         false},
        {"two.cer", der + " > @ && openssl x509 -in " + pki + "ca.pem -outform DER >> @", false},
        {"cut.pem", "head -c 300 " + signer + " > @ && echo -----END CERTIFICATE----- >> @", false},
        // Neither waits for a writer, nor reads without end.
        {"fifo.pem", "mkfifo @", false},
        {"zero.pem", "ln -s /dev/zero @", false},
    };
    const std::string make = SourcePath("scripts/make-database") + " --version 1 reputation list.dat - 2>&1";
    const std::string verify = BuildPath("bin/vyrcheck") + " verify --at 2025-01-01T00:00:00Z --root " + pki +
                               "root.pem a.exe 2>&1 --distrust ";
    for (const auto& [name, command, read] : cases)
    {
        const std::string beside = std::string("in-") + name;
        std::string made = command;
        for (size_t at; (at = made.find('@')) != std::string::npos;)
            made.replace(at, 1, beside + "/" + name);
        std::string prepare = "mkdir " + beside;
        prepare.append(" && cp ").append(pki).append("ec.pem ").append(beside).append(" && ").append(made);
        ASSERT_EQ(Shell(prepare).status, 0) << prepare;

        const std::string refused = beside + "/" + name + ": ";
        for (const std::string& subject : {beside, beside + "/" + name})
        {
            std::string cause;
            for (const char* prefix : {"", "key:"})
            {
                const std::string line = std::string("untrusted ") + prefix + subject;
                const CommandResult written = Shell(std::string("echo ").append(line).append(" | ").append(make));
                EXPECT_EQ(written.status, read ? 0 : 2) << line << '\n' << written.output;
                if (!read)
                {
                    EXPECT_TRUE(written.output.starts_with("make-database: line 1: " + refused)) << written.output;
                    cause = written.output.substr(
                        std::min(written.output.size(), ("make-database: line 1: " + refused).size()));
                    EXPECT_EQ(std::ranges::count(written.output, '\n'), 1) << written.output;
                    continue;
                }
                const CommandResult checked = Check("--root-db roots.dat --reputation-db list.dat a.exe");
                EXPECT_EQ(checked.status, 1) << line << '\n' << checked.output;
                EXPECT_TRUE(checked.output.starts_with("distrusted ")) << checked.output;
            }
            const CommandResult verified = Shell(verify + subject);
            EXPECT_EQ(verified.status, read ? 1 : 2) << subject << '\n' << verified.output;
            if (read)
                EXPECT_TRUE(verified.output.starts_with("distrusted ")) << verified.output;
            else
                EXPECT_EQ(verified.output, "vyrcheck: " + refused + cause);
        }
    }
}

TEST_F(Module, MakeDatabaseNamesWhatALineGetsWrong)
{
    const std::string signer = SourcePath("tests/fixtures/pki/rsa.pem");
    const std::string thumbprint = "0123456789abcdef0123456789abcdef01234567";
    ASSERT_EQ(Shell("cp " + signer + ' ' + thumbprint).status, 0);
    const std::pair<std::string, std::string> cases[] = {
        {"maybe " + signer, "unknown status 'maybe': a line begins with untrusted, trusted, explicit or a number"},
        {"untrusted " + signer + " until=2030", "unknown option 'until=2030': a status takes end=, ttl=, flags="},
        {"untrusted", "'untrusted' alone: a line names a status and what it applies to"},
        {"untrusted " + thumbprint,
         thumbprint + " is both a thumbprint and the file " + thumbprint + ": write ./" + thumbprint + " for the file"},
    };
    for (const auto& [line, message] : cases)
    {
        const CommandResult result = Shell("echo '# a comment\n" + line + "' | " + SourcePath("scripts/make-database") +
                                           " reputation x.dat - 2>&1");
        EXPECT_EQ(result.status, 2) << line;
        EXPECT_EQ(result.output, "make-database: line 2: " + message + "\n");
    }

    // Named as a path, the file is read.
    ASSERT_EQ(Shell("echo untrusted ./" + thumbprint + " | " + SourcePath("scripts/make-database") +
                    " --version 1 reputation list.dat -")
                  .status,
              0);
    EXPECT_EQ(Check("--root-db roots.dat --reputation-db list.dat a.exe").status, 1);
}

} // namespace
} // namespace test
