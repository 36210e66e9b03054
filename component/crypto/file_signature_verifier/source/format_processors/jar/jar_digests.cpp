#include "format_processors/jar/jar_digests.h"

#include "format_processors/jar/jar_content.h"
#include "internal_factory.h"

#include <vyr/framework.h>

#include <algorithm>

namespace filesystem_services::authenticode {
namespace {

using crypto::HashValue;
using crypto::crypto_provider::IProviderHashCalculator;
using crypto::hash::HashClassId;

template <class Enum>
constexpr std::uint32_t Number(Enum value) noexcept
{
    return static_cast<std::uint32_t>(value);
}

const HashValue* FindById(const Digests& digests, HashClassId id)
{
    const auto found =
        std::find_if(digests.begin(), digests.end(), [id](const HashValue& value) { return value.id == Number(id); });
    return found == digests.end() ? nullptr : &*found;
}

bool CopyDigest(vyr::ITracer* tracer, const Digests& digests, HashClassId id, vyr::Bytes& digest)
{
    const HashValue* const value = FindById(digests, id);
    const bool found = value && !value->digest.empty();
    VYR_TRACE_DEBUG(tracer, "Hash " << crypto::hash::GetHashName(id) << (found ? " found." : " NOT found."));
    if (found)
        digest = value->digest;
    return found;
}

/// Android's binary XML opens with the header of its XML chunk: the type RES_XML_TYPE and the header's size, both
/// 16-bit little-endian (the resource types of Android's platform, ResourceTypes.h). Text starts otherwise.
bool IsBinaryXml(vyr::ByteRange document)
{
    constexpr std::uint8_t kXmlChunkHeader[] = {0x03, 0x00, 0x08, 0x00};
    return document.size() >= sizeof kXmlChunkHeader &&
           std::equal(std::begin(kXmlChunkHeader), std::end(kXmlChunkHeader), document.begin());
}

ZipResult VerifyDigest(vyr::ITracer* tracer, const HashValue& expected, IHashSource& source)
{
    vyr::Bytes digest;
    if (!source.GetHashById(HashClassId{expected.id}, digest))
        VYR_RETURN(tracer, vyr::errNotSupported, "Hash is not supported: " << expected.id);
    if (digest != expected.digest)
        VYR_RETURN_RESULT(tracer, ZipVerifyStatus::Untrusted, "Entry hash (" << expected.id << ") does not match");
    return ZipVerifyStatus::Succeeded;
}

/// SHA-1 and MD5 are no longer collision resistant (RFC 6194, RFC 6151): Java takes neither for the digest of the
/// whole manifest, so one of them must not vouch for a manifest that a stronger stated digest disowns.
bool IsWeakDigest(const HashValue& digest)
{
    const HashClassId id{digest.id};
    return id == HashClassId::Sha1 || id == HashClassId::Md5;
}

} // namespace

/// An APK holds at its root the AndroidManifest.xml that Android's package manager and apksigner read, in Android's
/// binary XML; apksigner cannot tell the platforms of a package without it, and verifies none. An Android library
/// (AAR) holds its AndroidManifest.xml in text, as a build reads it, and is a JAR to Java. A manifest that cannot be
/// read, or is too long to read, leaves the package an APK, the judge who takes fewer algorithms.
JarJudge GetJarJudge(const ZipPackage& package)
{
    const std::optional<std::uint32_t> found = package.directory.androidManifestIndex;
    if (!found)
        return JarJudge::Java;
    const ZipEntryInfo& entry = package.directory.entries[*found];
    vyr::Bytes manifest;
    if (entry.uncompressedSize > kLargestJarText ||
        package.DecompressFile(entry, manifest) != ZipVerifyStatus::Succeeded)
        return JarJudge::Apksigner;
    return IsBinaryXml(manifest) ? JarJudge::Apksigner : JarJudge::Java;
}

Digests GetStatedDigests(const ManifestAttributes& attributes)
{
    Digests digests;
    for (const ManifestAttribute& attribute : attributes)
    {
        if (attribute.hashId != HashClassId::None)
            digests.push_back({Number(attribute.hashId), DecodeBase64Value(attribute.value)});
    }
    return digests;
}

HashCalculatorList BuildHashCalculatorList(vyr::ITracer* tracer, const Digests& digests, JarJudge judge)
{
    HashCalculatorList list;
    list.reserve(digests.size());
    for (const HashValue& digest : digests)
    {
        HashCalculatorListItem item{HashClassId{digest.id}, nullptr};
        // apksigner knows no SHA-3 digest in a manifest or signature file.
        if (judge == JarJudge::Apksigner && crypto::crypto_provider::java_digests::Includes(item.classId))
            continue;
        VYR_TRACE_IF_FAILED(
            tracer, Error, file_signature_verifier::detail::CreateInternalObject(item.classId, item.calculator.put()),
            "Failed to create hash calculator for " << digest.id << " (" << Number(item.classId) << ")!");
        if (item.calculator)
            list.push_back(std::move(item));
    }
    return list;
}

HashedDataCollector::HashedDataCollector(vyr::ITracer* tracer, HashCalculatorList calculators)
    : tracer_(tracer), calculators_(std::move(calculators))
{
    VYR_TRACE_DEBUG(tracer_, "Amount of hashers: " << calculators_.size());
}

vyr::result_t HashedDataCollector::OnNextChunk(vyr::ByteRange chunk)
{
    VYR_TRACE_BEGIN(tracer_, Debug, "Hashing chunk at " << hashedSize_ << " of " << chunk.size());
    for (const HashCalculatorListItem& item : calculators_)
        VYR_RETURN_IF_FAILED(tracer_, item.calculator->UpdateRange(chunk),
                             "Failed to hash chunk at " << hashedSize_ << " of " << chunk.size());
    hashedSize_ += chunk.size();
    VYR_RETURN_END(tracer_, Debug, vyr::sOK);
}

vyr::result_t HashedDataCollector::GetHashes(Digests& digests)
{
    VYR_TRACE_BEGIN(tracer_, Debug);
    Digests values;
    for (const HashCalculatorListItem& item : calculators_)
    {
        HashValue value;
        VYR_RETURN_IF_FAILED(tracer_, item.calculator->Finalize(&value));
        values.push_back(std::move(value));
    }
    digests = std::move(values);
    VYR_RETURN_END(tracer_, Debug, vyr::sOK);
}

PrecalculatedHashes::PrecalculatedHashes(vyr::ITracer* tracer, Digests digests)
    : tracer_(tracer), digests_(std::move(digests))
{
    VYR_TRACE_DEBUG(tracer_, "Amount of pre-calculated hashes: " << digests_.size());
}

bool PrecalculatedHashes::GetHashById(HashClassId id, vyr::Bytes& digest)
{
    return CopyDigest(tracer_, digests_, id, digest);
}

OndemandCalculatedHashes::OndemandCalculatedHashes(vyr::ITracer* tracer, vyr::ByteRange data,
                                                   HashCalculatorList calculators)
    : tracer_(tracer), data_(data), calculators_(std::move(calculators))
{
    VYR_TRACE_DEBUG(tracer_, "Amount of hashers: " << calculators_.size() << ", size of data: " << data_.size());
}

bool OndemandCalculatedHashes::GetHashById(HashClassId id, vyr::Bytes& digest)
{
    if (!FindById(cache_, id))
        cache_.push_back({Number(id), Calculate(id)});
    return CopyDigest(tracer_, cache_, id, digest);
}

vyr::Bytes OndemandCalculatedHashes::Calculate(HashClassId classId) const
{
    const auto item = std::find_if(calculators_.begin(), calculators_.end(),
                                   [classId](const HashCalculatorListItem& other) { return other.classId == classId; });
    vyr::Bytes digest;
    if (item == calculators_.end())
        VYR_TRACE_INFO(tracer_, "Failed to find hash calculator for " << crypto::hash::GetHashName(classId) << ".");
    else
        VYR_TRACE_IF_FAILED(tracer_, Error, InternalGetHashValue(*item->calculator, digest),
                            "Failed to get hash for " << crypto::hash::GetHashName(classId) << ".");
    return digest;
}

vyr::result_t OndemandCalculatedHashes::InternalGetHashValue(IProviderHashCalculator& calculator,
                                                             vyr::Bytes& digest) const
{
    VYR_TRACE_BEGIN(tracer_, Debug);
    HashValue value;
    VYR_RETURN_IF_FAILED(tracer_, calculator.Init());
    VYR_RETURN_IF_FAILED(tracer_, calculator.UpdateRange(data_));
    VYR_RETURN_IF_FAILED(tracer_, calculator.Finalize(&value));
    digest = std::move(value.digest);
    VYR_RETURN_END(tracer_, Debug, vyr::sOK);
}

const HashValue* ConfirmStatedDigests(vyr::ITracer* tracer, const Digests& stated, IHashSource& source, DigestRule rule)
{
    const HashValue* confirmed = nullptr;
    const HashValue* confirmedWeak = nullptr;
    bool strongComputed = false;
    for (const HashValue& digest : stated)
    {
        const ZipResult verified = VerifyDigest(tracer, digest, source);
        if (verified == ZipVerifyStatus::Untrusted && rule == DigestRule::Each)
            return nullptr;
        const bool computed = verified == ZipVerifyStatus::Succeeded || verified == ZipVerifyStatus::Untrusted;
        const bool weak = rule == DigestRule::Any && IsWeakDigest(digest);
        strongComputed = strongComputed || (computed && !weak);
        if (verified == ZipVerifyStatus::Succeeded && confirmed == nullptr && !weak)
            confirmed = &digest;
        if (verified == ZipVerifyStatus::Succeeded && confirmedWeak == nullptr && weak)
            confirmedWeak = &digest;
    }
    // Under Any a weak digest counts only where no stronger one is computed.
    return strongComputed ? confirmed : confirmedWeak;
}

} // namespace filesystem_services::authenticode
