// Verdicts on JARs and AppX packages, through the module.
#include "fixtures.h"

#include <support/command.h>
#include <support/verifier_harness.h>

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace test {
namespace {

using filesystem_services::VerificationFlag;

constexpr std::uint32_t kVerdictMask = 0x224F7;
const Verdict kTrusted(vyr::sOK, 0x29005);
const Verdict kTrustedByTimestamp(vyr::sOK, 0x29805);
const Verdict kExpired(vyr::sFalse, 0x29011);
const Verdict kUnknownRoot(vyr::sFalse, 0x21041);
const Verdict kTampered(vyr::sFalse, 0x29061);
/// An entry that the signature does not cover. One that a reader takes for another name or kind, or a record that only
/// a reader from the start sees, reads tampered: the signature covers other content than that reader gets.
const Verdict kNotCovered(vyr::sFalse, 0x29041);
/// The same where the entries not covered are those of a signer whose algorithm the module does not use.
const Verdict kNotCoveredUnsupported(vyr::sFalse, 0x2B041);
const Verdict kBroken(vyr::sFalse, 0x200A1);
const Verdict kMalformed(vyr::sFalse, 0x20081);
const Verdict kUnsupported(vyr::sFalse, 0x220A1);
const Verdict kUnsigned(vyr::sFalse, 0);

void ExpectVerdicts(std::initializer_list<std::pair<const char*, Verdict>> cases)
{
    VerifierHarness harness;
    for (const auto& [name, verdict] : cases)
        EXPECT_EQ(harness.Verify(Package(name)), verdict) << name;
}

Bytes WithChangedGreeting(const char* name)
{
    const Bytes package = Package(name);
    return Flipped(package, Find(package, kGreeting));
}

/// The checksum of an entry changed alike where it is stated before or after its data and in its central header, and
/// its content left as it was.
Bytes WithChangedChecksum(const char* name, std::uint32_t checksum)
{
    Bytes package = Package(name);
    Bytes stated(sizeof checksum);
    vyr::StoreLe<std::uint32_t>(stated, 0, checksum);
    for (int header = 0; header < 2; ++header)
        package = Flipped(package, Find(package, vyr::AsText(stated)));
    return package;
}

TEST(Jar, GetsTheVerdictOfItsBestSigner)
{
    ExpectVerdicts({
        {"rsa.jar", kTrusted},
        {"ec.jar", kTrusted},
        // jarsigner verifies an Ed25519 signer, whose algorithm the module does not use. Beside another signer, no
        // signer here accounts for its files, whose signature the module cannot check, and the verdict says why.
        {"ed25519.jar", kUnsupported},
        {"ed25519-and-rsa.jar", kNotCoveredUnsupported},
        {"sections.jar", kTrusted},
        {"embedded-content.jar", kTrusted},
        {"blank-names.jar", kTrusted},
        {"stamped.jar", kTrustedByTimestamp},
        {"expired-stamped.jar", kTrustedByTimestamp},
        {"expired.jar", kExpired},
        {"stranger.jar", kUnknownRoot},
        {"stranger-and-rsa.jar", kTrusted},
        {"grown-by-ec.jar", kTrusted},
        {"grown-by-stranger.jar", kTampered},
        {"unsigned.jar", kUnsigned},
    });
}

// What jarsigner -verify (or apksigner verify, of an APK) said of each, as the folder's make.sh recorded it.
std::vector<std::pair<std::string, std::string>> ReadJarsignerVerdicts(std::string_view folder = "forms")
{
    std::vector<std::pair<std::string, std::string>> verdicts;
    std::istringstream table(ReadText(ZipFixturePath(std::string(folder) + "/verdicts.tsv")));
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line))
        verdicts.emplace_back(line.substr(0, line.find('\t')), line.substr(line.find('\t') + 1));
    return verdicts;
}

// Each form that jarsigner writes by an option a user may give, and blocks that openssl cms made over its signature
// file, whole or in segments, with the file inside or beside.
TEST(Jar, TrustsWhatJarsignerVerifies)
{
    // Java's policy treats a JAR signed with SHA-1 as unsigned; SHA-1 signatures are trusted here as in every format.
    // Java verifies a block that carries a signature file whatever the one beside it holds; here the one beside must
    // be the one signed, or no signer accounts for it.
    const std::set<std::string> departures = {"cms-other.jar", "internal-other.jar"};
    VerifierHarness harness;
    const auto verdicts = ReadJarsignerVerdicts();
    ASSERT_EQ(verdicts.size(), 54u);
    for (const auto& [name, verdict] : verdicts)
    {
        const bool trusted = (verdict == "verified" || verdict == "weak") && !departures.contains(name);
        EXPECT_EQ(harness.Verify(Package("forms/" + name)).IsTrusted(), trusted) << name << ": " << verdict;
    }
}

// An entry whose manifest section, or whose section in the signature file, states a second digest beside the one
// jarsigner wrote, one of them wrong: Java refuses a JAR for any digest of an algorithm that it knows, and apksigner an
// APK for the strongest, whichever other digest holds.
TEST(Jar, IsRefusedForAnyDigestThatDiffers)
{
    // Java's policy passes over SHA-1 digests, and apksigner over those weaker than SHA-256 from version 24 on; here
    // each digest that is stated in an algorithm the judge knows must hold.
    const std::set<std::string> departures = {"sha-1-wrong.jar", "sha-1-wrong.apk"};
    VerifierHarness harness;
    const auto verdicts = ReadJarsignerVerdicts("digests");
    ASSERT_EQ(verdicts.size(), 16u);
    for (const auto& [name, verdict] : verdicts)
    {
        const bool trusted = verdict == "verified" && !departures.contains(name);
        EXPECT_EQ(harness.Verify(Package("digests/" + name)).IsTrusted(), trusted) << name << ": " << verdict;
    }
}

TEST(Jar, MayBePackedAnew)
{
    ExpectVerdicts({
        {"altered/harmless-additions.jar", kTrusted},
        {"altered/prefixed.jar", kTrusted},
        {"altered/padded.jar", kTrusted},
        {"altered/zip64.jar", kTrusted},
        {"altered/descriptors.jar", kTrusted},
        {"altered/zip64-descriptors-stated.jar", kTrusted},
        {"altered/same-other-name.jar", kTrusted},
    });
}

TEST(Jar, MustHoldExactlyTheSignedFiles)
{
    ExpectVerdicts({
        {"altered/changed.jar", kTampered},
        {"altered/zip64-changed.jar", kTampered},
        {"altered/expired-changed.jar", kTampered},
        {"altered/removed.jar", kTampered},
        {"altered/duplicate.jar", kTampered},
        {"altered/section-without-digest.jar", kTampered},
        {"altered/added.jar", kNotCovered},
        {"altered/folder-with-data.jar", kTampered},
        {"altered/entry-beyond-count.jar", kNotCovered},
        {"altered/other-archive-appended.jar", kNotCovered},
        {"altered/other-records-in-front.jar", kNotCovered},
        {"altered/in-comment-of-other-archive.jar", kNotCovered},
        {"altered/unsigned-under-other-name.jar", kTampered},
        {"altered/signed-under-other-name.jar", kTampered},
        {"altered/nameless.jar", kTampered},
        {"altered/name-cut-short.jar", kTampered},
        {"altered/backslashes.jar", kTampered},
        {"altered/blanks-dropped.jar", kNotCovered},
        {"altered/signed-under-other-local-name.jar", kTampered},
        {"altered/unsigned-under-other-local-name.jar", kTampered},
        {"altered/renamed-locally.jar", kMalformed},
        {"altered/unlisted-renamed-locally.jar", kMalformed},
        {"altered/overlong-folder.jar", kMalformed},
        {"altered/overlong-stored.jar", kMalformed},
        {"altered/overlong-deflated.jar", kMalformed},
        {"altered/zip64-local-size-changed.jar", kMalformed},
    });
    // The checksum fails before the digest is compared, and it is checked also where only it is wrong: on a stored
    // entry and on one that is inflated in more than one piece.
    VerifierHarness harness;
    EXPECT_EQ(harness.Verify(WithChangedGreeting("altered/zip64.jar")), kMalformed);
    EXPECT_EQ(harness.Verify(WithChangedChecksum("rsa.jar", 0x475A3FA6)), kMalformed);
    EXPECT_EQ(harness.Verify(WithChangedChecksum("rsa.jar", 0xCFFE335B)), kMalformed);
}

/// Neither a hint that matches nor a setting that spares the comparison of the files speaks for the package.
void ExpectVerdictWhateverTheHint(const char* name, const Verdict& verdict)
{
    VerifierHarness harness;
    EXPECT_EQ(harness.Verify(Package(name)), verdict) << name;
    harness.settings.hashHint = {0xFFFC, {1, 0}};
    EXPECT_EQ(harness.Verify(Package(name)), verdict) << name;
    harness.settings.hashHint = {};
    harness.settings.flags = VerificationFlag::DontCalculateEmbeddedSignatureHash;
    EXPECT_FALSE(harness.Verify(Package(name)).IsTrusted()) << name;
}

/// A name or kind that some reader takes otherwise than Java does: unzip, 7z, bsdtar or unar writes the entry under the
/// other name of a Unicode Path field whatever its version or checksum, or of its local header; as a link to its
/// content, a device or a folder, as the external attributes or libarchive's field of them say, whatever system made
/// it, and as a folder where MS-DOS's folder attribute beside a file's Unix mode says so for the systems that 7z and
/// bsdtar read it of; outside the folder it extracts to, without a part of its name, without the drive letter that
/// starts an inner part (unar) or without a control character, in
/// folders where it has a backslash; escaped or in code page 437 where it is not UTF-8; where it writes another entry:
/// bsdtar composes a decomposed name into one that the JAR also has (by the local header's UTF-8 flag, also where the
/// central one has none, and past a mark of a lower class), unzip makes one name of config/é.txt and config/ũ.txt as
/// `jar` writes them (made by MS-DOS), Python's zipfile decodes café.txt without the UTF-8 flag into the other entry's
/// name (jarsigner signed all those). Neither a hint nor a setting that spares the comparison of the files speaks for
/// that. Attributes of files and folders as they are stay trusted, and so does the folder META-INF/ that Java's jar
/// deflates; so do a decomposed name, names that NFC leaves with a mark, and a name beyond ASCII without the flag that
/// no reader writes where another entry is, entries that zip recorded from a pipe or a FIFO, which every reader writes
/// as a file, and a/./up.txt, which every reader writes as a/up.txt, where they part ways over up.txt/.
TEST(Jar, IsReadUnderItsOwnNamesAndKinds)
{
    for (const char* name : {"altered/signed-under-other-name-at-version-2.jar",
                             "altered/signed-under-other-name-with-other-checksum.jar",
                             "altered/signed-under-other-local-name-at-version-2.jar",
                             "altered/signed-as-link.jar",
                             "altered/signed-as-link-made-on-dos.jar",
                             "altered/signed-as-device.jar",
                             "altered/signed-as-folder.jar",
                             "altered/signed-as-dos-folder.jar",
                             "altered/signed-as-dos-folder-with-unix-mode-on-0.jar",
                             "altered/signed-as-dos-folder-with-unix-mode-on-6.jar",
                             "altered/signed-as-dos-folder-with-unix-mode-on-11.jar",
                             "altered/signed-as-dos-folder-with-unix-mode-on-14.jar",
                             "altered/signed-as-link-by-attributes-field.jar",
                             "altered/signed-as-link-by-local-attributes-field.jar",
                             "outside/absolute.jar",
                             "outside/parent.jar",
                             "outside/inner-parent.jar",
                             "outside/backslash-parent.jar",
                             "outside/drive.jar",
                             "outside/inner-drive.jar",
                             "outside/dot-last.jar",
                             "outside/empty-part.jar",
                             "outside/folder-with-content.jar",
                             "outside/control-character.jar",
                             "outside/backslash.jar",
                             "names/composed-twice.jar",
                             "names/composed-under-local-flag.jar",
                             "names/composed-past-mark.jar",
                             "names/code-page.jar",
                             "names/code-page-437.jar",
                             "altered/not-utf8.jar",
                             "altered/signed-under-other-name-in-second-field.jar"})
        ExpectVerdictWhateverTheHint(name, kTampered);
    ExpectVerdicts({{"altered/folders-as-folders.jar", kTrusted},
                    {"outside/dot-part.jar", kTrusted},
                    {"outside/beyond-ascii.jar", kTrusted},
                    {"outside/decomposed.jar", kTrusted},
                    {"altered/beyond-ascii-without-utf8-flag.jar", kTrusted},
                    {"made-by-jar.jar", kTrusted},
                    {"names/decomposed-by-jar.jar", kTrusted},
                    {"names/decomposed-by-zip.jar", kTrusted},
                    {"names/decomposed-by-python.jar", kTrusted},
                    {"names/decomposed-by-7z.jar", kTrusted},
                    {"names/decomposed-by-bsdtar.jar", kTrusted},
                    {"names/marks-left.jar", kTrusted},
                    {"names/piped.jar", kTrusted},
                    {"names/fifo.jar", kTrusted}});
}

/// What each reader writes of a package, file by file with a digest of its content, run in an empty folder: unzip,
/// bsdtar from a file and from a pipe, 7z, Python's zipfile, jar, BusyBox's unzip and unar, as users run them.
std::vector<std::string> WrittenByEachReader(const std::string& path)
{
    static const char* const kReaders[] = {
        "unzip -qq -o \"$F\"",
        "bsdtar -xf \"$F\"",
        "bsdtar -xf - < \"$F\"",
        "7z x -y -bd \"$F\"",
        "python3 -m zipfile -e \"$F\" .",
        "jar xf \"$F\"",
        "busybox unzip -o -q \"$F\"",
        "unar -q -f -D \"$F\"",
    };
    std::vector<std::string> written;
    for (const char* reader : kReaders)
    {
        const TempFolder folder;
        written.push_back(RunShell("cd '" + folder.Path() + "' && F='" + path + "' && { " + reader +
                                   "; } < /dev/null > /dev/null 2>&1; find . -type f -print0 | LC_ALL=C sort -z | " +
                                   "xargs -0 md5sum")
                              .output);
    }
    return written;
}

/// bsdtar run inside the folder that it archives stores each name behind "./" ("./", "./hello.txt"), and jarsigner
/// signs those names: every reader writes each file inside its folder as the name says without its "." parts, and the
/// manifest that jarsigner signed, so the module trusts it. Where the folder held a manifest of its own, jarsigner adds
/// its own beside ./META-INF/MANIFEST.MF and verifies the JAR by that, while every reader writes the other over it.
TEST(Jar, IsReadAsEveryReaderWritesItFromInsideAFolder)
{
    VerifierHarness harness;
    for (const auto& [name, overwritten] : std::initializer_list<std::pair<const char*, bool>>{
             {"names/from-inside-a-folder.jar", false}, {"names/from-inside-a-folder-with-manifest.jar", true}})
    {
        const std::string path = ZipFixturePath(name);
        EXPECT_NE(RunShell("jarsigner -verify " + path).output.find("jar verified"), std::string::npos) << name;
        // md5sum's line for the manifest that Java reads, by its central header's name.
        std::string manifest = RunShell("unzip -p " + path + " META-INF/MANIFEST.MF | md5sum").output;
        manifest.replace(manifest.find(" -"), std::string::npos, " ./META-INF/MANIFEST.MF\n");
        const std::vector<std::string> written = WrittenByEachReader(path);
        for (const std::string& listing : written)
        {
            EXPECT_EQ(listing, written.front()) << name;
            EXPECT_NE(listing.find(" ./hello.txt\n"), std::string::npos) << name << ":\n" << listing;
            EXPECT_EQ(listing.find(manifest) == std::string::npos, overwritten) << name << ":\n" << listing;
        }
        EXPECT_EQ(harness.Verify(Package(name)), overwritten ? kTampered : kTrusted) << name;
    }
}

/// zip, bsdtar and jar store the folder "a/." as "a/./", and bsdtar a folder named twice as "d/" and "./d/": every
/// reader makes one folder of each and writes its file there, but for BusyBox's unzip, which stops with an error at
/// "a/./", and none writes other content, so the module trusts what jarsigner verifies.
TEST(Jar, IsTrustedWhereEveryReaderMakesOneFolder)
{
    VerifierHarness harness;
    for (const auto& [name, file] : std::initializer_list<std::pair<const char*, const char*>>{
             {"names/dot-ending-folder.jar", " ./a/x.txt\n"}, {"names/folder-named-twice.jar", " ./d/f.txt\n"}})
    {
        const std::string path = ZipFixturePath(name);
        EXPECT_NE(RunShell("jarsigner -verify " + path).output.find("jar verified"), std::string::npos) << name;
        const std::vector<std::string> written = WrittenByEachReader(path);
        EXPECT_NE(written.front().find(file), std::string::npos) << name << ":\n" << written.front();
        for (const std::string& listing : written)
        {
            std::istringstream lines(listing);
            for (std::string line; std::getline(lines, line);)
                EXPECT_NE(written.front().find(line + "\n"), std::string::npos) << name << ": " << line;
        }
        EXPECT_EQ(harness.Verify(Package(name)), kTrusted) << name;
    }
}

/// unzip writes config/é.txt and config/ũ.txt, as jar writes them, to one file, the second over the first, by the
/// system and version that the central headers, which nothing signs, say made them: MS-DOS at 2.0 (jar's own) and at
/// 2.5 without a Unix mode, NTFS at 5.0; it keeps them apart where MS-DOS made them at 2.5, 2.6 and 4.0 with a Unix
/// mode, and NTFS at 2.0. jarsigner verifies each, and the module trusts those alone that unzip, run here, writes as
/// two files.
TEST(Jar, IsTrustedWhereUnzipKeepsItsNamesApart)
{
    VerifierHarness harness;
    for (const auto& [name, apart] :
         std::initializer_list<std::pair<const char*, bool>>{{"names/code-page.jar", false},
                                                             {"names/code-page-made-by-0x0019-0.jar", false},
                                                             {"names/code-page-made-by-0x0B32-0.jar", false},
                                                             {"names/code-page-made-by-0x0019-0x81A40000.jar", true},
                                                             {"names/code-page-made-by-0x001A-0x81A40000.jar", true},
                                                             {"names/code-page-made-by-0x0028-0x81A40000.jar", true},
                                                             {"names/code-page-made-by-0x0B14-0.jar", true}})
    {
        const std::string path = ZipFixturePath(name);
        EXPECT_NE(RunShell("jarsigner -verify " + path).output.find("jar verified"), std::string::npos) << name;
        const TempFolder folder;
        RunShell("cd " + folder.Path() + " && unzip -qq -n " + path + " 2>&1");
        EXPECT_EQ(ListFolder(folder / "config").size(), apart ? 2U : 1U) << name;
        EXPECT_EQ(harness.Verify(Package(name)).IsTrusted(), apart) << name;
    }
}

/// apksigner's APKs of a decomposed name, and of a name beyond ASCII that Info-ZIP wrote without the UTF-8 flag, with
/// each scheme: no reader writes one entry where another is.
TEST(Apk, IsTrustedUnderNamesThatNoReaderWritesWhereAnotherEntryIs)
{
    VerifierHarness harness;
    for (const char* name : {"names/decomposed-v1.apk", "names/decomposed-v2.apk", "names/decomposed-v3.apk",
                             "names/beyond-ascii-v1.apk", "names/beyond-ascii-v2.apk", "names/beyond-ascii-v3.apk"})
        EXPECT_TRUE(harness.Verify(Package(name)).IsTrusted()) << name;
}

/// A catalogue vouches for every byte of an archive, but not for what a reader takes otherwise than Java does: unzip,
/// bsdtar and 7z write the entry whose Unix mode says so as a link, also behind the count of the end record, or where
/// it counts none; bsdtar from a pipe one in a local record that the directory does not list.
TEST(ZipPackage, IsReadUnderItsOwnNamesAndKindsThroughACatalogue)
{
    const TempFolder catalogues;
    WriteFile(catalogues / "listed.cat", Package("catalogued/listed.cat"));
    VerifierHarness harness({.roots = {Pki("root.pem")}, .catalogs = catalogues.Path()});
    EXPECT_TRUE(harness.Verify(Package("catalogued/plain.zip"), "plain.zip").IsTrusted());
    for (const char* name :
         {"link.zip", "link-behind-count.zip", "link-in-uncounted.zip", "link-in-unlisted-record.zip"})
        EXPECT_FALSE(harness.Verify(Package(std::string("catalogued/") + name), name).IsTrusted()) << name;
}

/// Every signature-related entry belongs to a signer whose blocks all verify over its signature file: a block or a
/// signature file of its own, a "SIG-" file, a block that does not verify beside one that does, a second signer's
/// broken block, a second signer's signature file that does not vouch for the manifest (a script that a key of the
/// forger's own signed). unzip writes each out, and jarsigner calls it unparsable and verifies the rest. A second
/// signer whose chain is not trusted is accounted for.
TEST(Jar, AccountsForEverySignatureRelatedFile)
{
    for (const char* name : {"altered/lone-block.jar", "altered/lone-signature-file.jar", "altered/sig-file.jar",
                             "altered/junk-block-beside-block.jar", "altered/other-signers-block-broken.jar",
                             "altered/foreign-signer-of-a-script.jar", "rooms/7z-in-unlisted-entry.jar"})
        ExpectVerdictWhateverTheHint(name, kNotCovered);
    ExpectVerdicts({{"stranger-and-rsa.jar", kTrusted}, {"grown-by-ec.jar", kTrusted}});
}

/// Java's JarInputStream and bsdtar reading from a pipe go from one local record to the next, and from the end of a
/// deflate stream to its descriptor: they list evil.txt in each of these.
TEST(Jar, HasNoRoomForRecordsThatOnlyAReaderFromTheStartSees)
{
    ExpectVerdicts({
        {"altered/record-after-descriptor.jar", kTampered},
        {"altered/record-after-stream.jar", kTampered},
        {"altered/record-after-unlisted-stream.jar", kTampered},
        {"altered/record-between-entries.jar", kTampered},
        {"altered/record-after-last-entry.jar", kTampered},
        {"altered/record-in-front.jar", kTampered},
        {"altered/deflated-in-front.jar", kTampered},
        {"altered/record-in-unlisted-stored-data.jar", kTampered},
        {"altered/record-after-local-size.jar", kTampered},
        {"altered/local-size-short.jar", kTampered},
        {"altered/descriptor-changed.jar", kTampered},
    });
}

/// jarsigner or osslsigncode verifies each (but the manifest with a section that names nothing, which Java refuses),
/// while bsdtar reads an ISO 9660 image whose volume descriptor lies where the signature leaves room, or a tar archive
/// whose first header starts with the empty local header that may open a JAR, and 7z a 7z archive there; 7z told no
/// type lists the tar archive in a signature file that unzip extracts. Neither a hint that the files matched nor a
/// setting that spares their comparison speaks for anything else.
TEST(ZipPackage, HoldsNoArchiveWhereItsSignatureLeavesRoom)
{
    const crypto::HashValue matched{0xFFFC, {1, 0}};
    for (const char* name :
         {"rooms/iso-in-end-comment.jar", "rooms/iso-in-central-extra.jar", "rooms/7z-appended.jar",
          "rooms/7z-in-end-comment.jar", "rooms/7z-in-central-extra.jar", "rooms/7z-in-local-extra.jar",
          "rooms/7z-in-stored-block.jar", "rooms/7z-in-manifest-text.jar", "rooms/iso-in-stored-signature.msix",
          "rooms/7z-in-stored-signature.msix", "rooms/tar-in-stored-signature.msix", "rooms/tar-in-front.jar",
          "rooms/tar-in-signature-block.jar"})
    {
        VerifierHarness harness;
        EXPECT_EQ(harness.Verify(Package(name)), kTampered) << name;
        harness.settings.hashHint = matched;
        EXPECT_EQ(harness.Verify(Package(name)), kTampered) << name;
        harness.settings.hashHint = {};
        harness.settings.flags = VerificationFlag::DontCalculateEmbeddedSignatureHash;
        EXPECT_FALSE(harness.Verify(Package(name)).IsTrusted()) << name;
    }
    // The checks that refuse a record between the others do not run when a hint holds their finding.
    VerifierHarness harness;
    harness.settings.hashHint = matched;
    EXPECT_EQ(harness.Verify(Package("altered/record-between-entries.jar")), kTampered);
    EXPECT_EQ(harness.Verify(Package("altered/record-after-signature.msix")), kTampered);
}

/// A second signer's signature file, which a key of the forger's own signs over the genuine text, a NUL and an archive
/// or a compressed stream: unzip writes it out, inflated where it is deflated, and 7z lists the payload in that file.
/// The entry is searched as that file, for every kind, also where a hint holds the finding on the listed files.
TEST(Jar, HoldsNoArchiveInWhatReadersWriteOutOfAnEntryThatNobodySigns)
{
    const crypto::HashValue matched{0xFFFC, {1, 0}};
    for (const char* kind : {"zip", "gzip", "xz", "bzip2"})
    {
        for (const char* prefix : {"", "stored-"})
        {
            const std::string name = std::string("altered/") + prefix + "other-signature-file-holding-" + kind + ".jar";
            VerifierHarness harness;
            EXPECT_EQ(harness.Verify(Package(name)), kTampered) << name;
            harness.settings.hashHint = matched;
            EXPECT_EQ(harness.Verify(Package(name)), kTampered) << name;
        }
    }
}

/// Writers end a JAR with its end record's comment: zeros may follow it, nothing else, whatever the kind.
TEST(Jar, HoldsOnlyZerosBehindItsEndRecord)
{
    VerifierHarness harness;
    Bytes padded = Package("rsa.jar");
    padded.resize(padded.size() + 512);
    EXPECT_EQ(harness.Verify(padded), kTrusted);
    padded.back() = 1;
    EXPECT_EQ(harness.Verify(padded), kTampered);
}

/// The package with its end record's comment padded to `length` bytes. Where `forged` is given, the padding starts
/// with a copy of the end record whose comment length is `forged`.
Bytes WithComment(const Bytes& package, std::size_t length, std::optional<std::uint16_t> forged = {})
{
    constexpr std::size_t kEndRecordSize = 22;
    constexpr std::size_t kCommentLength = 20;
    const auto found = std::find_end(package.begin(), package.end(), kEndRecord.begin(), kEndRecord.end());
    const auto record = static_cast<std::size_t>(found - package.begin());
    Bytes commented = package;
    vyr::StoreLe<std::uint16_t>(commented, record + kCommentLength, static_cast<std::uint16_t>(length));
    commented.resize(record + kEndRecordSize + length, 'x');
    if (forged)
    {
        std::copy_n(package.begin() + record, kEndRecordSize, commented.begin() + package.size());
        vyr::StoreLe<std::uint16_t>(commented, package.size() + kCommentLength, *forged);
    }
    return commented;
}

/// A comment may take the 65,535 bytes that its length states, and Java looks for the end record as far back as that:
/// jarsigner verifies a JAR, one with Zip64 records in front of the end record and a v1 APK with such a comment. A copy
/// of the record in the comment is taken by no reader where its own comment does not end the file, and names no
/// directory where it does. Minizip, which looks for the end records only in the last 64 KiB, reads them as Java does;
/// where it finds a Zip64 locator in the comment, it reads by that, and the JAR is refused as before. AppX digests
/// cover the comment, which osslsigncode does not write.
TEST(ZipPackage, IsReadWithTheLongestComment)
{
    VerifierHarness harness;
    const TempFolder folder;
    const Bytes jars[] = {Package("rsa.jar"), Package("altered/zip64.jar"),
                          ReadFile(SourcePath("tests/component/crypto/file_signature_verifier/apk/fixtures/v1.apk"))};
    for (const Bytes& jar : jars)
    {
        WriteFile(folder / "commented.jar", WithComment(jar, UINT16_MAX));
        EXPECT_NE(RunShell("jarsigner -verify " + folder / "commented.jar").output.find("\njar verified."),
                  std::string::npos);
    }
    for (const std::size_t length : {65'494, 65'514, 65'535})
    {
        for (const Bytes& jar : jars)
        {
            EXPECT_TRUE(harness.Verify(WithComment(jar, length)).IsTrusted()) << length;
            for (const std::uint16_t forged : {std::uint16_t{0}, static_cast<std::uint16_t>(length - 22)})
                EXPECT_FALSE(harness.Verify(WithComment(jar, length, forged)).IsTrusted()) << length << forged;
        }
        EXPECT_EQ(harness.Verify(WithComment(Package("altered/other-records-in-front.jar"), length)), kNotCovered)
            << length;
        EXPECT_EQ(harness.Verify(WithComment(Package("rsa.msix"), length)), kTampered) << length;
    }
}

TEST(Jar, NeedsEveryLinkFromBlockToManifest)
{
    ExpectVerdicts({
        {"altered/changed-and-relisted.jar", kTampered},
        {"altered/added-and-listed.jar", kTampered},
        {"altered/main-section-changed.jar", kTampered},
        {"altered/signature-file-changed.jar", kTampered},
        {"altered/block-of-junk.jar", kBroken},
        {"altered/names-scheme-1.jar", kTrusted},
        {"altered/names-scheme-3.jar", kBroken},
        {"altered/no-manifest.jar", kUnsigned},
        {"altered/two-manifests.jar", kUnsigned},
    });
}

TEST(Jar, GoesOnAfterAnExplicitlyTrustedSignerWhoDoesNotCoverIt)
{
    VerifierHarness harness;
    for (const char* signer : {"rsa.pem", "ec.pem"})
    {
        harness.verifier.GetChecker().SetStatus({Pki(signer)},
                                                crypto::crypto_provider::CertificateStatus::ExplicitlyTrusted);
        // The first one's failure outranks the system's trust in the second.
        EXPECT_EQ(harness.Verify(Package("grown-by-ec.jar")).IsTrusted(), signer == std::string_view("ec.pem"));
    }
}

TEST(Jar, VerifiesEachSignerOnce)
{
    const std::string trace =
        RunShell(BuildPath("bin/vyrcheck") + " verify --trace 700 --at " + kTestTime + " --root " + Pki("root.pem") +
                 " " + ZipFixturePath("altered/six-signers-changed.jar") + " 2>&1")
            .output;
    const auto count = [&trace](std::string_view text) {
        int found = 0;
        for (std::size_t at = trace.find(text); at != std::string::npos; at = trace.find(text, at + 1))
            ++found;
        return found;
    };
    EXPECT_EQ(count("### verify signature"), 6);
    EXPECT_EQ(count("is untrusted. try another one"), 6);
}

TEST(Appx, GetsTheVerdictOfItsSignature)
{
    ExpectVerdicts({
        {"rsa.msix", kTrusted},
        {"ec.msix", kTrusted},
        // Beside the chain, a certificate of a key that the module does not use (Ed25519), which no chain needs.
        {"extra-ed25519-certificate.msix", kTrusted},
        {"altered/zip64-signature.msix", kTrusted},
        {"altered/stored-signature.msix", kTrusted},
        {"expired.msix", kExpired},
        {"stranger.msix", kUnknownRoot},
        {"without-zip64.msix", kNotCovered},
        {"altered/other-block-map-signed.msix", kTampered},
        {"altered/signature-under-other-name.msix", kTampered},
        {"altered/record-after-signature.msix", kTampered},
        {"altered/record-in-stored-signature.msix", kTampered},
        {"altered/record-after-local-size.msix", kTampered},
        {"unsigned.msix", kUnsigned},
        {"altered/signature-not-last.msix", kUnsigned},
        {"altered/no-block-map.msix", kUnsigned},
        // bsdtar from a pipe would write the signature over hello.txt.
        {"altered/signature-under-other-local-name.msix", kTampered},
    });
    EXPECT_EQ(VerifierHarness().Verify(WithChangedGreeting("expired.msix")), kTampered);
}

TEST(Appx, NoticesAChangeOutsideTheSignaturesOwnRecords)
{
    VerifierHarness harness;
    const Bytes package = Package("rsa.msix");
    const std::size_t signatureRecord = Find(package, "AppxSignature.p7x") - 30;
    const std::size_t directory = Find(package, kCentralHeader);
    const std::size_t endRecords = Find(package, "PK\6\6");
    const std::size_t signatureHeader = endRecords - 46 - std::string_view("AppxSignature.p7x").size();

    EXPECT_EQ(harness.Verify(Flipped(package, Find(package, kGreeting))), kTampered);
    EXPECT_EQ(harness.Verify(Flipped(package, directory + 12)), kTampered);
    for (const auto& [begin, end] : {std::pair<std::size_t, std::size_t>{4, signatureRecord},
                                     {directory, signatureHeader},
                                     {endRecords, package.size()}})
    {
        for (std::size_t position = begin; position < end; position += 3)
            EXPECT_FALSE(harness.Verify(Flipped(package, position)).IsTrusted()) << position;
    }

    Bytes longer = package;
    longer.push_back(0);
    EXPECT_EQ(harness.Verify(longer), kTampered);
}

TEST(Appx, JudgesPackagesMadeOnWindows)
{
    SKIP_WITHOUT_SAMPLES();
    std::istringstream cases(ReadText(SamplePath("cases.tsv")));
    int count = 0;
    for (std::string file, anchor, time, expected; cases >> file >> anchor >> time >> expected;)
    {
        if (!file.starts_with("msix/"))
            continue;
        host::TrustSources trust;
        if (anchor != "-")
            trust.roots = trust.trusted = {SamplePath(anchor)};
        const std::uint32_t flags = VerifierHarness(trust, time).VerifyFile(SamplePath(file)).flags & kVerdictMask;
        EXPECT_EQ(flags, expected == "trusted" ? 0x20005U : expected == "tampered" ? 0x20061U : 0x20041U) << file;
        ++count;
    }
    EXPECT_GT(count, 0);
}

TEST(ZipPackage, HonoursHintsAndSettings)
{
    const std::pair<Bytes, Bytes> packages[] = {
        {Package("rsa.jar"), Package("altered/changed.jar")},
        {Package("rsa.msix"), WithChangedGreeting("rsa.msix")},
    };
    const crypto::HashValue matched{0xFFFC, {1, 0}};
    const crypto::HashValue notMatched{0xFFFC, {0, 0}};
    for (const auto& [intact, changed] : packages)
    {
        VerifierHarness harness;
        harness.settings.flags = VerificationFlag::DontLookupCatalogs;
        harness.Verify(intact);
        EXPECT_EQ(harness.result.hashHint, matched);
        harness.Verify(changed);
        EXPECT_EQ(harness.result.hashHint, notMatched);

        harness.settings.flags = {};
        harness.settings.hashHint = matched;
        EXPECT_EQ(harness.Verify(changed), kTrusted);
        harness.settings.hashHint = notMatched;
        EXPECT_EQ(harness.Verify(intact), kTampered);
        harness.settings.hashHint = {0xFFFC, {2, 0}};
        EXPECT_EQ(harness.Verify(intact), kTrusted);
        EXPECT_EQ(harness.Verify(changed), kTampered);

        harness.settings.hashHint = {};
        harness.settings.flags = VerificationFlag::DontCalculateEmbeddedSignatureHash;
        EXPECT_EQ(harness.Verify(changed), Verdict(vyr::sOK, 0x1029005));
        harness.settings.flags = VerificationFlag::DontValidateCertificates;
        EXPECT_EQ(harness.Verify(intact), Verdict(vyr::sFalse, 0x60001));
        harness.settings.flags = VerificationFlag::DontLookupEmbeddedSignature;
        EXPECT_EQ(harness.Verify(intact), kUnsigned);
    }
}

TEST(ZipPackage, DoesNotLetOneSignersHintServeAnother)
{
    using crypto::crypto_provider::CertificateStatus;

    // Each is covered by the EC signer, and also carries the RSA signer's signature of something else.
    for (const char* name : {"grown-by-ec.jar", "altered/foreign-signature-added.msix"})
    {
        VerifierHarness harness;
        ASSERT_EQ(harness.Verify(Package(name)), kTrusted) << name;
        harness.settings.hashHint = harness.result.hashHint;
        EXPECT_EQ(harness.Verify(Package(name)), kTrusted) << name;

        harness.verifier.GetChecker().SetStatus({Pki("ec.pem")}, CertificateStatus::Untrusted);
        harness.verifier.GetChecker().SetStatus({Pki("rsa.pem")}, CertificateStatus::Trusted);
        EXPECT_FALSE(harness.Verify(Package(name)).IsTrusted()) << name;
    }
}

TEST(ZipPackage, IsUnsignedWhenItIsNoArchive)
{
    VerifierHarness harness;
    Bytes empty(kEndRecord.begin(), kEndRecord.end());
    empty.resize(22);
    EXPECT_EQ(harness.Verify(empty), kUnsigned);

    Bytes truncated = Package("rsa.jar");
    truncated.resize(truncated.size() - 22);
    EXPECT_EQ(harness.Verify(truncated), kUnsigned);
}

} // namespace
} // namespace test
