/*
 * Runs the OVAL signature verifier over XML fixtures and altered copies of them, and pins the
 * result code of each case. The fixture reads the content, a signature over it and the signer's
 * thumbprint; a test body then creates a verifier through the host and hands it a signature
 * stream, a content stream or null, and the thumbprint to accept. Altered input is mostly made by
 * replacing text in a signature that passes. The last test runs the command-line tool instead and
 * looks at its exit status. The tests call openssl, sha1sum and xmllint through the shell.
 */
#include <crypto/oval_config_signature/oval_config_verifier.h>
#include <gtest/gtest.h>
#include <host/streams.h>
#include <support/bytes.h>
#include <support/command.h>
#include <support/small_stack.h>
#include <support/verifier_harness.h>

#include <libxml/parser.h>

#include <cstdio>
#include <latch>
#include <thread>

namespace test {
namespace {

using namespace crypto::oval_config_signature;
using Verifier = vyr::intrusive_ptr<IOvalConfigVerifier>;

std::string Path(const std::string& name)
{
    return SourcePath("tests/component/crypto/file_signature_verifier/oval/fixtures/" + name);
}

// sha1sum prints 40 hexadecimal digits and then the name of its input; the cut keeps the digits,
// which FromHex turns into the 20 bytes that Verify takes.
std::string ThumbprintText(const std::string& signer)
{
    return RunShell("openssl x509 -outform DER -in " + Pki(signer + ".pem") + " | sha1sum").output.substr(0, 40);
}

// Changes the first occurrence alone. Where the text is absent, find gives npos and replace throws
// std::out_of_range, so a fixture that no longer holds the text fails its test instead of being
// verified unchanged.
std::string Replaced(std::string text, std::string_view from, const std::string& to)
{
    return text.replace(text.find(from), from.size(), to);
}

struct Oval : testing::Test
{
    Verifier Create() const { return host.Create<IOvalConfigVerifier>(kOvalConfigVerifierClassId); }

    // The streams are temporaries that last until the end of the full expression, so the raw
    // pointers stay valid during the call. Tests that need a null content call the interface
    // themselves.
    static vyr::result_t Verify(const Verifier& verifier, std::string_view signature, std::string_view signedContent,
                                const Bytes& thumbprint)
    {
        return verifier->Verify(host::OpenMemory(vyr::AsBytes(signature)).get(),
                                host::OpenMemory(vyr::AsBytes(signedContent)).get(), thumbprint);
    }

    host::Host host;
    const std::string content = ReadText(Path("content.xml"));
    const std::string genuine = ReadText(Path("rsa.xml"));
    const Bytes rsa = FromHex(ThumbprintText("rsa"));
};

// The pinned thumbprint decides: the fixture named expired has to pass like the others, and a
// signature that passes has to fail once another signer, or none, is pinned.
TEST_F(Oval, TrustsOnlyThePinnedSignerOverTheContent)
{
    const Verifier verifier = Create();
    for (const std::string signer : {"rsa", "ec", "expired"})
    {
        const std::string signature = ReadText(Path(signer + ".xml"));
        const Bytes thumbprint = FromHex(ThumbprintText(signer));
        EXPECT_EQ(Verify(verifier, signature, content, thumbprint), vyr::sOK) << signer;
        EXPECT_EQ(Verify(verifier, signature, content + " ", thumbprint), vyr::errObjectUntrusted) << signer;
        EXPECT_EQ(Verify(verifier, signature, content, FromHex(ThumbprintText("stranger"))), vyr::errObjectUntrusted);
        EXPECT_EQ(Verify(verifier, signature, content, {}), vyr::errObjectUntrusted);
    }
    EXPECT_EQ(verifier->Verify(host::OpenFile(Path("rsa.xml")).get(), nullptr, rsa), vyr::errUnspecified);
}

TEST_F(Oval, RefusesWhatItCannotOrMayNotCheck)
{
    // The codes keep three outcomes apart: text that cannot be read as a signature, a reference
    // that does not fit the content, and a form of signature that is not accepted. The last two
    // cases pin the size limit: spaces after the root element are legal XML, so padding to exactly
    // 1048576 bytes still passes, while the same signature with 1048576 spaces added is too long.
    const std::pair<std::string, vyr::result_t> cases[] = {
        {"", vyr::errInvalidArgument},
        {genuine.substr(0, 200), vyr::errInvalidArgument},
        {"<Signature/>", vyr::errInvalidArgument},
        {"<Signature xmlns='http://www.w3.org/2000/09/xmldsig#'/>", vyr::errInvalidArgument},
        {Replaced(genuine, "<X509Certificate>", "<X509Certificate>?"), vyr::errInvalidArgument},
        {Replaced(genuine, "content.xml", "another.xml"), vyr::errObjectUntrusted},
        {ReadText(Path("sha384.xml")), vyr::errUnspecified},
        {ReadText(Path("transformed.xml")), vyr::errUnspecified},
        {genuine + std::string((1 << 20) - genuine.size(), ' '), vyr::sOK},
        {genuine + std::string(1 << 20, ' '), vyr::errMoreThan},
    };
    const Verifier verifier = Create();
    for (const auto& [signature, code] : cases)
        EXPECT_EQ(Verify(verifier, signature, content, rsa), code) << signature.substr(0, 500);
}

TEST_F(Oval, TrustsOnlyAReferenceToEveryByteOfTheContent)
{
    // A fragment has xmlsec parse the content and digest a canonical form of a part: what a DOCTYPE adds is left out,
    // though readers take it in, and so is what lies beside the element that an ID names. Over another document,
    // "#xpointer(/)" digests nothing at all.
    const std::string identified = ReadText(Path("identified.xml"));
    // Declares a default attribute: a reader that applies it sees deprecated="true" on each
    // definition that does not set it, though the elements keep their bytes.
    const std::string doctype = "<!DOCTYPE oval_definitions [<!ATTLIST definition deprecated CDATA 'true'>]>\n";
    const TempFolder folder;
    WriteFile(folder / "read.xml", doctype + content);
    // Shows with a real reader that the DOCTYPE changes what is read, without which the cases
    // below would prove little. The / binds tighter than +, so the path is joined before it is
    // appended.
    EXPECT_NE(RunShell("xmllint --dtdattr " + folder / "read.xml").output.find("deprecated=\"true\""),
              std::string::npos);

    // rsa.xml passes over the exact bytes and fails once the DOCTYPE stands before them. The
    // signatures document.xml and element.xml are refused even over content that nobody altered,
    // so the refusal comes from the kind of reference and not from a digest that differs.
    const std::tuple<const char*, std::string, vyr::result_t> cases[] = {
        {"rsa.xml", content, vyr::sOK},
        {"rsa.xml", doctype + content, vyr::errObjectUntrusted},
        {"document.xml", content, vyr::errObjectUntrusted},
        {"document.xml", doctype + content, vyr::errObjectUntrusted},
        {"document.xml", "anything", vyr::errObjectUntrusted},
        {"element.xml", identified, vyr::errObjectUntrusted},
        {"element.xml", Replaced(identified, "<definition id=\"a\"/>", "<definition id=\"a\"/><definition id=\"b\"/>"),
         vyr::errObjectUntrusted},
    };
    const Verifier verifier = Create();
    for (const auto& [signature, signedContent, code] : cases)
        EXPECT_EQ(Verify(verifier, ReadText(Path(signature)), signedContent, rsa), code) << signature << signedContent;
}

TEST_F(Oval, ASignatureOverItselfSaysNothingOfTheContent)
{
    const Verifier verifier = Create();
    const std::string enveloping = ReadText(Path("enveloping.xml"));
    // With null for the content, the question is whether the signature holds by itself. With a
    // content given, the same signature must fail, since nothing in it covers that content.
    EXPECT_EQ(verifier->Verify(host::OpenFile(Path("enveloping.xml")).get(), nullptr, rsa), vyr::sOK);
    EXPECT_EQ(Verify(verifier, enveloping, content, rsa), vyr::errObjectUntrusted);

    // Cuts the reference to the content, digest included, out of the genuine signature and puts it
    // in a Manifest inside an Object. The digest fits the content, but SignedInfo does not cover
    // the Manifest, so it must not count. The text ends with its own </Signature> because it
    // replaces that tag.
    const std::size_t reference = genuine.find("<Reference");
    const std::string unsignedManifest = "<Object><Manifest>" +
                                         genuine.substr(reference, genuine.find("</SignedInfo>") - reference) +
                                         "</Manifest></Object></Signature>";
    EXPECT_EQ(Verify(verifier, Replaced(enveloping, "</Signature>", unsignedManifest), content, rsa),
              vyr::errObjectUntrusted);
}

/// A cpio archive of the new form that is text alone, as XML holds it: a name without its NUL and padding of spaces,
/// which GNU cpio reads as they stand, writing the member out.
std::string TextCpio(std::string_view magic)
{
    // Makes one record: magic, thirteen fields of eight digits, name, data. The six digits of
    // magic and the fields take 110 bytes; "payload.txt" brings them to 121, and -121 % 4, in
    // unsigned arithmetic, gives 3 spaces, up to 124. The 29 bytes of data get 3 more, so the next
    // record starts on a multiple of four.
    const auto record = [magic](std::string_view name, std::string_view data, std::uint32_t mode) {
        const std::uint32_t fields[] = {1,
                                        mode,
                                        0,
                                        0,
                                        1,
                                        0,
                                        static_cast<std::uint32_t>(data.size()),
                                        0,
                                        0,
                                        0,
                                        0,
                                        static_cast<std::uint32_t>(name.size()),
                                        0};
        std::string text(magic);
        for (const std::uint32_t field : fields)
        {
            // Eight digits and the NUL that snprintf adds.
            char digits[9];
            std::snprintf(digits, sizeof digits, "%08X", field);
            text += digits;
        }
        text += name;
        text.append(-text.size() % 4, ' ');
        text += data;
        return text.append(-data.size() % 4, ' ');
    };
    // The mode is octal, a regular file with permissions 644. The record named TRAILER!!! ends a
    // cpio archive.
    return record("payload.txt", "not covered by any signature\n", 0100644) + record("TRAILER!!!", "", 0);
}

// Of the signature only the canonical form of its SignedInfo is signed: an object that nothing references, a comment
// or a key's information holds whatever a forger writes, and readers that search a file they do not know (GNU cpio,
// unar) write out an archive that lies there. So the signature is refused where the guard of room finds one, and
// trusted where no reader would take what it holds.
TEST_F(Oval, RefusesASignatureThatHoldsAnArchive)
{
    // The CDATA section keeps the archive's text literal. It lies in an object that the signature
    // does not cover, so the signature still verifies and a refusal can be put down to the
    // archive.
    const auto inObject = [this](const std::string& text) {
        return Replaced(genuine, "a note</Object>", "a note<![CDATA[" + text + "]]></Object>");
    };
    // Both magics are refused, in an object and in a comment behind the root element. One changed
    // digit, 070791, or the magics in running text with no record behind them must pass, so that
    // the digits alone do not condemn a signature.
    const std::pair<std::string, vyr::result_t> cases[] = {
        {inObject(TextCpio("070701")), vyr::errObjectUntrusted},
        {Replaced(genuine, "</Signature>", "</Signature><!--" + TextCpio("070702") + "-->"), vyr::errObjectUntrusted},
        {inObject(TextCpio("070791")), vyr::sOK},
        {inObject("made 2007-07-01, 070701 070702 070707"), vyr::sOK},
    };
    const Verifier verifier = Create();
    for (const auto& [signature, code] : cases)
        EXPECT_EQ(Verify(verifier, signature, content, rsa), code) << signature;
}

/// libxml2 parses no deeper than 256 elements, and the signature's walks go no deeper than it parses: the deepest
/// signature and content that it takes are read on a small stack, and deeper ones are refused.
TEST_F(Oval, ReadsTheDeepestDocumentsOnASmallStack)
{
    const auto nested = [](int levels) {
        std::string text;
        for (int level = 0; level < levels; ++level)
            text = "<a>" + text + "</a>";
        return text;
    };
    const Verifier verifier = Create();
    RunOnSmallStack([&] {
        // The two depths lie on either side of 256, with room for the elements wrapped around
        // them: 250 levels inside Signature and Object make 252.
        for (const int levels : {250, 300})
        {
            const std::string deepContent = "<oval_definitions>" + nested(levels) + "</oval_definitions>";
            // Neither content is the signed one, so both are untrusted at any depth; what counts
            // is that the call returns on the small stack.
            EXPECT_EQ(Verify(verifier, genuine, deepContent, rsa), vyr::errObjectUntrusted) << levels;
            const std::string deepSignature =
                Replaced(genuine, "</Signature>", "<Object>" + nested(levels) + "</Object></Signature>");
            // An object that nothing references is no part of what is signed.
            EXPECT_EQ(Verify(verifier, deepSignature, content, rsa) == vyr::sOK, levels < 256) << levels;
        }
    });
}

TEST_F(Oval, FollowsOnlyAFewPlainReferences)
{
    // A reference that is followed shows in the broken signature over it.
    const std::string enveloping = ReadText(Path("enveloping.xml"));
    // Takes the text from the first reference up to the end of SignedInfo, and repeats it sixteen
    // times for the last case below.
    const std::size_t start = enveloping.find("<Reference");
    std::string references;
    for (int i = 0; i < 16; ++i)
        references += enveloping.substr(start, enveloping.find("</SignedInfo>") - start);

    const std::tuple<const char*, std::string, vyr::result_t> changes[] = {
        {"#note", "#xpointer(/)", vyr::errObjectUntrusted},
        {"#note", "#xpointer(id('note'))", vyr::errObjectUntrusted},
        {"#note", "#xpointer(//*[count(//*)])", vyr::errUnspecified},
        {"#note", "#note')|//*|id('note", vyr::errUnspecified},
        {"#note", "#xpointer(id('note')|//*|id('note'))", vyr::errUnspecified},
        {"</SignedInfo>", references + "</SignedInfo>", vyr::errUnspecified},
    };
    const Verifier verifier = Create();
    for (const auto& [from, to, code] : changes)
        EXPECT_EQ(Verify(verifier, Replaced(enveloping, from, to), content, rsa), code) << to;
}

TEST_F(Oval, SubstitutesInternalEntitiesAndLoadsNoExternalOne)
{
    const TempFolder folder;
    // Both files hold just what would make the signature verify, so a result of sOK below would
    // show that one had been loaded.
    WriteFile(folder / "note", "a note");
    WriteFile(folder / "note.dtd", "<!ENTITY note 'a note'>");
    const std::string signature = Replaced(ReadText(Path("enveloping.xml")), "a note", "&note;");
    const Verifier verifier = Create();
    const auto verifyWith = [&](const std::string& doctype) {
        const std::string text = Replaced(signature, "<Signature ", "<!DOCTYPE Signature " + doctype + "><Signature ");
        return verifier->Verify(host::OpenMemory(vyr::AsBytes(text)).get(), nullptr, rsa);
    };

    // The entity expands to the text that was signed, so the digest still fits.
    EXPECT_EQ(verifyWith("[<!ENTITY note 'a note'>]"), vyr::sOK);
    EXPECT_NE(verifyWith("[<!ENTITY note SYSTEM 'file://" + folder / "note" + "'>]"), vyr::sOK);

    // Ten levels of ten references would expand to 100 GB.
    std::string expanding = "<!ENTITY e0 'xxxxxxxxxx'>";
    // e0 has 10 characters, e1 has 100, and level 10 reaches 10^11. That level is named note
    // because the signature refers to that name.
    for (int level = 1; level <= 10; ++level)
    {
        std::string references;
        for (int i = 0; i < 10; ++i)
            references += "&e" + std::to_string(level - 1) + ";";
        expanding +=
            "<!ENTITY " + (level == 10 ? std::string("note") : "e" + std::to_string(level)) + " '" + references + "'>";
    }
    EXPECT_EQ(verifyWith("[" + expanding + "]"), vyr::errInvalidArgument);
    EXPECT_NE(verifyWith("SYSTEM 'file://" + folder / "note.dtd" + "'"), vyr::sOK);
}

TEST_F(Oval, OneVerifierOutlivesAnotherAndTheLastLeavesNothingBehind)
{
    // The loader is global to the process in libxml2, so it is recorded before the test creates a
    // verifier and compared once all are gone.
    const xmlExternalEntityLoader hostLoader = xmlGetExternalEntityLoader();
    for (int round = 0; round < 2; ++round)
    {
        constexpr int kThreads = 8;
        Verifier first = Create();
        // Declared before the threads, so it is destroyed after them: the jthreads join in their
        // destructors, and they use this verifier and the latch by reference.
        const Verifier second = Create();
        std::latch started(kThreads);
        std::vector<std::jthread> threads;
        for (int i = 0; i < kThreads; ++i)
        {
            threads.emplace_back([&, verifier = i % 2 ? first : second]() mutable {
                started.count_down();
                for (int call = 0; call < 10; ++call)
                {
                    EXPECT_EQ(Verify(verifier, genuine, content, rsa), vyr::sOK);
                    EXPECT_EQ(Verify(verifier, genuine, "other", rsa), vyr::errObjectUntrusted);
                    // Drops the thread's reference to the first verifier after one round of calls,
                    // so its last release may fall in any thread while others are still verifying.
                    verifier = second;
                }
            });
        }
        // Waits until all eight threads run, so that the reset overlaps with their work.
        started.wait();
        first.reset();
    }
    EXPECT_EQ(xmlGetExternalEntityLoader(), hostLoader);
    EXPECT_TRUE(host.CanUnloadModule());
}

TEST(OvalCommand, ExitsByTheVerdict)
{
    const auto run = [](const std::string& thumbprint, const char* signature, const char* content) {
        return RunShell(BuildPath("bin/vyrcheck") + " oval --thumbprint " + thumbprint + " " + Path(signature) + " " +
                        Path(content) + " 2>&1")
            .status;
    };
    // Status 0 stands for trusted and 1 for content that the signature does not cover; 2 means
    // that no verdict was possible, as with a file that is no signature or a thumbprint that is
    // not hexadecimal.
    EXPECT_EQ(run(ThumbprintText("rsa"), "rsa.xml", "content.xml"), 0);
    EXPECT_EQ(run(ThumbprintText("rsa"), "rsa.xml", "ec.xml"), 1);
    EXPECT_EQ(run(ThumbprintText("rsa"), "content.xml", "content.xml"), 2);
    EXPECT_EQ(run("xyz", "rsa.xml", "content.xml"), 2);
}

} // namespace
} // namespace test
