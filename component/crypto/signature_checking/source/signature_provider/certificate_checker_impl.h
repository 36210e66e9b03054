// The object that answers the file verifier's questions during one module check, and remembers what it said.
//
// A status comes from the check's own cache, or else from the reputation database (the certificate's record and its
// key's), and unless the database has decided, from the cloud or else the system store; one rule weighs what they say.
// Roots come from the root database.
#pragma once

#include "check_services.h"
#include "details/internal/certificate_status_cache_impl.h"

#include <crypto/crypto_provider/certificate_checker.h>

namespace crypto::signature_checking {

struct ICertificateCheckerInfo : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xB3A34D52;

    /// What the verifier reported, or else the format that the checker was created with.
    virtual vyr::result_t GetFileFormat(FileFormat* format) = 0;
    /// Of the last answer that did not come from the cache; errNotFound before the first.
    virtual vyr::result_t GetLastCertificateStatusSourceType(CertificateStatusSource* source) = 0;
    /// What the verifier reported, or else zero.
    virtual vyr::result_t GetSignatureExpirationTime(TimeValue* time) = 0;
    /// What the certificate reputation database alone says of a public key: its record, or for none a status that
    /// says nothing and names no verdict source. Neither the status cache nor the last status source is touched.
    /// sFalse, the answer untouched, without a database.
    virtual vyr::result_t GetKeyStatusFromDatabase(const CertificateCheckInfo* query,
                                                   CertificateStatusResult* answer) = 0;
    /// The same of the certificate or the key that the query names: a record of a thumbprint names its verdict source.
    virtual vyr::result_t GetStatusFromDatabase(const CertificateCheckInfo* query, CertificateStatusResult* answer) = 0;
};

namespace internal {

struct CertificateCheckerCreator
{
    /// The checker serves one thread.
    static vyr::intrusive_ptr<crypto_provider::ICertificateChecker> Create(CheckServices services, StatusCaches caches,
                                                                           FileFormat fileFormat);
};

} // namespace internal
} // namespace crypto::signature_checking
