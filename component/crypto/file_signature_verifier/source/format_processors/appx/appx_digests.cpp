/*
 * Recomputes a package's digests as if its signature entry had never been added: the entry's own
 * records are skipped, and the counts, sizes and offsets that they enlarged are reduced before
 * they are hashed. CalculateFileRecordsHash has to come first, because it locates the signature's
 * records and creates the calculator that the other two calculations restart with Init. Raw
 * windows of the file and decompressed chunks of an entry both reach that calculator through
 * OnNextChunk.
 */
#include "format_processors/appx/appx_digests.h"

#include "internal_factory.h"

#include <vyr/framework.h>

#include <algorithm>

namespace filesystem_services::authenticode {
namespace {

using enum ZipVerifyStatus;
using crypto::HashValue;
using crypto::crypto_provider::HashType;
using crypto::hash::HashClassId;
using vyr::LoadLe;

/// May wrap: a field that is too small then fails the comparison of the digests.
void Reduce(vyr::MutableByteRange record, std::size_t field, std::uint64_t amount)
{
    // Only the copy in memory changes. A stored total of 12 entries becomes 11, the count without
    // the signature.
    vyr::StoreLe<std::uint64_t>(record, field, LoadLe<std::uint64_t>(record, field) - amount);
}

} // namespace

// The package is kept by reference and the reader is borrowed from its archive, so both must
// outlive this object.
AppxDigests::AppxDigests(const ZipPackage& package, const ZipEntryInfo& signatureEntry)
    : tracer_(package.tracer), package_(package), reader_(*package.archive.GetStreamReader()),
      centralRecordPosition_(signatureEntry.posInZipFile)
{}

ZipResult AppxDigests::CalculateFileRecordsHash(HashType type, HashValue& hash)
{
    // Sets the record positions and lengths that this digest and the central directory's digest
    // rely on.
    ZIP_PASS_UNLESS_SUCCEEDED(LocateSignatureRecord());
    const HashClassId classId = FindAlgorithmIdByHashType(type);
    if (classId == HashClassId::None)
        VYR_RETURN_RESULT(tracer_, Untrusted, "Unsupported hash of type " << static_cast<std::uint32_t>(type));
    VYR_RETURN_IF_FAILED(tracer_, file_signature_verifier::detail::CreateInternalObject(classId, calculator_.put()),
                         "cannot create hash calculator");

    VYR_RETURN_IF_FAILED(tracer_, calculator_->Init());
    // Covers the bytes from the start of the file up to, but not including, the signature's local
    // header.
    ZIP_RETURN_UNLESS_SUCCEEDED(tracer_, CalculateHashPartly(0, localRecordPosition_));
    VYR_RETURN_IF_FAILED(tracer_, calculator_->Finalize(&hash));
    VYR_TRACE_DEBUG(tracer_, "AXPC hash: " << vyr::text::hex_bytes(hash.digest));
    return Succeeded;
}

ZipResult AppxDigests::CalculateCentralDirectoryHash(HashValue& hash)
{
    std::uint64_t directoryStart = 0;
    std::uint64_t firstNumber = 0;
    VYR_RETURN_IF_FAILED(tracer_, package_.archive.GoToFirstFile());
    VYR_RETURN_IF_FAILED(tracer_, package_.archive.GetCurrentFilePos(directoryStart, firstNumber));
    // Entry number zero confirms that the position just obtained belongs to the first record, and
    // so is the start of the directory.
    if (firstNumber != 0)
        VYR_RETURN_RESULT(tracer_, Untrusted, "first file doesn't have zero number");

    VYR_RETURN_IF_FAILED(tracer_, calculator_->Init());
    // The maximum keeps the length below from wrapping should the signature's record lie before
    // the directory's start.
    std::uint64_t position = std::max(directoryStart, centralRecordPosition_);
    ZIP_RETURN_UNLESS_SUCCEEDED(tracer_, CalculateHashPartly(directoryStart, position - directoryStart));
    // Steps over the signature's central record. The Zip64 end record is expected right behind it,
    // so the signature has to be the directory's last entry.
    position += centralRecordLength_;

    // Everything from the signature's local header up to the directory counts as its local record:
    // with the header at 9000 and the directory at 10000, that is 1000 bytes.
    const std::uint64_t localRecordLength = directoryStart - localRecordPosition_;
    // Both calls move `position` past what they hashed, so they must follow the order of the
    // records in the file.
    ZIP_PASS_UNLESS_SUCCEEDED(HashZip64EndRecord(position, localRecordLength));
    ZIP_PASS_UNLESS_SUCCEEDED(HashZip64Locator(position, localRecordLength));
    if (reader_.GetSize() < position)
        VYR_RETURN_RESULT(tracer_, Untrusted);
    // What remains, from behind the locator to the end of the file, is hashed as it stands, with
    // no field reduced.
    ZIP_RETURN_UNLESS_SUCCEEDED(tracer_, CalculateHashPartly(position, reader_.GetSize() - position));

    VYR_RETURN_IF_FAILED(tracer_, calculator_->Finalize(&hash));
    VYR_TRACE_DEBUG(tracer_, "AXCD hash: " << vyr::text::hex_bytes(hash.digest));
    return Succeeded;
}

ZipResult AppxDigests::CalculateEntryHash(const ZipEntryInfo& entry, HashValue& hash)
{
    // Moves the archive's current entry, on which the decompression below works. The digest is of
    // the uncompressed content.
    VYR_RETURN_IF_FAILED(tracer_, package_.archive.GoToFileByPos(entry.posInZipFile, entry.numOfFileInZipFile));
    VYR_RETURN_IF_FAILED(tracer_, calculator_->Init());
    ZIP_PASS_UNLESS_SUCCEEDED(package_.ChunkedDecompressFile(entry.uncompressedSize, *this, buffer_));
    VYR_RETURN_IF_FAILED(tracer_, calculator_->Finalize(&hash));
    return Succeeded;
}

ZipResult AppxDigests::LocateSignatureRecord()
{
    const std::optional<zip::CentralHeader> header = zip::ReadCentralHeader(reader_, centralRecordPosition_);
    if (!header)
        VYR_RETURN_RESULT(tracer_, Untrusted);
    centralRecordLength_ = header->End() - centralRecordPosition_;
    // May still be the Zip64 marker here; ReadZip64Offset then replaces it with the 64-bit offset.
    localRecordPosition_ = header->localHeaderOffset;

    // Used only for the trace line below.
    std::uint64_t position = centralRecordPosition_ + zip::central_header::kSize;
    if (header->localHeaderOffset == zip::kZip64Marker && header->extraLength != 0)
        ZIP_PASS_UNLESS_SUCCEEDED(ReadZip64Offset(*header, position));
    VYR_TRACE_INFO(tracer_,
                   "Central directory size=" << position << ", size of area of AXPC hash = " << localRecordPosition_);
    return Succeeded;
}

/// In a package the Zip64 field is the first extra field.
ZipResult AppxDigests::ReadZip64Offset(const zip::CentralHeader& header, std::uint64_t& position)
{
    VYR_TRACE_INFO(tracer_, "there is extra field Zip64 data");
    const auto field = zip::ReadRecord<zip::extra_field::kHeaderSize>(reader_, header.ExtraPosition());
    if (!field)
        VYR_RETURN_RESULT(tracer_, Untrusted, "cannot read extraInfoHeader");
    const auto id = LoadLe<std::uint16_t>(*field);
    if (id != zip::extra_field::kZip64Id)
        VYR_RETURN_RESULT(tracer_, Untrusted, "invalid signature of Zip64 Extra Field: " << id);

    constexpr std::uint32_t kValueSize = sizeof(std::uint64_t);
    std::uint32_t sizeLeft = LoadLe<std::uint16_t>(*field, sizeof id);
    position = header.ExtraPosition() + zip::extra_field::kHeaderSize;
    // The Zip64 field holds values only for the header fields that carry the marker, in this
    // order. If only the offset is marked, it is the first value; if both sizes are marked too, it
    // is the third, 16 bytes in, and the field must hold at least 24.
    for (const std::uint64_t value : {header.uncompressedSize, header.compressedSize, header.localHeaderOffset})
    {
        if (value != zip::kZip64Marker)
            continue;
        if (sizeLeft < kValueSize)
            VYR_RETURN_RESULT(tracer_, Untrusted,
                              "unknown structure of extra field Zip64 data, data size is: " << sizeLeft);
        sizeLeft -= kValueSize;
        position += kValueSize;
    }

    // The caller made sure that the local offset is marked, so the last value stepped over is that
    // offset.
    const auto offset = zip::ReadRecord<kValueSize>(reader_, position - kValueSize);
    if (!offset)
        VYR_RETURN_RESULT(tracer_, Untrusted);
    localRecordPosition_ = LoadLe<std::uint64_t>(*offset);
    return Succeeded;
}

ZipResult AppxDigests::HashZip64EndRecord(std::uint64_t& position, std::uint64_t localRecordLength)
{
    using namespace zip::zip64_end_record;
    // This record is required: a package without it at this position is Untrusted.
    auto record = zip::ReadRecord<kSize>(reader_, position);
    if (!record)
        VYR_RETURN_RESULT(tracer_, Untrusted);
    if (const auto signature = LoadLe<std::uint32_t>(*record); signature != kSignature)
        VYR_RETURN_RESULT(tracer_, Untrusted, "wrong zip64 end of central directory record signature: " << signature);

    // Without the signature there is one entry less, the directory is shorter by its central
    // record, and the directory starts earlier by its local record.
    Reduce(*record, kEntriesOnDisk, 1);
    Reduce(*record, kTotalEntries, 1);
    Reduce(*record, kDirectorySize, centralRecordLength_);
    Reduce(*record, kDirectoryOffset, localRecordLength);
    VYR_RETURN_IF_FAILED(tracer_, calculator_->UpdateRange(*record));

    // A record that claims to be shorter than its fixed fields gives a length that no stream has.
    const std::uint64_t extensibleSize =
        LoadLe<std::uint64_t>(*record, kRecordSize) + kRecordSize + sizeof(std::uint64_t) - kSize;
    // The record's size field does not count itself or the signature before it. The usual value of
    // 44 gives 44 + 4 + 8 - 56 = 0, so nothing follows the fixed fields.
    ZIP_RETURN_UNLESS_SUCCEEDED(tracer_, CalculateHashPartly(position + kSize, extensibleSize));
    position += kSize + extensibleSize;
    return Succeeded;
}

ZipResult AppxDigests::HashZip64Locator(std::uint64_t& position, std::uint64_t localRecordLength)
{
    using namespace zip::zip64_locator;
    auto record = zip::ReadRecord<kSize>(reader_, position);
    if (!record)
        VYR_RETURN_RESULT(tracer_, Untrusted);
    if (const auto signature = LoadLe<std::uint32_t>(*record); signature != kSignature)
        VYR_RETURN_RESULT(tracer_, Untrusted, "wrong Zip64 end of central directory locator signature: " << signature);

    // The Zip64 end record lies behind both of the signature's records, so its offset shrinks by
    // their sum: 120 central and 1000 local bytes make it 1120 less.
    Reduce(*record, kEndRecordOffset, centralRecordLength_ + localRecordLength);
    VYR_RETURN_IF_FAILED(tracer_, calculator_->UpdateRange(*record));
    position += kSize;
    return Succeeded;
}

ZipResult AppxDigests::CalculateHashPartly(std::uint64_t position, std::uint64_t size)
{
    // Kept apart from the result of the reading, so that a failing calculator is reported with its
    // own error, while a range that cannot be read in full makes the package Untrusted.
    vyr::result_t hashed = vyr::sOK;
    const vyr::result_t read =
        ForEachWindow(reader_, position, size, [&](vyr::ByteRange window) { return hashed = OnNextChunk(window); });
    VYR_RETURN_IF_FAILED(tracer_, hashed, "cannot add data to hash calculator");
    if (read != vyr::sOK)
        VYR_RETURN_RESULT(tracer_, Untrusted, "read zero bytes");
    return Succeeded;
}

} // namespace filesystem_services::authenticode
