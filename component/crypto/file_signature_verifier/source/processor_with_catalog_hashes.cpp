/*
 * Reads a file once from start to end, feeding each block to the hash calculators and, if there is
 * one, to a data handler. The three public overloads differ in where the bytes come from and who
 * owns the holder, and they meet in one private method. That method first drops the hashes that
 * are not wanted, then skips the reading if nothing is left to do, and otherwise runs the block
 * loop. Only the overload that creates its own holder also writes the digests into the record.
 */
#include "processor_with_catalog_hashes.h"

#include "stream_readers.h"

#include <vyr/framework.h>

#include <algorithm>

namespace filesystem_services::detail {

vyr::result_t ProcessorWithCatalogHashes::CalculatePlainHashesAndHandleData(IHashCalculatingReader& reader,
                                                                            const SignatureVerificationData& data) const
{
    return CalculatePlainHashesAndHandleDataImpl(reader.GetSourceReader(), data, nullptr,
                                                 reader.GetHashCalculatorHolder());
}

vyr::result_t ProcessorWithCatalogHashes::CalculatePlainHashesAndHandleData(HashCalculatorHolder& holder,
                                                                            vyr::ByteRange bytes,
                                                                            const SignatureVerificationData& data) const
{
    MemoryStreamReader source(bytes);
    return CalculatePlainHashesAndHandleDataImpl(&source, data, nullptr, holder);
}

vyr::result_t ProcessorWithCatalogHashes::CalculatePlainHashesAndHandleData(bool catalogHashesVital,
                                                                            bool rawExternalHashesVital,
                                                                            IStreamReader* source,
                                                                            SignatureVerificationData& data,
                                                                            IDataHandler* handler) const
{
    auto holder = HashCalculatorHolder::Create(tracer_, catalogHashesVital, rawExternalHashesVital,
                                               !data.IsCatalogLookupDisabled(), data.requiredCatalogHashIds);
    // Must come before the pass: digests already in the record are taken out of the holder, so
    // they are not calculated again.
    data.ExcludeKnownHashes(holder);
    VYR_RETURN_IF_FAILED(tracer_, CalculatePlainHashesAndHandleDataImpl(source, data, handler, holder));
    VYR_RETURN_IF_FAILED(tracer_, data.PutMissingHashes(tracer_, holder), "cannot get catalogue hashes");
    return vyr::sOK;
}

vyr::result_t ProcessorWithCatalogHashes::CalculatePlainHashesAndHandleDataImpl(IStreamReader* source,
                                                                                const SignatureVerificationData& data,
                                                                                IDataHandler* handler,
                                                                                HashCalculatorHolder& holder) const
{
    // Content hashes are dropped for each caller, since this pass feeds the file's bytes in
    // without leaving any out.
    holder.ExcludeAllContentHashes();
    if (data.IsCatalogLookupDisabled())
    {
        VYR_TRACE_DEBUG(tracer_, "Catalogs lookup is suppressed.");
        holder.ExcludeAllHashes();
    }
    if (data.IsCertificateValidationSuppressed())
    {
        VYR_TRACE_DEBUG(tracer_, "Certificate verification is suppressed.");
        holder.ExcludeAllHashes();
    }
    // A handler alone is reason enough to read the file, even with no hash left. Without either,
    // the file is not read at all.
    if (!holder.HasHashIds() && !handler)
        VYR_RETURN_END(tracer_, Info, vyr::sOK, "no hashes to calculate, custom handler is not provided");

    // A caller's holder may already have its calculators, and those are used as they are.
    if (!holder.HasHashCalculators())
        VYR_RETURN_IF_FAILED(tracer_, holder.CreateHashCalculators(), "cannot create hash calculators");
    return HashBlocks(source, handler, holder);
}

vyr::result_t ProcessorWithCatalogHashes::HashBlocks(IStreamReader* source, IDataHandler* handler,
                                                     HashCalculatorHolder& holder) const
{
    const std::uint64_t size = source->GetSize();
    // The minimum is taken in 64 bits before narrowing, so a file of 4 GiB plus one byte gets the
    // window size and not 1. An empty file gives an empty buffer, skips the loop and succeeds.
    const auto blockSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, kHashWindowSize));
    vyr::WindowBytes buffer(blockSize);

    std::uint64_t position = 0;
    while (position < size)
    {
        const vyr::ByteRange block(buffer.data(), source->Read(position, buffer.data(), blockSize));
        if (block.empty())
            break;
        // Tested before the block is hashed or handled, so the addition at the end of the loop
        // cannot wrap.
        if (!vyr::CheckedAdd(position, block.size()))
            VYR_RETURN(tracer_, vyr::errNumericalTypeOverflow, "range overflow");

        // The handler sees a block only after it has been hashed, and a hashing failure keeps the
        // block from it.
        VYR_RETURN_IF_FAILED(tracer_, holder.HashNextBlock(block), "cannot add file data to catalogue hashes");
        if (handler)
            VYR_RETURN_IF_FAILED(tracer_, handler->Handle(position, block), "cannot handle data.");
        position += block.size();
        // A short block is taken as the last one. With a block size of 4 and a file of 10 bytes
        // the blocks are 4, 4 and 2, and the pass ends at position 10.
        if (block.size() < blockSize)
            break;
    }
    // Catches a source that delivers fewer or more bytes than the size taken at the start. Digests
    // of such a pass would not match that size, so it fails.
    if (position != size)
        VYR_RETURN(tracer_, vyr::errLessThan);

    VYR_TRACE_DEBUG(tracer_, "Hash " << (handler ? "and handle " : "") << size << " bytes.");
    return vyr::sOK;
}

} // namespace filesystem_services::detail
