/*
 * Runs the built command line programs through the shell on input that they cannot check, and
 * expects exit status 2 and one line on standard error that names the input and the cause. The
 * fixture fills a temporary folder with unusable files before each test, and `Expect` makes it the
 * current folder, so that messages show short relative names. Tests that depend on a denied
 * permission drop root's capabilities first, and skip themselves where the denial cannot be
 * brought about.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <support/command.h>
#include <support/files.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace test {
namespace {

using testing::StartsWith;

/// The SHA-1 thumbprint of tests/fixtures/pki/rsa.pem, which signs the OVAL fixtures.
constexpr const char* kOvalSignerThumbprint = "f26da4f34b6947631938a3aebbf0f3f6cdf8ddd1";

/// The arguments, and how the one line on standard error begins after the program's name and ": ".
struct Case
{
    // Pasted into a shell command as it stands, so quotes, redirections and pipes in it work:
    // `verify ''` passes an empty argument, and `- < list.txt` feeds standard input. A path with a
    // space in it would need quotes of its own.
    std::string arguments;
    // Compared as a prefix, so it may stop where the rest does not matter to the case: "/dev/null:
    // not a regular file" leaves open what the program says after it.
    std::string message;
};

/// Every input of these is something that cannot be checked, for a reason that the user can mend.
class BadInput : public testing::Test
{
protected:
    // GoogleTest makes a new fixture for each test, so every test starts with a folder of its own
    // and may change modes or overwrite files in it. A failed `ASSERT` in here, or in
    // `MakeTrustFolders`, keeps the test's body from running.
    void SetUp() override
    {
        WriteFile(folder_ / "signed.exe", ReadFile(SourcePath("examples/signed.exe")));
        std::filesystem::create_directory(folder_ / "folder");
        // The target does not exist, so the link itself can be found but following it fails.
        std::filesystem::create_symlink("nowhere", folder_ / "link");
        // `/` binds tighter than `+`, so the path is joined first and then appended to the
        // command. Nothing ever writes to the FIFO: a program that opened it for reading in the
        // ordinary way would hang, so these cases also show that the file's type is looked at
        // first.
        ASSERT_EQ(RunShell("mkfifo " + folder_ / "fifo").status, 0);
        MakeTrustFolders();
    }

    /// Folders for the options that take one, each with a file that cannot be read as what the option takes.
    void MakeTrustFolders() const
    {
        const std::string pki = SourcePath("tests/fixtures/pki/");
        std::filesystem::create_directory(folder_ / "empty");
        // Text, not a database. Many cases name it only as an existing file, since they must be
        // refused for their options before it is opened; others expect it to be reported as
        // damaged.
        WriteFile(folder_ / "db.dat", "any file");
        WriteFile(folder_ / "nothing", "");
        // Only the start of the certificate's text is kept, so the PEM block begins but is not
        // complete.
        WriteFile(folder_ / "distrust/cut.pem", ReadText(pki + "ca.pem").substr(0, kCutPemSize));
        WriteFile(folder_ / "roots/root.pem", ReadFile(SourcePath("examples/root.pem")));
        // Makes one level only, so it relies on the line before having made "roots". The folder
        // then holds a good certificate beside a subfolder, which shows that the subfolder is
        // reported although something usable lies next to it.
        std::filesystem::create_directory(folder_ / "roots/more");
        // "nested" holds a folder and no file at all, which has a message different from that of
        // an empty folder.
        std::filesystem::create_directories(folder_ / "nested/more");
        WriteFile(folder_ / "garbage/ca.crl", "ca.crl was here");
        // The cases below change single bytes, which needs the binary form. The DER file itself
        // keeps its good content; what is changed are copies of it.
        ASSERT_EQ(RunShell("openssl crl -in " + pki + "ca.crl -outform DER -out " + folder_ / "ca.der").status, 0);
        Bytes der = ReadFile(folder_ / "ca.der");
        Bytes trailing = der;
        // Two bytes behind the end of the list, the number that the expected messages give. The
        // list in front of them is whole, so a reader that stopped at its end would notice
        // nothing.
        trailing.insert(trailing.end(), {0, 0});
        WriteFile(folder_ / "trailing.crl", trailing);
        // The same bytes as the file before, but inside a folder, because `--crl` takes either and
        // each way in must refuse them.
        WriteFile(folder_ / "trailing/ca.crl", trailing);
        // The first byte of DER is the outermost tag. A SET in place of the SEQUENCE leaves the
        // length and the content right, so nothing but the type of the object is wrong. `trailing`
        // was copied before this and keeps the proper tag.
        der[0] = kSetTag;
        WriteFile(folder_ / "set/ca.crl", der);

        const std::string oval = SourcePath("tests/component/crypto/file_signature_verifier/oval/fixtures/");
        // The root element has the right name and namespace, so this file passes the check that
        // "enveloped.xml" fails, and is refused only for the missing certificate.
        WriteFile(folder_ / "empty.xml", "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"/>");
        const std::string signature = ReadText(oval + "rsa.xml");
        // Cut from "<Signature" onwards, because an XML declaration in front of it could not stand
        // inside another element. The signature is complete, but no longer the root of its
        // document.
        WriteFile(folder_ / "enveloped.xml",
                  "<oval_definitions>" + signature.substr(signature.find("<Signature")) + "</oval_definitions>");
        // Spaces behind the root element are still well-formed XML, so the size is the one thing
        // wrong with this file.
        WriteFile(folder_ / "large.xml", signature + std::string(kLargeSignatureSize, ' '));
        // The text is cut into three: what precedes the first Reference, the references, and the
        // rest from the end of SignedInfo. The middle part is then written 17 times between the
        // other two, so the result stays well-formed and only the number of references grows.
        const std::size_t referenceStart = signature.find("<Reference");
        const std::size_t referenceEnd = signature.find("</SignedInfo>");
        std::string references = signature.substr(0, referenceStart);
        for (std::size_t i = 0; i < kManyReferences; ++i)
            references += signature.substr(referenceStart, referenceEnd - referenceStart);
        WriteFile(folder_ / "references.xml", references + signature.substr(referenceEnd));
    }

    // In characters of the PEM text. It must stay below the size of ca.pem, or the copy would be a
    // whole certificate and the case would show nothing.
    static constexpr std::size_t kCutPemSize = 600;
    /// More than the verifier reads of a signature, and more references than it follows.
    static constexpr std::size_t kLargeSignatureSize = std::size_t{2} << 20;
    static constexpr std::size_t kManyReferences = 17;
    // The DER tag of a SET; a revocation list is a SEQUENCE, whose tag is 0x30.
    static constexpr std::uint8_t kSetTag = 0x31;
    /// Larger than make-database takes as an input, and than the address space that it is run with to show that it
    /// does not read such a file, though Python and the cryptographic library fit in it.
    static constexpr std::uintmax_t kLargeInputSize = std::uintmax_t{600} << 20;
    // In KiB, as `ulimit -v` counts: about 195 MiB. That is less than the 600 MiB of the large
    // input and also less than the 256 MiB that make-database accepts, so reading up to that limit
    // before refusing would fail as well.
    static constexpr std::size_t kSmallAddressSpaceKiB = 200000;

    /// Runs each case in the folder with `program` in front, which defaults to vyrcheck; `name` is that of the
    /// program whose line it is, by default the last word of `program`.
    void Expect(const std::vector<Case>& cases, const std::string& program = BuildPath("bin/vyrcheck"),
                std::string name = "") const
    {
        // The whole command is treated as a path, whose file name is what follows the last slash:
        // "setpriv ... /build/bin/vyrcheck" gives "vyrcheck". A command without a program in
        // front, as in the cases that begin with `echo`, has no such word and must pass `name`.
        name = (name.empty() ? std::filesystem::path(program).filename().string() : name) + ": ";
        for (const Case& expected : cases)
        {
            // The order of the redirections matters: standard error first goes where standard
            // output leads, to the captured output, and only then is standard output discarded.
            // The other way round both would be lost. In a case with a pipe they apply to the last
            // command, which is the program under test.
            const CommandResult result =
                RunShell("cd " + folder_.Path() + " && " + program + " " + expected.arguments + " 2>&1 >/dev/null");
            // A pipeline's status is that of its last command, so this also judges the program
            // when `echo` or `cat` feeds it.
            EXPECT_EQ(result.status, 2) << expected.arguments;
            EXPECT_THAT(result.output, StartsWith(name + expected.message)) << expected.arguments;
            // Together with the check of the last character, one newline means exactly one
            // complete line: no usage text, no second message and no traceback behind the expected
            // beginning.
            EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
            EXPECT_TRUE(result.output.ends_with('\n')) << result.output;
        }
    }

    TempFolder folder_;
};

// Goes through the subcommands with the same few bad files, so that each way of reading a file
// must give the same words for the same cause. Where a case holds several bad inputs, it also
// fixes which of them is reported.
TEST_F(BadInput, ExitsWithOneLineThatNamesTheFileAndTheCause)
{
    const std::string folder = "folder: a folder, not a regular file";
    const std::string fifo = "fifo: not a regular file but a device, a FIFO or a socket";
    // Holds the required options, so that a case adds only what it is about. The root is one that
    // the subcommand accepts; without it the cases would stop at the root and never reach the file
    // that they name.
    const std::string qel = "qel --root " + SourcePath("tests/component/crypto/qel/fixtures/pki/root.der") +
                            " --purpose 1.3.6.1.4.1.41577.1800.1.1.1 ";
    // Forty zeros have the form of a SHA-1 thumbprint, 20 bytes in hexadecimal, so the option is
    // accepted and the program goes on to the files.
    const std::string oval = "oval --thumbprint " + std::string(40, '0') + " ";
    const std::string ovalSignature =
        SourcePath("tests/component/crypto/file_signature_verifier/oval/fixtures/rsa.xml");
    const std::string ovalContent =
        SourcePath("tests/component/crypto/file_signature_verifier/oval/fixtures/content.xml");
    // A file under /proc has the type of a regular file but reports a size of 0 and yields text
    // all the same, so the check of the type lets it through and only comparing the size with what
    // was read finds it out.
    const std::string proc = "/proc/self/status: its content does not have the size that it tells";
    // A certificate that can be read but has the wrong kind of key. The message names subject and
    // algorithm, so the user can see which certificate was meant.
    const std::string rsaRoot = "--root " + SourcePath("examples/root.pem") +
                                ": not a GOST certificate: the key of CN=Example Root,O=Example Org is rsaEncryption";
    // A state is refused before it is read when it could not be saved again, which root always can.
    const std::string procState = access("/proc/self/status", W_OK) == 0
                                      ? proc
                                      : "/proc/self/status: permission denied: this user may not write it";
    // The cases on index files use a state named after the database: "DB.0123.idx" belongs to
    // "db.dat" although the letters differ in case, and "db0123.idx" to "db". "./db.dat" beside
    // "db.dat" shows that files are compared by what they are and not by spelling, while two
    // absent names are reported as absent, not as one file given twice.
    Expect({
        {"verify folder", folder},
        {"verify fifo", fifo},
        {"verify /dev/null", "/dev/null: not a regular file"},
        {"verify absent", "absent: no such file"},
        {"verify signed.exe/absent", "signed.exe/absent: no such file: a folder on its path is missing or is a file"},
        {"verify ''", "'': an empty argument names no file"},
        {"verify link", "link: a link that leads to nothing, or round in a loop"},
        {"verify --at yesterday signed.exe", "--at yesterday: not a time such as 2020-01-01T00:00:00Z"},
        {"verify /proc/self/status", proc},
        {"verify --catalogs signed.exe signed.exe", "--catalogs signed.exe: a file, not a folder"},
        {"verify --crl fifo signed.exe", fifo},
        {"verify --root absent signed.exe", "absent: no such file"},
        {"hash --algorithm sha256 folder", folder},
        {"hash --algorithm sha256 /dev/zero", "/dev/zero: not a regular file"},
        {"hash --algorithm SHA256 signed.exe", "--algorithm SHA256: not one of md5, sha1, sha224, sha256, sha384, "
                                               "sha512, gost256 or gost512"},
        {"chain fifo", fifo},
        {"chain signed.exe", "signed.exe: holds no certificate, in PEM or DER"},
        // These named the server's certificate with 0x80000046 (Invalid argument).
        {"chain --host 'exa mple' " + SourcePath("tests/fixtures/pki/server.pem"),
         "--host exa mple: not a host name: it holds a space or a control character"},
        {"chain --host " + std::string(300, 'a') + " " + SourcePath("tests/fixtures/pki/server.pem"),
         "--host " + std::string(300, 'a') + ": longer than the 256 characters of the longest name"},
        // These read "wrong name", as though the server had sent the wrong certificate.
        {"chain --host www.example.test:443 " + SourcePath("tests/fixtures/pki/server.pem"),
         "--host www.example.test:443: not a host name: the character ':'"},
        {"chain --host /x " + SourcePath("tests/fixtures/pki/server.pem"), "--host /x: not a host name: the character"},
        {"chain --host a..b " + SourcePath("tests/fixtures/pki/server.pem"),
         "--host a..b: not a host name: an empty label"},
        {"chain --host -bad-.test " + SourcePath("tests/fixtures/pki/server.pem"),
         "--host -bad-.test: not a host name: a label that starts or ends with a hyphen"},
        {"chain --host 'ex*ample' " + SourcePath("tests/fixtures/pki/server.pem"),
         "--host ex*ample: not a host name: the character '*'"},
        {"chain folder", "folder: holds no certificate, in PEM or DER"},
        {"module folder", folder},
        {"module --root-db fifo signed.exe", fifo},
        {"module --root-db signed.exe signed.exe", "cannot open signed.exe: 0x8000000d (Not a database of a known "
                                                   "format)"},
        {"module --state folder signed.exe", folder},
        {"module --index-dir fifo --root-db signed.exe signed.exe", "fifo: not a folder"},
        {"module /proc/self/status", proc},
        {"module --state /proc/self/status signed.exe", procState},
        {oval + "folder signed.exe", folder},
        {oval + "signed.exe fifo", fifo},
        {oval + "/proc/self/status signed.exe", proc},
        {oval + ovalSignature + " /proc/self/status", proc},
        {"oval --thumbprint zz signed.exe signed.exe", "--thumbprint zz: not hexadecimal"},
        {"oval --thumbprint 00 signed.exe signed.exe",
         "--thumbprint 00: 2 hexadecimal digits, not the 40 of a SHA-1 thumbprint"},
        {"oval --thumbprint " + std::string(41, 'a') + " signed.exe signed.exe",
         "--thumbprint " + std::string(41, 'a') + ": 41 hexadecimal digits, not the 40 of a SHA-1 thumbprint"},
        {"package --p7x fifo --block-map signed.exe folder", fifo},
        {"package --p7x signed.exe --block-map signed.exe signed.exe", "signed.exe: a file, not a folder"},
        {"package --p7x signed.exe --block-map /proc/self/status folder", proc},
        {qel + "folder", folder},
        {qel + "/proc/self/status", proc},
        {qel + "--catalog /proc/self/status signed.exe", proc},
        {qel + "--revocation /proc/self/status signed.exe", proc},
        {qel + "--catalog fifo signed.exe", fifo},
        {qel + "--revocation folder signed.exe", folder},
        {"qel --root folder --purpose 1.2 signed.exe", "folder: holds no certificate, in PEM or DER"},
        {"qel --root " + SourcePath("examples/root.pem") + " --purpose 1.2 signed.exe", rsaRoot},
        {"bogus", "'bogus' is no subcommand: verify, chain, module, qel, package, oval, hash or password"},
        {"verify /proc/self/mem", "/proc/self/mem: it cannot be read from its start"},
        {"module /proc/self/mem", "/proc/self/mem: it cannot be read from its start"},
        {"verify --at '' signed.exe", "--at: an empty argument names nothing"},
        {"verify --catalogs '' signed.exe", "--catalogs: an empty argument names nothing"},
        {"module --index-dir '' --root-db db.dat signed.exe", "--index-dir: an empty argument names nothing"},
        {"module --root-db '' signed.exe", "--root-db: an empty argument names nothing"},
        // Written with '=', an empty value is as empty, and does not take the next argument for its own.
        {"verify --flags= signed.exe", "--flags: an empty argument names nothing"},
        {"verify --crl= signed.exe signed.exe", "--crl: an empty argument names nothing"},
        {"hash --algorithm= sha1 signed.exe", "--algorithm: an empty argument names nothing"},
        {"--trace 99999 verify signed.exe", "--trace: '99999' is not from 300 to 800"},
        {"module --index-dir absent --root-db db.dat signed.exe", "absent: no such folder"},
        {"module --state signed.exe signed.exe", "--state signed.exe: the same file as signed.exe"},
        {"module --root-db db.dat --reputation-db db.dat signed.exe",
         "db.dat: one file given as both the root database and the reputation database"},
        {"module --root-db db.dat --reputation-db ./db.dat signed.exe",
         "db.dat and ./db.dat: one file given as both the root database and the reputation database"},
        {"module --root-db db.dat --state ./db.dat signed.exe", "--state ./db.dat: the same file as db.dat"},
        {"module --root-db absent --reputation-db absent signed.exe", "absent: no such file"},
        {"module --root-db db.dat --state DB.0123.idx signed.exe",
         "--state DB.0123.idx: may be an index file of db.dat"},
        {"module --root-db db --state db0123.idx signed.exe", "--state db0123.idx: may be an index file of db"},
        {oval + "signed.exe " + ovalContent, "signed.exe: not XML"},
        {oval + "empty.xml " + ovalContent, "empty.xml: the signature holds no X509Certificate"},
        {oval + "enveloped.xml " + ovalContent, "enveloped.xml: its root element is not an XML Signature"},
        {oval + ovalContent + " " + ovalSignature, ovalContent + ": its root element is not an XML Signature"},
        {oval + "large.xml " + ovalContent, "large.xml: larger than the verifier will read as a signature"},
        {"oval --thumbprint " + std::string(kOvalSignerThumbprint) + " references.xml " + ovalContent,
         "references.xml: the signature has too many references"},
        {qel + "--root " + SourcePath("examples/root.pem") + " absent", rsaRoot},
        {qel + "--catalog nothing signed.exe", "--catalog nothing: an empty file, which holds no catalogue"},
        {qel + "--revocation nothing signed.exe",
         "--revocation nothing: an empty file, which holds no revocation database"},
        {qel + "absent", "absent: no such file"},
        {"password bogus", "'bogus' is no subcommand of password: evaluate or generate"},
    });
}

// Here the input is often nearly right: a database that is damaged beside one that is sound, a
// date that has the right form but does not exist, a file whose name looks like an option. The
// message must single out the wrong part.
TEST_F(BadInput, NamesWhatAUserGotWrongAndHowToMendIt)
{
    const std::string qelRoot = SourcePath("tests/component/crypto/qel/fixtures/pki/root.der");
    // Far more than the 255 bytes that Linux allows for one name, so the lookup fails for the
    // length and not because the file is absent.
    const std::string longName(5000, 'a');
    // The range begins one second after the start of 1601. The cases try the start itself, the
    // second before it, a year far below and one far above.
    const std::string range =
        ": outside the times that can be given, from 1601-01-01T00:00:01Z to 9999-12-31T23:59:59Z";
    // The file exists under this name, so a refusal can only come from the leading hyphen.
    WriteFile(folder_ / "-dash.exe", ReadFile(SourcePath("examples/signed.exe")));
    // A sound database to put beside the damaged "db.dat".
    ASSERT_EQ(RunShell(SourcePath("scripts/make-database") + " roots " + folder_ / "roots.dat " +
                       SourcePath("examples/root.pem"))
                  .status,
              0);
    // The first two cases swap the sound and the damaged database between the options, and both
    // must name "db.dat", so the message cannot depend on the option's position. 2025 is no leap
    // year: its 29 February has the right form but is refused like any other text that is not a
    // time.
    Expect({
        // Each said "cannot open roots.dat or db.dat".
        {"module --root-db roots.dat --reputation-db db.dat signed.exe",
         "cannot open db.dat: 0x8000000a (Damaged database)"},
        {"module --root-db db.dat --reputation-db roots.dat signed.exe",
         "cannot open db.dat: 0x8000000a (Damaged database)"},
        {"qel --root " + qelRoot + " --purpose notanoid signed.exe",
         "--purpose notanoid: not an object identifier in dotted decimal, such as 1.3.6.1.5.5.7.3.3"},
        {"qel --root " + qelRoot + " --purpose 1..2 signed.exe", "--purpose 1..2: not an object identifier"},
        {"verify -dash.exe", "'-dash.exe' is no option of verify: -- ends the options, so a file whose name begins "
                             "with '-' goes after it"},
        {"hash --algorithm md5 signed.exe -x", "'-x' is no option of hash: -- ends the options"},
        {"verify --", "FILE is required"},
        {"verify " + longName, longName + ": the name is too long: Linux takes at most 255 bytes between two slashes"},
        {"verify --at 0001-01-01T00:00:00Z signed.exe", "--at 0001-01-01T00:00:00Z" + range},
        {"verify --at 1600-12-31T23:59:59Z signed.exe", "--at 1600-12-31T23:59:59Z" + range},
        // The first instant stands for the machine's clock: taken, it judged a file by today's date.
        {"verify --at 1601-01-01T00:00:00Z signed.exe", "--at 1601-01-01T00:00:00Z" + range},
        {"verify --at 99999-01-01T00:00:00Z signed.exe", "--at 99999-01-01T00:00:00Z" + range},
        {"verify --at 2025-02-29T00:00:00Z signed.exe",
         "--at 2025-02-29T00:00:00Z: not a time such as 2020-01-01T00:00:00Z"},
    });
}

// An option counts as repeated wherever its values stand: before and after the subcommand, or on
// both sides of the file. Many of the values name files that do not exist, so the count must be
// checked before anything is opened.
TEST_F(BadInput, RefusesASecondValueOfAnOptionThatTakesOne)
{
    // Each took the last value, unseen: a second revocation database left the file trusted.
    const std::string qel = "qel --root " + SourcePath("tests/component/crypto/qel/fixtures/pki/root.der") +
                            " --purpose 1.3.6.1.4.1.41577.1800.1.1.1 ";
    // Used for both values of the first case: a repetition is refused even when the two agree.
    const std::string time = "2020-01-01T00:00:00Z";
    // Flags are read as hexadecimal: "1010" is 0x00001010, of which only 0x00001000 is complained
    // about, so the bit 0x10 is known. `qel` already carries a `--purpose`, which makes the one
    // added in its case the second.
    Expect({
        {"verify --at " + time + " --at " + time + " signed.exe", "--at: given 2 times, but it takes one value"},
        {"--trace 300 verify --trace 800 signed.exe", "--trace: given 2 times, but it takes one value"},
        {"verify --flags 10 signed.exe --flags 0", "--flags: given 2 times, but it takes one value"},
        // Taken without a word, these bits did what --help does not say.
        {"verify --flags 4 signed.exe", "--flags 0x00000004: 0x00000004 is no flag that --help names"},
        {"verify --flags 1010 signed.exe", "--flags 0x00001010: 0x00001000 is no flag that --help names"},
        {"verify --catalogs empty --catalogs folder signed.exe", "--catalogs: given 2 times"},
        {qel + "--revocation db.dat --revocation nothing signed.exe", "--revocation: given 2 times"},
        {qel + "--purpose 1.2 signed.exe", "--purpose: given 2 times"},
        {"module --state a --state b --state c signed.exe", "--state: given 3 times, but it takes one value"},
        {"module --root-db a --root-db b signed.exe", "--root-db: given 2 times"},
        {"chain --host a --host b signed.exe", "--host: given 2 times"},
        {"oval --thumbprint 00 --thumbprint 00 signed.exe signed.exe", "--thumbprint: given 2 times"},
        {"package --p7x a --p7x b --block-map c folder", "--p7x: given 2 times"},
        {"hash --algorithm md5 --algorithm sha1 signed.exe", "--algorithm: given 2 times"},
        {"password generate --length 8 --length 9", "--length: given 2 times"},
        // An option that may be repeated is not the fault when another is.
        {"verify --crl a --crl b --trace warning signed.exe", "--trace: 'warning' is not a valid number"},
    });
}

// A folder may hold many files, and one that cannot be used must end the run instead of being left
// out. The message therefore names the file inside the folder, or the folder when nothing in it
// can be used.
TEST_F(BadInput, StopsAtAFileOfAFolderThatCannotBeReadAsWhatItsOptionTakes)
{
    // Each of these was passed over, and the signer was trusted, not revoked or distrusted.
    const std::string anchored = "verify --at 2025-01-01T00:00:00Z --root " + SourcePath("examples/root.pem") + " ";
    // Programs whose signatures the verifier can judge. The fixed time and the root in `anchored`
    // remove other grounds for a refusal, so the result hangs on the list or the distrusted
    // certificate alone.
    const std::string fixtures = SourcePath("tests/component/crypto/file_signature_verifier/fixtures/");
    // Begins with a space because it follows the value of an option directly.
    const std::string revoked = " " + fixtures + "revoked.exe";
    // "roots" and "nested" differ in one point: the first has a file beside its subfolder and is
    // refused for the subfolder, the second has nothing but a folder and is refused for holding no
    // certificate. `chain` repeats two of the cases, since it takes `--crl` too.
    Expect({
        {anchored + "--distrust distrust " + fixtures + "rsa-sha1.exe",
         "distrust/cut.pem: a PEM block in it is cut short or damaged"},
        {anchored + "--crl garbage" + revoked, "garbage/ca.crl: holds no revocation list, in PEM or DER"},
        {anchored + "--crl set" + revoked, "set/ca.crl: holds no revocation list, in PEM or DER"},
        {anchored + "--crl trailing" + revoked,
         "trailing/ca.crl: 2 bytes follow the revocation list that it holds in DER, which allows none"},
        {anchored + "--crl trailing.crl" + revoked,
         "trailing.crl: 2 bytes follow the revocation list that it holds in DER, which allows none"},
        {"chain --crl trailing " + SourcePath("tests/fixtures/pki/server.pem"),
         "trailing/ca.crl: 2 bytes follow the revocation list"},
        {"verify --root empty signed.exe", "empty: holds no certificate, in PEM or DER: an empty folder"},
        {"verify --distrust empty signed.exe", "empty: holds no certificate or public key, in PEM or DER: an empty"},
        {"verify --crl empty signed.exe", "empty: holds no revocation list, in PEM or DER: an empty folder"},
        {"verify --distrust roots signed.exe", "roots/more: a folder inside a folder, whose files are not read"},
        {"verify --crl roots signed.exe", "roots/more: a folder inside a folder, whose files are not read"},
        {"chain --crl roots " + SourcePath("tests/fixtures/pki/server.pem"), "roots/more: a folder inside a folder"},
        {"verify --root nested signed.exe", "nested: holds no certificate, in PEM or DER: only folders"},
    });
}

// Covers three kinds of denial: a file that may not be read, a folder that may not be listed, and
// a folder in which no index may be created.
TEST_F(BadInput, SaysWhenTheUserMayNotReadAFile)
{
    WriteFile(folder_ / "unreadable.exe", ReadFile(SourcePath("examples/signed.exe")));
    // Without any mode bits not even the owner may read the file.
    std::filesystem::permissions(folder_ / "unreadable.exe", std::filesystem::perms::none);

    // Root reads any file, unless it gives up the capabilities that let it.
    const std::string asUser =
        geteuid() == 0
            ? "setpriv --inh-caps=-dac_override,-dac_read_search --bounding-set=-dac_override,-dac_read_search "
            : "";
    // Tries what the program will try, under the same prefix. The prefix is empty for an ordinary
    // user, and for root it takes away the two capabilities that override file modes.
    const std::string cat = "cd " + folder_.Path() + " && " + asUser + "cat unreadable.exe >/dev/null 2>&1";
    // The first command finds out whether the prefix works here at all, the second whether the
    // file can still be read in spite of its mode. In either case the expected denial could not
    // occur, so the test is skipped.
    if (RunShell(asUser + "true 2>/dev/null").status != 0 || RunShell(cat).status == 0)
        GTEST_SKIP() << "this user cannot be kept from reading a file";

    const std::string denied = "unreadable.exe: permission denied: this user may not read it";
    // Write permission alone does not allow listing, so "roots" exists but its files cannot be
    // found.
    std::filesystem::permissions(folder_ / "roots", std::filesystem::perms::owner_write);
    ASSERT_EQ(RunShell(SourcePath("scripts/make-database") + " --version 1 roots " + folder_ / "roots.dat " +
                       SourcePath("examples/root.pem"))
                  .status,
              0);
    // Copied before the folder is closed, since nothing could be added afterwards.
    WriteFile(folder_ / "locked/roots.dat", ReadFile(folder_ / "roots.dat"));
    // Reading and searching stay allowed, so the database in "locked" can be opened; creating its
    // index beside it is what fails.
    std::filesystem::permissions(folder_ / "locked",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // The index is tried in both places where it can go: in the folder that `--index-dir` names,
    // and by default beside the database. The message shows `*` for the part of its name that
    // varies.
    Expect({{"verify unreadable.exe", denied},
            {"hash --algorithm md5 unreadable.exe", denied},
            {"module unreadable.exe", denied},
            {"verify --root roots signed.exe", "roots: permission denied: this user may not list this folder"},
            {"module --index-dir locked --root-db roots.dat signed.exe",
             "locked/roots.*.idx: permission denied: this user may not create the index of roots.dat"},
            {"module --root-db locked/roots.dat signed.exe",
             "locked/roots.*.idx: permission denied: this user may not create the index of locked/roots.dat"}},
           asUser + BuildPath("bin/vyrcheck"));
    // Gives the owner full access again, without which the folders' contents could not be deleted.
    // The unreadable file needs no such change, because deleting depends on the folder's mode.
    for (const char* name : {"roots", "locked"})
        std::filesystem::permissions(folder_ / name, std::filesystem::perms::owner_all);
}

// Goes from the output to the input: first outputs that must not be replaced, then bad arguments
// and input files, then bad records on standard input, and last files too large for memory. The
// output's name alone can destroy something, hence the check of list.txt after the first group.
TEST_F(BadInput, MakeDatabaseExitsWithOneLineThatNamesTheOptionOrTheFileAndTheCause)
{
    const std::string root = SourcePath("examples/root.pem");
    WriteFile(folder_ / "same.pem", ReadFile(root));
    // With the symbolic link below, one file now has three names. Comparing names would miss that
    // the output is also the input; the files themselves have to be compared.
    std::filesystem::create_hard_link(folder_ / "same.pem", folder_ / "other-name.pem");
    std::filesystem::create_symlink("same.pem", folder_ / "link-to-same.pem");
    WriteFile(folder_ / "large.pem", "");
    // Extends the empty file without writing data, so on most Linux file systems it takes up
    // hardly any space although it reports 600 MiB.
    std::filesystem::resize_file(folder_ / "large.pem", kLargeInputSize);
    std::filesystem::create_directory(folder_ / "fifos");
    // Inside a folder, to show that files found by listing are checked for their type like those
    // named by the user.
    ASSERT_EQ(RunShell("mkfifo " + folder_ / "fifos/fifo").status, 0);
    // The type that counts is that of the target. Reading /dev/zero never reaches an end, so a
    // link taken for a file would keep the program reading.
    std::filesystem::create_symlink("/dev/zero", folder_ / "zero");
    // 0xE9 is é in Latin-1 but cannot end a UTF-8 text. "trusted caf" has 11 characters, so the
    // byte lies at offset 11, counted from 0, as the message says.
    WriteFile(folder_ / "latin1.txt", std::string("trusted caf\xe9"));
    // A valid list, so the cases that name it as output can fail for that reason only. Its content
    // is compared again afterwards.
    WriteFile(folder_ / "list.txt", "trusted " + root + "\n");
    std::filesystem::create_hard_link(folder_ / "list.txt", folder_ / "list-too.txt");
    std::filesystem::create_symlink("/dev/null", folder_ / "to-null");
    // The target is relative to the link's own folder, so it leads to the FIFO that `SetUp` made.
    std::filesystem::create_symlink("fifo", folder_ / "to-fifo");
    // Root may make a device node of its own; another user has only the link to one.
    const bool devices = RunShell("mknod " + folder_ / "null c 1 3").status == 0;
    // The start of a good record. Each case appends one field to it, so the message can only
    // concern that field.
    const std::string trusted = "echo trusted " + root;
    const std::string to = " | " + SourcePath("scripts/make-database") + " reputation x.dat -";
    const std::string fifo = "fifo: not a regular file but a device, a FIFO or a socket";
    const std::string noOutput = ": not a regular file but a device, a FIFO or a socket, which the database may not "
                                 "replace";
    // These replaced the FIFO or the device with a regular file, or standard input's file with the database.
    std::vector<Case> outputs = {
        {"roots fifo " + root, "fifo" + noOutput},
        {"roots to-null " + root, "to-null" + noOutput},
        {"roots to-fifo " + root, "to-fifo" + noOutput},
        {"reputation list.txt - < list.txt", "list.txt: the same file as standard input, which the database would "
                                             "replace"},
        {"reputation list-too.txt - < list.txt", "list-too.txt: the same file as standard input"},
    };
    // Making a device node takes a privilege that an ordinary user lacks; without it the case
    // would find no file called "null" and the tool would simply create one.
    if (devices)
        outputs.push_back({"roots null " + root, "null" + noOutput});
    Expect(outputs, SourcePath("scripts/make-database"));
    // A refusal that came after the output had been opened for writing would have emptied the
    // list, and the message alone would not show it.
    EXPECT_EQ(ReadText(folder_ / "list.txt"), "trusted " + root + "\n");
    // Each of these wrote over its input, waited for ever, grew without end, or exited with 1 and a line of Python's.
    Expect(
        {
            {"roots same.pem same.pem", "same.pem: an input, which the database would replace"},
            {"roots other-name.pem same.pem", "other-name.pem: the same file as the input same.pem, which the "
                                              "database would replace"},
            {"roots x.dat fifo", fifo},
            {"roots x.dat fifos", "fifos/" + fifo},
            {"roots x.dat zero", "zero: not a regular file but a device, a FIFO or a socket"},
            {"roots x.dat absent", "absent: no such file or directory"},
            // Read as the current folder, these made a database of whatever it held.
            {"roots x.dat ''", "'': an empty argument names no file"},
            {"roots '' " + root, "'': an empty argument names no file"},
            {"roots folder " + root, "folder: a folder, not a file that the database may replace"},
            // The user's link led to the database, and renaming onto the current folder named no folder.
            {"roots link-to-same.pem same.pem", "link-to-same.pem: the same file as the input same.pem, which the "
                                                "database would replace"},
            {"roots . " + root, ".: a folder, not a file that the database may replace"},
            {"--version notadate roots x.dat " + root,
             "--version notadate: not a time such as 2030-01-01T00:00:00Z, nor a number of 100 ns ticks since 1601"},
            {"--version 99999999999999999999999 roots x.dat " + root,
             "--version 99999999999999999999999: more ticks than the 64 bits of the field hold"},
            {"--version 99999-01-01T00:00:00Z roots x.dat " + root,
             "--version 99999-01-01T00:00:00Z: after 9999-12-31T23:59:59Z, the last time that can be written so"},
            {"--version -1 roots x.dat " + root, "--version -1: before 1601-01-01T00:00:00Z, where the ticks begin"},
            {"roots x.dat", "the following arguments are required: inputs (see --help)"},
            {"reputation x.dat absent", "absent: no such file or directory"},
            {"reputation x.dat latin1.txt", "latin1.txt: not UTF-8 text, at byte 11"},
            // These named the temporary file beside the output, or said that the output was missing.
            {"roots /proc/x.dat " + root, "/proc/x.dat: no file can be made in its folder, as under /proc and /sys"},
            {"roots absent/x.dat " + root, "absent/x.dat: no such folder"},
        },
        SourcePath("scripts/make-database"));
    // The cases are whole command lines, so no program stands in front and its name is passed
    // separately. Limits are tried one step beyond: 4294967296 is 2^32, one more than 32 bits
    // hold, and 256 is one more than a byte holds. "abc" has only hexadecimal digits but an odd
    // number of them. `cat /dev/zero` never ends by itself, so the tool must stop at its own
    // limit.
    Expect(
        {
            {trusted + " end=notadate" + to,
             "line 1: end=notadate: not a time such as 2030-01-01T00:00:00Z, nor a number of 100 ns ticks since 1601"},
            {trusted + " end=1600-12-31T23:59:59Z" + to,
             "line 1: end=1600-12-31T23:59:59Z: before 1601-01-01T00:00:00Z, where the ticks begin"},
            // An end of 0 is no end: the record would trust for ever.
            {trusted + " end=1601-01-01T00:00:00Z" + to,
             "line 1: end=1601-01-01T00:00:00Z: the first tick, which the database reads as no end"},
            {trusted + " end=0" + to, "line 1: end=0: the first tick, which the database reads as no end"},
            {trusted + " ttl=4294967296" + to, "line 1: ttl=4294967296: not a number of seconds from 0 to 4294967295"},
            {trusted + " ttl=-1" + to, "line 1: ttl=-1: not a number of seconds from 0 to 4294967295"},
            {trusted + " flags=zz" + to, "line 1: flags=zz: not a number from 0 to 4294967295"},
            // The second was written, and which of the two was meant cannot be told.
            {trusted + " ttl=1 ttl=2" + to, "line 1: ttl=2: ttl= is given twice"},
            {"echo 256 " + root + to, "line 1: status 256: not a number from 0 to 255"},
            {"echo trusted key:1:zz" + to,
             "line 1: key:1:zz: the key's bytes are not in hexadecimal, two digits a byte"},
            {"echo trusted key:1:abc" + to, "line 1: key:1:abc: the key's bytes are not in hexadecimal"},
            {"echo trusted key:4:00" + to, "line 1: key:4:00: kind 4 is none of 1 (RSA), 2 (DSA) or 3 (ECDSA)"},
            {"echo untrusted fifos" + to, "line 1: fifos/" + fifo},
            {"echo untrusted key:" + to, "line 1: '': an empty argument names no file"},
            {"echo untrusted zero" + to, "line 1: zero: not a regular file but a device, a FIFO or a socket"},
            {"cat /dev/zero" + to, "standard input: larger than 268435456 bytes, the most that an input may hold"},
        },
        "", "make-database");
    // Read whole before its size was known, a file larger than memory allows ended in a MemoryError.
    Expect({{"roots x.dat large.pem", "large.pem: larger than 268435456 bytes, the most that an input may hold"},
            {"reputation x.dat large.pem", "large.pem: larger than 268435456 bytes, the most that an input may hold"}},
           "ulimit -v " + std::to_string(kSmallAddressSpaceKiB) + "; " + SourcePath("scripts/make-database"),
           "make-database");
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // vyrcheck reads such a file whole, and said only "std::bad_alloc". A sanitizer reserves more than this limit.
    const std::string tooLarge = "large.pem: more than this process has the memory to read";
    // One option from each of three subcommands, so that running out of memory is reported with
    // the file's name whatever the file was wanted for.
    Expect({{"verify --distrust large.pem signed.exe", tooLarge},
            {"package --p7x large.pem --block-map signed.exe folder", tooLarge},
            {"module --state large.pem signed.exe", tooLarge}},
           "ulimit -v " + std::to_string(kSmallAddressSpaceKiB) + "; " + BuildPath("bin/vyrcheck"), "vyrcheck");
#endif
}

// A tool that opened its output for writing would follow the link and overwrite the file behind
// it. Here the link leads to a file that is no input, so it may be replaced; a link to an input is
// refused in the test before.
TEST_F(BadInput, MakeDatabaseReplacesALinkThatLeadsElsewhereAndNotWhatItLeadsTo)
{
    // Kept in memory to compare with at the end. It is a different certificate from the one that
    // goes into the database, so an overwritten file could not look unchanged.
    const Bytes elsewhere = ReadFile(SourcePath("tests/fixtures/pki/ca.pem"));
    WriteFile(folder_ / "elsewhere.pem", elsewhere);
    std::filesystem::create_symlink("elsewhere.pem", folder_ / "roots.dat");
    ASSERT_EQ(RunShell("cd " + folder_.Path() + " && " + SourcePath("scripts/make-database") + " roots roots.dat " +
                       SourcePath("examples/root.pem"))
                  .status,
              0);
    // A link that was still there would mean that the database had been written through it.
    EXPECT_FALSE(std::filesystem::is_symlink(folder_ / "roots.dat"));
    EXPECT_EQ(ReadFile(folder_ / "elsewhere.pem"), elsewhere);
}

// The tool writes a temporary file beside its output, and its name would tell the user nothing.
// The message must name the output that was asked for.
TEST_F(BadInput, MakeDatabaseNamesTheOutputThatItMayNotWrite)
{
    const std::string locked = folder_ / "locked";
    std::filesystem::create_directory(locked);
    // Searching is allowed, so the folder can be entered and the missing right to write is what
    // stops the tool.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const std::string asUser =
        geteuid() == 0
            ? "setpriv --inh-caps=-dac_override,-dac_read_search --bounding-set=-dac_override,-dac_read_search "
            : "";
    // An attempt that succeeds means that modes do not bind this user, as when capabilities
    // remain, and the case could not fail as expected.
    if (RunShell(asUser + "touch " + locked + "/x 2>/dev/null").status == 0)
        GTEST_SKIP() << "this user cannot be kept from writing in a folder";
    Expect({{"roots locked/x.dat " + SourcePath("examples/root.pem"),
             "locked/x.dat: permission denied: this user may not write a file in its folder"}},
           asUser + SourcePath("scripts/make-database"));
    // Restores write access, without which the folder could not be emptied.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

// Each of these read as permission denied, as no result code, or named the temporary file beside the output.
TEST_F(BadInput, NamesAFolderWhereNoFileCanBeMade)
{
    const std::string root = SourcePath("examples/root.pem");
    // A sound database, so that the program gets as far as creating the index, the step that has
    // to fail.
    ASSERT_EQ(
        RunShell(SourcePath("scripts/make-database") + " --version 1 roots " + folder_ / "roots.dat " + root).status,
        0);
    // Nobody can create files in /proc, not even root, so these cases need neither a prefix nor a
    // reason to skip.
    Expect({
        {"module --index-dir /proc --root-db roots.dat signed.exe",
         "/proc/roots.*.idx: no file can be made here, as under /proc and /sys: the index of roots.dat cannot be "
         "created in this folder"},
        {"module --state /proc/state signed.exe", "/proc/state: no file can be made in its folder, as under /proc"},
    });

    // A file system of its own, mounted read-only, in a mount namespace of a user namespace that any user may make.
    const std::string readOnly = "unshare --mount --map-root-user sh -c 'mount -t tmpfs -o ro none ro && ";
    // The mount point. The mount exists only in the namespace of the shell that makes it and
    // disappears with it, so each command mounts anew and nothing has to be unmounted.
    std::filesystem::create_directory(folder_ / "ro");
    // `readOnly` opens a single quote that it does not close; whatever is appended runs inside it
    // and must end with the quote, as "true'" does here. The trial tells whether this user may
    // make the namespaces and the mount.
    if (RunShell("cd " + folder_.Path() + " && " + readOnly + "true' 2>/dev/null").status != 0)
        GTEST_SKIP() << "this user may not mount a file system of its own";
    // `Expect` would put the arguments behind the closing quote, so these commands are run by
    // hand, and each message begins with the name of its program.
    for (const auto& [command, message] : std::vector<std::pair<std::string, std::string>>{
             {BuildPath("bin/vyrcheck") + " module --index-dir ro --root-db roots.dat signed.exe",
              "vyrcheck: ro/roots.*.idx: a read-only file system: the index of roots.dat cannot be created"},
             {BuildPath("bin/vyrcheck") + " module --state ro/state signed.exe",
              "vyrcheck: ro/state: a read-only file system, where no user may write it"},
             {SourcePath("scripts/make-database") + " roots ro/x.dat " + root,
              "make-database: ro/x.dat: read-only file system"},
         })
    {
        // The redirections stand behind the closing quote and so apply to everything inside it, in
        // the same order as in `Expect`.
        const CommandResult result =
            RunShell("cd " + folder_.Path() + " && " + readOnly + command + "' 2>&1 >/dev/null");
        EXPECT_EQ(result.status, 2) << command;
        EXPECT_THAT(result.output, StartsWith(message)) << command;
    }
}

// Runs a copy of the program from a folder that lacks the library, so the real build stays
// untouched and other tests can use it meanwhile.
TEST_F(BadInput, NamesTheCryptographicLibraryThatCannotBeLoaded)
{
    const std::string moved = folder_ / "moved";
    std::filesystem::create_directories(moved + "/bin");
    // The program looks for its libraries relative to itself, in "../lib", so the copy must have
    // the same two folders side by side.
    std::filesystem::create_directories(moved + "/lib");
    std::filesystem::copy(BuildPath("bin/vyrcheck"), moved + "/bin");
    // The program needs both of these to start at all. Copying only them leaves the cryptographic
    // library as the one that is absent.
    for (const char* library : {"libvyr_crypto.so", "libvyr_system_trust.so"})
        std::filesystem::copy(BuildPath("lib/") + library, moved + "/lib");

    // The path in the message contains "/bin/../lib/", which shows that the search began at the
    // copy and not at the original build. The file to verify is a good one, so nothing else could
    // make the program stop.
    Expect({{"verify signed.exe", "the module cannot start: Quenta-loader: Can't load quenta module: '" + moved +
                                      "/bin/../lib/quenta_1_1.dll'"}},
           moved + "/bin/vyrcheck");
}

} // namespace
} // namespace test
