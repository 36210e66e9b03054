/*
 * Turns signature states, certificate records and verification results into log text. Small
 * wrapper types choose the form: Named pairs an enum value with its name, BytesText prints bytes
 * as hex, and the printers of whole records send their parts through these smaller ones. The enum
 * names come from local tables searched by FindName, so a new enumerator needs an entry there or
 * it prints as unknown.
 */
#include "printers.h"

#include <initializer_list>

namespace crypto::signature_checking {
namespace {

constexpr char kLineBreak[] = "\r\n\t";
constexpr char kUnknownType[] = "<Unknown Type>";
// The exclamation mark tells FileHashType and CertificateStatusSource from PublicKeyType and
// HashType when a value has no name.
constexpr char kUnknownOwnType[] = "<Unknown Type!>";

// Flags print in this order, whatever their bit values. A flag without a row here shows only in
// the hexadecimal number.
constexpr filesystem_services::FlagName<SignatureCheckFlag> kFlagNames[] = {
    {SignatureCheckFlag::CheckSignature, "CheckSignature"},
    {SignatureCheckFlag::UseWexReputation, "UseWexReputation"},
    {SignatureCheckFlag::SendWexStatistics, "SendWexStatistics"},
    {SignatureCheckFlag::DontUseSystemTrustCheck, "DontUseSystemTrustCheck"},
    {SignatureCheckFlag::DontLookupCatalogs, "DontLookupCatalogs"},
    {SignatureCheckFlag::DontCalculateEmbeddedSignatureHash, "DontCalculateEmbeddedSignatureHash"},
    {SignatureCheckFlag::ReuseWexStatuses, "ReuseWexStatuses"},
};

// The number is kept whether or not a name is found, so a value outside the enum, which BlobReader
// accepts from a stored word, can still be read from the log. A CertificateStatusSource of 3, for
// example, gives 3 with the fallback name.
template <class Enum>
EnumText FindName(Enum value, const char* fallback, std::initializer_list<std::pair<Enum, const char*>> names)
{
    for (const auto& [candidate, name] : names)
    {
        if (candidate == value)
            return {static_cast<std::uint32_t>(value), name};
    }
    return {static_cast<std::uint32_t>(value), fallback};
}

// Prints the SignatureInfo part of a state, with no separator after the last field: the caller
// starts its own fields with one.
void PrintSigner(vyr::TextStream& stream, const SignatureInfo& info, const char* separator)
{
    // In the single-line form separator is empty and the comma alone parts the fields.
    const vyr::string_t next = vyr::Format(", ", separator);
    stream << "Signature Info Tracing " << separator;
    stream << "signerCommonName: '" << info.signerCommonName << "'" << next;
    stream << "signerOrganization: '" << info.signerOrganization << "'" << next;
    stream << "subject: '" << info.subject << "'" << next;
    stream << "issuer: '" << info.issuer << "'" << next;
    stream << "serial: '" << info.serial << "'" << next;
    stream << "thumbprint.type: " << Named(info.thumbprint.type) << next;
    stream << "thumbprint.value: " << BytesText{info.thumbprint.value} << next;
    stream << "publicKey.type: " << Named(info.publicKey.type) << next;
    stream << "publicKey.value: " << BytesText{info.publicKey.value} << next;
    stream << "validFrom: " << info.validFrom << next;
    stream << "validTo: " << info.validTo << next;
    // Both base versions are wrapped in TimeValue so that they print as times, not as bare
    // numbers.
    stream << "baseVersion: " << TimeValue(info.baseVersion) << next;
    stream << "rootCertBaseVersion: " << TimeValue(info.rootCertBaseVersion) << next;
    stream << "status: " << info.status << next;
    stream << "trustFlags: " << info.trustFlags << next;
    stream << "signedTime: " << info.signedTime << next;
    stream << "fileFormat: " << info.fileFormat << next;
    stream << "signatureExpirationTime: " << info.signatureExpirationTime;
}

// Writes its own leading comma, so it has to follow other fields. An empty list in the single-line
// form gives ", primaryHints (size=0) = []".
void PrintHints(vyr::TextStream& stream, const char* name, const CertificateHints& hints, bool multiLine)
{
    const char* const separator = multiLine ? kLineBreak : "";
    stream << ", " << separator << name << " (size=" << hints.size() << ") = [" << separator;
    for (const CertificateHint& hint : hints)
    {
        // The first hint is known by its address, which works because the loop variable is a
        // reference into the vector. A copy would not match, and the first hint would get a
        // semicolon too.
        if (&hint != hints.data())
            stream << "; " << separator;
        stream << (multiLine ? "  " : "") << hint;
    }
    stream << "]";
}

} // namespace

EnumText Named(PublicKeyType type)
{
    using enum PublicKeyType;
    return FindName(type, kUnknownType, {{Unknown, "Unknown"}, {Rsa, "Rsa"}, {Dsa, "Dsa"}, {Ecdsa, "Ecdsa"}});
}

EnumText Named(HashType type)
{
    using enum HashType;
    // None is shown as "Unknown", while a number without a row gives "<Unknown Type>", so the two
    // can be told apart in a log.
    return FindName(type, kUnknownType,
                    {{None, "Unknown"},
                     {Sha1, "Sha1"},
                     {Sha256, "Sha256"},
                     {Sha384, "Sha384"},
                     {Sha512, "Sha512"},
                     {Md5, "Md5"},
                     {Md2, "Md2"}});
}

EnumText Named(FileHashType type)
{
    using enum FileHashType;
    // A type with a digest algorithm is shown as that algorithm, with the HashType number instead
    // of the FileHashType one. The table below serves the types for which ToDigestAlgorithm gives
    // None.
    if (const HashType digest = ToDigestAlgorithm(type); digest != HashType::None)
        return Named(digest);
    return FindName(type, kUnknownOwnType,
                    {{Empty, "Empty"},
                     {Sha1ForCatalog, "Sha1ForCatalog"},
                     {Sha256ForCatalog, "Sha256ForCatalog"},
                     {NetSignatureHashFlag, "NetSignatureHashFlag"},
                     {Formal, "Formal"},
                     {Combined, "Combined"}});
}

vyr::TextStream& operator<<(vyr::TextStream& stream, const EnumText& text)
{
    return stream << vyr::text::format_hex(text.value) << " (" << text.name << ")";
}

vyr::TextStream& operator<<(vyr::TextStream& stream, const BytesText& text)
{
    // An empty value would otherwise leave nothing after its label.
    return text.bytes.empty() ? stream << "{empty}" : stream << vyr::text::hex_bytes(text.bytes);
}

vyr::TextStream& operator<<(vyr::TextStream& stream, const FileHashText& text)
{
    // The cast picks the FileHashType overload of Named, so catalog and combined hashes get their
    // names.
    return stream << "Type: " << Named(FileHashType{text.hash.id}) << ", value: " << BytesText{text.hash.digest};
}

// multiLine changes only breaks and indentation; the fields and their order are the same in both
// forms. The signer's fields come first because PrintSigner also writes the heading.
vyr::TextStream& operator<<(vyr::TextStream& stream, const StateText& text)
{
    const ExtendedSignatureInfo& info = text.info;
    const char* const separator = text.multiLine ? kLineBreak : "";
    PrintSigner(stream, info, separator);
    stream << ", " << separator << "fileHash = " << FileHashText{info.fileHash};
    stream << ", " << separator << "verdictExpirationTime = " << info.verdictExpirationTime;
    stream << ", " << separator << "recheckDate = " << info.recheckDate;
    stream << ", " << separator << "signatureCheckFlags = " << info.signatureCheckFlags;
    PrintHints(stream, "primaryHints", info.primaryHints, text.multiLine);
    PrintHints(stream, "shadowHints", info.shadowHints, text.multiLine);
    return stream;
}

// CheckSignature and UseWexReputation together give their number followed by
// "(CheckSignature|UseWexReputation)"; no flags give empty brackets.
vyr::TextStream& operator<<(vyr::TextStream& stream, SignatureCheckFlags flags)
{
    stream << vyr::text::format_hex(flags.Bits()) << " (";
    const char* separator = "";
    for (const auto& [flag, name] : kFlagNames)
    {
        // exchange hands out the old separator and leaves "|" for the next name, so nothing stands
        // before the first one printed.
        if (flags.Has(flag))
            stream << std::exchange(separator, "|") << name;
    }
    return stream << ")";
}

vyr::TextStream& operator<<(vyr::TextStream& stream, CertificateStatusSource source)
{
    using enum CertificateStatusSource;
    // The value is matched as a whole, not bit by bit: 6, which is CertDb and Wex combined, has no
    // name.
    return stream << FindName(source, kUnknownOwnType,
                              {{Invalid, "Invalid"},
                               {NotFound, "NotFound"},
                               {CertDb, "CertDb"},
                               {Wex, "Wex"},
                               {SystemStore, "SystemStore"}});
}

vyr::TextStream& operator<<(vyr::TextStream& stream, const CertificateHint& hint)
{
    // The identifier is printed in its serialized form: twelve bytes for kind, type and length,
    // each little-endian, stand before the thumbprint or key itself.
    return stream << "certificateEndDate: " << hint.certificateEndDate << ", certificateType: " << hint.certificateType
                  << ", certificateSigningTime: " << hint.certificateSigningTime
                  << ", certificateStatus: " << hint.certificateStatus
                  << ", serializedCertificateId: " << BytesText{hint.serializedCertificateId}
                  << ", certificateStatusSource: " << hint.certificateStatusSource
                  << ", certificateFlags: " << hint.certificateFlags << ", verdictSource: " << hint.verdictSource
                  << ", chainType: " << hint.chainType << ", ttl: " << hint.ttl;
}

// Has only the multi-line form. The breaks come before the commas, so each field after the first
// starts its line with one.
vyr::TextStream& operator<<(vyr::TextStream& stream, const CertificateCheckInfo& query)
{
    stream << "Certificate Info:";
    stream << kLineBreak << " chainType=" << query.chainType;
    stream << kLineBreak << ", certificateType=" << query.certificateType;
    stream << kLineBreak << ", signingTime=" << query.signingTime;
    stream << kLineBreak << ", certificateSerialNumber=" << query.certificateSerialNumber;
    stream << kLineBreak << ", issuerName=" << query.issuerName;
    stream << kLineBreak << ", thumbprintHashType=" << Named(query.thumbprintHashType);
    stream << kLineBreak << ", certificateThumbprint=" << BytesText{query.certificateThumbprint};
    stream << kLineBreak << ", publicKeyType=" << Named(query.publicKeyType);
    stream << kLineBreak << ", certificatePublicKey=" << BytesText{query.certificatePublicKey};
    stream << kLineBreak << ", subjectName=" << query.subjectName;
    stream << kLineBreak << ", notBefore=" << query.notBefore;
    return stream << kLineBreak << ", notAfter=" << query.notAfter;
}

vyr::TextStream& operator<<(vyr::TextStream& stream, const CertificateStatusResult& answer)
{
    return stream << "Certificate Status Result: result=" << answer.result << ", ttl=" << answer.ttl
                  << ", certificateEndDate=" << answer.certificateEndDate << ", verdictSource=" << answer.verdictSource
                  << ", certificateFlags=" << answer.certificateFlags;
}

vyr::TextStream& operator<<(vyr::TextStream& stream, const ExtendedCertificateStatusResult& record)
{
    // askedWithoutKey and laterDistrust are left out, so the text does not show that a later
    // distrust limits the status.
    return stream << "ExtendedCertificateStatusResult: serializedCertificateId="
                  << BytesText{record.serializedCertificateId}
                  << ", certificateSigningTime=" << record.certificateSigningTime
                  << ", certificateStatusSource=" << record.certificateStatusSource
                  << ", chainType=" << record.chainType << ", certificateType=" << record.certificateType << ", "
                  << record.status;
}

// Several labels differ from the field names, which matters when searching a log: signerName
// appears as subjectDisplayName, commonName as subjectCommonName, verdictLifetime as signatureTtl
// and hashHint as fileHash.
vyr::TextStream& operator<<(vyr::TextStream& stream, const VerificationResultText& text)
{
    const filesystem_services::VerificationResult2& result = text.result;
    const filesystem_services::BasicSignatureInfo& signer = result.signatureInfo;
    const filesystem_services::AdditionalSignatureInfo& key = result.signerKey;
    return stream << "signatureFlags = " << result.flags << ", signingTime = " << signer.signingTime
                  << ", certificateSerialNumber = " << signer.serialNumber
                  << ", subjectDisplayName = " << signer.signerName << ", subjectCommonName = " << signer.commonName
                  << ", subjectOrganizationName = " << signer.organization
                  << ", signatureTtl = " << result.verdictLifetime
                  << ", fileHash.type = " << Named(FileHashType{result.hashHint.id})
                  << ", fileHash.value = " << BytesText{result.hashHint.digest}
                  << ", thumbprintHashType = " << Named(key.thumbprintKind)
                  << ", certificateThumbprint = " << BytesText{key.thumbprint}
                  << ", publicKeyType = " << Named(key.publicKeyKind)
                  << ", certificatePublicKey = " << BytesText{key.publicKey}
                  << ", issuerDistinguishedName = " << key.issuerName
                  << ", subjectDistinguishedName = " << key.subjectName << ", validFrom = " << result.validFrom
                  << ", validTo = " << result.validTo;
}

} // namespace crypto::signature_checking
