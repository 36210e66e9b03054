// A file's digests as the system's catalogues list them.
#pragma once

#include <crypto/hash_value.h>
#include <memory>
#include <os/file.h>
#include <vyr/tracer.h>

namespace crypto::crypto_provider::winapi {

/// May be used from several threads at once.
class ISystemHashCalculator
{
public:
    virtual ~ISystemHashCalculator() = default;

    virtual vyr::result_t Calculate(os::File& file, vyr::vector_t<vyr::Bytes>& hashes) = 0;
    virtual vyr::vector_t<hash::HashClassId> GetHashTypes() const = 0;
};

/// Whose catalogues a search looks through.
enum class CatalogueSearch
{
    /// The system's, which tells the digests that they list files by.
    System,
    /// A host's own, which may list files by any digest.
    Host,
};

/// SHA-1 and SHA-256, of which the system's own search needs only those that its catalogues list; or, on a system that
/// lets us choose no algorithm, the one digest that it prefers.
std::unique_ptr<ISystemHashCalculator> CreateSystemHashCalculator(vyr::ITracer* tracer, CatalogueSearch search);

} // namespace crypto::crypto_provider::winapi
