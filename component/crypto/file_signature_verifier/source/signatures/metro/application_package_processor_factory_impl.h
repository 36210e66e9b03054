// Binds a package's block map to its signature file, and only then has it parsed.
#pragma once

#include "signatures/metro/application_package_processor_impl.h"

#include <vyr/service_locator.h>

namespace filesystem_services::application_package_processor {

/// Lives for one call. It takes the block map's digest from the signature file without verifying that file.
class ApplicationPackageProcessorFactoryImpl
{
public:
    ApplicationPackageProcessorFactoryImpl(vyr::IServiceLocator* locator, vyr::ITracer* tracer)
        : locator_(locator), tracer_(tracer)
    {}

    vyr::result_t CreateApplicationPackageProcessor(vyr::IIO& applicationIo, vyr::IIO& p7xIo,
                                                    IApplicationPackageProcessor** processor) const;

private:
    using HashType = crypto::crypto_provider::HashType;

    vyr::result_t ProcessP7xFile(vyr::IIO& p7xIo, crypto::HashValue& blockMapHash) const;
    vyr::result_t CheckBlockMap(vyr::IIO& io, const crypto::HashValue& expected) const;
    vyr::result_t CalculateFileHash(vyr::IIO& io, IProviderHashCalculator& calculator, vyr::Bytes& digest) const;
    vyr::result_t GetBlockHashType(vyr::IXmlStorage& root, HashType& type) const;
    vyr::result_t CreateNewHashCalculator(HashType type, IProviderHashCalculator** calculator) const;

    vyr::intrusive_ptr<vyr::IServiceLocator> locator_;
    vyr::TracerHolder tracer_;
};

} // namespace filesystem_services::application_package_processor
