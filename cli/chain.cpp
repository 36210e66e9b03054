// vyrcheck chain: the chain verifier's verdict on the certificates of a TLS server.
#include "command.h"

#include <host/chain_verifier.h>
#include <host/host_name_converter.h>
#include <host/pki_files.h>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace cli {
namespace {

using namespace crypto::chain_verifier;

struct VerdictWords
{
    ChainResult verdict;
    const char* words;
};

constexpr VerdictWords kVerdictWords[] = {
    {ChainResult::Trusted, "trusted"},
    {ChainResult::TrustedExtendedValidation, "trusted (EV)"},
    {ChainResult::Revoked, "revoked"},
    {ChainResult::RevocationStatusUnknown, "revocation unknown"},
    {ChainResult::OfflineRevocation, "revocation offline"},
    {ChainResult::PartialChain, "issuer missing"},
    {ChainResult::InvalidBasicConstraints, "invalid basic constraints"},
    {ChainResult::UntrustedRoot, "untrusted root"},
    {ChainResult::SelfSigned, "self-signed"},
    {ChainResult::NotSignatureValid, "invalid signature"},
    {ChainResult::NotTimeNested, "validity not nested"},
    {ChainResult::NoIssuanceChainPolicy, "no valid policy"},
    {ChainResult::NameConstraintViolated, "name not permitted"},
    {ChainResult::InvalidNameConstraints, "invalid name constraints"},
    {ChainResult::NotSupportedNameConstraint, "unsupported name constraint"},
    {ChainResult::NotDefinedNameConstraint, "undefined name constraint"},
    {ChainResult::InvalidExtension, "invalid extension"},
    {ChainResult::InvalidPolicyConstraints, "invalid policy constraints"},
    {ChainResult::NotValidForUsage, "wrong usage"},
    {ChainResult::NotTimeValid, "outside validity"},
    {ChainResult::InvalidName, "wrong name"},
    {ChainResult::WeakSignature, "weak signature"},
};

constexpr std::size_t kLongestWords = [] {
    std::size_t longest = 0;
    for (const VerdictWords& row : kVerdictWords)
        longest = std::max(longest, std::string_view(row.words).size());
    return longest;
}();

/// An IPv6 address as a server is named: hexadecimal groups between at least two colons, an IPv4 address at the end
/// allowed. Whether the groups add up is the verifier's to judge; a port or a path is never part of it.
bool LooksLikeIpv6Address(std::string_view name)
{
    return std::count(name.begin(), name.end(), ':') >= 2 && std::all_of(name.begin(), name.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
           });
}

/// Why a name in its ASCII form names no server (RFC 1123 §2.1: labels of letters, digits and hyphens, none starting
/// or ending with a hyphen, none empty but for one final dot); empty when it may. An underscore is let through, as
/// some servers' names hold one. A port, a path, a wildcard or a URL is something else than the name of a server.
std::string FindHostNameProblem(std::string_view name)
{
    if (LooksLikeIpv6Address(name))
        return {};
    if (name.ends_with('.'))
        name.remove_suffix(1);
    constexpr std::size_t kLongestLabel = 63; // RFC 1035 §2.3.4
    for (std::size_t start = 0; start <= name.size();)
    {
        const std::size_t end = std::min(name.find('.', start), name.size());
        const std::string_view label = name.substr(start, end - start);
        if (label.empty())
            return "an empty label, between two dots or at an end";
        if (label.size() > kLongestLabel)
            return "a label longer than 63 characters";
        if (label.front() == '-' || label.back() == '-')
            return "a label that starts or ends with a hyphen";
        for (const char c : label)
        {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
                return std::string("the character '") + c +
                       "', where a name holds only letters, digits, hyphens and dots (a port, a path or a wildcard is "
                       "no part of it)";
        }
        start = end + 1;
    }
    return {};
}

/// The verifier refuses a name that the host cannot write as certificates do, with a code that names no option, and
/// matches any other against the certificate, so that a mistyped name would read as the server's fault.
void CheckHostName(const std::string& name)
{
    if (name.empty())
        return;
    vyr::string_t converted;
    const vyr::result_t code = host::CreateHostNameConverter()->ConvertHostName(name, 0, kMaxHostNameLength, converted);
    if (code == vyr::errInvalidSize)
        throw host::Error(code,
                          "--host " + name + ": longer than the " + std::to_string(kMaxHostNameLength) +
                              " characters of the longest name, in its ASCII form",
                          host::Error::kWhole);
    if (vyr::FAILED(code))
        throw host::Error(code,
                          "--host " + name +
                              ": not a host name: it holds a space or a control character, or is not one that IDNA "
                              "can write in ASCII",
                          host::Error::kWhole);
    if (const std::string problem = FindHostNameProblem({converted.data(), converted.size()}); !problem.empty())
        throw host::Error(vyr::errInvalidArgument, "--host " + name + ": not a host name: " + problem,
                          host::Error::kWhole);
}

const char* ToWords(ChainResult verdict) noexcept
{
    for (const VerdictWords& row : kVerdictWords)
    {
        if (row.verdict == verdict)
            return row.words;
    }
    return "untrusted";
}

class ChainCommand final : public Command
{
public:
    void Declare(Options& options) override
    {
        options.List({"--root", "P",
                      "Trust anchors in place of the system's: a PEM or DER file, or a folder of such files; a folder "
                      "inside one is passed over, a file that cannot be read stops the run"},
                     roots_);
        options.List({"--crl", "P",
                      "Revocation lists, in files or folders as for --root, but a folder inside one stops the run; "
                      "with any, every certificate below the anchor needs one"},
                     crls_);
        options.Text({"--host", "NAME", "The server's name; without it no name is checked"}, hostName_);
        options.Hex({"--chain-policy", "HEX", "1 downloads issuers, 2 tries shorter chains, 8 trusts intermediates"},
                    policy_);
        options.List({"CERT", "", "The server's certificates, its own first", true}, files_);
    }

    void Run(host::Host& host, Output& output) override
    {
        CheckHostName(hostName_);
        CertificateBodies certificates;
        for (const host::PkiObject& certificate : host::ReadPkiObjects(files_, host::PkiKind::Certificate))
            certificates.push_back(vyr::ToBytes(certificate.der));
        if (certificates.empty())
            throw host::Error(vyr::errNotFound, files_.front() + ": holds no certificate, in PEM or DER",
                              host::Error::kWhole);
        if (roots_.empty())
            roots_.emplace_back(host::kSystemTlsRoots);
        const auto anchors = host::CreateTrustAnchors(roots_);

        ChainResult verdict = ChainResult::Unspecified;
        const vyr::result_t code =
            CreateVerifier(host, certificates)
                ->VerifyCertificateChainForSslPolicy(certificates, anchors.get(), 0, hostName_, {}, &verdict);
        host::Check(code, files_.front());

        std::vector<std::string> subjects;
        for (const vyr::Bytes& certificate : certificates)
            subjects.push_back(host::ReadSubject(certificate));

        Report report(code);
        report.Add("trusted", IsTrusted(verdict))
            .Add("verdict", Hex(static_cast<std::uint32_t>(verdict)))
            .Add("verdictName", std::string(ToWords(verdict)))
            .Add("chain", subjects);
        output.PrintVerdict(report, IsTrusted(verdict), ToWords(verdict), subjects.empty() ? "" : subjects.front(),
                            files_.front());
    }

    std::size_t VerdictWidth() const override { return kLongestWords; }

private:
    vyr::intrusive_ptr<ICertificateChainVerifier> CreateVerifier(const host::Host& host,
                                                                 const CertificateBodies& certificates) const
    {
        CertificateChainVerifierSettings settings;
        if (policy_)
            settings.chainVerificationPolicy = ChainVerificationPolicy(*policy_);
        if (crls_.empty())
            settings.revocationCheckPolicy = kNoRevocationCheck;

        host::RegisterChainServices(host, crls_, certificates);
        return host.Create<ICertificateChainVerifier>(kCertificateChainVerifierClassId, &settings);
    }

    std::vector<std::string> roots_;
    std::vector<std::string> crls_;
    std::string hostName_;
    std::optional<std::uint32_t> policy_;
    std::vector<std::string> files_;
};

} // namespace

std::unique_ptr<Command> MakeChainCommand()
{
    return std::make_unique<ChainCommand>();
}

} // namespace cli
