// Which of a file's hash slots holds which kind of hash.
#pragma once

#include "hash_ids.h"

#include <crypto/file_signature_verifier/custom_signature_verifiers.h>

namespace filesystem_services {

enum class HashPurpose
{
    Content,
    Catalog,
    RawExternal,
    /// Set by a format processor; no calculator fills it.
    Marker,
};

struct HashSlot
{
    FileHashType kind;
    HashClassId algorithm;
    HashPurpose purpose;
    HashValue FileHashes::*value;
};

/// In the order in which a combined hint lists them.
inline constexpr HashSlot kHashSlots[] = {
    {FileHashType::Sha1, HashClassId::Sha1, HashPurpose::Content, &FileHashes::sha1},
    {FileHashType::Sha256, HashClassId::Sha256, HashPurpose::Content, &FileHashes::sha256},
    {FileHashType::Sha384, HashClassId::Sha384, HashPurpose::Content, &FileHashes::sha384},
    {FileHashType::Sha512, HashClassId::Sha512, HashPurpose::Content, &FileHashes::sha512},
    {FileHashType::Md5, HashClassId::Md5, HashPurpose::Content, &FileHashes::md5},
    {FileHashType::Sha1ForCatalog, HashClassId::Sha1, HashPurpose::Catalog, &FileHashes::sha1ForCatalog},
    {FileHashType::Sha256ForCatalog, HashClassId::Sha256, HashPurpose::Catalog, &FileHashes::sha256ForCatalog},
    {FileHashType::RawExternalSha256, HashClassId::Sha256, HashPurpose::RawExternal, &FileHashes::rawExternalSha256},
    {FileHashType::Formal, HashClassId::None, HashPurpose::Marker, &FileHashes::customHash},
};

/// Null for a kind that has no slot.
constexpr const HashSlot* FindHashSlot(FileHashType kind) noexcept
{
    for (const HashSlot& slot : kHashSlots)
    {
        if (slot.kind == kind)
            return &slot;
    }
    return nullptr;
}

inline void FillHashSlot(FileHashes& hashes, const HashSlot& slot, vyr::ByteRange digest)
{
    hashes.*slot.value = {static_cast<std::uint32_t>(slot.algorithm), vyr::Bytes(digest)};
}

} // namespace filesystem_services
