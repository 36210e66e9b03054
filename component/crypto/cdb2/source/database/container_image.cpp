/*
 * Walks the records of a container in memory and checks its data against the checksum in the
 * header. Both operations first make sure that the bytes reach the end of the data, which they do
 * not while a container is still being written.
 */
#include "container_image.h"

#include <crypto/cdb2/results.h>

#include <vyr/trace.h>

namespace crypto::cdb2::internal {

vyr::result_t ContainerImage::ReadRecord(RecordPosition& position, vyr::ByteRange& key, vyr::ByteRange& value) const
{
    if (position >= header.dataEnd)
        return errNoRecord;
    if (header.dataEnd > bytes.size())
        return vyr::errInvalidState;

    DBRecord record;
    // The span stops at the end of the data, so a record cannot run into what follows.
    VYR_PASS_IF_FAILED(ParseRecord(bytes.subspan(position, header.dataEnd - position), record));
    key = record.key;
    value = record.value;
    // Advanced only after a successful parse, so a failure leaves the position unchanged.
    position += static_cast<RecordPosition>(record.StoredSize());
    return vyr::sOK;
}

vyr::result_t ContainerImage::ValidateDataIntegrity(vyr::ITracer* tracer) const
{
    using vyr::text::blob;

    if (header.dataEnd > bytes.size())
        return vyr::errInvalidState;
    if (const Checksum checksum = CalculateSha256(Data()); checksum != header.dataChecksum)
    {
        VYR_TRACE_ERROR(tracer, "Calculated:" << blob(checksum) << ", Expected: " << blob(header.dataChecksum));
        VYR_RETURN(tracer, vyr::errInvalidSignature, "Checksum mismatch!");
    }
    VYR_TRACE_INFO(tracer, blob(header.dataChecksum));
    return vyr::sOK;
}

} // namespace crypto::cdb2::internal
