// The question that the chain checks are asked about one certificate, and what they find besides the verdict.
#pragma once

#include "signature_verification_data.h"
#include "signatures/authenticode/validity_time.h"

namespace filesystem_services::authenticode {

struct ChainVerificationContext
{
    /// Its result receives the verdict.
    SignatureVerificationData* signatureData = nullptr;
    /// The signature's own certificates; may be null.
    vyr::intrusive_ptr<ICertificateStore> certificateStore;
    /// Zero when the signature has no timestamp.
    TimeValue signingTime{};
    ChainType chainType = ChainType::Content;
    vyr::intrusive_ptr<ICertificate> certificate;
    ChainsOrigin chainsSource = ChainsOrigin::System;

    CustomCertificateStatus reputation = {};
    ValidityWindow validity = {};
    /// What the revocation check of the chain answered; sOK where it was not reached.
    vyr::result_t revocation = vyr::sOK;

    /// The time at which the chain is judged.
    VerificationTimeStamp TimeStamp() const noexcept
    {
        return VerificationTimeStamp::Choose(signingTime, signatureData->verificationTime);
    }

    /// The same question about one of the certificate's chains, to be answered in `data`.
    ChainVerificationContext ForChain(SignatureVerificationData& data, ChainsOrigin source) const
    {
        return {&data, certificateStore, signingTime, chainType, certificate, source};
    }

    void TakeResultsFrom(const ChainVerificationContext& other)
    {
        signatureData->CopyResultFrom(*other.signatureData);
        reputation = other.reputation;
        validity = other.validity;
        revocation = other.revocation;
    }
};

} // namespace filesystem_services::authenticode
