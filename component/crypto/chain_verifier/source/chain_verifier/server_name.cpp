#include "chain_verifier/server_name.h"

#include <internal/crypto_provider/host_name.h>

namespace crypto::chain_verifier {
namespace {

using namespace crypto_provider;
using namespace crypto_provider::certificate;

constexpr std::string_view kLoopbackName = "localhost";
constexpr std::string_view kLoopbackAddress = "127.0.0.1";

CertificateHostNames GetHostNames(const ParsedCertificate& certificate)
{
    CertificateHostNames names;
    names.commonNames = GetCommonNames(certificate.subject);
    if (!certificate.subjectAltNames)
        return names;

    for (const GeneralName& name : *certificate.subjectAltNames)
    {
        if (name.type == GeneralNameType::DnsName)
            names.dnsNames.emplace_back(vyr::AsText(name.value));
        else if (const auto address = MakeIpAddress(name.value); address && name.type == GeneralNameType::IpAddress)
            names.ipAddresses.push_back(*address);
    }
    return names;
}

} // namespace

bool IsCertificateValidForHost(const ParsedCertificate& certificate, std::string_view hostName)
{
    if (hostName.ends_with('.'))
        hostName.remove_suffix(1);
    if (hostName.empty())
        return false;

    const CertificateHostNames names = GetHostNames(certificate);
    if (hostName == kLoopbackName || hostName == kLoopbackAddress)
        return MatchHostName(kLoopbackName, names) || MatchHostName(kLoopbackAddress, names);
    return MatchHostName(hostName, names);
}

} // namespace crypto::chain_verifier
