// Entries that some reader reads otherwise than their central headers say, with the reader run beside the module.
#include "fixtures.h"

#include <support/command.h>
#include <support/verifier_harness.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <iostream>

namespace test {
namespace {

using filesystem_services::VerificationFlag;

/// Run in an empty folder, with the package's path in $F; each prints what it wrote.
constexpr std::string_view kListing = "; find . -type f -printf '%P %s %m\\n' | LC_ALL=C sort";
const std::string kBsdtarFromPipe = "cat \"$F\" | bsdtar -xf - > /dev/null 2>&1";
const std::string kBusyBox = "busybox unzip -o \"$F\" > /dev/null 2>&1";
const std::string k7z = "7z x -y -bd -pnone \"$F\" > /dev/null 2>&1";
const std::string kJarsigner = "jarsigner -verify \"$F\" 2>&1 | grep -m 1 .";

struct Reading
{
    const char* file;
    /// The package as it was signed, which the reader writes as signed.
    const char* signedFile;
    std::string reader;
    /// What the reader writes of the signed package, and what of the other only.
    const char* signedContent;
    const char* otherContent;
    /// BusyBox's unzip writes the set-user-ID and set-group-ID bits only when it runs as root.
    bool asRoot = false;
};

std::string ReadAs(const std::string& reader, const std::string& file)
{
    const TempFolder folder;
    return RunShell("cd '" + folder.Path() + "' && F='" + ZipFixturePath(file) + "' && { " + reader +
                    "; } < /dev/null" + std::string(kListing))
        .output;
}

void ExpectOtherContent(const Reading& reading)
{
    const std::string asSigned = ReadAs(reading.reader, reading.signedFile);
    const std::string asAltered = ReadAs(reading.reader, reading.file);
    EXPECT_NE(asSigned.find(reading.signedContent), std::string::npos) << reading.signedFile << ":\n" << asSigned;
    EXPECT_NE(asAltered, asSigned) << reading.file << ", " << reading.reader;
    if (reading.otherContent)
    {
        EXPECT_NE(asAltered.find(reading.otherContent), std::string::npos) << reading.file << ":\n" << asAltered;
    }
}

/// Java, and so a JAR signature and apksigner, read an entry by its central header. The readers below go by what it
/// does not say: BusyBox copies a stored entry to the end of the archive where its local header alone states the size
/// as a Zip64 marker (as `zip -` writes it from a pipe), and writes nothing of one that it alone says is encrypted, of
/// which 7z writes an empty file; bsdtar from a pipe and 7z write evil.sh of an empty local record in front of the
/// archive that names it in a Unicode Path field; bsdtar from a pipe ends stored data that announces a descriptor at a
/// descriptor inside it, and writes the local record that follows (in a JAR, and in an APK whose v2 and v3 signatures
/// apksigner made over that), and writes a local record that the directory does not list, between the others, in
/// front of them or behind a deflate stream that ends before its compressed size, of such an APK too; jarsigner refuses
/// a central extra field that overruns the header; BusyBox's unzip writes the set-user-ID, set-group-ID and sticky
/// bits. The v1 APK and the AppX package leave local headers unsigned too. Neither a hint that the files matched nor a
/// setting that spares their comparison speaks for any of them.
TEST(ZipPackage, IsReadAsItsCentralHeadersSay)
{
    const Reading readings[] = {
        {"readings/zip64-locally.jar", "readings/signed.jar", kBusyBox, "hello.txt 13 ", nullptr},
        {"readings/encrypted-locally.jar", "readings/signed.jar", kBusyBox, "hello.txt 13 ", nullptr},
        {"readings/encrypted-locally.jar", "readings/signed.jar", k7z, "hello.txt 13 ", "hello.txt 0 "},
        {"readings/empty-record-named.jar", "readings/signed.jar", kBsdtarFromPipe, "hello.txt 13 ", "evil.sh 0 "},
        {"readings/empty-record-named.jar", "readings/signed.jar", k7z, "hello.txt 13 ", "evil.sh 0 "},
        {"readings/stored-descriptor-early.jar", "readings/signed.jar", kBsdtarFromPipe, "blob.bin 78 ", "evil.sh 10 "},
        {"readings/stored-descriptor-early.apk", "readings/signed-v2-v3.apk", kBsdtarFromPipe, "res/blob.bin 78 ",
         "evil.sh 10 "},
        {"readings/unlisted-record.apk", "readings/signed-v2-v3.apk", kBsdtarFromPipe, "res/blob.bin 78 ",
         "evil.sh 10 "},
        {"readings/empty-record-named.apk", "readings/signed-v2-v3.apk", kBsdtarFromPipe, "res/blob.bin 78 ",
         "evil.sh 0 "},
        {"readings/deflated-early.apk", "readings/signed-v2-v3.apk", kBsdtarFromPipe, "res/blob.bin 78 ",
         "evil.sh 10 "},
        {"readings/central-extra-overrun.jar", "readings/signed.jar", kJarsigner, "jar verified.",
         "Invalid CEN header"},
        {"readings/setuid.jar", "readings/signed.jar", kBusyBox, "lib/tool 20 600", "lib/tool 20 4755", true},
        {"readings/setgid.jar", "readings/signed.jar", kBusyBox, "lib/tool 20 600", "lib/tool 20 2755", true},
        {"readings/sticky.jar", "readings/signed.jar", kBusyBox, "lib/tool 20 600", "lib/tool 20 1755"},
        {"readings/encrypted-locally-v1.apk", "readings/signed-v1.apk", kBusyBox, "res/blob.bin 78 ", nullptr},
        {"readings/encrypted-signature-locally.msix", "rsa.msix", k7z, "AppxSignature.p7x 2485 ",
         "AppxSignature.p7x 0 "},
    };
    for (const Reading& reading : readings)
    {
        if (reading.asRoot && geteuid() != 0)
            std::cout << "not run as root, so not read: " << reading.file << "\n";
        else
            ExpectOtherContent(reading);

        VerifierHarness harness;
        EXPECT_TRUE(harness.Verify(Package(reading.signedFile)).IsTrusted()) << reading.signedFile;
        EXPECT_FALSE(harness.Verify(Package(reading.file)).IsTrusted()) << reading.file;
        harness.settings.hashHint = {0xFFFC, {1, 0}};
        EXPECT_FALSE(harness.Verify(Package(reading.file)).IsTrusted()) << reading.file;
        harness.settings.hashHint = {};
        harness.settings.flags = VerificationFlag::DontCalculateEmbeddedSignatureHash;
        EXPECT_FALSE(harness.Verify(Package(reading.file)).IsTrusted()) << reading.file;
    }
}

/// A catalogue vouches for the bytes of archives that `zip -` wrote from a pipe, but not for what BusyBox makes of a
/// stored entry whose local header alone states its size as a Zip64 marker: it copies the rest of the archive into
/// the file. Python's zipfile, which goes by the central header, writes the 13 bytes; of a deflated entry BusyBox
/// writes what was listed too. Nor does it vouch for the record behind a deflate stream that ends before its
/// compressed size, of which bsdtar from a pipe writes evil.sh.
TEST(ZipPackage, IsReadAsItsCentralHeadersSayThroughACatalogue)
{
    const std::string central = "python3 -m zipfile -e \"$F\" . > /dev/null 2>&1";
    EXPECT_NE(ReadAs(central, "readings/piped-stored.zip").find("- 13 "), std::string::npos);
    EXPECT_EQ(ReadAs(kBusyBox, "readings/piped-stored.zip").find("- 13 "), std::string::npos);
    EXPECT_NE(ReadAs(kBusyBox, "readings/piped-deflated.zip").find("- 8893 "), std::string::npos);
    EXPECT_NE(ReadAs(central, "readings/deflated-early.zip"), ReadAs(kBsdtarFromPipe, "readings/deflated-early.zip"));
    EXPECT_NE(ReadAs(kBsdtarFromPipe, "readings/deflated-early.zip").find("evil.sh 10 "), std::string::npos);

    const TempFolder catalogues;
    WriteFile(catalogues / "listed.cat", Package("readings/listed.cat"));
    VerifierHarness harness({.roots = {Pki("root.pem")}, .catalogs = catalogues.Path()});
    EXPECT_TRUE(harness.Verify(Package("readings/piped-deflated.zip"), "piped-deflated.zip").IsTrusted());
    EXPECT_FALSE(harness.Verify(Package("readings/piped-stored.zip"), "piped-stored.zip").IsTrusted());
    EXPECT_FALSE(harness.Verify(Package("readings/deflated-early.zip"), "deflated-early.zip").IsTrusted());
}

} // namespace
} // namespace test
