#include "file_verdict.h"

#include <host/file_problem.h>
#include <vyr/format.h>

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
    {Trusted, "trusted"},  {NotSupported, "unsupported"},
    {Invalid, "invalid"},  {Failure | Untrusted, "tampered"},
    {Revoked, "revoked"},  {Explicit | Untrusted, "distrusted"},
    {Expired, "expired"},  {NotChecked, "not checked"},
    {Signed, "untrusted"}, {Failure, "untrusted"},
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

const char* ToVerdictWord(VerificationResultFlags flags, const SignerTimes& times) noexcept
{
    for (const VerdictWord& row : kVerdictWords)
    {
        if (!flags.HasAll(row.flags))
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

void PrintFileVerdict(Output& output, const std::string& file, vyr::result_t code, const VerificationResult2& result,
                      vyr::datetime::TimeValue now)
{
    const bool trusted = code == vyr::sOK;
    Report report = MakeFileReport(code, trusted, file, result.flags, kVerificationResultFlagNames);
    AddSigner(report, result);

    if (vyr::FAILED(code))
        output.PrintFailure(report, host::DescribePathFailure(file, code));
    else
        output.PrintVerdict(report, trusted,
                            ToVerdictWord(result.flags, {.validFrom = result.validFrom,
                                                         .validTo = result.validTo,
                                                         .signingTime = result.signatureInfo.signingTime,
                                                         .now = now}),
                            ToText(result.signatureInfo.signerName), file);
}

} // namespace cli
