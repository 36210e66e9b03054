/*
 * Checks, row by row, whether an earlier verdict can stand for a new request or a new verification
 * is needed, and with which flags. Each row becomes a stored signature state and a request; the
 * decision first adjusts the stored flags and then says whether to recheck.
 */
#include "signature_provider/recheck_decision.h"

#include <gtest/gtest.h>

#include <variant>

namespace crypto::signature_checking::internal {
namespace {

using enum VerificationResultFlag;
using enum VerificationFlag;

struct Case
{
    const char* name;
    VerificationResultFlags before;
    // Flags of the stored verdict; Trusted among them also sets the certificate status below.
    VerificationFlags request;
    /// The flags of the new verification, or those of the state that stands.
    std::variant<VerificationFlags, VerificationResultFlags> outcome;
    FileFormat format = FileFormat::PortableExecutable;
};

TEST(RecheckDecision, WeighsWhatTheRequestAllowsAgainstWhatTheVerdictUsed)
{
    const VerificationResultFlags embedded = Signed | Trusted | Embedded;
    const VerificationResultFlags listed = Signed | Trusted | Catalog;
    // Trust that rests on something now forbidden is verified again, while distrust stands with
    // its flags adjusted. Thus Signed | Trusted | Catalog without catalogues leads to a recheck,
    // but Signed | Catalog becomes Signed | CatalogSearchSkipped.
    const Case cases[] = {
        {"nothing differs", embedded, {}, embedded},
        {"system check allowed now", SystemTrustCheckSkipped, {}, VerificationFlags(), FileFormat::Unknown},
        {"system's trust withdrawn", embedded, DontUseSystemTrustCheck, DontUseSystemTrustCheck, FileFormat::Unknown},
        {"system's distrust stays", Signed | Embedded, DontUseSystemTrustCheck, Signed | SystemTrustCheckSkipped,
         FileFormat::Unknown},
        {"catalogues allowed now", CatalogSearchSkipped, {}, DontLookupEmbeddedSignature},
        {"catalogue's trust withdrawn", listed, DontLookupCatalogs, DontLookupCatalogs | DontLookupEmbeddedSignature},
        {"catalogue's distrust stays", Signed | Catalog, DontLookupCatalogs, Signed | CatalogSearchSkipped},
        {"catalogues were not needed", embedded, DontLookupCatalogs, embedded},
        {"custom signature", embedded | CustomSignature, {}, RecheckCustomSignature},
        {"a failure hides no embedded signature", Failure | CatalogSearchSkipped, {}, VerificationFlags()},
    };
    for (const Case& row : cases)
    {
        ExtendedSignatureInfo previous;
        previous.status = row.before.Has(Trusted) ? CertificateStatus::Trusted : CertificateStatus::Untrusted;
        previous.trustFlags = row.before;
        previous.fileFormat = row.format;
        // Both dates lie after the request's time of 1, so no verdict has expired and only the
        // flags can call for a recheck.
        previous.recheckDate = previous.verdictExpirationTime = TimeValue(2);

        const RecheckDecision decision(nullptr, {previous, {.verificationFlags = row.request, .now = TimeValue(1)}},
                                       {});
        decision.AdjustFlags(previous.trustFlags);
        // The variant also records which kind of outcome it is, so empty flags for a recheck never
        // equal an empty state that stands.
        decltype(row.outcome) outcome = previous.trustFlags;
        if (decision.IsRecheckRequired())
            outcome = decision.AmendFlags(row.request);
        EXPECT_TRUE(outcome == row.outcome) << row.name;
    }
}

} // namespace
} // namespace crypto::signature_checking::internal
