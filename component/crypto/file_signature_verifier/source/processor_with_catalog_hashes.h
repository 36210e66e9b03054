// The plain digests of a whole file, which catalogues and raw external signatures cover.
#pragma once

#include "hash_calculating_reader.h"
#include "signature_verification_data.h"

#include <vyr/service_locator.h>

namespace filesystem_services::detail {

/// Receives each block as it is hashed, in file order. A failure ends the pass.
struct IDataHandler
{
    virtual ~IDataHandler() = default;
    virtual vyr::result_t Handle(std::uint64_t position, vyr::ByteRange block) = 0;
};

/// Each pass drops the holder's content hashes, and all others too when the settings rule a catalogue lookup out.
class ProcessorWithCatalogHashes
{
public:
    ProcessorWithCatalogHashes(vyr::IServiceLocator* locator, vyr::ITracer* tracer) : locator_(locator), tracer_(tracer)
    {}

    /// Hashes the reader's source from its start; the digests stay in the reader's holder.
    vyr::result_t CalculatePlainHashesAndHandleData(IHashCalculatingReader& reader,
                                                    const SignatureVerificationData& data) const;
    /// The same for a file that is already in memory.
    vyr::result_t CalculatePlainHashesAndHandleData(HashCalculatorHolder& holder, vyr::ByteRange bytes,
                                                    const SignatureVerificationData& data) const;
    /// Uses a holder of its own and stores the digests in the record. The handler may be null.
    vyr::result_t CalculatePlainHashesAndHandleData(bool catalogHashesVital, bool rawExternalHashesVital,
                                                    IStreamReader* source, SignatureVerificationData& data,
                                                    IDataHandler* handler) const;

protected:
    vyr::intrusive_ptr<vyr::IServiceLocator> locator_;
    vyr::TracerHolder tracer_;

private:
    vyr::result_t CalculatePlainHashesAndHandleDataImpl(IStreamReader* source, const SignatureVerificationData& data,
                                                        IDataHandler* handler, HashCalculatorHolder& holder) const;
    vyr::result_t HashBlocks(IStreamReader* source, IDataHandler* handler, HashCalculatorHolder& holder) const;
};

} // namespace filesystem_services::detail
