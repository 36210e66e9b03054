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

} // namespace

const char* ToVerdictWord(VerificationResultFlags flags) noexcept
{
    for (const VerdictWord& row : kVerdictWords)
    {
        if (flags.HasAll(row.flags))
            return row.word;
    }
    return "unsigned";
}

void DeclareTrustOptions(Options& options, host::TrustSources& trust)
{
    options.List({"--root", "P", "Trust anchors: a PEM or DER file, or a folder of them"}, trust.roots);
    options.List({"--trust", "P", "Certificates, or the public keys of strong names, to trust directly"},
                 trust.trusted);
    options.List({"--distrust", "P", "Certificates or public keys never to trust"}, trust.distrusted);
    options.List({"--crl", "P", "Revocation lists"}, trust.crls);
}

void PrintFileVerdict(Output& output, const std::string& file, vyr::result_t code, const VerificationResult2& result)
{
    const bool trusted = code == vyr::sOK;
    Report report = MakeFileReport(code, trusted, file, result.flags, kVerificationResultFlagNames);
    AddSigner(report, result);

    if (vyr::FAILED(code))
        output.PrintFailure(report, host::DescribePathFailure(file, code));
    else
        output.PrintVerdict(report, trusted, ToVerdictWord(result.flags), ToText(result.signatureInfo.signerName),
                            file);
}

} // namespace cli
