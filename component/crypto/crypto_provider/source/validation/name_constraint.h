// The name constraints of one certificate, applied to the certificates below it (RFC 5280 §6.1.3 b and c).
#pragma once

#include <crypto/crypto_provider/chain_status.h>
#include <internal/crypto_provider/parsed_certificate.h>

#include <set>

namespace crypto::crypto_provider::certificate {

/// Checks DNS names, e-mail addresses, IP addresses and directory names. A critical constraint on another form is
/// reported as not supported when the certificate has a name of that form. The common names that host matching
/// would take for host names count as DNS names.
class NameConstraint
{
public:
    NameConstraint(vyr::ITracer* tracer, NameConstraints constraints);

    /// Violations go into `status`. A failure means that the check could not be carried out. Only an end entity's
    /// common names can name a host.
    vyr::result_t IsPermittedCert(ParsedCertificate& certificate, bool isEndEntity, ChainStatus& status) const;

private:
    vyr::vector_t<vyr::string_t> GetHostsNamedBySubject(const ParsedCertificate& certificate) const;
    bool IsMaximumAmountOfChecksExceeded(const ParsedCertificate& certificate, size_t subjectHosts) const;
    vyr::result_t CheckAlternativeName(const GeneralName& name, ChainStatus& status) const;
    vyr::result_t CheckSubjectEmails(const X501Name& subject, ChainStatus& status) const;
    void CheckNotSupportedForm(GeneralNameType kind, ChainStatus& status) const;

    vyr::result_t IsPermittedDnsName(std::string_view name, ChainStatus& status) const;
    vyr::result_t IsPermittedEmailName(std::string_view name, ChainStatus& status) const;
    vyr::result_t IsPermittedIpAddress(const IpAddress& name, ChainStatus& status) const;
    vyr::result_t IsPermittedDirectoryName(X501Name& name, ChainStatus& status) const;

    template <class Matcher>
    vyr::result_t CheckSubtrees(GeneralNameType kind, const Matcher& matcher, ChainStatus& status) const;

    vyr::TracerHolder tracer_;
    PkcsProcessor parser_;
    vyr::vector_t<GeneralSubtree> excluded_;
    vyr::vector_t<GeneralSubtree> permitted_;
    bool critical_;
    /// The forms that occur in either list.
    std::set<GeneralNameType> kinds_;
};

} // namespace crypto::crypto_provider::certificate
