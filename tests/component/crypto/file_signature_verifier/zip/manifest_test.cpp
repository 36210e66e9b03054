// The syntax of manifests and signature files.
#include "format_processors/jar/jar_manifest.h"
#include "format_processors/jar/jar_signature_file.h"

#include <gtest/gtest.h>

namespace filesystem_services::authenticode {
namespace {

/// "name=value|" for each attribute of the first section, then the rest of the text.
std::string Describe(std::string_view text)
{
    std::string description;
    // The loop keeps the parsed section alive, since it binds to a member of the temporary.
    // ParseSection moves text past what it read, so text holds only the rest afterwards.
    for (const ManifestAttribute& attribute : ParseSection(text).attributes)
        description.append(attribute.name).append("=").append(attribute.value).append("|");
    return description.append(text);
}

TEST(Manifest, CutsTextIntoSectionsAndAttributes)
{
    // Values stay raw: the blank after the colon, a CR before an LF and the line breaks of
    // continuations remain, and a colon in a continuation starts no attribute. An empty value ends
    // the section, so "A:\nB: 2\n" leaves "B: 2\n" as the rest.
    const std::pair<const char*, const char*> cases[] = {
        {"A: 1\nB: x:y\n\nrest", "A= 1|B= x:y|rest"},
        {"A: 1\r\n\r\nrest", "A= 1\r|rest"},
        {"A: 1\r\rrest", "A= 1|rest"},
        {"A: 1\n 2:3\n 4\nB: 5", "A= 1\n 2:3\n 4|B= 5|"},
        {"A: 1\n 2:3", "A= 1\n 2:3|"},
        {"A: 1\n 2", "A= 1|"},
        {" dropped\nA: 1\n", "A= 1|"},
        {"A:\nB: 2\n", "A=|B: 2\n"},
        {"no colon\nB: 2\n", "no colon=B: 2|"},
        {"\nA: 1", "A: 1"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Describe(text), expected) << text;
}

TEST(Manifest, ClassifiesAttributes)
{
    using enum ManifestAttributeType;
    // Case and a trailing blank do not matter, and "-Digest" without an algorithm is no digest.
    const std::tuple<const char*, ManifestAttributeType, HashClassId> cases[] = {
        {"nAmE ", Name, HashClassId::None},
        {"Names", Other, HashClassId::None},
        {"-Digest", Other, HashClassId::None},
        {"sha256-digest", Digest, HashClassId::Sha256},
        {"SHA-224-Digest", Digest, HashClassId::Sha224},
        {"SHA-384-Digest-Manifest", DigestManifest, HashClassId::Sha384},
        {"SHA1-Digest-Manifest-Main-Attributes", DigestManifestMainAttributes, HashClassId::Sha1},
    };
    for (const auto& [name, type, hashId] : cases)
    {
        ManifestAttribute attribute{name, {}};
        // Classifying also fills in hashId, so this call must precede the check of it.
        EXPECT_EQ(ClassifyManifestAttribute(attribute), type) << name;
        EXPECT_EQ(attribute.hashId, hashId) << name;
    }
}

TEST(Manifest, UnfoldsAndDecodesValues)
{
    // Unfolding joins "Zm9v" (foo) and "YmE=" (ba) across the line break; in the next case a blank
    // inside the line ends the decoding after foo.
    EXPECT_EQ(vyr::AsText(DecodeBase64Value("  Zm9v\r\n YmE=\r")), "fooba");
    EXPECT_EQ(vyr::AsText(DecodeBase64Value(" Zm9v YmE=")), "foo");
    EXPECT_TRUE(DecodeBase64Value(" \r").empty());
}

TEST(Manifest, KeepsTheBytesOfEachNamedSection)
{
    using namespace std::string_view_literals;
    // The sv suffix keeps the text behind the NUL in the view. The NUL ends the manifest, so
    // section d is not read; the section without a name is left out, which leaves "a b" and "c".
    const auto file = "V: 1\n\n\n\nName: a\r\n  b\r\n\r\nX: unnamed\n\nName: c\0\n\nName: d\n"sv;
    JarManifest manifest;
    VerificationResultFlags flags;
    ASSERT_EQ(ParseManifest(nullptr, AsManifestText(vyr::AsBytes(file)), manifest, flags), ZipVerifyStatus::Succeeded);
    EXPECT_EQ(manifest.mainSection.raw, "V: 1\n\n");
    EXPECT_EQ(manifest.entrySections.size(), 2U);
    EXPECT_EQ(manifest.entrySections.at("a b").raw, "Name: a\r\n  b\r\n\r\n");
    EXPECT_EQ(manifest.entrySections.at("c").raw, "Name: c");
}

TEST(Manifest, KeepsTheBlanksOfNames)
{
    JarManifest manifest;
    VerificationResultFlags flags;
    // The leading line break makes the main section empty. One blank after the colon and the
    // fold's own blank are dropped, all others belong to the name: "\t", fold, " folded " gives
    // "\t folded ". An empty Name gives way to the later one in its section.
    const char* const text = "\nName: end \r\n\r\nName:  start\n\nName: \t\r\n  folded \r\n\r\nName: \r\nName: late\r";
    ASSERT_EQ(ParseManifest(nullptr, text, manifest, flags), ZipVerifyStatus::Succeeded);
    for (const char* name : {"end ", " start", "\t folded ", "late"})
        EXPECT_TRUE(manifest.entrySections.contains(name)) << name;
}

TEST(Manifest, RefusesAmbiguousNames)
{
    // Both texts are refused, but only a name repeated across sections sets the failure flag; two
    // names within one section do not.
    for (const auto& [text, failure] : {std::pair{"\nName: a\n\nName: a\n", true}, {"\nName: a\nName: b\n", false}})
    {
        JarManifest manifest;
        VerificationResultFlags flags;
        EXPECT_EQ(ParseManifest(nullptr, text, manifest, flags), ZipVerifyStatus::Untrusted) << text;
        EXPECT_EQ(flags.Has(ResultFlag::Failure), failure) << text;
    }
}

/// Java refuses a manifest with a line that is no header ("invalid header field"), and jarsigner verifies no such JAR.
TEST(Manifest, RefusesLinesThatJavaDoesNotRead)
{
    // A name may have 70 characters; the case with one more N is refused.
    const std::string longest(70, 'N');
    // A header needs a colon followed by a blank, for which a tab does not serve, though its value
    // may be empty. One bad line refuses the whole manifest, even in a later section without a
    // name.
    const std::pair<std::string, bool> cases[] = {
        {"A: 1\n 2\n\nName: b\nB-2_c: \n", true},
        {longest + ": 1\n", true},
        {longest + "N: 1\n", false},
        {"A: 1\nno colon\n", false},
        {" continues nothing\nA: 1\n", false},
        {"A:1\n", false},
        {"A:\n", false},
        {"Name:\tb\n", false},
        {"A: 1\n\nName: b\n\n\x1f\x8b\x08: x\n", false},
        {"A: 1\n\nName: b\n\nbytes of no header", false},
    };
    for (const auto& [text, read] : cases)
    {
        JarManifest manifest;
        VerificationResultFlags flags;
        EXPECT_EQ(ParseManifest(nullptr, text, manifest, flags) == ZipVerifyStatus::Succeeded, read) << text;
        EXPECT_EQ(flags.Has(ResultFlag::Failure), !read) << text;
    }
}

TEST(SignatureFile, NamesApkSchemesAsNumbersOf32Bits)
{
    // Only 2 and 3 call for the signing block. A negative number wraps at 32 bits, so -4294967294
    // counts as 2, while 4294967298 does not fit and is not cut down to 2. Empty items are
    // skipped, but "x" ends the list before the 3, and a line break ends the value.
    const std::pair<const char*, bool> cases[] = {
        {"2", true},     {" 1, ,3\r\n", true}, {"\t+02", true},       {"-4294967294", true}, {"1\n, 2", false},
        {"x, 3", false}, {"2x", false},        {"4294967298", false}, {"-1, 2", false},      {"", false},
    };
    for (const auto& [value, required] : cases)
    {
        const std::string file = std::string("V: 1\nX-Android-APK-Signed:") + value;
        EXPECT_EQ(RequiresApkSigningBlock(nullptr, {}, vyr::AsBytes(file)), required) << value;
    }
    // The attribute does not count on the first line of the file, which is why the cases above put
    // "V: 1" in front.
    EXPECT_FALSE(RequiresApkSigningBlock(nullptr, {}, vyr::AsBytes(std::string_view("X-Android-APK-Signed: 2"))));
}

} // namespace
} // namespace filesystem_services::authenticode
