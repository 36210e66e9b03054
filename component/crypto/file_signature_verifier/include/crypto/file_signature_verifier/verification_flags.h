// The two flag words of a file check: what the caller wants skipped, and the verdict.
#pragma once

#include <vyr/flags.h>
#include <vyr/string.h>

#include <string_view>

namespace filesystem_services {

enum class VerificationFlag : std::uint32_t
{
    DontLookupCatalogs = 0x1,
    DontLookupEmbeddedSignature = 0x2,
    UnusedValue = 0x4,
    /// Skips the revocation check.
    DontRenewCrlCtl = 0x8,
    /// The content is not compared with the digest that its signature states.
    DontCalculateEmbeddedSignatureHash = 0x10,
    DontLookupCliStrongName = 0x20,
    /// Searches the catalogue cache that the host registered, not the system's catalogues.
    DontUseSystemCatalogueCache = 0x40,
    AllowNetworkUsageForUrlRetrieval = 0x80,
    DontUseSystemTrustCheck = 0x100,
    /// Reads signatures without judging them.
    DontValidateCertificates = 0x200,
    DontDetectFileType = 0x400,
    /// Reads the file even when the other flags and the hash hint would spare that.
    RecheckCustomSignature = 0x800,
};
VYR_DECLARE_FLAGS(VerificationFlags, VerificationFlag);

enum class VerificationResultFlag : std::uint32_t
{
    Signed = 0x1,
    Revoked = 0x2,
    Trusted = 0x4,
    /// Trust or distrust was stated for this very signer.
    Explicit = 0x8,
    Expired = 0x10,
    Failure = 0x20,
    Untrusted = 0x40,
    Invalid = 0x80,
    /// The verdict is that of a catalogue that lists the file.
    Catalog = 0x100,
    Reserved = 0x200,
    StrongNameSigned = 0x400,
    /// A counter-signature supplied the signing time.
    CounterSignatureUsed = 0x800,
    CheckedBySystem = 0x1000,
    /// An algorithm or a format of the signature is not supported.
    NotSupported = 0x2000,
    CheckedByUserCertificateStore = 0x4000,
    CheckedByRootCertDB = 0x8000,
    CrlRetrievalSkipped = 0x10000,
    Embedded = 0x20000,
    /// The certificates were not validated.
    NotChecked = 0x40000,
    CatalogSearchSkipped = 0x80000,
    SystemTrustCheckSkipped = 0x200000,
    /// The checker knows the signer's key as one of the maker's own.
    SignedByFenwa = 0x400000,
    /// The verdict is that of a raw external, ELF or raw key signature.
    CustomSignature = 0x800000,
    EmbeddedSignatureHashCalculationSkipped = 0x1000000,
};
VYR_DECLARE_FLAGS(VerificationResultFlags, VerificationResultFlag);

template <class Flag>
struct FlagName
{
    Flag flag;
    std::string_view name;
};

inline constexpr FlagName<VerificationResultFlag> kVerificationResultFlagNames[] = {
    {VerificationResultFlag::Signed, "Signed"},
    {VerificationResultFlag::Revoked, "Revoked"},
    {VerificationResultFlag::Trusted, "Trusted"},
    {VerificationResultFlag::Explicit, "Explicit"},
    {VerificationResultFlag::Expired, "Expired"},
    {VerificationResultFlag::Failure, "Failure"},
    {VerificationResultFlag::Untrusted, "Untrusted"},
    {VerificationResultFlag::Invalid, "Invalid"},
    {VerificationResultFlag::Catalog, "Catalog"},
    {VerificationResultFlag::Reserved, "Reserved"},
    {VerificationResultFlag::StrongNameSigned, "StrongNameSigned"},
    {VerificationResultFlag::CounterSignatureUsed, "CounterSignatureUsed"},
    {VerificationResultFlag::CheckedBySystem, "CheckedBySystem"},
    {VerificationResultFlag::NotSupported, "NotSupported"},
    {VerificationResultFlag::CheckedByUserCertificateStore, "CheckedByUserCertificateStore"},
    {VerificationResultFlag::CheckedByRootCertDB, "CheckedByRootCertDB"},
    {VerificationResultFlag::CrlRetrievalSkipped, "CrlRetrievalSkipped"},
    {VerificationResultFlag::Embedded, "Embedded"},
    {VerificationResultFlag::NotChecked, "NotChecked"},
    {VerificationResultFlag::CatalogSearchSkipped, "CatalogSearchSkipped"},
    {VerificationResultFlag::SystemTrustCheckSkipped, "SystemTrustCheckSkipped"},
    {VerificationResultFlag::SignedByFenwa, "SignedByFenwa"},
    {VerificationResultFlag::CustomSignature, "CustomSignature"},
    {VerificationResultFlag::EmbeddedSignatureHashCalculationSkipped, "EmbeddedSignatureHashCalculationSkipped"},
};

// The printers are the module's own; a host that names flags uses the table above.

/// Signed|Trusted|0x100000, or None.
vyr::string_t FormatVerificationFlags(VerificationFlags flags);
vyr::string_t FormatVerificationResultFlags(VerificationResultFlags flags);

/// 0x1 [DontLookupCatalogs]
vyr::TextStream& operator<<(vyr::TextStream& stream, VerificationFlags flags);
/// 0x00000005 [Signed|Trusted]
vyr::TextStream& operator<<(vyr::TextStream& stream, VerificationResultFlags flags);

} // namespace filesystem_services
