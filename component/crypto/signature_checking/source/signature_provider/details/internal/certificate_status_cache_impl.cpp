/*
 * Keeps certificate statuses in a map ordered by key bytes, with one record for each key. Set adds
 * or replaces a record, Find lends a pointer into the map, and TakeContent moves everything out
 * and leaves the cache empty for reuse. Nothing is locked.
 */
#include "certificate_status_cache_impl.h"

#include <vyr/framework.h>
#include <vyr/hash.h>

#include <map>

namespace crypto::signature_checking::internal {
namespace {

class CertificateStatusCacheImpl : public vyr::Implements<ICertificateStatusCache>
{
public:
    explicit CertificateStatusCacheImpl(vyr::ITracer* tracer) : tracer_(tracer) {}

    vyr::result_t TakeContent(CertificateStatuses* content) override
    try
    {
        CertificateStatuses taken;
        // Reserved before the first move, so that running out of memory here leaves the cache
        // untouched.
        taken.reserve(records_.size());
        for (auto& [key, record] : records_)
            taken.push_back(std::move(record));
        // The map still holds the moved-from records, which a later Find would otherwise return.
        records_.clear();
        VYR_TRACE_DEBUG(tracer_, "Taken " << taken.size() << " cached items.");
        *content = std::move(taken);
        return vyr::sOK;
    }
    VYR_CATCH_ALL(tracer_)

    vyr::result_t Find(vyr::ByteRange key, const ExtendedCertificateStatusResult** record) override
    {
        const auto found = records_.find(key);
        *record = found == records_.end() ? nullptr : &found->second;
        if (!*record)
            return vyr::errNotFound;
        VYR_TRACE_DEBUG(tracer_, "Found item in cache.");
        return vyr::sOK;
    }

    vyr::result_t Set(vyr::Bytes key, ExtendedCertificateStatusResult record) override
    try
    {
        // A replaced record is overwritten in place, so a pointer from an earlier Find then shows
        // the new answer. Adding other keys does not move it.
        const bool added = records_.insert_or_assign(std::move(key), std::move(record)).second;
        VYR_TRACE_DEBUG(tracer_, (added ? "Added new item" : "Updated existing item")
                                     << ", cache size = " << records_.size());
        return added ? vyr::sOK : vyr::sFalse;
    }
    VYR_CATCH_ALL(tracer_)

private:
    const vyr::TracerHolder tracer_;
    std::map<vyr::Bytes, ExtendedCertificateStatusResult, vyr::BytesLess> records_;
};

} // namespace

vyr::intrusive_ptr<ICertificateStatusCache> CertificateStatusCacheCreator::Create(vyr::ITracer* tracer)
{
    return vyr::MakeObject<CertificateStatusCacheImpl>(tracer);
}

} // namespace crypto::signature_checking::internal
