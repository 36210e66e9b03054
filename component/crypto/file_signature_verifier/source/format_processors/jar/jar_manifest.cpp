#include "format_processors/jar/jar_manifest.h"

#include "format_processors/zip/central_directory.h"

#include <crypto/asn1/der/base64.h>
#include <internal/crypto_provider/hash_calculator.h>
#include <vyr/framework.h>
#include <vyr/text/ascii.h>

#include <algorithm>

namespace filesystem_services::authenticode {
namespace {

using enum ZipVerifyStatus;

constexpr std::size_t kNone = std::string_view::npos;

/// The names that Java's MessageDigest gives the algorithms that jarsigner's -digestalg takes, with and without dash,
/// and SHA-3's, which has the dash only.
constexpr std::pair<std::string_view, HashClassId> kDigestAlgorithms[] = {
    {"SHA1", HashClassId::Sha1},
    {"SHA-1", HashClassId::Sha1},
    {"SHA224", HashClassId::Sha224},
    {"SHA-224", HashClassId::Sha224},
    {"SHA256", HashClassId::Sha256},
    {"SHA-256", HashClassId::Sha256},
    {"SHA512", HashClassId::Sha512},
    {"SHA-512", HashClassId::Sha512},
    {"SHA384", HashClassId::Sha384},
    {"SHA-384", HashClassId::Sha384},
    {"MD5", HashClassId::Md5},
    {"SHA3-224", crypto::crypto_provider::java_digests::Sha3_224},
    {"SHA3-256", crypto::crypto_provider::java_digests::Sha3_256},
    {"SHA3-384", crypto::crypto_provider::java_digests::Sha3_384},
    {"SHA3-512", crypto::crypto_provider::java_digests::Sha3_512},
};

constexpr std::pair<std::string_view, ManifestAttributeType> kDigestSuffixes[] = {
    {"-DIGEST", ManifestAttributeType::Digest},
    {"-DIGEST-MANIFEST", ManifestAttributeType::DigestManifest},
    {"-DIGEST-MANIFEST-MAIN-ATTRIBUTES", ManifestAttributeType::DigestManifestMainAttributes},
};

constexpr bool IsLineBreak(char character) noexcept
{
    return character == '\r' || character == '\n';
}

HashClassId FindDigestAlgorithm(std::string_view name)
{
    for (const auto& [known, id] : kDigestAlgorithms)
    {
        if (vyr::text::iequals(name, known))
            return id;
    }
    return HashClassId::None;
}

std::string_view TrimLineBreaks(std::string_view text)
{
    constexpr std::string_view kBlanks = " \r\n";
    text.remove_prefix(std::min(text.find_first_not_of(kBlanks), text.size()));
    return text.substr(0, text.find_last_not_of(kBlanks) + 1);
}

vyr::string_t JoinContinuationLines(std::string_view value)
{
    vyr::string_t joined;
    joined.reserve(value.size());
    bool atLineStart = false;
    for (const char character : value)
    {
        if (!IsLineBreak(character) && !(atLineStart && character == ' '))
            joined.push_back(character);
        atLineStart = IsLineBreak(character);
    }
    return joined;
}

/// Java takes a name as it stands behind the blank after the colon: file names may start or end with blanks.
vyr::string_t ReadEntryName(std::string_view value)
{
    value = value.substr(0, value.find_last_not_of("\r\n") + 1);
    if (value.starts_with(' '))
        value.remove_prefix(1);
    return JoinContinuationLines(value);
}

/// The first line break, of which CR LF is taken at its LF, or an earlier colon if that is asked for.
std::size_t FindDelimiter(std::string_view text, bool stopAtColon)
{
    for (std::size_t position = 0; position < text.size(); ++position)
    {
        if (IsLineBreak(text[position]) || (stopAtColon && text[position] == ':'))
            return text.substr(position).starts_with("\r\n") ? position + 1 : position;
    }
    return kNone;
}

/// A continuation line in front of the first attribute continues nothing.
void ExtendLastValue(ManifestAttributes& attributes, std::string_view more)
{
    if (attributes.empty())
        return;
    std::string_view& value = attributes.back().value;
    value = value.empty() ? more : std::string_view(value.begin(), more.end());
}

/// Java reads a header as a name of at most 70 letters, digits, '-' and '_', a colon and a blank, and refuses a
/// manifest with any other line: "invalid header field".
bool IsHeaderName(std::string_view name)
{
    constexpr std::size_t kLongestName = 70;
    return !name.empty() && name.size() <= kLongestName && std::ranges::all_of(name, [](char character) {
        return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
               (character >= '0' && character <= '9') || character == '-' || character == '_';
    });
}

/// Sets `malformed` at a line that is none of a blank line, a continuation line and a header as Java reads them.
void ReadAttributes(std::string_view& text, ManifestAttributes& attributes, bool& malformed)
{
    bool inValue = false;
    while (!text.empty())
    {
        const bool isBlankLine = IsLineBreak(text.front());
        std::size_t end = FindDelimiter(text, !inValue);
        const bool continues = !inValue && text.front() == ' ' && end != kNone;
        if (continues)
        {
            inValue = true;
            end = FindDelimiter(text, false);
        }

        const std::string_view token = text.substr(0, end);
        const bool endsAtColon = end != kNone && text[end] == ':';
        text.remove_prefix(end == kNone ? text.size() : end + 1);
        // A value, even an empty one, follows its colon and a blank.
        if (inValue && !continues && !token.starts_with(' '))
            malformed = true;
        if (isBlankLine)
            return;
        if (!inValue && !(endsAtColon && IsHeaderName(token)))
            malformed = true;
        // Java: "misplaced continuation line".
        if (continues && attributes.empty())
            malformed = true;
        if (inValue)
            ExtendLastValue(attributes, token);
        else if (end != kNone)
            attributes.push_back({.name = token, .value = {}});
        inValue = !inValue;
    }
}

} // namespace

std::string_view AsManifestText(vyr::ByteRange bytes)
{
    const std::string_view text = vyr::AsText(bytes);
    return text.substr(0, text.find('\0'));
}

ManifestSection ParseSection(std::string_view& text)
{
    const std::string_view start = text;
    ManifestSection section;
    ReadAttributes(text, section.attributes, section.malformed);
    section.raw = start.substr(0, start.size() - text.size());
    return section;
}

ManifestAttributeType ClassifyManifestAttribute(ManifestAttribute& attribute)
{
    attribute.name = TrimLineBreaks(attribute.name);
    if (vyr::text::iequals(attribute.name, "NAME"))
        return ManifestAttributeType::Name;

    for (const auto& [suffix, type] : kDigestSuffixes)
    {
        if (std::string_view algorithm = attribute.name; CutSuffixNoCase(algorithm, suffix))
        {
            attribute.hashId = FindDigestAlgorithm(algorithm);
            return type;
        }
    }
    return ManifestAttributeType::Other;
}

vyr::Bytes DecodeBase64Value(std::string_view value)
{
    return crypto::asn1::der::Base64Decode(JoinContinuationLines(TrimLineBreaks(value)).c_str());
}

ZipResult AnalyseEntry(vyr::ITracer* tracer, ManifestAttributes& attributes, vyr::string_t& name)
{
    for (ManifestAttribute& attribute : attributes)
    {
        if (ClassifyManifestAttribute(attribute) != ManifestAttributeType::Name)
            continue;
        if (!name.empty())
        {
            VYR_TRACE_INFO(tracer, "Bad zip: manifest entry has several names");
            return Untrusted;
        }
        name = ReadEntryName(attribute.value);
    }
    return Succeeded;
}

ZipResult ParseManifest(vyr::ITracer* tracer, std::string_view text, JarManifest& manifest,
                        VerificationResultFlags& flags)
{
    // jarsigner verifies no JAR whose manifest it cannot read, and readers write the text beside the sections that the
    // signature file vouches for out with the rest, where any bytes could stand.
    const auto refuse = [&] {
        flags.Set(VerificationResultFlag::Failure);
        VYR_RETURN_RESULT(tracer, Untrusted, "Bad zip: manifest has a line that is no header");
    };
    manifest.mainSection = ParseSection(text);
    if (manifest.mainSection.malformed)
        return refuse();
    while (!text.empty())
    {
        ManifestSection section = ParseSection(text);
        if (section.malformed)
            return refuse();
        if (section.attributes.empty())
            continue;

        vyr::string_t name;
        ZIP_RETURN_UNLESS_SUCCEEDED(tracer, AnalyseEntry(tracer, section.attributes, name));
        if (name.empty())
        {
            VYR_TRACE_DEBUG(tracer, "entry without attribute 'Name'");
        }
        else if (!manifest.entrySections.try_emplace(name, std::move(section)).second)
        {
            flags.Set(VerificationResultFlag::Failure);
            VYR_RETURN_RESULT(tracer, Untrusted, "Bad zip: manifest has entries with same names '" << name << "'");
        }
    }
    return Succeeded;
}

} // namespace filesystem_services::authenticode
