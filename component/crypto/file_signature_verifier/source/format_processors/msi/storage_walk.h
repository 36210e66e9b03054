// What the signature of a compound file covers: its storages and streams, in an order that ignores their layout.
#pragma once

#include "compound_file_binary_reader/compound_file_binary_reader.h"

namespace filesystem_services::authenticode {

using filesystem_services::detail::CompoundFileBinaryStorage;
using filesystem_services::detail::StreamLayout;

// Both walks leave these children of the root out. Deeper in the tree the names mean nothing.
inline constexpr std::u16string_view kDigitalSignatureStreamName = u"\005DigitalSignature";
inline constexpr std::u16string_view kMsiDigitalSignatureExStreamName = u"\005MsiDigitalSignatureEx";

/// Feeds the directory entry of every storage and stream, a storage's before those of its children.
vyr::result_t HashStorageMetadata(vyr::ITracer* tracer, const CompoundFileBinaryStorage& root,
                                  HashCalculatorHolder& holder);

/// Feeds the data of every stream, and each storage's class id after its children. Adds where the streams lie to
/// `layout`.
vyr::result_t HashStorageContent(vyr::ITracer* tracer, const CompoundFileBinaryStorage& root,
                                 HashCalculatorHolder& holder, StreamLayout& layout);

} // namespace filesystem_services::authenticode
