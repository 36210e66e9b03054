// The record of one file check: what was asked, what has been found so far, and the decisions that follow from it.
#pragma once

#include "hash_ids.h"
#include "uncovered_room/uncovered_room.h"

#include <crypto/file_signature_verifier/custom_signature_verifiers.h>
#include <crypto/signature_checking/certificate_checker_sinks.h>
#include <internal/crypto_provider/crypto_provider.h>
#include <internal/crypto_provider/signed_data_info.h>
#include <vyr/tracer.h>

namespace filesystem_services {

using crypto::crypto_provider::ProviderResult;
using ResultFlag = VerificationResultFlag;
using SignatureDetails = crypto::crypto_provider::SignedDataInfo;

namespace file_signature_verifier::detail {

class HashCalculatorHolder;

enum class StateFlag : std::uint32_t
{
    EmbeddedSignatureFound = 0x1,
    EmbeddedSignatureHashSkipped = 0x2,
    HashHintLoaded = 0x4,
    DotNetImage = 0x8,
    /// The signed content is a catalogue.
    Catalogue = 0x20,
    /// A file that no processor handles is hashed as plain bytes.
    HashUnknownFormat = 0x40,
    /// The signature is a JAR's or a Mach-O image's: `signatureDetails.content` holds what it signs.
    DetachedContent = 0x80,
    CertificateValidationSuppressed = 0x200,
    /// The verifier opened the stream itself, from the caller's file name.
    OpenedByName = 0x400,
    /// The signature is a file of its own, as a package's AppxSignature.p7x and a JAR's signature block are once
    /// extracted.
    SignatureFile = 0x800,
    /// The signer's signature value is verified whatever its chain, and SignatureValueHolds tells whether it holds.
    SignatureValueAlwaysChecked = 0x1000,
    SignatureValueHolds = 0x2000,
    /// Some reader takes a part of the file for another name or another kind of file than the format says, so no
    /// signature, embedded or in a catalogue, vouches for what that reader gives.
    ContentMisread = 0x4000,
    /// The signer is a JAR's and is held to the signature algorithms that Java verifies there, which go beyond those of
    /// every other format: see JavaSignatureAlgorithm.
    JarSigner = 0x8000,
    /// The signature is a JAR's signature block, in a JAR or an APK alike. Its timestamp is held to the algorithms that
    /// Java verifies there whatever judges the signer: Java alone reads that timestamp, as apksigner reads none.
    JarBlock = 0x10000,
};
VYR_DECLARE_FLAGS(StateFlags, StateFlag);

inline constexpr int kHighestVerdictRank = 11;

/// From 0 (no flags) up. A verdict of the module's own outranks the system's verdict of the same kind.
int GetVerdictRank(VerificationResultFlags flags) noexcept;

/// The settings and the result are borrowed; the result is filled in place.
class SignatureVerificationData : public VerificationRequest
{
public:
    SignatureVerificationData(vyr::datetime::TimeValue time, const VerificationSettings* callerSettings,
                              VerificationResult* callerResult, crypto::crypto_provider::ICryptoProvider* provider);
    SignatureVerificationData(vyr::datetime::TimeValue time, const VerificationSettings2* callerSettings,
                              VerificationResult2* callerResult, crypto::crypto_provider::ICryptoProvider* provider);
    /// Shares the parent's context, state and format, but none of its findings.
    SignatureVerificationData(const SignatureVerificationData& parent, VerificationResult2* ownResult);

    SignatureVerificationData(const SignatureVerificationData&) = delete;
    SignatureVerificationData& operator=(const SignatureVerificationData&) = delete;

    /// The running verdict.
    VerificationResultFlags& Flags() noexcept { return result->flags; }
    VerificationResultFlags Flags() const noexcept { return result->flags; }
    /// The answer of every verification step: sOK for a trusted verdict, else sFalse.
    vyr::result_t Verdict() const noexcept { return IsTrusted() ? vyr::sOK : vyr::sFalse; }
    /// Null when the caller gave none.
    vyr::IObject* GetChecker() const noexcept { return settings2 ? settings2->checker : nullptr; }

    bool IsSigned() const noexcept { return Flags().Has(ResultFlag::Signed); }
    bool IsBroken() const noexcept { return Flags().HasAny(ResultFlag::Failure | ResultFlag::Invalid); }
    bool IsTrusted() const noexcept { return Flags().Has(ResultFlag::Trusted); }
    bool IsTrustedExplicitly() const noexcept { return Flags().HasAll(ResultFlag::Trusted | ResultFlag::Explicit); }
    bool IsExpired() const noexcept { return Flags().Has(ResultFlag::Expired); }
    bool IsSignedByCatalog() const noexcept { return Flags().Has(ResultFlag::Catalog); }
    bool IsEmbedded() const noexcept { return Flags().Has(ResultFlag::Embedded); }
    bool IsNotChecked() const noexcept { return Flags().Has(ResultFlag::NotChecked); }
    bool IsCatalogSearchSkipped() const noexcept { return Flags().Has(ResultFlag::CatalogSearchSkipped); }
    bool IsCustomSignature() const noexcept { return Flags().Has(ResultFlag::CustomSignature); }

    bool IsEmbeddedSignatureFound() const noexcept { return state.Has(StateFlag::EmbeddedSignatureFound); }
    bool IsEmbeddedSignatureBroken() const noexcept { return IsEmbeddedSignatureFound() && IsBroken(); }
    bool IsEmbeddedSignatureHashSkipped() const noexcept { return state.Has(StateFlag::EmbeddedSignatureHashSkipped); }
    bool IsHashHintLoaded() const noexcept { return state.Has(StateFlag::HashHintLoaded); }
    bool IsDotNetImage() const noexcept { return state.Has(StateFlag::DotNetImage); }
    /// A catalogue, a .p7x file, a package's signature or a JAR's signature block: readers that do not recognise such a
    /// file search all of it.
    bool IsSignatureFile() const noexcept
    {
        return state.HasAny(StateFlag::Catalogue | StateFlag::SignatureFile) ||
               fileFormat == authenticode::FileFormat::P7x;
    }
    bool IsCertificateValidationSuppressed() const noexcept
    {
        return state.Has(StateFlag::CertificateValidationSuppressed);
    }

    bool HasSetting(VerificationFlag flag) const noexcept { return settings->flags.Has(flag); }
    bool IsCatalogLookupDisabled() const noexcept { return HasSetting(VerificationFlag::DontLookupCatalogs); }
    bool IsEmbeddedSignatureLookupDisabled() const noexcept
    {
        return HasSetting(VerificationFlag::DontLookupEmbeddedSignature);
    }
    bool IsEmbeddedHashCalculationDisabled() const noexcept
    {
        return HasSetting(VerificationFlag::DontCalculateEmbeddedSignatureHash);
    }
    bool IsCliStrongNameLookupDisabled() const noexcept
    {
        return HasSetting(VerificationFlag::DontLookupCliStrongName);
    }
    bool IsSystemTrustCheckDisabled() const noexcept { return HasSetting(VerificationFlag::DontUseSystemTrustCheck); }
    bool IsCustomSignatureRecheckRequested() const noexcept
    {
        return HasSetting(VerificationFlag::RecheckCustomSignature);
    }
    bool IsFileTypeDetectionAllowed() const noexcept { return !HasSetting(VerificationFlag::DontDetectFileType); }

    /// The kind of the digest that the signature states for the content.
    FileHashType GetDeclaredHashType() const noexcept { return FileHashType{signatureDetails.fileDigest.id}; }
    /// Null unless the kind is a content digest with a slot, or Formal.
    HashValue* GetContentHashSlot(FileHashType kind) noexcept;
    bool IsRawExternalHashMissing() const noexcept;
    /// Whether the catalogue kinds among `kinds` have their values, and a raw external signature its digest.
    bool AreRequiredHashesKnown(const std::set<FileHashType>& kinds) const noexcept;

    void ExcludeKnownHashes(HashCalculatorHolder& holder) const;
    /// Drops the hashes that the verdict on the embedded signature makes needless. sFalse means that the signature's
    /// digest cannot be calculated: the verdict then says so, and the holder is unchanged.
    vyr::result_t SelectHashHelper(HashCalculatorHolder& holder, vyr::ITracer* tracer);
    /// Finalises the holder and fills the slots that are still empty.
    vyr::result_t PutMissingHashes(vyr::ITracer* tracer, HashCalculatorHolder& holder);

    /// A verification outcome replaces the flags and gives sFalse; any other code is returned and changes nothing.
    vyr::result_t SetResultByCode(vyr::result_t code) noexcept;
    /// Keeps the smallest lifetime that is not 0.
    void ReduceVerdictTtl(std::uint32_t ttl) noexcept;

    /// Of equal ranks, a verdict whose revocation check was skipped is the lower.
    bool IsVerdictLowerThan(const SignatureVerificationData& other) const noexcept;
    /// False when no other signature could improve the verdict.
    bool IsFurtherVerificationNeeded() const noexcept;

    /// Takes the other's result alone, as a step does whose own verdict stands for the same signature.
    void CopyResultFrom(const SignatureVerificationData& other);
    /// Takes the other's result, its signature details and what that signature signs, but keeps a hash hint that this
    /// result holds.
    void TakeResultFrom(const SignatureVerificationData& other);

    /// The content is not what the signature vouches for: trust ends, and with it what the signature gave.
    void MarkTampered() noexcept;
    /// Zeroes the flags, the signing time and the validity period.
    void ClearVerdict() noexcept;
    /// Leaves the record as that of a file without a signature: no flags and no signed content.
    void ForgetSignature() noexcept;
    /// Gives every member of the result its default.
    void ResetResult();
    /// Also forgets the signature and the hashes, as before a fresh verification of the same file.
    void ResetResults(StateFlags newState);

    // What the caller's checker offers; each may be null.
    vyr::intrusive_ptr<crypto::crypto_provider::ITrustedCertificateProvider> trustedCertificateProvider;
    vyr::intrusive_ptr<crypto::signature_checking::ICertificateCheckerFileFormat> fileFormatSink;
    vyr::intrusive_ptr<crypto::signature_checking::ICertificateCheckerSignatureExpirationTime> expirationTimeSink;

    /// Null when the verifier could not create one.
    vyr::intrusive_ptr<crypto::crypto_provider::ICryptoProvider> cryptoProvider;
    StateFlags state;
    /// What the file's signature leaves out, as its processor declared it.
    UncoveredRoom uncoveredRoom;
    /// Its views point into the buffer of whoever had the signature parsed, and last only as long as that.
    SignatureDetails signatureDetails;
    /// What the signature that gave the verdict signs, named by the signature processor; empty for a verdict that no
    /// signature it read gave. The room that a processor declares for its signature's bytes is all but these.
    SignedParts signedParts;
    crypto::crypto_provider::IFieldCallback* catalogueFieldCallback = nullptr;
    HashIdList requiredCatalogHashIds;

    /// Where the examined certificates are listed; null when nobody wants them. Derived records share the list.
    vyr::vector_t<SignatureHints>* signatureHints = nullptr;
    SignatureHints* currentSignatureHints = nullptr;
    ChainHint* currentChainHint = nullptr;

private:
    vyr::result_t SelectContentHashes(HashCalculatorHolder& holder, vyr::ITracer* tracer);
};

/// A derived record with a fresh result of its own, for one of several signatures that compete for the verdict.
struct CandidateVerification
{
    explicit CandidateVerification(const SignatureVerificationData& parent) : data(parent, &result) {}

    VerificationResult2 result;
    SignatureVerificationData data;
};

} // namespace file_signature_verifier::detail

using file_signature_verifier::detail::CandidateVerification;
using file_signature_verifier::detail::SignatureVerificationData;
using file_signature_verifier::detail::StateFlag;
using file_signature_verifier::detail::StateFlags;

} // namespace filesystem_services
