// Reading a catalogue file, and what the digests in catalogues are to a verification record.
#pragma once

#include "hash_slots.h"

#include <vyr/tracer.h>

namespace filesystem_services::authenticode {

/// What the trace says when each step of the reading fails.
struct LoadFailureTexts
{
    const char* open;
    const char* size;
    const char* read;
};

/// Reads the whole file, while others may go on writing to it or remove it.
vyr::result_t LoadCatalogueFile(vyr::ITracer* tracer, const vyr::u16string_t& path, const LoadFailureTexts& texts,
                                vyr::Bytes& content);

/// The record's slot for a catalogue digest of that size; null unless it is the size of SHA-1 or SHA-256.
const HashSlot* FindCatalogueHashSlot(std::size_t digestSize) noexcept;

/// Appends the record's catalogue digests, SHA-1 first.
void AppendCatalogueHashes(const FileHashes& slots, vyr::vector_t<vyr::Bytes>& hashes);

} // namespace filesystem_services::authenticode
