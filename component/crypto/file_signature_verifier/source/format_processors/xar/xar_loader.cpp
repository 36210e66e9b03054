/*
 * Checks the layout of the heap and reads or hashes the ranges that the table of contents places
 * in it. The table counts offsets from the start of the heap, so heapOffset_ is added to reach a
 * position in the file. CheckHeapIntegrity must come first, as XarArchive::Open has it: the other
 * methods add offsets and size buffers from table values that it has held to the file's size. The
 * two digest checks share CreateCalculator, which decides the algorithms that are accepted.
 */
#include "format_processors/xar/xar_loader.h"

#include "internal_factory.h"
#include "stream_reading.h"

#include <vyr/framework.h>

namespace filesystem_services::authenticode::xar {

vyr::result_t XarLoader::CheckHeapIntegrity(const XarToc& toc, std::uint64_t& end) const
{
    // The checksum's range is always in the list, so back() below is valid even for a table
    // without signatures or files.
    vyr::vector_t<HeapRange> ranges = {toc.checksum.range};
    for (const XarTocSignature& signature : toc.rsaSignatures)
        ranges.push_back(signature.range);
    for (const XarTocSignature& signature : toc.cmsSignatures)
        ranges.push_back(signature.range);
    for (const XarTocFile& file : toc.files)
        ranges.push_back(file.range);
    std::sort(ranges.begin(), ranges.end());

    for (std::size_t i = 1; i < ranges.size(); ++i)
    {
        // Once the ranges are in order of offset, comparing neighbours is enough to find an
        // overlap. A range at 0 of size 20 allows the next at 20 but not at 19; a gap between them
        // is allowed.
        if (!vyr::RangeFits(ranges[i - 1].offset, ranges[i - 1].size, ranges[i].offset))
            VYR_RETURN(tracer_, vyr::errNotMatched, "Incorrect TOC: content intersection");
    }
    // Without overlaps the last range also ends last, so it alone is held against the file. The
    // subtraction cannot wrap, because ReadHeader has checked that the header and the compressed
    // table fit in the file.
    if (!vyr::RangeFits(ranges.back().offset, ranges.back().size, reader_.GetSize() - heapOffset_))
        VYR_RETURN(tracer_, vyr::errNotMatched, "file size out of boundary");
    end = heapOffset_ + ranges.back().offset + ranges.back().size;
    return vyr::sOK;
}

vyr::result_t XarLoader::LoadChecksum(const XarTocChecksum& entry, HashType type, crypto::HashValue& checksum) const
{
    const std::size_t digestSize = GetDigestSize(type);
    if (digestSize == 0)
        VYR_RETURN(tracer_, vyr::errNotFound, "Unknown hash type");
    // The size comes from the table, so it is compared with the algorithm's own, such as 32 bytes
    // for SHA-256, before a buffer is made from it.
    if (entry.range.size != digestSize)
        VYR_RETURN(tracer_, vyr::errNotMatched, "Incorrect hash size");
    const HashType style = HashTypeFromChecksumStyle(entry.style);
    if (style == HashType::None || style == HashType::Md5)
        VYR_RETURN(tracer_, vyr::errNotFound, "Unknown hash type");
    // The header and the table each name the algorithm, and both must agree: a 32-byte entry with
    // a SHA-1 style under a SHA-256 header passes the size check and fails here.
    if (style != type)
        VYR_RETURN(tracer_, vyr::errNotMatched, "Checksum hash type mismatch");

    vyr::Bytes digest(entry.range.size);
    VYR_RETURN_IF_FAILED(tracer_, ReadExact(reader_, heapOffset_ + entry.range.offset, digest),
                         "fail to read toc checksum");
    // The id holds the HashType's value, which CreateCalculator converts back when the digest is
    // checked.
    checksum = {static_cast<std::uint32_t>(type), std::move(digest)};
    return vyr::sOK;
}

vyr::result_t XarLoader::LoadSignatures(const vyr::vector_t<XarTocSignature>& entries, XarSignatures& signatures) const
{
    for (const XarTocSignature& entry : entries)
    {
        if (entry.range.size > UINT32_MAX)
            VYR_RETURN(tracer_, vyr::errNumericalTypeOverflow, "signature size too big");

        const std::uint64_t offset = heapOffset_ + entry.range.offset;
        vyr::Bytes signature(entry.range.size);
        VYR_RETURN_IF_FAILED(tracer_, ReadExact(reader_, offset, signature));
        // Stores the offset from the start of the file, not from the heap. Entries are appended,
        // so after a failure those read earlier remain in the list.
        signatures.push_back({offset, std::move(signature), entry.certificates});
    }
    return vyr::sOK;
}

// Hashes bytes already in memory. Open passes the table as it was read, still compressed, since
// that is the form its checksum covers.
vyr::result_t XarLoader::ValidateChecksum(const crypto::HashValue& expected, vyr::ByteRange bytes) const
{
    Calculator calculator;
    crypto::HashValue actual;
    VYR_PASS_IF_FAILED(CreateCalculator(expected, calculator));
    VYR_RETURN_IF_FAILED(tracer_, calculator->UpdateRange(bytes));
    VYR_RETURN_IF_FAILED(tracer_, calculator->Finalize(&actual));
    if (actual.digest != expected.digest)
        VYR_RETURN(tracer_, vyr::errNotMatched);
    return vyr::sOK;
}

vyr::result_t XarLoader::CheckFile(const XarTocFile& file, const crypto::HashValue& expected) const
{
    Calculator calculator;
    VYR_PASS_IF_FAILED(CreateCalculator(expected, calculator));

    // The item is hashed window by window as it lies in the heap, without unpacking, so its size
    // does not decide how much memory is needed.
    const auto update = [&](vyr::ByteRange window) { return calculator->UpdateRange(window); };
    VYR_RETURN_IF_FAILED(tracer_, ForEachWindow(reader_, heapOffset_ + file.range.offset, file.range.size, update),
                         "cannot read enough data from IO");

    crypto::HashValue actual;
    VYR_RETURN_IF_FAILED(tracer_, calculator->Finalize(&actual));
    if (actual.digest != expected.digest)
        VYR_RETURN(tracer_, vyr::errNotMatched, "checksum mismatch for " << file.name);
    return vyr::sOK;
}

vyr::result_t XarLoader::CreateCalculator(const crypto::HashValue& expected, Calculator& calculator) const
{
    // The algorithm follows from the expected value alone. An item whose checksum is MD5 or of an
    // unknown type is therefore not skipped: the error passes through CheckFile and ends
    // XarArchive::ValidateFiles.
    const auto id = crypto::crypto_provider::FindAlgorithmIdByHashType(HashType{expected.id});
    if (id == crypto::hash::HashClassId::None)
        VYR_RETURN(tracer_, vyr::errNotSupported, "Unknown hash type");
    if (id == crypto::hash::HashClassId::Md5)
        VYR_RETURN(tracer_, vyr::errNotSupported, "MD5 hash type is not supported");
    VYR_RETURN_IF_FAILED(tracer_, file_signature_verifier::detail::CreateInternalObject(id, calculator.put()));
    return vyr::sOK;
}

} // namespace filesystem_services::authenticode::xar
