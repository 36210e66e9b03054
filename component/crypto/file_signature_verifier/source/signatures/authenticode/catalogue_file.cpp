/*
 * Reads a catalogue file into memory in a single call and matches catalogue digests to a record's
 * hash slots by their size.
 */
#include "signatures/authenticode/catalogue_file.h"

#include "file_io_creator.h"

#include <internal/crypto_provider/hash_calculator.h>
#include <vyr/framework.h>

#include <limits>

namespace filesystem_services::authenticode {

vyr::result_t LoadCatalogueFile(vyr::ITracer* tracer, const vyr::u16string_t& path, const LoadFailureTexts& texts,
                                vyr::Bytes& content)
{
    vyr::intrusive_ptr<vyr::IIO> file;
    VYR_RETURN_IF_FAILED(tracer, FileIoCreator(tracer).OpenForSequentialRead(path, file), texts.open);

    std::uint64_t size = 0;
    VYR_RETURN_IF_FAILED(tracer, file->GetSize(&size), texts.size);
    // Read takes a 32-bit length, so a size above 4294967295 is refused here, before the cast
    // below could cut it short.
    if (size > std::numeric_limits<std::uint32_t>::max())
        VYR_RETURN(tracer, vyr::errFileTooBig, texts.read);

    content.resize(size);
    std::uint32_t count = 0;
    VYR_RETURN_IF_FAILED(tracer, file->Read(content.data(), static_cast<std::uint32_t>(size), &count), texts.read);
    // The file may have shrunk since its size was taken, so the buffer is cut to the bytes that
    // were read.
    content.resize(count);
    return vyr::sOK;
}

const HashSlot* FindCatalogueHashSlot(std::size_t digestSize) noexcept
{
    for (const HashSlot& slot : kHashSlots)
    {
        // Other slots can have the same digest size, so the purpose is compared too: 32 bytes give
        // the SHA-256 slot for catalogues.
        if (slot.purpose == HashPurpose::Catalog &&
            GetDigestSize(crypto::crypto_provider::FindHashTypeByAlgorithmId(slot.algorithm)) == digestSize)
            return &slot;
    }
    return nullptr;
}

void AppendCatalogueHashes(const FileHashes& slots, vyr::vector_t<vyr::Bytes>& hashes)
{
    for (const HashValue* hash : {&slots.sha1ForCatalog, &slots.sha256ForCatalog})
    {
        if (!hash->digest.empty())
            hashes.push_back(hash->digest);
    }
}

} // namespace filesystem_services::authenticode
