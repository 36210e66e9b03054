// The digests that an application package's signature states for the package's own files.
//
// An AppX or MSIX signature file (AppxSignature.p7x) holds, in its Authenticode content, "APPX" and a record for each
// part of the package that it vouches for: a four-letter tag and a digest. The block map lists the package's files, but
// not [Content_Types].xml and AppxMetadata/CodeIntegrity.cat, which the signature vouches for by their own records. A
// host that checks an unpacked package compares those two files with these digests.
#pragma once

#include <vyr/io.h>
#include <vyr/range.h>
#include <vyr/result.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct PackageFileDigest
{
    /// The file's name from the top of the package, with forward slashes.
    std::string name;
    /// The name of the digest's algorithm, as OpenSSL knows it.
    std::string algorithm;
    std::vector<std::uint8_t> digest;
};

/// The digests that the signature file states for files that the block map does not list, in the order of the
/// records. Empty when the content holds no record of such a file; none when the signature cannot be read as an
/// application package's signature at all.
std::optional<std::vector<PackageFileDigest>> ReadPackageFileDigests(vyr::ByteRange signatureFile);

/// sOK when `content` has the digest that `stated` gives, sFalse when it has another, or the failure to read it.
vyr::result_t CompareWithDigest(const PackageFileDigest& stated, vyr::IIO& content);

} // namespace host
