#include "format_processors/processor_base.h"

#include "internal_factory.h"
#include "signatures/authenticode/signature_processor.h"

namespace filesystem_services::authenticode {

vyr::result_t ProcessorBase::VerifySignedData(vyr::ByteRange signedData, SignatureVerificationData& data) const
{
    const auto processor = crypto::fsv::GetInternalFactory()->CreateSignatureProcessor(locator_.get(), tracer_);
    return processor->VerifySignedData(signedData, data);
}

} // namespace filesystem_services::authenticode
