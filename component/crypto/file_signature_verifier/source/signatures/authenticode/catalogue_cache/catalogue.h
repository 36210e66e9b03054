// One catalogue of the cache: its members, read once, and the verdict on its signature, reached when first needed.
#pragma once

#include "signature_verification_data.h"
#include "signatures/authenticode/catalogue_cache/catalogue_hash_storage.h"

#include <vyr/service_locator.h>
#include <vyr/sync.h>

#include <optional>

namespace filesystem_services::authenticode::detail {

/// What the catalogues of one cache share.
struct CatalogueContext
{
    vyr::intrusive_ptr<vyr::IServiceLocator> locator;
    vyr::TracerHolder tracer;
    vyr::intrusive_ptr<crypto::crypto_provider::ICryptoProvider> cryptoProvider;
    /// As in CatalogueCacheSettings.
    std::int64_t verificationValidityTime = 0;
};

class Catalogue final : private crypto::crypto_provider::IFieldCallback
{
public:
    Catalogue(vyr::u16string_t path, const CatalogueContext& context) : context_(context), path_(std::move(path)) {}

    /// Reads the members without verifying the signature. After a failure the catalogue is of no use.
    vyr::result_t Load();

    /// Gives the request the verdict on the signature, which is renewed when it is due. Any thread may call it.
    vyr::result_t Verify(SignatureVerificationData& data);

    CatalogueHashStorages& GetHashes() noexcept { return hashes_; }
    vyr::datetime::TimeValue GetCreationTime() const noexcept { return creationTime_; }
    std::size_t GetSize() const noexcept { return size_; }

private:
    struct Verification
    {
        vyr::datetime::TimeValue time{};
        vyr::result_t code = vyr::errNotInitialized;
        VerificationResult2 result = {};
    };

    vyr::result_t ProcessCatalogueDate(const vyr::datetime::TimeValue& creationTime) override;
    vyr::result_t ProcessHash(const HashValue& hash) override { return hashes_.Add(hash); }

    vyr::result_t LoadCatalogue(vyr::Bytes& content, vyr::Bytes& fingerprint) const;
    bool IsVerificationDue(const SignatureVerificationData& data) const;
    Verification VerifyFile(const SignatureVerificationData& data) const;
    vyr::result_t InternalVerifyCatalog(vyr::ByteRange content, const SignatureVerificationData& data,
                                        VerificationResult2& result) const;

    const CatalogueContext& context_;
    const vyr::u16string_t path_;
    CatalogueHashStorages hashes_{*this};
    vyr::datetime::TimeValue creationTime_{};
    std::size_t size_ = 0;
    /// The SHA-256 of the bytes that the members were read from.
    vyr::Bytes fingerprint_;

    vyr::sync::CriticalSection lock_;
    std::optional<Verification> lastVerification_;
};

} // namespace filesystem_services::authenticode::detail
