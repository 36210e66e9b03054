// The text of a JAR manifest or signature file: sections of "name: value" lines, separated by blank lines.
//
// The reader takes every text apart: a malformed line gives an attribute that no check will match, and marks its
// section, for a manifest that Java would refuse. Digests are taken over the bytes as they stand, so all records are
// views of the text, which must outlive them.
#pragma once

#include "format_processors/zip/zip_result.h"

#include <crypto/file_signature_verifier/verification_flags.h>
#include <crypto/hash_value.h>
#include <vyr/vector.h>

#include <map>
#include <set>

namespace filesystem_services::authenticode {

using crypto::hash::HashClassId;

enum class ManifestAttributeType
{
    Other,
    Name,
    Digest,
    DigestManifest,
    DigestManifestMainAttributes,
};

struct ManifestAttribute
{
    std::string_view name;
    /// With its blanks and continuation lines.
    std::string_view value;
    /// Set, once classified, for a digest attribute of a known algorithm. A JAR's digests are its own and never a
    /// digest that the module keeps of a file, so they are named by the calculator that makes them.
    HashClassId hashId = HashClassId::None;
};

using ManifestAttributes = vyr::vector_t<ManifestAttribute>;

struct ManifestSection
{
    /// Including the blank line that ends the section.
    std::string_view raw;
    ManifestAttributes attributes;
    /// The package has shown a file of this name.
    bool visited = false;
    /// A line is no header, blank line or continuation line as Java reads them.
    bool malformed = false;
};

struct JarManifest
{
    ManifestSection mainSection;
    /// Ordered, because the names are the file's choice and could be made to collide in a hash table.
    std::map<vyr::string_t, ManifestSection> entrySections;
    bool wholeManifestVerified = false;
    /// Without a digest of the whole manifest: the sections that the signature file vouches for one by one.
    std::set<vyr::string_t> signedEntryNames;
};

/// The text ends at the first NUL.
std::string_view AsManifestText(vyr::ByteRange bytes);

/// Takes the next section off the text.
ManifestSection ParseSection(std::string_view& text);

/// Trims the attribute's name and sets its hash type.
ManifestAttributeType ClassifyManifestAttribute(ManifestAttribute& attribute);

/// Decodes up to the first character outside the alphabet.
vyr::Bytes DecodeBase64Value(std::string_view value);

/// Classifies a section's attributes and finds its name, which may stay empty. Untrusted when it has two.
ZipResult AnalyseEntry(vyr::ITracer* tracer, ManifestAttributes& attributes, vyr::string_t& name);

/// Fills an empty `manifest`. Two sections of one name, or a malformed section, set Failure in `flags`.
ZipResult ParseManifest(vyr::ITracer* tracer, std::string_view text, JarManifest& manifest,
                        VerificationResultFlags& flags);

} // namespace filesystem_services::authenticode
