// The compound-file reader, through both walks over everything that a file holds and over what its tables use.
#include "format_processors/msi/storage_walk.h"
#include "stream_readers.h"

#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
try
{
    using namespace filesystem_services;

    detail::MemoryStreamReader source({data, size});
    detail::CompoundFileBinaryReader reader(nullptr, &source);
    detail::CompoundFileBinaryStorage root(nullptr);
    if (vyr::FAILED(reader.Open(root)))
        return 0;

    // It wants no digest, so the blocks are read but not hashed.
    HashCalculatorHolder holder(nullptr, {});
    authenticode::HashStorageMetadata(nullptr, root, holder);
    detail::StreamLayout layout;
    authenticode::HashStorageContent(nullptr, root, holder, layout);

    detail::CompoundFileBinaryStream stream;
    vyr::Bytes signature;
    if (vyr::SUCCEEDED(root.OpenStream(authenticode::kDigitalSignatureStreamName, stream)))
        stream.Read(signature, size, layout);

    // What the tables use lies in the file, in the sectors that hold them.
    vyr::vector_t<StreamSpan> used;
    if (vyr::SUCCEEDED(reader.FindTablesInUse(0, used)))
    {
        for (const StreamSpan& span : used)
        {
            if (span.begin >= span.end || span.end > size)
                std::abort();
        }
    }
    return 0;
}
catch (const std::length_error&)
{
    // The reader's answer to a name without its terminator. Any other exception is a fault.
    return 0;
}
