// The certificate statuses found during one module check. It evicts nothing and serves one thread.
#pragma once

#include "signature_provider/details/certificate_status_records.h"

#include <vyr/tracer.h>

namespace crypto::signature_checking::internal {

struct ICertificateStatusCache : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xE1A59CC4;

    /// Empties the cache; the records come in the order of their keys.
    virtual vyr::result_t TakeContent(CertificateStatuses* content) = 0;
    /// The record stays valid until the content is taken. errNotFound and null for an unknown key.
    virtual vyr::result_t Find(vyr::ByteRange key, const ExtendedCertificateStatusResult** record) = 0;
    /// sFalse when it replaced a record.
    virtual vyr::result_t Set(vyr::Bytes key, ExtendedCertificateStatusResult record) = 0;
};

struct StatusCaches
{
    /// Every answer of the checker.
    vyr::intrusive_ptr<ICertificateStatusCache> statusCache;
    /// The cloud's answers, of this check and of earlier ones, for the case that it gives none.
    vyr::intrusive_ptr<ICertificateStatusCache> wexFallbackList;
};

struct CertificateStatusCacheCreator
{
    static vyr::intrusive_ptr<ICertificateStatusCache> Create(vyr::ITracer* tracer);
};

} // namespace crypto::signature_checking::internal
