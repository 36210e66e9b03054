/*
 * Turns the raw certificate bodies that the caller's provider returns into certificate objects, so
 * that a chain search can ask the provider like any other store. A lookup passes the child's body
 * to the provider, makes an object from each body that comes back, and hands the list over in its
 * last step. If the lookup itself fails, the caller's list stays as it was.
 */
#include "common/external_store_wrapper.h"

#include <vyr/framework.h>

#include <algorithm>

namespace crypto::crypto_provider::common {
namespace {

/// Hexadecimal digits, with every line after the first indented.
struct HexDump
{
    vyr::ByteRange bytes;
};

vyr::TextStream& operator<<(vyr::TextStream& stream, HexDump dump)
{
    constexpr size_t kBytesPerLine = 64;
    // Each pass takes up to 64 bytes off the front, which is what ends the loop: 150 bytes give
    // lines of 64, 64 and 22.
    while (!dump.bytes.empty())
    {
        stream << vyr::text::hex_bytes(dump.bytes.take(std::min(kBytesPerLine, dump.bytes.size())));
        if (!dump.bytes.empty())
            stream << "\n\t";
    }
    return stream;
}

} // namespace

ExternalCertificateStoreWrapper::ExternalCertificateStoreWrapper(vyr::ITracer* tracer,
                                                                 ITrustedCertificateProvider* provider,
                                                                 CertificateMaker createCertificate)
    : tracer_(tracer), provider_(provider), createCertificate_(createCertificate)
{}

vyr::result_t ExternalCertificateStoreWrapper::FindIssuerCandidateOf(ICertificate* certificate,
                                                                     Certificates* candidates)
try
{
    vyr::ByteRange child;
    vyr::vector_t<vyr::ByteRange> bodies;
    VYR_RETURN_IF_FAILED(tracer_, certificate->GetBody(&child));
    VYR_RETURN_IF_FAILED(tracer_, provider_->FindParentCertificates(child, &bodies));

    Certificates parents;
    parents.reserve(bodies.size());
    for (const vyr::ByteRange body : bodies)
    {
        vyr::intrusive_ptr<ICertificate> parent;
        if (const vyr::result_t result = createCertificate_(tracer_, body, parent.put()); vyr::FAILED(result))
        {
            VYR_TRACE_WARNING(tracer_, "Cannot create ICertificate: " << vyr::FormatResult(result)
                                                                      << ", Cert size: " << body.size()
                                                                      << ", Cert body: " << HexDump{body});
            // One unusable body must not hide the provider's other parents, so it costs a warning
            // and not the search.
            continue;
        }
        parents.push_back(std::move(parent));
    }
    *candidates = std::move(parents);
    // An empty list is a success too: the provider knows no parent.
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

} // namespace crypto::crypto_provider::common
