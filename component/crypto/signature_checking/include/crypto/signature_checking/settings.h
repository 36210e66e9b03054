// The settings of signature checking, and the older record from which they can be made.
#pragma once

#include <vyr/object.h>
#include <vyr/string.h>

namespace vyr {
class TextStream;
}

namespace crypto::signature_checking {

/// Answers vyr::ISettingsUpgrader. Needs the host's allocator and vyr::IMetaInfoProvider.
inline constexpr vyr::clsid_t kSettingsUpgraderClassId = 0x43E0CB84;

/// Only the two members about the system store can change after creation. The paths and the storage switch are merely
/// kept and reported back: the databases are opened by the cdb2::ILocalStoresProvider that the host registers.
struct SignatureCheckingSettings
{
    static constexpr std::uint32_t kSerializationId = 0x479FEE0C;
    static constexpr vyr::u16string_view kServiceName = u"crypto.signature_checking.SignatureCheckingImpl";

    vyr::u16string_t certificateReputationsDatabasePath;
    bool useSystemCertificateStore = false;
    /// Every certificate in this store is explicitly trusted.
    vyr::u16string_t systemCertificateStoreName;
    /// Whether a request may ask the cloud reputation service.
    bool useWexForSignatureCheck = false;
    vyr::u16string_t rootCertificatesDatabasePath;
    bool canWorkWithoutDatabases = false;
    vyr::u16string_t certificatesDatabasesIndexDirectoryPath;
    bool useCertificateDatabasesFromStorage = false;

    bool operator==(const SignatureCheckingSettings&) const = default;
};

/// The head of the host's record, which may go on with members that the module never reads.
struct LegacyApplicationManagerSettings
{
    static constexpr std::uint32_t kSerializationId = 0xC27D5E93;
    static constexpr vyr::u16string_view kServiceName = u"ulvan.process_monitor.ApplicationManager";

    /// Puts the next two members where SignatureCheckingSettings has them.
    vyr::u16string_t reserved;
    bool useSystemCertificateStore = false;
    vyr::u16string_t systemCertificateStoreName;
};

vyr::TextStream& operator<<(vyr::TextStream& stream, const SignatureCheckingSettings& settings);

} // namespace crypto::signature_checking
