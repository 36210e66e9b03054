// A container in memory, wherever its bytes came from.
#pragma once

#include "db_header.h"
#include "db_record.h"

namespace crypto::cdb2::internal {

/// Reading changes nothing, so any number of threads may do it.
struct ContainerImage
{
    /// A copy that has passed CheckLayout.
    DBHeader header;
    /// Empty while the container is still being written.
    vyr::ByteRange bytes;

    vyr::ByteRange Data() const { return bytes.subspan(header.dataBegin, header.dataEnd - header.dataBegin); }

    /// Moves `position` to the next record; errNoRecord at the end of the data. A failure changes no argument.
    vyr::result_t ReadRecord(RecordPosition& position, vyr::ByteRange& key, vyr::ByteRange& value) const;
    /// Reads all the data; errInvalidSignature when it does not match its checksum.
    vyr::result_t ValidateDataIntegrity(vyr::ITracer* tracer) const;
};

} // namespace crypto::cdb2::internal
