// The blob in which the host keeps a signature state between two requests.
#pragma once

#include "extended_signature_info.h"

#include <vyr/tracer.h>

namespace crypto::signature_checking {

/// A failure leaves `out` as it was. A blob of another version is refused, never converted.
class ExtendedSignatureInfoSerializer
{
public:
    explicit ExtendedSignatureInfoSerializer(vyr::ITracer* tracer) noexcept : tracer_(tracer) {}

    vyr::result_t Serialize(const ExtendedSignatureInfo& info, vyr::Bytes& out) const;
    vyr::result_t Deserialize(vyr::ByteRange data, ExtendedSignatureInfo& out) const;

private:
    vyr::TracerHolder tracer_;
};

} // namespace crypto::signature_checking
