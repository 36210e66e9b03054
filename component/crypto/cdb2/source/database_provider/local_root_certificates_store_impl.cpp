// The local store over the root database.
#include "local_store_base.h"
#include "local_store_creators.h"

#include <crypto/asn1/der/certificate.h>

#include <algorithm>

namespace crypto::cdb2::internal {
namespace loc_root_cert_stor {
namespace {

using Certificates = vyr::vector_t<vyr::ByteRange>;

// Finds the possible issuers of a certificate among the roots. It makes no check of the child's
// signature, so a result is a candidate and not a proven parent.
class RealImpl final : public LocalStoreBase<ILocalRootCertificatesStore, RootCertDb, RootCertDbProvider>
{
public:
    static constexpr const char* kOpeningText = "Trying to open database ";

    using LocalStoreBase::LocalStoreBase;

    vyr::result_t FindParentCertificates(vyr::ByteRange child, Certificates& parents) override
    try
    {
        CertificateParts parts;
        if (!asn1::der::GetAuthorityKeyIdentifier(child, parts))
            VYR_RETURN(tracer_, vyr::errInvalidArgument, "Cannot parse child certificate");

        Certificates found;
        // The key identifier and the issuer with serial number are both tried, and their results
        // are added up.
        if (!parts.keyIdentifier.empty())
            VYR_RETURN_IF_FAILED(tracer_, FindCertificates(parts.keyIdentifier, "key identifier", found),
                                 "Search by keyIdentifier failed");
        // A search item joins the two fields, so one without the other is of no use.
        if (!parts.authorityCertIssuer.empty() && !parts.authorityCertSerialNumber.empty())
            VYR_RETURN_IF_FAILED(tracer_, FindByIssuerAndSerial(parts, found));
        // The weakest criterion, used only if the others gave nothing: the child's issuer name is
        // looked up among the items of the roots, which include their subject names.
        if (found.empty())
            VYR_RETURN_IF_FAILED(tracer_, FindCertificates(parts.issuer, "isuuer", found));

        // A root found by key identifier and again by issuer and serial number appears twice.
        // Sorting puts equal ranges side by side, as std::unique requires, so two hits on one root
        // become one parent.
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        parents = std::move(found);
        VYR_TRACE_DEBUG(tracer_, parents.size() << " unique certificate(s) were found");
        return vyr::sOK;
    }
    VYR_CATCH_ALL(tracer_)

private:
    /// Appends to `found`.
    vyr::result_t FindCertificates(vyr::ByteRange item, const char* itemKind, Certificates& found) const
    {
        // A separate vector for each search, so that earlier hits in `found` are kept.
        Certificates partial;
        VYR_RETURN_IF_FAILED(tracer_, database_->FindCertificates(item, partial), "Failed to find certificates");
        VYR_TRACE_DEBUG(tracer_, partial.size() << " certificate(s) were found by " << itemKind);
        found.append(partial);
        return vyr::sOK;
    }

    vyr::result_t FindByIssuerAndSerial(const CertificateParts& parts, Certificates& found) const
    {
        vyr::vector_t<vyr::ByteRange> names;
        if (!asn1::der::GetDirectoryNames(parts.authorityCertIssuer, names))
        {
            VYR_TRACE_WARNING(tracer_, "Failed to extract directoryName items from authorityCertIssuer");
            // Reported as success so that the search goes on: hits by key identifier remain, and
            // without any the issuer name is still tried.
            return vyr::sOK;
        }

        for (const vyr::ByteRange name : names)
        {
            vyr::Bytes item;
            // The item must have the layout of the search records, the name directly followed by
            // the serial number. A name of 60 bytes and a serial number of 16 give an item of 76.
            item.reserve(name.size() + parts.authorityCertSerialNumber.size());
            item.append(name);
            item.append(parts.authorityCertSerialNumber);
            // The hits point into the database and not into `item`, so they outlive this pass of
            // the loop.
            VYR_PASS_IF_FAILED(FindCertificates(item, "issuer+serial", found));
        }
        return vyr::sOK;
    }
};

} // namespace
} // namespace loc_root_cert_stor

vyr::result_t LocalRootCertificatesStoreCreator::Create(vyr::ITracer* tracer, const DatabaseLocation& location,
                                                        std::shared_ptr<ILocalRootCertificatesStore>& store)
{
    using loc_root_cert_stor::RealImpl;
    return RealImpl::Create<RealImpl>(tracer, location, store);
}

} // namespace crypto::cdb2::internal
