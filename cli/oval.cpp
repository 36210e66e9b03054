// vyrcheck oval: whether the pinned certificate signed an OVAL configuration.
#include "command.h"

#include <crypto/oval_config_signature/oval_config_verifier.h>
#include <host/streams.h>
#include <vyr/text/hex.h>

namespace cli {
namespace {

using namespace crypto::oval_config_signature;

vyr::Bytes ParseThumbprint(const std::string& text)
try
{
    return vyr::text::HexTextToBytes(text);
}
catch (const std::invalid_argument&)
{
    throw host::Error(vyr::errInvalidArgument, "--thumbprint " + text + ": not hexadecimal", host::Error::kWhole);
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
        const vyr::result_t code =
            verifier->Verify(host::OpenFile(signature_).get(), host::OpenFile(content_).get(), thumbprint);
        if (code != vyr::errObjectUntrusted)
            host::Check(code, signature_);

        const bool trusted = code == vyr::sOK;
        output.PrintVerdict(Report(code).Add("trusted", trusted).Add("file", content_), trusted,
                            trusted ? "trusted" : "untrusted", {}, content_);
    }

private:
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
