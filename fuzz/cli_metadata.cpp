// A .NET assembly: its headers, its metadata and the keys in it. No exception is expected.
#include "signatures/cli_strong_name/metadata_reader.h"
#include "signatures/cli_strong_name/strong_name_details.h"
#include "signatures/cli_strong_name/strong_name_hash.h"
#include "stream_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace filesystem_services::cli;
    filesystem_services::detail::MemoryStreamReader reader({data, size});
    ImageContext context(nullptr, reader);
    StrongNameKey key;
    crypto::HashValue digest;
    if (GetPeNetHeader(nullptr, context) == vyr::sOK && LoadIdentityKeyFromMetadata(nullptr, context) == vyr::sOK &&
        CrackSignatureKey(nullptr, true, context.identityKey, key) == vyr::sOK)
        CalculateContentHash(nullptr, key.hashClassId, context, digest);
    return 0;
}
