#include <crypto/signature_checking/settings.h>
#include <vyr/format.h>

namespace crypto::signature_checking {

vyr::TextStream& operator<<(vyr::TextStream& stream, const SignatureCheckingSettings& settings)
{
    return stream << "useWexForSignatureCheck: " << settings.useWexForSignatureCheck
                  << ", useSystemCertificateStore: " << settings.useSystemCertificateStore
                  << ", systemCertificateStoreName: " << settings.systemCertificateStoreName
                  << ", certificateReputationsDatabasePath: " << settings.certificateReputationsDatabasePath
                  << ", rootCertificatesDatabasePath: " << settings.rootCertificatesDatabasePath
                  << ", canWorkWithoutDatabases: " << settings.canWorkWithoutDatabases
                  << ", certificatesDatabasesIndexDirectoryPath: " << settings.certificatesDatabasesIndexDirectoryPath
                  << ", useCertificateDatabasesFromStorage: " << settings.useCertificateDatabasesFromStorage;
}

} // namespace crypto::signature_checking
