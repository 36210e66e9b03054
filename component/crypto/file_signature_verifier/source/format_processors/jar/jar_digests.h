// The digests of a package file or of a manifest's text, and their comparison with those that a section states.
// The id of every HashValue here is the HashClassId of the calculator that makes it.
#pragma once

#include "format_processors/jar/jar_manifest.h"
#include "format_processors/zip/zip_package.h"

#include <internal/crypto_provider/hash_calculator.h>

namespace filesystem_services::authenticode {

using Digests = vyr::vector_t<crypto::HashValue>;

struct HashCalculatorListItem
{
    crypto::hash::HashClassId classId;
    vyr::intrusive_ptr<crypto::crypto_provider::IProviderHashCalculator> calculator;
};

using HashCalculatorList = vyr::vector_t<HashCalculatorListItem>;

/// Whose verifier a package's JAR signature answers to, which decides the algorithms that its signers and manifest may
/// use: Java takes some in a JAR that apksigner refuses in an APK. A block's timestamp answers to Java in both, since
/// apksigner reads none.
enum class JarJudge
{
    Java,
    Apksigner,
};

/// Reads the package's AndroidManifest.xml, if it has one.
JarJudge GetJarJudge(const ZipPackage& package);

/// What the classified attributes state, as far as their algorithms are known.
Digests GetStatedDigests(const ManifestAttributes& attributes);

/// Leaves out a type for which there is no calculator, or that the judge does not take.
HashCalculatorList BuildHashCalculatorList(vyr::ITracer* tracer, const Digests& digests, JarJudge judge);

/// Takes all digests of a file in one reading.
class HashedDataCollector final : public IChunkHandler
{
public:
    HashedDataCollector(vyr::ITracer* tracer, HashCalculatorList calculators);

    vyr::result_t OnNextChunk(vyr::ByteRange chunk) override;
    /// Finalises the calculators, so it is called once.
    vyr::result_t GetHashes(Digests& digests);

private:
    vyr::ITracer* tracer_;
    std::uint64_t hashedSize_ = 0;
    HashCalculatorList calculators_;
};

struct IHashSource
{
    virtual bool GetHashById(HashClassId id, vyr::Bytes& digest) = 0;

protected:
    ~IHashSource() = default;
};

class PrecalculatedHashes final : public IHashSource
{
public:
    PrecalculatedHashes(vyr::ITracer* tracer, Digests digests);

    bool GetHashById(HashClassId id, vyr::Bytes& digest) override;

private:
    vyr::ITracer* tracer_;
    Digests digests_;
};

/// Hashes a text, which it borrows, once for each type that is asked for.
class OndemandCalculatedHashes final : public IHashSource
{
public:
    OndemandCalculatedHashes(vyr::ITracer* tracer, vyr::ByteRange data, HashCalculatorList calculators);

    bool GetHashById(HashClassId id, vyr::Bytes& digest) override;

private:
    vyr::Bytes Calculate(HashClassId id) const;
    vyr::result_t InternalGetHashValue(crypto::crypto_provider::IProviderHashCalculator& calculator,
                                       vyr::Bytes& digest) const;

    vyr::ITracer* tracer_;
    vyr::ByteRange data_;
    /// An empty digest stands for a type that cannot be calculated.
    Digests cache_;
    HashCalculatorList calculators_;
};

/// How many of the stated digests must hold.
enum class DigestRule
{
    /// Every one that the source computes, as Java checks those of an entry or a section whose algorithm it knows
    /// (java.util.jar's ManifestEntryVerifier and SignatureFileVerifier) and apksigner the strongest it knows: both
    /// refuse the file for one that differs, so a second line cannot vouch for content that the first disowns.
    Each,
    /// One, as Java takes the digest of the whole manifest in a signature file: where none holds, the sections decide.
    /// A SHA-1 or MD5 one counts only where no stronger stated digest is computed, as Java takes neither there.
    Any,
};

/// The first of the stated digests that the source confirms, or null when the rule is not met.
const crypto::HashValue* ConfirmStatedDigests(vyr::ITracer* tracer, const Digests& stated, IHashSource& source,
                                              DigestRule rule = DigestRule::Each);

} // namespace filesystem_services::authenticode
