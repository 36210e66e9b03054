#include "file_verdict.h"

#include <host/error.h>
#include <host/file_problem.h>
#include <vyr/format.h>

#include <algorithm>
#include <cstdio>

namespace cli {

using namespace filesystem_services;

namespace {

using enum VerificationResultFlag;

struct VerdictWord
{
    VerificationResultFlags flags;
    const char* word;
};

/// The first row whose flags are all set holds.
constexpr VerdictWord kVerdictWords[] = {
    // Trusted though no list cleared a certificate of the chain: its revocation is unknown, as with no list at all.
    {Trusted | CrlRetrievalSkipped, "trusted, no CRL"},
    {Trusted, "trusted"},
    {NotSupported, "unsupported"},
    {Invalid, "invalid"},
    {Failure | Untrusted, "tampered"},
    {Revoked, "revoked"},
    {Explicit | Untrusted, "distrusted"},
    {Expired, "expired"},
    {NotChecked, "not checked"},
    // The revocation check could not be had: the verifier says so only of a chain that it does not trust.
    {Untrusted | CrlRetrievalSkipped, kRevocationUnknown.data()},
    {Signed, "untrusted"},
    {Failure, "untrusted"},
};

static_assert(std::ranges::all_of(kVerdictWords,
                                  [](const VerdictWord& row) {
                                      return std::string_view(row.word).size() <= kVerdictWidth;
                                  }) &&
              kNotFullyChecked.size() <= kVerdictWidth);

/// What each of the verifier's flags does. Those that name a skipped check leave a trusted verdict open; the others
/// only narrow where the verifier looks for trust, or how, and so can cost trust but never lend it.
struct FlagMeaning
{
    VerificationFlag flag;
    const char* does;
    /// The check that the flag skips, or null.
    const char* skippedCheck = nullptr;
};

constexpr FlagMeaning kFlagMeanings[] = {
    {VerificationFlag::DontLookupCatalogs, "looks in no catalogue"},
    {VerificationFlag::DontLookupEmbeddedSignature, "reads no signature in the file itself, only catalogues"},
    {VerificationFlag::DontRenewCrlCtl, "skips the revocation check", "revocation"},
    {VerificationFlag::DontCalculateEmbeddedSignatureHash,
     "skips comparing the content with the digest that its signature states", "contentDigest"},
    {VerificationFlag::DontLookupCliStrongName, "reads no .NET strong name"},
    {VerificationFlag::DontUseSystemCatalogueCache, "searches only the catalogues of --catalogs, which set it"},
    {VerificationFlag::AllowNetworkUsageForUrlRetrieval, "lets the verifier use the network"},
    {VerificationFlag::DontUseSystemTrustCheck, "asks the system trust layer for no verdict"},
    {VerificationFlag::DontValidateCertificates, "skips validating the signer's certificates", "certificates"},
    {VerificationFlag::DontDetectFileType, "reads no format, so that only a catalogue can vouch for the file"},
    {VerificationFlag::RecheckCustomSignature, "reads the file also where the other flags would spare that"},
};

void AddSigner(Report& report, const VerificationResult2& result)
{
    report.AddText("signer", ToText(result.signatureInfo.signerName))
        .AddText("organization", ToText(result.signatureInfo.organization))
        .AddText("subject", ToText(result.signerKey.subjectName))
        .AddText("issuer", ToText(result.signerKey.issuerName))
        .AddText("serialNumber", ToText(result.signatureInfo.serialNumber))
        .AddText("thumbprint", vyr::text::BytesToHexString(result.signerKey.thumbprint).c_str())
        .AddTime("signingTime", result.signatureInfo.signingTime)
        .AddTime("validFrom", result.validFrom)
        .AddTime("validTo", result.validTo)
        .AddText("catalog", ToText(result.catalogueName));
}

/// The module flags both as expired. The time of a timestamp counts, which is the time that the signer was judged at;
/// a signer that has expired by now is called so whenever it began.
bool IsNotYetValid(VerificationResultFlags flags, const SignerTimes& times) noexcept
{
    using vyr::datetime::TimeValue;
    if (times.validFrom == TimeValue() || (times.validTo != TimeValue() && times.now > times.validTo))
        return false;
    const bool stampedEarly =
        flags.Has(CounterSignatureUsed) && times.signingTime != TimeValue() && times.signingTime < times.validFrom;
    return times.now < times.validFrom || stampedEarly;
}

} // namespace

std::vector<std::string> FindSkippedChecks(VerificationFlags requested, VerificationResultFlags reported)
{
    std::vector<std::string> skipped;
    for (const FlagMeaning& meaning : kFlagMeanings)
    {
        // The verifier's own report counts too: a verdict kept in a saved state may come from a request of another.
        const bool reportedToo = meaning.flag == VerificationFlag::DontCalculateEmbeddedSignatureHash &&
                                 reported.Has(EmbeddedSignatureHashCalculationSkipped);
        if (meaning.skippedCheck && (requested.Has(meaning.flag) || reportedToo))
            skipped.emplace_back(meaning.skippedCheck);
    }
    return skipped;
}

void CheckVerificationFlags(std::uint32_t flags)
{
    std::uint32_t unnamed = flags;
    for (const FlagMeaning& meaning : kFlagMeanings)
        unnamed &= ~static_cast<std::uint32_t>(meaning.flag);
    if (unnamed != 0)
        throw host::Error(vyr::errInvalidArgument,
                          "--flags " + Hex(flags) + ": " + Hex(unnamed) +
                              " is no flag that --help names, and what it would do is not said",
                          host::Error::kWhole);
}

const char* DescribeVerificationFlags()
{
    static const std::string text = [] {
        std::string described = "The verifier's flags in hexadecimal, added together:";
        for (const FlagMeaning& meaning : kFlagMeanings)
        {
            char hex[sizeof "800"];
            std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(meaning.flag));
            described += std::string(&meaning == kFlagMeanings ? " " : "; ") + hex + ' ' + meaning.does;
        }
        return described + ". A file that a skipped check leaves open reads as \"" + std::string(kNotFullyChecked) +
               "\", not trusted, and its JSON names those checks under \"skippedChecks\"";
    }();
    return text.c_str();
}

const char* ToVerdictWord(VerificationResultFlags flags, const SignerTimes& times,
                          std::string_view revocationCause) noexcept
{
    for (const VerdictWord& row : kVerdictWords)
    {
        if (!flags.HasAll(row.flags) || (row.word == kRevocationUnknown && revocationCause.empty()))
            continue;
        return row.flags == Expired && IsNotYetValid(flags, times) ? "not yet valid" : row.word;
    }
    return "unsigned";
}

// Each file of a folder is read as if it were named. A folder inside one is passed over where a missed file costs only
// trust, and refused where it would leave trusted what it names.
void DeclareTrustOptions(Options& options, host::TrustSources& trust)
{
    options.List({"--root", "P",
                  "Trust anchors: a PEM or DER file, or a folder of such files; a folder inside one is passed over, a "
                  "file that cannot be read stops the run"},
                 trust.roots);
    options.List({"--trust", "P",
                  "Certificates, or the public keys of strong names, to trust directly: as for --root, a folder inside "
                  "one is passed over"},
                 trust.trusted);
    options.List({"--distrust", "P",
                  "Certificates or public keys never to trust: a PEM or DER file, or a folder of such files; a folder "
                  "inside one stops the run, as does a file that cannot be read"},
                 trust.distrusted);
    options.List({"--crl", "P", "Revocation lists: as for --distrust, a folder inside one stops the run"}, trust.crls);
}

std::string DescribeRevocationCause(Report& report, std::string_view word, std::string_view cause,
                                    const std::string& subject)
{
    if (word != kRevocationUnknown)
        return subject;
    report.Add("revocationUnknown", std::string(cause));
    return subject + " (" + std::string(cause) + ")";
}

void PrintFileVerdict(Output& output, const std::string& file, vyr::result_t code, const VerificationResult2& result,
                      vyr::datetime::TimeValue now, VerificationFlags requested, std::string_view revocationCause)
{
    const std::vector<std::string> skipped = FindSkippedChecks(requested, result.flags);
    const bool trusted = code == vyr::sOK && skipped.empty();
    Report report = MakeFileReport(code, trusted, file, result.flags, kVerificationResultFlagNames);
    if (!skipped.empty())
        report.Add("skippedChecks", skipped);
    AddSigner(report, result);

    if (vyr::FAILED(code))
        return output.PrintFailure(report, host::DescribePathFailure(file, code));
    const std::string_view word = ToVerdictWord(result.flags,
                                                {.validFrom = result.validFrom,
                                                 .validTo = result.validTo,
                                                 .signingTime = result.signatureInfo.signingTime,
                                                 .now = now},
                                                revocationCause);
    const std::string subject = DescribeRevocationCause(report, word, revocationCause, file);
    output.PrintVerdict(report, trusted, code == vyr::sOK && !trusted ? kNotFullyChecked : word,
                        ToText(result.signatureInfo.signerName), subject);
}

} // namespace cli
