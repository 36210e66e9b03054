/*
 * Packs digests of several kinds into one blob and unpacks them again. An entry carries no length,
 * so reader and writer both depend on GetHashSize to tell from the kind where a digest ends, and
 * both follow one sharing table, so that what the writer folds together the reader unfolds. The
 * reader queues the kinds of an entry and reports one per call. The writer first looks for an
 * earlier entry that can also stand for the new digest and appends only when there is none.
 */
#include "signatures/authenticode/combined_hash.h"

#include <internal/crypto_provider/hash_calculator.h>

namespace filesystem_services::authenticode {
namespace {

using crypto::crypto_provider::HashType;

constexpr std::string_view kMagic = "COMB";
constexpr std::uint32_t kFormalSize = 2;

using KindWord = std::uint16_t;
constexpr KindWord kAlsoForCatalog = 0x80;
constexpr KindWord kAlsoRawExternal = 0x40;

/// With `bit` in its kind word, an entry of the kind `stored` is also the hash of the kind `shared`.
struct Sharing
{
    FileHashType stored;
    KindWord bit;
    FileHashType shared;
};

// Row order counts: it is the order in which shared kinds are reported, and the order in which the
// writer tries earlier entries. A RawExternalSha256 digest is thus compared with the Sha256 entry
// before the Sha256ForCatalog one.
constexpr Sharing kSharings[] = {
    {FileHashType::Sha1, kAlsoForCatalog, FileHashType::Sha1ForCatalog},
    {FileHashType::Sha256, kAlsoForCatalog, FileHashType::Sha256ForCatalog},
    {FileHashType::Sha256, kAlsoRawExternal, FileHashType::RawExternalSha256},
    {FileHashType::Sha256ForCatalog, kAlsoRawExternal, FileHashType::RawExternalSha256},
};

/// The stored kind first. A bit that the kind does not allow makes the whole word an unknown kind.
vyr::vector_t<FileHashType> DecodeKindWord(KindWord word)
{
    const FileHashType stored{word & ~std::uint32_t{kAlsoForCatalog | kAlsoRawExternal}};
    vyr::vector_t<FileHashType> kinds{stored};
    // Gathers the bits that a row accounts for. Sha256 with 0xC0 set matches two rows and gives
    // three kinds; Sha1 with 0x40 matches none, so the sum falls short of the word.
    std::uint32_t explained = ToHashId(stored);
    for (const Sharing& sharing : kSharings)
    {
        if (sharing.stored != stored || !(word & sharing.bit))
            continue;
        kinds.push_back(sharing.shared);
        explained |= sharing.bit;
    }
    return explained == word ? kinds : vyr::vector_t<FileHashType>{FileHashType{word}};
}

} // namespace

std::uint32_t GetHashSize(FileHashType kind) noexcept
{
    switch (kind)
    {
    case FileHashType::Sha1ForCatalog:
        return GetDigestSize(HashType::Sha1);
    case FileHashType::Sha256ForCatalog:
    case FileHashType::RawExternalSha256:
        return GetDigestSize(HashType::Sha256);
    case FileHashType::Formal:
        return kFormalSize;
    default:
        return GetDigestSize(crypto::signature_checking::ToDigestAlgorithm(kind));
    }
}

vyr::result_t CombinedHashReader::Next(TypedHash& hash)
{
    // Kinds left over from the last entry go out before another is read, all with the same digest.
    if (dueKinds_.empty())
    {
        if (const vyr::result_t result = ReadEntry(); result != vyr::sOK)
            return result;
    }
    hash = {dueKinds_.front(), vyr::Bytes(digest_)};
    dueKinds_.erase(dueKinds_.begin());
    return vyr::sOK;
}

/// Moves on only past a complete entry, so a failure repeats.
vyr::result_t CombinedHashReader::ReadEntry()
{
    // The magic is asked for only when there are bytes, so an empty blob is a valid hint without
    // entries.
    if (!started_ && !rest_.empty())
    {
        if (!rest_.starts_with(vyr::AsBytes(kMagic)))
            return vyr::errUnspecified;
        rest_.remove_prefix(kMagic.size());
        started_ = true;
    }
    if (rest_.empty())
        return vyr::sFalse;
    if (rest_.size() < sizeof(KindWord))
        return vyr::errUnspecified;

    vyr::vector_t<FileHashType> kinds = DecodeKindWord(vyr::LoadLe<KindWord>(rest_));
    const std::uint32_t size = GetHashSize(kinds.front());
    // Without a size the start of the next entry is unknown, so the entry cannot be skipped.
    if (size == 0)
        return vyr::errNotSupported;
    // A SHA-256 entry needs 34 bytes here: 2 for the kind word and 32 for the digest.
    if (!rest_.contains(sizeof(KindWord), size))
        return vyr::errUnspecified;

    digest_ = rest_.take(sizeof(KindWord) + size).last(size);
    dueKinds_ = std::move(kinds);
    return vyr::sOK;
}

vyr::result_t CombinedHashWriter::Append(FileHashType kind, vyr::ByteRange digest)
{
    const std::uint32_t size = GetHashSize(kind);
    if (size == 0)
        return vyr::errNotSupported;
    if (digest.size() != size)
        return vyr::errInvalidArgument;
    // Sharing looks backwards only: Sha256ForCatalog after an equal Sha256 costs one bit, the
    // reverse order a second entry.
    if (ShareEarlierEntry(kind, digest))
        return vyr::sOK;

    if (blob_.empty())
        blob_ = vyr::Bytes(vyr::AsBytes(kMagic));
    // Keeps the offset of the first entry of a kind; a later one of that kind is written but never
    // shared. The first entry is at 4, after the magic, and one that follows a SHA-256 entry at
    // 38.
    firstEntries_.emplace(kind, blob_.size());
    vyr::AppendLe<KindWord>(blob_, static_cast<KindWord>(kind));
    blob_.append(digest.begin(), digest.end());
    return vyr::sOK;
}

vyr::result_t CombinedHashWriter::AppendHash(const HashValue& hash)
{
    const HashType type = crypto::crypto_provider::FindHashTypeByAlgorithmId(HashClassId{hash.id});
    return Append(crypto::signature_checking::ToFileHashType(type), hash.digest);
}

bool CombinedHashWriter::ShareEarlierEntry(FileHashType kind, vyr::ByteRange digest)
{
    for (const Sharing& sharing : kSharings)
    {
        const auto entry = firstEntries_.find(sharing.stored);
        if (sharing.shared != kind || entry == firstEntries_.end())
            continue;
        const std::size_t offset = entry->second;
        // Append has checked the digest's size, and a shared kind is as long as its stored kind,
        // so this compares exactly the entry's digest.
        if (vyr::ByteRange(blob_).subspan(offset + sizeof(KindWord), digest.size()) != digest)
            continue;
        vyr::StoreLe<KindWord>(blob_, offset, vyr::LoadLe<KindWord>(blob_, offset) | sharing.bit);
        return true;
    }
    return false;
}

vyr::result_t DecodeHashHint(vyr::ByteRange blob, vyr::vector_t<TypedHash>& hashes)
{
    CombinedHashReader reader(blob);
    vyr::vector_t<TypedHash> decoded;
    TypedHash hash;
    vyr::result_t result = vyr::sOK;
    while ((result = reader.Next(hash)) == vyr::sOK)
        decoded.push_back(std::move(hash));
    // The regular end, sFalse, is not a failure and passes on to the append.
    if (vyr::FAILED(result))
        return result;

    hashes.append(decoded.begin(), decoded.end());
    return vyr::sOK;
}

} // namespace filesystem_services::authenticode
