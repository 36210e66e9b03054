// The digests of all loaded catalogues. Each catalogue stores its own; the cache's indexes link them where they lie, so
// a digest costs no allocation of its own.
#pragma once

#include "hash_ids.h"

#include <crypto/crypto_provider/hash_type.h>

#include <boost/intrusive/set.hpp>

#include <array>
#include <deque>
#include <tuple>

namespace filesystem_services::authenticode::detail {

class Catalogue;
using crypto::crypto_provider::HashType;

/// Leaves its index when it is destroyed.
template <HashType Type>
struct CatalogueHashRecord : boost::intrusive::set_base_hook<boost::intrusive::link_mode<boost::intrusive::auto_unlink>,
                                                             boost::intrusive::optimize_size<true>>
{
    Catalogue* owner = nullptr;
    std::array<std::uint8_t, GetDigestSize(Type)> digest{};
};

/// A deque never moves what it holds.
template <HashType Type>
using CatalogueHashStorage = std::deque<CatalogueHashRecord<Type>>;

struct DigestOfRecord
{
    using type = vyr::ByteRange;

    template <HashType Type>
    vyr::ByteRange operator()(const CatalogueHashRecord<Type>& record) const noexcept
    {
        return record.digest;
    }
};

template <HashType Type>
using CatalogueHashIndex =
    boost::intrusive::set<CatalogueHashRecord<Type>, boost::intrusive::key_of_value<DigestOfRecord>,
                          boost::intrusive::constant_time_size<false>>;

/// One container for each algorithm that catalogues use.
template <template <HashType> class Container>
using ForEachHashType = std::tuple<Container<HashType::Sha1>, Container<HashType::Sha256>, Container<HashType::Sha384>,
                                   Container<HashType::Sha512>>;

/// How the digests of one catalogue, or of all, fared.
struct CatalogueHashCounts
{
    std::size_t sha1 = 0;
    std::size_t sha256 = 0;
    std::size_t sha384 = 0;
    std::size_t sha512 = 0;
    /// Taken over from an older catalogue.
    std::size_t replaced = 0;
    /// Left to a catalogue that is at least as new.
    std::size_t skipped = 0;

    CatalogueHashCounts& operator+=(const CatalogueHashCounts& other) noexcept;
};

vyr::TextStream& operator<<(vyr::TextStream& stream, const CatalogueHashCounts& counts);

class CatalogueHashStorages
{
public:
    explicit CatalogueHashStorages(Catalogue& owner) noexcept : owner_(owner) {}

    /// The id of `hash` is a HashType; errNotSupported for one that has no storage. A digest of the wrong size matches
    /// no file and is left out.
    vyr::result_t Add(const HashValue& hash);

private:
    friend class CatalogueHashIndexes;

    template <HashType Type>
    vyr::result_t Add(vyr::iteration_range_t<const std::uint8_t> digest);

    Catalogue& owner_;
    ForEachHashType<CatalogueHashStorage> storages_;
};

class CatalogueHashIndexes
{
public:
    /// Of the catalogues that list a digest the newest keeps it, and of equally new ones the first.
    CatalogueHashCounts Link(CatalogueHashStorages& storages) noexcept;

    /// The size of the digest tells its algorithm. Null when no catalogue lists it.
    Catalogue* FindHash(vyr::ByteRange digest) const noexcept;

    /// The algorithms of which there are digests.
    HashIdList GetRequiredHashIds() const;

private:
    template <HashType Type>
    std::size_t Link(CatalogueHashStorage<Type>& storage, CatalogueHashCounts& counts) noexcept;

    ForEachHashType<CatalogueHashIndex> indexes_;
};

} // namespace filesystem_services::authenticode::detail
