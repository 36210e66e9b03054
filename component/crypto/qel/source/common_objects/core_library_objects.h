// The owners of the core library's initialisation and of its objects. A failure throws vyr::ResultCodeException.
#pragma once

#include <crypto/qel/core/hasher.h>
#include <crypto/qel/core/verifier.h>
#include <vyr/tracer.h>

namespace crypto::qel::common_objects {

/// Keeps the core library initialised for as long as it lives.
class CoreLibraryObjectBase
{
public:
    explicit CoreLibraryObjectBase(vyr::ITracer* tracer);
    ~CoreLibraryObjectBase();

    CoreLibraryObjectBase(const CoreLibraryObjectBase&) = delete;
    CoreLibraryObjectBase& operator=(const CoreLibraryObjectBase&) = delete;
};

class CoreLibraryHasher : CoreLibraryObjectBase
{
public:
    CoreLibraryHasher(vyr::ITracer* tracer, QelHashAlgorithm algorithm);

    QelHasher* Get() const noexcept { return hasher_.get(); }

private:
    QelHasherPtr hasher_;
};

class CoreLibraryVerifier : CoreLibraryObjectBase
{
public:
    CoreLibraryVerifier(vyr::ITracer* tracer, vyr::range_t<const ByteSpan> roots,
                        const QelRevocationCheckerPtr& revocationChecker);
    /// A clone of `source`.
    CoreLibraryVerifier(vyr::ITracer* tracer, const CoreLibraryVerifier& source);

    QelVerifier* Get() const noexcept { return verifier_.get(); }

private:
    QelHandle<QelVerifier> verifier_;
};

/// Whether a caller's ranges may be shown and handed to the core: each has its data and is shorter than 4 GiB.
template <class... Ranges>
bool AreUsable(const Ranges&... ranges) noexcept
{
    return ((ranges.size() <= UINT32_MAX && (ranges.empty() || ranges.data() != nullptr)) && ...);
}

} // namespace crypto::qel::common_objects
