// The object that lists the files of a block map and checks their contents.
#pragma once

#include "signatures/metro/block_map_check.h"

#include <crypto/file_signature_verifier/application_package_processor.h>

namespace filesystem_services::application_package_processor {

/// A block map that is known to be the signed one.
struct BlockMap
{
    /// The host's document may read from the stream for as long as it lives.
    vyr::intrusive_ptr<vyr::IIO> io;
    vyr::intrusive_ptr<vyr::IXmlStorage> root;
    vyr::intrusive_ptr<IProviderHashCalculator> blockHashCalculator;
};

vyr::intrusive_ptr<IApplicationPackageProcessor> MakeApplicationPackageProcessor(vyr::ITracer* tracer,
                                                                                 BlockMap blockMap);

} // namespace filesystem_services::application_package_processor
