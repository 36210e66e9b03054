// How the records of signature checking look in the trace.
#pragma once

#include "certificate_status_records.h"

#include <crypto/file_signature_verifier/verification_records.h>
#include <vyr/format.h>

namespace crypto::signature_checking {

/// 0x1 (Rsa). It serves the enumerations of other components, which print them in their own way.
struct EnumText
{
    std::uint32_t value;
    const char* name;
};

EnumText Named(PublicKeyType type);
EnumText Named(HashType type);
EnumText Named(FileHashType type);

/// Hexadecimal digits, or "{empty}".
struct BytesText
{
    vyr::ByteRange bytes;
};

struct FileHashText
{
    const HashValue& hash;
};

struct VerificationResultText
{
    const filesystem_services::VerificationResult2& result;
};

struct StateText
{
    const ExtendedSignatureInfo& info;
    bool multiLine = false;
};

vyr::TextStream& operator<<(vyr::TextStream& stream, const EnumText& text);
vyr::TextStream& operator<<(vyr::TextStream& stream, const BytesText& text);
vyr::TextStream& operator<<(vyr::TextStream& stream, const FileHashText& text);
vyr::TextStream& operator<<(vyr::TextStream& stream, const StateText& text);
vyr::TextStream& operator<<(vyr::TextStream& stream, CertificateStatusSource source);
vyr::TextStream& operator<<(vyr::TextStream& stream, const CertificateHint& hint);
vyr::TextStream& operator<<(vyr::TextStream& stream, const CertificateCheckInfo& query);
vyr::TextStream& operator<<(vyr::TextStream& stream, const CertificateStatusResult& answer);
vyr::TextStream& operator<<(vyr::TextStream& stream, const ExtendedCertificateStatusResult& record);
vyr::TextStream& operator<<(vyr::TextStream& stream, const VerificationResultText& text);

} // namespace crypto::signature_checking
