/*
 * Runs the DER structure readers and encoders on short encodings written as text. A Reader wraps
 * one parser and turns what it found into a string, so that one table of inputs and expected texts
 * can serve parsers with different signatures. Walkers that report through callbacks are captured
 * by Recorder in the order of their calls. The encoders go the opposite way: their output is
 * compared with the notation and then handed to the openssl command.
 */
#include "der_text.h"

#include <crypto/asn1/der/asnd/signatures_catalog.h>
#include <crypto/asn1/der/asnd/signed_data.h>
#include <crypto/asn1/der/element_writers.h>
#include <crypto/asn1/der/encoders.h>
#include <crypto/asn1/der/oids.h>
#include <support/command.h>
#include <vyr/exception.h>

#include <functional>

namespace crypto::asn1::der {
namespace {

using test::Der;
using test::ToHex;

/// What a reader found, as text; "failed" when it refused the input.
using Reader = std::function<std::string(ByteSpan)>;

// Puts a slash after each range, so an empty one stays visible: "2a//" is an identifier followed
// by nothing. The ranges are taken by reference because callers run the parser in the first
// argument of the same call; copies might be made before the parser has filled them. The fold
// needs at least one range.
template <class... Ranges>
std::string Found(bool succeeded, const Ranges&... ranges)
{
    return succeeded ? ((ToHex(ranges) + '/') + ...) : "failed";
}

// Keeps an absent number apart from a present 0.
std::string Text(std::optional<std::uint32_t> number)
{
    return number ? std::to_string(*number) : "none";
}

Reader TwoRanges(bool (*parse)(ByteSpan, ByteSpan&, ByteSpan&))
{
    return [parse](ByteSpan input) {
        ByteSpan first, second;
        return Found(parse(input, first, second), first, second);
    };
}

// The callbacks append to one text, so a case checks their order as well as their contents. Add
// returns true throughout, which leaves a refusal to the walker under test.
struct Recorder : SignedDataVisitor, ExtensionHandler
{
    bool Add(const char* label, ByteSpan bytes)
    {
        text += label + ToHex(bytes) + '/';
        return true;
    }

    bool OnDigestAlgorithm(ByteSpan algorithm, ByteSpan) override { return Add("digest ", algorithm); }
    bool OnCertificate(ByteSpan element) override { return Add("certificate ", element); }
    bool OnCrl(ByteSpan element) override { return Add("crl ", element); }
    bool OnSignerInfo(ByteSpan element) override { return Add("signer ", element); }
    // The identifier is not recorded; a critical extension is told by its prefix, as in "critical
    // bb/cc/".
    bool OnExtension(ByteSpan, bool critical, ByteSpan value) override
    {
        return Add(critical ? "critical " : "", value);
    }

    std::string text;
};

TEST(StructureReadersTest, ReadExactlyOneStructure)
{
    const Reader algorithm = [](ByteSpan input) {
        AlgorithmIdentifierView view;
        return Found(ParseAlgorithmIdentifier(input, view), view.algorithm, view.parameters);
    };
    const Reader publicKey = [](ByteSpan input) {
        AlgorithmIdentifierView view;
        ByteSpan key;
        return Found(ParseSubjectPublicKeyInfo(input, view, key), view.algorithm, key);
    };
    const Reader pss = [](ByteSpan input) {
        ByteSpan hash, mask, salt, trailer;
        return Found(ParseRsassaPssParameters(input, hash, mask, salt, trailer), hash, mask, salt, trailer);
    };
    const Reader keyUsage = [](ByteSpan input) {
        BitString bits;
        return Found(ParseKeyUsage(input, bits), bits.data);
    };
    const Reader basic = [](ByteSpan input) {
        bool isCa = false;
        std::optional<std::uint32_t> length;
        return ParseBasicConstraints(input, isCa, length) ? (isCa ? "CA " : "") + Text(length) : "failed";
    };
    const Reader policy = [](ByteSpan input) {
        std::optional<std::uint32_t> require, inhibit;
        return ParsePolicyConstraints(input, require, inhibit) ? Text(require) + ' ' + Text(inhibit) : "failed";
    };
    const Reader signedData = [](ByteSpan input) {
        Recorder recorder;
        return WalkSignedData(input, recorder) ? recorder.text : "failed";
    };
    const Reader extensions = [](ByteSpan input) {
        Recorder recorder;
        return ForEachExtension(input, recorder) ? recorder.text : "failed";
    };
    // In the cases below the signer is named either by key identifier or by serial number, so one
    // of the first two ranges is empty. Signed attributes come with their own header: a0{} shows
    // as a000, absent ones as nothing.
    const Reader signerInfo = [](ByteSpan input) {
        AsndSignerInfo info;
        return Found(AsndParseSignerInfo(input, info) == AsndResult::Ok, info.subjectKeyIdentifier, info.serialNumber,
                     info.signedAttributes);
    };
    const Reader catalogue = [](ByteSpan input) {
        AsndSignaturesCatalog tree;
        // Found cannot take an empty list, so the input fills the place of a range; its text is
        // not used on failure.
        if (AsndParseSignaturesCatalog(input, tree) != AsndResult::Ok)
            return Found(false, input);
        // back() needs a group, an entry and an attribute to exist, so a case that parses has to
        // supply one of each.
        const AsndSignaturesCatalog::Entry& entry = tree.groups.back().entries.back();
        return Found(true, entry.hash, entry.attributes.back().value);
    };

    // The integer 00ffffffff is 4294967295 and fits 32 bits; 0100000000 is one more and fails.
    // Absent PSS fields are empty ranges, so "3000//20//" has a hash and a salt but no mask or
    // trailer. PSS fields fail when they are out of order or hold a second element.
    // ParseDigestInfo returns its algorithm as a whole element, header included.
    const std::tuple<Reader, const char*, const char*> cases[] = {
        {TwoRanges(ParseContentInfo), "30{06{2a} a0{0500}}", "2a/0500/"},
        {TwoRanges(ParseContentInfo), "30{06{2a}}", "failed"},
        // DER alone: no indefinite length, however it ends.
        {TwoRanges(ParseContentInfo), "3080 06012a a080 0500 0000 0000", "failed"},
        {TwoRanges(ParseContentInfo), "3080 06012a a080 0500 0000 0045", "failed"},
        {TwoRanges(ParseEncapsulatedContentInfo), "30{06{2a}}", "2a//"},
        {TwoRanges(ParseEncapsulatedContentInfo), "30{06{2a} a0{04{bb} 04{cc}}}", "failed"},
        {TwoRanges(ParseDigestInfo), "30{30{06{2a}} 04{bb}}", "300306012a/bb/"},
        {TwoRanges(ParseDssSignature), "30{02{0001} 02{ff}}", "0001/ff/"},
        {TwoRanges(ParseDssSignature), "30{02{01} 02{02} 02{03}}", "failed"},
        {algorithm, "30{06{2a} 0500}", "2a/0500/"},
        {algorithm, "30{06{2a} 0500 0500}", "failed"},
        {publicKey, "30{30{06{2a}} 03{00bb}}", "2a/bb/"},
        {publicKey, "30{30{06{2a}} 03{01ba}}", "failed"},
        {pss, "30{}", "////"},
        {pss, "30{a0{30{}} a2{02{20}}}", "3000//20//"},
        {pss, "30{a2{02{20}} a0{30{}}}", "failed"},
        {pss, "30{a2{02{20} 02{20}}}", "failed"},
        {pss, "30{a1{30{} 30{}}}", "failed"},
        {keyUsage, "03{0780}", "80/"},
        {keyUsage, "03{03}", "failed"},
        {basic, "30{}", "none"},
        {basic, "30{01{ff} 02{00ffffffff}}", "CA 4294967295"},
        {basic, "30{01{ff} 02{0100000000}}", "failed"},
        {policy, "30{81{05}}", "none 5"},
        {policy, "30{80{0100000000}}", "failed"},
        {signedData, "30{02{01} 31{30{06{2a}}} 30{} a0{0500} a1{0400} 31{3000}}",
         "digest 2a/certificate 0500/crl 0400/signer 3000/"},
        {signedData, "30{02{01} 31{} 30{} a0{}}", "failed"},
        {extensions, "30{30{06{2a} 01{ff} 04{bb}} 30{06{2a} 04{cc}}}", "critical bb/cc/"},
        {extensions, "30{}", "failed"},
        {signerInfo, "30{02{03} a0{04{bb}} 30{06{2a}} a0{} 30{06{2a}} 04{} a1{}}", "bb//a000/"},
        {signerInfo, "30{02{01} 30{30{} 02{07}} 30{06{2a}} 30{06{2a}} 04{}}", "/07//"},
        {signerInfo, "30{02{03} 80{bb} 30{06{2a}} 30{06{2a}} 04{}}", "failed"},
        {catalogue, "31{30{30{06{2a}} 31{30{04{aa}} 30{04{bb} 31{30{06{2a} 0500}}}}}}", "bb/0500/"},
    };
    for (const auto& [read, der, expected] : cases)
    {
        EXPECT_EQ(read(Der(der)), expected) << der;
        // The extra octet lies outside the outermost braces, so the lengths before it stay correct
        // and the reader itself has to notice that input is left over.
        EXPECT_EQ(read(Der(der + std::string("00"))), "failed") << der;
    }
}

TEST(StructureReadersTest, TimestampInfoHasBoundedAccuracyAndNoCriticalExtension)
{
    // Milliseconds and microseconds run from 1 to 999: 03e7 is 999 and passes, 03e8 is 1000 and
    // fails, as does 00. Seconds have to fit 32 bits.
    const std::pair<const char*, AsndResult> cases[] = {
        {"", AsndResult::Ok},
        {"30{02{01} 80{03e7} 81{01}} 01{ff} 02{05} a0{} a1{30{06{2a} 04{}}}", AsndResult::Ok},
        {"30{80{00}}", AsndResult::Malformed},
        {"30{81{03e8}}", AsndResult::Malformed},
        {"30{02{0100000000}}", AsndResult::Malformed},
        {"a1{30{06{2a} 01{ff} 04{}}}", AsndResult::CriticalExtension},
    };
    for (const auto& [tail, result] : cases)
    {
        AsndTstInfo info;
        // The outer sequence stays open here. Its closing brace is added after the tail, which
        // puts the tail inside the structure.
        const std::string head = "30{02{01} 06{2a} 30{30{06{2a}} 04{bb}} 02{07} 18{'16010101000000.5Z'}";
        EXPECT_EQ(AsndParseTstInfo(Der(head + tail + "}"), info), result) << tail;
        // Checked for refused tails too: the time comes before them and must already be set. Half
        // a second after the start of 1601 is 5,000,000 units of 100 ns.
        EXPECT_EQ(info.genTime, 5'000'000U);
    }
}

TEST(StructureReadersTest, ABitStringChecksItsPadding)
{
    // At most 7 bits of the last octet can be unused, an empty string has none to leave out, and
    // unused bits must be zero, which the lowest bit of 01 is not.
    EXPECT_THROW(BitString(Der("00"), 8), vyr::CheckFailedException);
    EXPECT_THROW(BitString({}, 3), vyr::CheckFailedException);
    EXPECT_THROW(BitString(Der("01"), 1), vyr::CheckFailedException);
}

TEST(EncodersTest, WriteWhatOpenSslParses)
{
    const test::Bytes oid = Der("2a03");
    const test::Bytes null = Der("0500");
    const test::Bytes number = Der("20");
    const test::Bytes algorithm = Der("30{06{2a03}}");
    const test::TempFolder folder;
    // One buffer serves all the calls without being cleared, so an encoder that appended instead
    // of replacing would fail the next comparison.
    vyr::Bytes der;
    // The encoder runs as an argument, so it has filled der before this body reads it. asn1parse
    // checks how tags and lengths nest, not whether the contents make sense, so arbitrary octets
    // will do as values.
    const auto expect = [&](bool encoded, const char* expected) {
        EXPECT_TRUE(encoded);
        EXPECT_EQ(ToHex(der), ToHex(Der(expected)));
        test::WriteFile(folder / "der", der);
        EXPECT_EQ(test::RunShell("openssl asn1parse -inform DER -in " + folder / "der").status, 0) << expected;
    };

    expect(EncodeAlgorithmIdentifier(oid, {}, der), "30{06{2a03}}");
    expect(EncodeDigestInfo(algorithm, number, der), "30{30{06{2a03}} 04{20}}");
    // 20 is 0010 0000 in binary, so its five lowest bits are zero and may be declared unused; the
    // count goes in front, giving 03 02 05 20.
    expect(EncodeSubjectPublicKeyInfo(oid, null, number, der, 5), "30{30{06{2a03} 0500} 03{0520}}");
    expect(EncodeDssSignature(number, oid, der), "30{02{20} 02{2a03}}");
    // Empty ranges leave out their fields, here a0 and a3.
    expect(EncodeRsassaPssParameters({}, algorithm, number, {}, der), "30{a1{30{06{2a03}}} a2{02{20}}}");
    expect(Encode(0, der, [&](ByteBuilder& b) { return WriteOidAndExplicitValue(b, oid, null); }),
           "30{06{2a03} a0{0500}}");
    // The 0 is left out rather than encoded, and 999 keeps the tag of its position, 81, although
    // the field before it is missing.
    expect(Encode(0, der, [&](ByteBuilder& b) { return WriteOptionalIntegers(b, 1, 0, 999); }), "30{02{01} 81{03e7}}");
}

} // namespace
} // namespace crypto::asn1::der
