// What stands behind the certificate contexts that callers hold.
#pragma once

#include "decoded_certificate.h"

#include <atomic>

namespace system_trust {

class Store;

struct StoredCertificate
{
    CertificatePtr certificate;
    std::weak_ptr<Store> store;
};

using StoreListing = std::shared_ptr<const std::vector<StoredCertificate>>;

/// Where an enumeration stands. It runs over the store as it was at its start, so changes cannot disturb it.
struct Cursor
{
    StoreListing listing;
    size_t next = 0;
};

struct Context : CertContext
{
    StoredCertificate stored;
    Cursor cursor;
    mutable std::atomic<uint32_t> references = 1;
};

using ContextHolder = Owned<const CertContext, CertFreeCertificateContext>;

const CertContext* NewContext(StoredCertificate stored, Cursor cursor = {});

/// These throw for null.
const Context& ContextOf(const CertContext* context);
const CertificatePtr& CertificateOf(const CertContext* context);

} // namespace system_trust
