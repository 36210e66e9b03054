// The local store over the reputation database.
#include "local_store_base.h"
#include "local_store_creators.h"

#include <stdexcept>

namespace crypto::cdb2::internal {
namespace loc_cert_stor {
namespace {

// Translates a database record to the public form: the status number becomes a LocalStatus and the
// end date a TimeValue, while `ttl` and `flags` pass through as stored.
LocalCertificateStatus ToStatus(const v21::CertificateStatusRecord& record) noexcept
{
    return {LocalStatus{record.status}, vyr::datetime::TimeValue(record.endDate), record.ttl, record.flags};
}

// Answers status queries by public key or by thumbprint. Both lookups fill a local record first,
// so `status` is written only on a hit and keeps its old value after errNotFound.
class RealImpl final : public LocalStoreBase<ILocalCertificatesStore, v21::CertDbV2, CertDbV2Provider>
{
public:
    static constexpr const char* kOpeningText = "Trying to open database:";

    using LocalStoreBase::LocalStoreBase;

    vyr::result_t GetStatus(const CertificatePublicKey& publicKey, LocalCertificateStatus& status) override
    try
    {
        v21::CertificateStatusRecord record;
        // The database is searched by a key derived from the public key, not by the public key
        // itself.
        if (!database_->FindByPublicKey(v21::CertDbV2::MakePublicKeyKey(publicKey), record))
            return vyr::errNotFound;
        status = ToStatus(record);
        return vyr::sOK;
    }
    VYR_CATCH_ALL(tracer_)

    vyr::result_t GetStatus(const CertificateThumbprint& thumbprint, LocalCertificateStatus& status) override
    try
    {
        // Digests of different algorithms can't be compared, and a lookup would wrongly report
        // "not found". The exception doesn't leave the method: the handler at its end deals with
        // it.
        if (thumbprint.hashType != database_->GetThumbprintAlgorithm())
            throw std::invalid_argument("Thumbprint algorithm mismatch");

        v21::CertificateStatusRecord record;
        if (!database_->FindByThumbprint(thumbprint.value, record))
            return vyr::errNotFound;
        status = ToStatus(record);
        return vyr::sOK;
    }
    VYR_CATCH_ALL(tracer_)
};

} // namespace
} // namespace loc_cert_stor

vyr::result_t LocalCertificatesStoreCreator::Create(vyr::ITracer* tracer, const DatabaseLocation& location,
                                                    std::shared_ptr<ILocalCertificatesStore>& store)
{
    using loc_cert_stor::RealImpl;
    // Both local stores name their class RealImpl; the enclosing named namespace tells them apart.
    return RealImpl::Create<RealImpl>(tracer, location, store);
}

} // namespace crypto::cdb2::internal
