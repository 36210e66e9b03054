/*
 * Walks a certificate store and traces the thumbprint, serial number and names of each
 * certificate, handing all but the simple name to an optional callback. EnumerateCertificates
 * drives the loop, and ReportCertificate reads one certificate through helpers that set their
 * output only on success. A value that cannot be read is traced as an error and stays empty, so
 * one odd certificate does not stop the walk. The platform's last error then tells why the walk
 * ended.
 */
#include "certificate_enumeration.h"

#include <vyr/holders.h>
#include <vyr/trace.h>

namespace crypto::signature_checking::internal::windows {
namespace {

using namespace system_trust;

// The name query takes its format through a pointer, so this has to be an object with an address.
constexpr std::uint32_t kNameFormat = kNameStringX500 | kNameStringReversed;

vyr::result_t CalculateSha1Thumbprint(const CertContext& certificate, vyr::Bytes& out)
{
    // Both calls of hashInto share this variable: the first, with a null buffer, stores the needed
    // size in it, and the second takes it as the capacity of the buffer. For SHA-1 that is 20
    // bytes.
    std::uint32_t size = 0;
    const auto hashInto = [&](std::uint8_t* buffer) {
        return CryptHashCertificate(0, kAlgorithmSha1, 0, certificate.encoded.data, certificate.encoded.size, buffer,
                                    &size);
    };
    if (!hashInto(nullptr))
        return vyr::ResultFromWin32Error(SystemTrustGetLastError());
    vyr::Bytes thumbprint(size);
    if (!hashInto(thumbprint.data()))
        return vyr::ResultFromWin32Error(SystemTrustGetLastError());
    out = std::move(thumbprint);
    return vyr::sOK;
}

vyr::ByteRange GetCertificateSerialNumber(const CertContext& certificate) noexcept
{
    return {certificate.info->serialNumber.data, certificate.info->serialNumber.size};
}

vyr::result_t GetCertificateNameString(const CertContext& certificate, std::uint32_t type, std::uint32_t flags,
                                       const void* parameter, vyr::u16string_t& out)
{
    // The count includes the terminator. For the name "CN=A" it is 5, the buffer gets 5
    // characters, and the result is cut to 4. A count of 1 yields an empty name and still
    // succeeds.
    const std::uint32_t lengthWithTerminator = CertGetNameStringW(&certificate, type, flags, parameter, nullptr, 0);
    if (lengthWithTerminator == 0)
        return vyr::errNotFound;
    vyr::u16string_t name;
    name.resize(lengthWithTerminator);
    if (CertGetNameStringW(&certificate, type, flags, parameter, name.data(), lengthWithTerminator) == 0)
        return vyr::errUnspecifiedPlatform;
    name.resize(lengthWithTerminator - 1);
    out = std::move(name);
    return vyr::sOK;
}

void ReportCertificate(vyr::ITracer* tracer, std::uint32_t index, const CertContext& certificate,
                       ICertificateEnumerationCallback* callback)
{
    vyr::Bytes thumbprint;
    vyr::u16string_t issuer;
    vyr::u16string_t subject;
    vyr::u16string_t simpleName;
    // This range points into the certificate's context and copies nothing, so it must not outlive
    // the current round of the enumeration.
    const vyr::ByteRange serialNumber = GetCertificateSerialNumber(certificate);
    VYR_TRACE_IF_FAILED(tracer, Error, CalculateSha1Thumbprint(certificate, thumbprint), "Failed to get thumbprint");
    VYR_TRACE_IF_FAILED(tracer, Error,
                        GetCertificateNameString(certificate, kNameRdn, kNameOfIssuer, &kNameFormat, issuer),
                        "Failed get issuer name");
    VYR_TRACE_IF_FAILED(tracer, Error, GetCertificateNameString(certificate, kNameRdn, 0, &kNameFormat, subject),
                        "Failed to get subject name");
    VYR_TRACE_IF_FAILED(tracer, Error,
                        GetCertificateNameString(certificate, kNameSimpleDisplay, 0, nullptr, simpleName),
                        "Failed to get simple name");

    VYR_TRACE_DEBUG(tracer, "Certificate #" << index);
    VYR_TRACE_DEBUG(tracer, "  Thumbprint: " << vyr::text::blob(thumbprint));
    VYR_TRACE_DEBUG(tracer, "  Serial    : " << vyr::text::blob(serialNumber));
    VYR_TRACE_DEBUG(tracer, "  Issuer    : '" << issuer << "'");
    VYR_TRACE_DEBUG(tracer, "  Subject   : '" << subject << "'");
    VYR_TRACE_DEBUG(tracer, "  Simple    : '" << simpleName << "'");
    if (callback)
        callback->OnCertificate(index, thumbprint, serialNumber, issuer, subject);
}

// Not found is how a completed walk ends, and is therefore traced as debug; the other codes are
// traced as errors.
void TraceEndOfEnumeration(vyr::ITracer* tracer, std::uint32_t error)
{
    if (error == kErrorObjectNotFound)
        VYR_TRACE_DEBUG(tracer, "CRYPT_E_NOT_FOUND");
    else if (error == kErrorInvalidArgument)
        VYR_TRACE_ERROR(tracer, "E_INVALIDARG");
    else if (error == kErrorNoMoreFiles)
        VYR_TRACE_ERROR(tracer, "ERROR_NO_MORE_FILES");
    else
        VYR_TRACE_ERROR(tracer, "<UNKNOWN>" << vyr::text::format_hex8(error));
}

} // namespace

void EnumerateCertificates(vyr::ITracer* tracer, const CertStoreHandle& store,
                           ICertificateEnumerationCallback* callback)
{
    VYR_TRACE_BEGIN(tracer, Debug);
    std::uint32_t count = 0;
    const CertContext* certificate = nullptr;
    // Each round frees the context of the one before, so only an exception leaves one behind.
    vyr::scope_guard freeCurrent([&] { CertFreeCertificateContext(certificate); });
    // The index starts at 0 and the counter ends as the total: three certificates are reported as
    // 0, 1 and 2, and the count is 3.
    while ((certificate = CertEnumCertificatesInStore(store.get(), certificate)))
        ReportCertificate(tracer, count++, *certificate, callback);
    // The loop has ended with a null `certificate`, so there is nothing left to free.
    freeCurrent.dismiss();

    // The code is read before anything is traced, because a later platform call may overwrite it.
    const std::uint32_t error = SystemTrustGetLastError();
    VYR_TRACE_DEBUG(tracer, "Total certificates: " << count);
    TraceEndOfEnumeration(tracer, error);
    VYR_TRACE_END(tracer, Debug, vyr::sOK);
}

} // namespace crypto::signature_checking::internal::windows
