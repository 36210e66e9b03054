/*
 * Prints certificate enumerations and flags as text. The operators for enumerations pass their
 * value and a table of names to one shared template, which writes the number in hexadecimal and
 * then the name, while flags are written as a number alone.
 */
#include <crypto/crypto_provider/certificate_status.h>
#include <vyr/format.h>

#include <initializer_list>

namespace crypto::crypto_provider {
namespace {

// Enum is deduced from the value alone, as the nested braces of the table take no part in
// deduction. A value missing from the table keeps the initial text, so its number still shows up
// in the output.
template <class Enum>
vyr::TextStream& PrintNamed(vyr::TextStream& stream, Enum value,
                            std::initializer_list<std::pair<Enum, const char*>> names)
{
    const char* found = "<Unknown Type>";
    for (const auto& [candidate, name] : names)
    {
        if (candidate == value)
            found = name;
    }
    return stream << vyr::text::format_hex(static_cast<std::uint32_t>(value)) << " (" << found << ")";
}

} // namespace

vyr::TextStream& operator<<(vyr::TextStream& stream, CertificateType type)
{
    using enum CertificateType;
    return PrintNamed(stream, type, {{End, "End"}, {Intermediate, "Intermediate"}, {Root, "Root"}});
}

vyr::TextStream& operator<<(vyr::TextStream& stream, ChainType type)
{
    using enum ChainType;
    return PrintNamed(stream, type, {{Content, "Content"}, {Timestamp, "Timestamp"}});
}

vyr::TextStream& operator<<(vyr::TextStream& stream, CertificateStatus status)
{
    using enum CertificateStatus;
    // The enumerator Unknown prints as "Unknown", which stays distinct from the "<Unknown Type>"
    // of a value outside this table.
    return PrintNamed(stream, status,
                      {{Unknown, "Unknown"},
                       {Trusted, "Trusted"},
                       {Untrusted, "Untrusted"},
                       {ExplicitlyTrusted, "ExplicitlyTrusted"}});
}

vyr::TextStream& operator<<(vyr::TextStream& stream, VerdictSource source)
{
    using enum VerdictSource;
    return PrintNamed(stream, source,
                      {{Thumbprint, "Thumbprint"},
                       {PublicKey, "PublicKey"},
                       {IssuerSerial, "IssuerSerial"},
                       {UserCertificateStore, "UserCertificateStore"}});
}

vyr::TextStream& operator<<(vyr::TextStream& stream, CertificateFlags flags)
{
    // Several bits may be set at once, so no single name would fit.
    return stream << vyr::text::format_hex(flags.Bits());
}

} // namespace crypto::crypto_provider
