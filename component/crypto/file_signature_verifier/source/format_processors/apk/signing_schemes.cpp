/*
 * Describes signature algorithms in one constant table whose row order is also their ranking.
 * FindSignatureAlgorithm gives out pointers into that table, and IsPreferredOver ranks two rows by
 * their addresses, so moving a row changes which algorithm wins.
 */
#include "format_processors/apk/signing_schemes.h"

namespace filesystem_services::authenticode::apk {
namespace {

using namespace crypto::asn1::der::digest_algorithms;
using namespace crypto::asn1::der::encryption_algorithms;
using crypto::asn1::der::signature_algorithms::RsassaPss;
using enum ContentDigestKind;
using enum SignatureAlgorithmId;

/// The most preferred first.
constexpr SignatureAlgorithmInfo kSignatureAlgorithms[] = {
    {EcdsaSha512, EcDsa(), Sha512(), ChunkedSha512},
    {VerityEcdsaSha256, EcDsa(), Sha256(), VerityChunkedSha256},
    {EcdsaSha256, EcDsa(), Sha256(), ChunkedSha256},
    {RsaPssSha512, RsassaPss(), Sha512(), ChunkedSha512},
    {RsaPssSha256, RsassaPss(), Sha256(), ChunkedSha256},
    {RsaPkcs1Sha512, Rsa(), Sha512(), ChunkedSha512},
    {VerityRsaPkcs1Sha256, Rsa(), Sha256(), VerityChunkedSha256},
    {RsaPkcs1Sha256, Rsa(), Sha256(), ChunkedSha256},
    {VerityDsaSha256, Dsa(), Sha256(), VerityChunkedSha256},
    {DsaSha256, Dsa(), Sha256(), ChunkedSha256},
};

} // namespace

const SignatureAlgorithmInfo* FindSignatureAlgorithm(SignatureAlgorithmId id) noexcept
{
    // The result points into static storage: nobody frees it, and a copy of the row would lose its
    // rank.
    for (const SignatureAlgorithmInfo& row : kSignatureAlgorithms)
    {
        if (row.algorithmId == id)
            return &row;
    }
    return nullptr;
}

bool IsPreferredOver(const SignatureAlgorithmInfo& candidate, const SignatureAlgorithmInfo& other) noexcept
{
    // EcdsaSha256 in the third row beats RsaPkcs1Sha256 in the eighth; a row is not preferred over
    // itself.
    return &candidate < &other;
}

} // namespace filesystem_services::authenticode::apk
