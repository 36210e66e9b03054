/*
 * Steps that format processors share: one hands signature bytes to a signature processor made for
 * that single call, the other settles which digests are wanted and then takes the plain ones.
 */
#include "format_processors/processor_base.h"

#include "internal_factory.h"
#include "signatures/authenticode/signature_processor.h"

#include <vyr/framework.h>

namespace filesystem_services::authenticode {

vyr::result_t ProcessorBase::VerifySignedData(vyr::ByteRange signedData, SignatureVerificationData& data) const
{
    const auto processor = crypto::fsv::GetInternalFactory()->CreateSignatureProcessor(locator_.get(), tracer_);
    return processor->VerifySignedData(signedData, data);
}

vyr::result_t ProcessorBase::HashFileUnlessTrusted(IHashCalculatingReader& reader,
                                                   SignatureVerificationData& data) const
{
    auto& holder = reader.GetHashCalculatorHolder();
    VYR_RETURN_IF_FAILED(tracer_, data.SelectHashHelper(holder, tracer_));
    // Asked only after SelectHashHelper has had the holder. A file already trusted skips the plain
    // digests and still succeeds.
    if (holder.HasHashIds() && !data.IsTrusted())
        VYR_RETURN_IF_FAILED(tracer_, CalculatePlainHashesAndHandleData(reader, data));
    VYR_RETURN(tracer_, vyr::sOK);
}

} // namespace filesystem_services::authenticode
