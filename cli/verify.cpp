// vyrcheck verify: the file verifier's verdict on each file.
#include "command.h"

#include <host/file_verifier.h>
#include <vyr/format.h>

namespace cli {
namespace {

using namespace filesystem_services;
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

const char* ToWord(VerificationResultFlags flags) noexcept
{
    for (const VerdictWord& row : kVerdictWords)
    {
        if (flags.HasAll(row.flags))
            return row.word;
    }
    return "unsigned";
}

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

void PrintResult(Output& output, const std::string& file, vyr::result_t code, const VerificationResult2& result)
{
    const bool trusted = code == vyr::sOK;
    Report report(code);
    report.Add("trusted", trusted)
        .Add("file", file)
        .Add("flags", Hex(result.flags.Bits()))
        .Add("flagNames", ToFlagNames(result.flags, kVerificationResultFlagNames));
    AddSigner(report, result);

    if (vyr::FAILED(code))
        output.PrintFailure(report, file + ": " + host::DescribeResult(code));
    else
        output.PrintVerdict(report, trusted, ToWord(result.flags), ToText(result.signatureInfo.signerName), file);
}

class VerifyCommand final : public Command
{
public:
    void Declare(Options& options) override
    {
        options.List({"--root", "P", "Trust anchors: a PEM or DER file, or a folder of them"}, trust_.roots);
        options.List({"--trust", "P", "Certificates, or the public keys of strong names, to trust directly"},
                     trust_.trusted);
        options.List({"--distrust", "P", "Certificates or public keys never to trust"}, trust_.distrusted);
        options.List({"--crl", "P", "Revocation lists"}, trust_.crls);
        options.Text({"--catalogs", "DIR", "Catalogues that may vouch for a file"}, trust_.catalogs);
        options.Hex({"--flags", "HEX", "The verifier's flags, which skip parts of the check"}, flags_);
        options.List({"FILE", "", "The files to verify", true}, files_);
    }

    void Run(host::Host& host, Output& output) override
    {
        const host::FileVerifier verifier(host, trust_);
        const VerificationSettings2 settings = verifier.MakeSettings(VerificationFlags(flags_.value_or(0)));
        for (const std::string& file : files_)
        {
            VerificationResult2 result;
            const vyr::result_t code = verifier.Verify(file, settings, result);
            PrintResult(output, file, code, result);
        }
    }

private:
    host::TrustSources trust_;
    std::optional<std::uint32_t> flags_;
    std::vector<std::string> files_;
};

} // namespace

std::unique_ptr<Command> MakeVerifyCommand()
{
    return std::make_unique<VerifyCommand>();
}

} // namespace cli
