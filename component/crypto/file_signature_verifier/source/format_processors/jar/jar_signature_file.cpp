/*
 * Decides whether a signer's signature file vouches for a manifest. The header section is read
 * first, and its digests of the whole manifest are tried. Only if none of them is confirmed is the
 * manifest parsed, after which its main section and each section named in the signature file are
 * compared by digest, and the names that match gather in the manifest object. A separate check
 * searches the raw signature file for the APK schemes that the signer declares.
 */
#include "format_processors/jar/jar_signature_file.h"

#include "format_processors/jar/jar_digests.h"

#include <vyr/framework.h>

#include <algorithm>
#include <charconv>

namespace filesystem_services::authenticode {
namespace {

using enum ZipVerifyStatus;

// The leading line feed ties the name to the start of a line, so a longer attribute name that
// merely ends the same way is not taken for it.
constexpr std::string_view kApkSignedAttributePattern = "\nX-Android-APK-Signed:";
constexpr std::uint32_t kApkSchemeV2 = 2;
constexpr std::uint32_t kApkSchemeV3 = 3;

struct HeaderDigests
{
    ManifestAttributes manifest;
    ManifestAttributes mainAttributes;
};

// Sorts the header's digests by what they cover. One with an unsupported algorithm is dropped with
// a trace, so callers see the same lists as if the header had never stated it.
HeaderDigests FindHeaderDigests(vyr::ITracer* tracer, ManifestAttributes& header)
{
    HeaderDigests digests;
    for (ManifestAttribute& attribute : header)
    {
        const ManifestAttributeType type = ClassifyManifestAttribute(attribute);
        const bool ofManifest = type == ManifestAttributeType::DigestManifest;
        if (!ofManifest && type != ManifestAttributeType::DigestManifestMainAttributes)
            continue;
        if (attribute.hashId == HashClassId::None)
        {
            VYR_TRACE_INFO(tracer, "Unsupported hash algorithm found: skipped - " << attribute.name);
            continue;
        }
        (ofManifest ? digests.manifest : digests.mainAttributes).push_back(attribute);
        VYR_TRACE_DEBUG(tracer, (ofManifest ? "Manifest" : "Main attributes") << " hash found: " << attribute.name);
    }
    return digests;
}

// Hashes `text` with the calculators chosen for the stated digests and `judge`. The confirmed
// value is returned as a copy, because the digests and calculators behind the pointer are locals
// of this function.
std::optional<HashValue> MatchDigest(vyr::ITracer* tracer, JarJudge judge, const ManifestAttributes& attributes,
                                     vyr::ByteRange text, DigestRule rule = DigestRule::Each)
{
    const Digests stated = GetStatedDigests(attributes);
    OndemandCalculatedHashes source(tracer, text, BuildHashCalculatorList(tracer, stated, judge));
    const HashValue* const match = ConfirmStatedDigests(tracer, stated, source, rule);
    return match ? std::optional(*match) : std::nullopt;
}

// Needs a parsed manifest, since it hashes the raw text of the main section. This digest is
// optional: a header that states none passes, while one that is stated and not confirmed refuses
// the signature.
ZipResult VerifyMainAttributes(vyr::ITracer* tracer, JarJudge judge, const ManifestAttributes& stated,
                               const JarManifest& manifest, VerificationResultFlags& flags)
{
    if (stated.empty())
        return Succeeded;
    const std::optional<HashValue> match = MatchDigest(tracer, judge, stated, vyr::AsBytes(manifest.mainSection.raw));
    if (!match)
    {
        flags.Set(ResultFlag::Failure);
        VYR_RETURN_RESULT(tracer, Untrusted, "Manifest main attributes does not pass verification");
    }
    VYR_TRACE_IMPORTANT(tracer, "Manifest main attributes hash " << crypto::hash::GetHashName(HashClassId{match->id})
                                                                 << ": successfully verified");
    return Succeeded;
}

// A section without a name vouches for nothing and is passed over. A name that the manifest lacks,
// or a digest that does not match, refuses the whole signature and not just that entry.
ZipResult VerifyNamedSection(vyr::ITracer* tracer, JarJudge judge, ManifestSection section, JarManifest& manifest,
                             VerificationResultFlags& flags)
{
    vyr::string_t name;
    ZIP_RETURN_UNLESS_SUCCEEDED(tracer, AnalyseEntry(tracer, section.attributes, name));
    if (name.empty())
        return Succeeded;

    const auto listed = manifest.entrySections.find(name);
    if (listed == manifest.entrySections.end())
    {
        flags.Set(ResultFlag::Failure);
        VYR_RETURN_RESULT(tracer, Untrusted, "Signature entry was not found in manifest: " << name);
    }
    // The digest covers the raw text of the manifest's section, not the content of the file it
    // names.
    if (!MatchDigest(tracer, judge, section.attributes, vyr::AsBytes(listed->second.raw)))
    {
        flags.Set(ResultFlag::Failure);
        VYR_RETURN_RESULT(tracer, Untrusted, "Signature entry hash doesn't match manifest entry hash: " << name);
    }
    // Reached only after the digest matched, so the set holds no name that merely appears in the
    // signature file.
    manifest.signedEntryNames.insert(std::move(name));
    return Succeeded;
}

/// As strtoul reads a number where `long` has 32 bits. The largest value, which is also that of an overflow, is none.
std::optional<std::uint32_t> ParseSchemeNumber(std::string_view token)
{
    // With nothing but such characters in the token, the search gives npos and the minimum empties
    // the token, which then fails to parse.
    token.remove_prefix(std::min(token.find_first_not_of("\t\v\f"), token.size()));
    const bool negative = token.starts_with('-');
    if (negative || token.starts_with('+'))
        token.remove_prefix(1);

    std::uint32_t number = 0;
    const char* const end = token.data() + token.size();
    const std::from_chars_result parsed = std::from_chars(token.data(), end, number);
    // The sign wraps modulo 2^32 as in strtoul: "-4294967294" becomes 2, and "-1" becomes
    // UINT32_MAX, which is refused below.
    if (negative)
        number = 0 - number;
    // Comparing with `end` refuses trailing characters, so "2x" is no number.
    if (parsed.ec != std::errc() || parsed.ptr != end || number == UINT32_MAX)
        return std::nullopt;
    return number;
}

// Reads from the left and stops at the first token that decides: "1,2" gives true, "2,x" gives
// true before x is seen, and "x,2" gives false.
bool NamesSigningBlockScheme(vyr::ITracer* tracer, std::string_view list)
{
    while (!list.empty())
    {
        const std::string_view token = list.substr(0, list.find(','));
        // Drops the token and its comma. The last token has no comma, so the minimum keeps the
        // removal within the list.
        list.remove_prefix(std::min(token.size() + 1, list.size()));
        if (token.empty())
            continue;

        const std::optional<std::uint32_t> scheme = ParseSchemeNumber(token);
        if (!scheme)
        {
            VYR_TRACE_INFO(tracer, "Invalid value in 'X-Android-APK-Signed' attribute: " << token);
            return false;
        }
        if (*scheme == kApkSchemeV2 || *scheme == kApkSchemeV3)
            return true;
    }
    return false;
}

} // namespace

ZipResult ProcessSignature(vyr::ITracer* tracer, JarJudge judge, vyr::ByteRange signatureFile,
                           vyr::ByteRange manifestFile, JarManifest& manifest, SignatureVerificationData& data)
{
    VYR_TRACE_BEGIN(tracer, Debug);
    std::string_view text = AsManifestText(signatureFile);
    // Parsing moves `text` past the header, so the loop further down goes on with the first named
    // section.
    ManifestSection header = ParseSection(text);
    if (header.attributes.empty())
    {
        VYR_TRACE_INFO(tracer, "Unsupported zip signature: cannot analyze signature header");
        return Untrusted;
    }
    // jarsigner reads a signature file as it reads a manifest, and passes over one with a line that is no header. Read
    // through such lines, a signature file of another signer could start with any bytes, which readers write out as a
    // file of its own, where 7z and bsdtar open an ar archive (and 7z other kinds) that stands at its start.
    if (header.malformed)
        VYR_RETURN_RESULT(tracer, Untrusted, "signature file has a line that is no header");

    const HeaderDigests digests = FindHeaderDigests(tracer, header.attributes);
    // apksigner checks the digests of the whole manifest as those of a section, before it turns to the sections.
    const DigestRule wholeManifest = judge == JarJudge::Java ? DigestRule::Any : DigestRule::Each;
    // A mismatch here is no failure yet and sets no flag, as the sections may still match.
    if (const std::optional<HashValue> match =
            MatchDigest(tracer, judge, digests.manifest, manifestFile, wholeManifest))
    {
        VYR_TRACE_IMPORTANT(tracer, "Manifest hash " << crypto::hash::GetHashName(HashClassId{match->id})
                                                     << ": successfully verified");
        // The file's declared digest is of a kind that the module keeps, which SHA-224 is not (it then declares none);
        // the content is judged by the manifest's digests in any case.
        data.signatureDetails.fileDigest = {
            static_cast<std::uint32_t>(crypto::crypto_provider::FindHashTypeByAlgorithmId(HashClassId{match->id})),
            match->digest};
        manifest.wholeManifestVerified = true;
        return Succeeded;
    }

    // Signing again with added files appends sections to the manifest, which leaves the earlier ones signed.
    VYR_TRACE_IMPORTANT(tracer, "The valid whole manifest hash was not found, let's verify entry by entry");
    // Has to come before the checks below, which look up the main section and the named sections
    // in the parsed manifest.
    ZIP_RETURN_UNLESS_SUCCEEDED(tracer, ParseManifest(tracer, AsManifestText(manifestFile), manifest, data.Flags()));
    ZIP_PASS_UNLESS_SUCCEEDED(VerifyMainAttributes(tracer, judge, digests.mainAttributes, manifest, data.Flags()));
    while (!text.empty())
    {
        ManifestSection section = ParseSection(text);
        if (section.malformed)
            VYR_RETURN_RESULT(tracer, Untrusted, "signature file has a line that is no header");
        ZIP_PASS_UNLESS_SUCCEEDED(VerifyNamedSection(tracer, judge, std::move(section), manifest, data.Flags()));
    }
    // Without this, a signature file with a header alone, or with nameless sections, would succeed
    // without vouching for a single entry.
    if (manifest.signedEntryNames.empty())
        VYR_RETURN_RESULT(tracer, Untrusted, "untrusted manifest doesn't have signed named entries");

    VYR_TRACE_IMPORTANT(tracer, "Manifest successfully verified entry by entry");
    return Succeeded;
}

bool RequiresApkSigningBlock(vyr::ITracer* tracer, const ZipEntryInfo& entry, vyr::ByteRange signatureFile)
{
    std::string_view value = vyr::AsText(signatureFile);
    const std::size_t attribute = value.find(kApkSignedAttributePattern);
    if (attribute == std::string_view::npos)
        return false;
    value.remove_prefix(attribute + kApkSignedAttributePattern.size());
    // The value ends with its line; if no line end follows, npos keeps the rest of the file.
    value = value.substr(0, value.find_first_of("\r\n"));
    VYR_TRACE_INFO(tracer,
                   "SF file '" << entry.name << "' contains 'X-Android-APK-Signed' attribute with value: " << value);

    std::string schemes(value);
    // ParseSchemeNumber skips tabs but not spaces, so "2, 3" has to become "2,3" first.
    std::erase(schemes, ' ');
    return NamesSigningBlockScheme(tracer, schemes);
}

} // namespace filesystem_services::authenticode
