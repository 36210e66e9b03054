// The module's file verifier, wired to the host's choice of whom to trust.
#pragma once

#include <crypto/file_signature_verifier/file_signature_verifier.h>
#include <host/certificate_checker.h>
#include <host/host.h>

namespace host {

/// Each path is a PEM or DER file, or a folder of them. Without any, nothing is trusted.
struct TrustSources
{
    std::vector<std::string> roots = {};
    /// Certificates and public keys that the checker answers for.
    std::vector<std::string> trusted = {};
    std::vector<std::string> distrusted = {};
    std::vector<std::string> crls = {};
    /// A folder of catalogues; empty for none.
    std::string catalogs = {};
};

/// Gives the revocation lists and the host's clock to the system trust layer, which serves the whole process.
void ConfigureSystemTrust(const Host& host, const std::vector<std::string>& crls);

/// Must not outlive the host. Any number of threads may verify at once. Construction throws Error.
class FileVerifier
{
public:
    FileVerifier(const Host& host, const TrustSources& trust);

    /// With the checker, and with the flag that selects the catalogue cache when there is a folder for it.
    filesystem_services::VerificationSettings2 MakeSettings(filesystem_services::VerificationFlags flags = {}) const;

    vyr::result_t Verify(const std::string& path, const filesystem_services::VerificationSettings2& settings,
                         filesystem_services::VerificationResult2& result) const;

    filesystem_services::IFileSignatureVerifier2& GetVerifier() const noexcept { return *verifier_; }
    CertificateChecker& GetChecker() const noexcept { return *checker_; }
    /// The files of the catalogue folder that the module passes over because they are no catalogue, each as "PATH:
    /// reason". A folder may hold other files, such as a README, so they stop nothing.
    const std::vector<std::string>& GetNonCatalogues() const noexcept { return nonCatalogues_; }

private:
    vyr::intrusive_ptr<CertificateChecker> checker_ = vyr::MakeObject<CertificateChecker>();
    bool hasCatalogs_;
    std::vector<std::string> nonCatalogues_;
    vyr::intrusive_ptr<filesystem_services::IFileSignatureVerifier2> verifier_;
};

} // namespace host
