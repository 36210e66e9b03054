// Collections of hash algorithms, and how they look in a trace.
#pragma once

#include <crypto/hash_value.h>
#include <crypto/signature_checking/file_hash_type.h>
#include <vyr/format.h>

#include <map>
#include <set>

namespace crypto::hash {

/// 0xc74fb072 (SHA256)
vyr::TextStream& operator<<(vyr::TextStream& stream, HashClassId id);

} // namespace crypto::hash

namespace filesystem_services {

using crypto::HashValue;
using crypto::hash::HashClassId;
using crypto::signature_checking::FileHashType;

using HashIdList = vyr::vector_t<HashClassId>;
using HashIdSet = std::set<HashClassId>;
using DigestsById = std::map<HashClassId, vyr::Bytes>;

/// Prints any collection as {first, second}.
template <class Items>
struct InBraces
{
    explicit InBraces(const Items& collection) noexcept : items(collection) {}

    friend vyr::TextStream& operator<<(vyr::TextStream& stream, const InBraces& list)
    {
        const char* separator = "";
        stream << "{";
        for (const auto& item : list.items)
            stream << std::exchange(separator, ", ") << item;
        return stream << "}";
    }

    const Items& items;
};

} // namespace filesystem_services
