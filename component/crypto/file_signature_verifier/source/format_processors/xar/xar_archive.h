// A XAR archive: a header, a compressed table of contents whose checksum is signed, and a heap.
#pragma once

#include "covered_ranges.h"
#include "format_processors/xar/xar_loader.h"

namespace filesystem_services::authenticode::xar {

/// One that exists has passed the checks of its header, its table, the table's checksum and the layout of its heap.
class XarArchive
{
public:
    /// Throws CheckResultFailedException when a check fails, or what the reader and the table's parser throw.
    XarArchive(vyr::ITracer* tracer, IStreamReader* reader);

    /// Of the compressed table. Its id is a HashType.
    const crypto::HashValue& GetChecksum() const noexcept { return checksum_; }
    const XarSignatures& GetRsaSignatures() const noexcept { return rsaSignatures_; }
    const XarSignatures& GetCmsSignatures() const noexcept { return cmsSignatures_; }

    /// The header's bytes after its fields, the gaps between the ranges of the heap and what follows the heap, but not
    /// the CMS signatures, whose room depends on the verdict: the RSA signatures are checked values, like the checksum
    /// and the items' data.
    void DeclareUncoveredRoom(UncoveredRoom& room) const;

    /// errNotMatched at the first item whose stored bytes differ from their checksum or have none, for bytes after the
    /// heap, and for a header longer than its fields and an algorithm's name.
    vyr::result_t ValidateFiles() const;

private:
    vyr::result_t Open();
    vyr::result_t ReadHeader();
    vyr::result_t CheckHeaderRest() const;
    vyr::result_t SetChecksumAlgorithm(std::uint32_t algorithm);
    vyr::result_t DecompressToc(vyr::Bytes& compressed, vyr::string_t& text) const;
    std::uint64_t HeapOffset() const noexcept { return std::uint64_t{headerSize_} + compressedTocSize_; }
    XarLoader MakeLoader() const { return {tracer_, *reader_, HeapOffset()}; }
    void CollectCoveredRanges(const XarToc& toc);

    vyr::TracerHolder tracer_;
    vyr::intrusive_ptr<IStreamReader> reader_;

    std::uint16_t headerSize_ = 0;
    std::uint64_t compressedTocSize_ = 0;
    std::uint64_t tocSize_ = 0;
    /// Whether 7z, told -txar, opens the file as this archive by its header (SevenZipOpensXar).
    bool sevenZipOpens_ = false;
    HashType hashType_ = HashType::None;
    /// Of the last range that the table places in the heap, from the start of the file.
    std::uint64_t heapEnd_ = 0;

    /// What the table's checksum and the signatures vouch for, besides the rooms of the CMS signatures.
    CoveredRanges covered_;

    crypto::HashValue checksum_;
    XarSignatures rsaSignatures_;
    XarSignatures cmsSignatures_;
    vyr::vector_t<XarTocFile> files_;
};

} // namespace filesystem_services::authenticode::xar
