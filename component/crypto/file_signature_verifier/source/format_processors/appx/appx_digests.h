// The digests of an AppX package. Those of its bytes are taken as if the archive did not hold the signature entry.
#pragma once

#include "format_processors/zip/zip_package.h"
#include "format_processors/zip/zip_records.h"

#include <internal/crypto_provider/hash_calculator.h>

namespace filesystem_services::authenticode {

/// Untrusted for a structure that it cannot follow.
class AppxDigests final : private IChunkHandler
{
public:
    AppxDigests(const ZipPackage& package, const ZipEntryInfo& signatureEntry);

    /// AXPC: everything in front of the signature's local header.
    ZipResult CalculateFileRecordsHash(crypto::crypto_provider::HashType type, crypto::HashValue& hash);
    /// AXCD: the central directory and the end records. Follows AXPC, whose algorithm it uses.
    ZipResult CalculateCentralDirectoryHash(crypto::HashValue& hash);
    /// An entry's content, with the same algorithm.
    ZipResult CalculateEntryHash(const ZipEntryInfo& entry, crypto::HashValue& hash);

private:
    vyr::result_t OnNextChunk(vyr::ByteRange chunk) override { return calculator_->UpdateRange(chunk); }
    ZipResult LocateSignatureRecord();
    ZipResult ReadZip64Offset(const zip::CentralHeader& header, std::uint64_t& position);
    ZipResult HashZip64EndRecord(std::uint64_t& position, std::uint64_t localRecordLength);
    ZipResult HashZip64Locator(std::uint64_t& position, std::uint64_t localRecordLength);
    ZipResult CalculateHashPartly(std::uint64_t position, std::uint64_t size);

    vyr::ITracer* tracer_;
    const ZipPackage& package_;
    IStreamReader& reader_;
    // Of the signature entry.
    std::uint64_t centralRecordPosition_;
    std::uint64_t centralRecordLength_ = 0;
    std::uint64_t localRecordPosition_ = 0;

    vyr::intrusive_ptr<crypto::crypto_provider::IProviderHashCalculator> calculator_;
    vyr::WindowBytes buffer_;
};

} // namespace filesystem_services::authenticode
