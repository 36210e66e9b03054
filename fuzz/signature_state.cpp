// Reads the input as a signature state. What is accepted must be written back to the byte, and fit for use.
#include "signature_provider/details/certificate_hints.h"
#include "signature_provider/details/extended_signature_info_serializer.h"
#include "signature_provider/details/printers.h"

#include <cstdlib>

using namespace crypto::signature_checking;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
try
{
    const vyr::ByteRange input(data, size);
    const ExtendedSignatureInfoSerializer serializer(nullptr);
    ExtendedSignatureInfo state;
    if (vyr::FAILED(serializer.Deserialize(input, state)))
        return 0;

    vyr::Bytes written;
    if (vyr::FAILED(serializer.Serialize(state, written)) || vyr::ByteRange(written) != input)
        std::abort();

    vyr::Format(StateText{state});
    internal::MakeShadowHints({}, state, state.primaryHints);
    for (const auto& status : internal::ConvertHintsToStatuses(internal::CollectWexHints(state)))
        DeserializeCertificateId(status.serializedCertificateId);
    return 0;
}
catch (const std::out_of_range&)
{
    // An identifier that is cut short.
    return 0;
}
