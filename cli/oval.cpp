// vyrcheck oval: whether the pinned certificate signed an OVAL configuration.
#include "command.h"

#include <crypto/oval_config_signature/oval_config_verifier.h>
#include <host/file_problem.h>
#include <host/streams.h>
#include <vyr/text/hex.h>

namespace cli {
namespace {

using namespace crypto::oval_config_signature;

constexpr std::size_t kSha1Size = 20;

struct Reason
{
    /// How the verifier's trace gives the reason for its code, which the same code stands for several of.
    const char* traced;
    const char* words;
};

/// The first row whose text the trace holds gives the reason. The trace also holds what the XML libraries report, and
/// lines of other codes, so a row whose text is not the verifier's own sentence, as "references", comes last.
constexpr Reason kSignatureReasons[] = {
    {"exceeds limit", "larger than the verifier will read as a signature"},
    {"Parse failed", "not XML, so no XML Signature"},
    {"Root element is not Signature",
     "its root element is not an XML Signature: give a detached signature, and before the content"},
    {"No X509Certificate node", "the signature holds no X509Certificate, by which the signer is known"},
    {"Cannot base64-decode content of X509Certificate node", "its X509Certificate is not base64"},
    {"Reference URI holds an XPath expression", "a reference of the signature holds an XPath expression"},
    {"xmlSecDSigCtxVerify failed", "the signature lacks an element that XML Signature requires, or has a bad one"},
    {" references", "the signature has too many references"},
};

/// The verifier gives one code for every signature that it does not trust, so its trace tells them apart; the first row
/// whose text it holds gives the verdict.
constexpr Reason kRefusals[] = {
    {"Untrusted certificate", "wrong signer"},
    {"Invalid certificate", "invalid"},
    // xmlsec's words for a reference whose digest does not match: the content, or what else the signature covers.
    {"data and digest do not match", "tampered"},
    {"no reference covers the content", "not covered"},
    // The signature value does not match what it signs.
    {"Untrusted, status=", "tampered"},
};

const char* ToRefusalWord(const std::string& traced)
{
    for (const Reason& refusal : kRefusals)
    {
        if (traced.find(refusal.traced) != std::string::npos)
            return refusal.words;
    }
    return "untrusted";
}

/// Words for what the verifier found wrong with the signature; empty when its trace names no reason known here.
std::string DescribeSignatureFailure(const std::string& traced)
{
    for (const Reason& reason : kSignatureReasons)
    {
        if (traced.find(reason.traced) != std::string::npos)
            return reason.words;
    }
    return {};
}

/// The digits of a thumbprint, which the decoder refuses when they are odd in number; empty when it holds another
/// character than a digit or a separator.
std::size_t CountDigits(const std::string& text)
{
    for (const std::string& even : {text, text + '0'})
    {
        try
        {
            return vyr::text::HexTextToBytes(even).size() * 2 - (even.size() - text.size());
        }
        catch (const std::invalid_argument&)
        {}
    }
    return 0;
}

vyr::Bytes ParseThumbprint(const std::string& text)
{
    const std::size_t digits = CountDigits(text);
    const std::string option = "--thumbprint " + text + ": ";
    if (digits == 0)
        throw host::Error(vyr::errInvalidArgument, option + "not hexadecimal", host::Error::kWhole);
    if (digits != kSha1Size * 2)
        throw host::Error(vyr::errInvalidArgument,
                          option + std::to_string(digits) +
                              (digits == 1 ? " hexadecimal digit" : " hexadecimal digits") + ", not the " +
                              std::to_string(kSha1Size * 2) + " of a SHA-1 thumbprint",
                          host::Error::kWhole);
    return vyr::text::HexTextToBytes(text);
}

class OvalCommand final : public Command
{
public:
    void Declare(Options& options) override
    {
        options.Text({"--thumbprint", "HEX", "The SHA-1 of the one certificate to trust", true}, thumbprint_);
        options.Text({"SIGNATURE", "", "The detached XML Signature", true}, signature_);
        options.Text({"CONTENT", "", "The configuration", true}, content_);
    }

    void Run(host::Host& host, Output& output) override
    {
        const vyr::Bytes thumbprint = ParseThumbprint(thumbprint_);
        const auto verifier = host.Create<IOvalConfigVerifier>(kOvalConfigVerifierClassId);
        const auto signature = host::OpenFile(signature_);
        const auto content = host::OpenFile(content_);
        host.GetTracer().StartRecording();
        const vyr::result_t code = verifier->Verify(signature.get(), content.get(), thumbprint);
        const std::string traced = host.GetTracer().StopRecording();
        // The verifier's code does not tell which file it could not read, nor why.
        const std::string problem = FindProblem();
        if (!problem.empty() && code != vyr::sOK)
            throw host::Error(code, problem, host::Error::kWhole);
        if (const std::string reason = DescribeSignatureFailure(traced); vyr::FAILED(code) && !reason.empty())
            throw host::Error(code, signature_ + ": " + reason, host::Error::kWhole);
        if (code != vyr::errObjectUntrusted)
            host::Check(code, signature_);

        const bool trusted = code == vyr::sOK;
        const std::string verdict = trusted ? "trusted" : ToRefusalWord(traced);
        output.PrintVerdict(Report(code).Add("trusted", trusted).Add("file", content_).Add("verdictName", verdict),
                            trusted, verdict, {}, content_);
    }

private:
    /// What keeps the signature, or else the content, from being read, after its path; empty when neither has a fault.
    std::string FindProblem() const
    {
        for (const std::string& path : {signature_, content_})
        {
            if (const std::string problem = host::FindPathProblem(path); !problem.empty())
                return host::DescribePathFailure(path, problem);
        }
        return {};
    }

    std::string thumbprint_;
    std::string signature_;
    std::string content_;
};

} // namespace

std::unique_ptr<Command> MakeOvalCommand()
{
    return std::make_unique<OvalCommand>();
}

} // namespace cli
