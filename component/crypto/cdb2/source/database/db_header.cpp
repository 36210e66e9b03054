/*
 * Converts a container's header between its stored bytes and DBHeader, and decides whether a
 * header read from a file is acceptable. Reading and writing walk the fields through one shared
 * list, so the two directions keep the same order. The header checksum is calculated over the
 * serialized form, which makes that list part of the format too. A writer starts from MakeHeader
 * and sets the checksums once the data is complete, while a reader parses first and checks
 * afterwards.
 */
#include "db_header.h"

#include "db_record.h"
#include <crypto/cdb2/results.h>

#include <vyr/trace.h>

#include <algorithm>

namespace crypto::cdb2::internal {
namespace {

using vyr::text::blob;
using vyr::text::format_hex8;

/// Calls `visit` with each field, in the stored order.
template <class Header, class Visit>
void ForEachField(Header& header, Visit visit)
{
    // The comma fold runs from left to right. The visitors depend on that, since each call takes
    // its bytes from the front of what is left.
    const auto visitAll = [&](auto&... fields) { (visit(fields), ...); };
    // Ten numbers take 44 bytes and three checksums 96, which makes the 140 of DBHeader::kSize. A
    // field left out here would be neither stored nor covered by the header checksum.
    visitAll(header.magic, header.headerSize, header.version, header.dbClass, header.dbVersion, header.dataBegin,
             header.dataEnd, header.recordCount, header.dataType, header.dbSize, header.dataChecksum,
             header.parentChecksum, header.headerChecksum);
}

// make_unsigned_t also turns an enumeration into the unsigned integer of its size, so the class
// and type fields pass through here.
template <class Field>
void ReadField(vyr::ByteRange bytes, Field& field)
{
    field = static_cast<Field>(vyr::LoadLe<std::make_unsigned_t<Field>>(bytes));
}

void ReadField(vyr::ByteRange bytes, Checksum& field)
{
    std::copy(bytes.begin(), bytes.end(), field.begin());
}

template <class Field>
void WriteField(vyr::MutableByteRange bytes, Field field)
{
    using Word = std::make_unsigned_t<Field>;
    vyr::StoreLe<Word>(bytes, 0, static_cast<Word>(field));
}

void WriteField(vyr::MutableByteRange bytes, const Checksum& field)
{
    std::copy(field.begin(), field.end(), bytes.begin());
}

// Any is a wildcard only on the expected side: a header that itself stores Any does not meet a
// specific expectation.
template <class Kind>
bool Meets(Kind kind, Kind expected) noexcept
{
    return expected == Kind::Any || kind == expected;
}

} // namespace

// The data area starts empty, with begin, end and size all at 144, which is where the first append
// goes.
DBHeader MakeHeader(DataType dataType, DatabaseClass dbClass, std::uint64_t dbVersion) noexcept
{
    return {.magic = DBHeader::kMagic,
            .headerSize = DBHeader::kPaddedSize,
            .version = DBHeader::kVersion,
            .dbClass = dbClass,
            .dbVersion = dbVersion,
            .dataBegin = DBHeader::kPaddedSize,
            .dataEnd = DBHeader::kPaddedSize,
            .dataType = dataType,
            .dbSize = DBHeader::kPaddedSize};
}

// `bytes` is a copy of the caller's range, so taking fields off its front does not move the
// caller's.
DBHeader ParseHeader(vyr::ByteRange bytes)
{
    DBHeader header;
    ForEachField(header, [&](auto& field) { ReadField(bytes.take(sizeof(field)), field); });
    return header;
}

StoredHeader SerializeHeader(const DBHeader& header)
{
    StoredHeader stored{};
    vyr::MutableByteRange rest = stored;
    ForEachField(header, [&](const auto& field) { WriteField(rest.take(sizeof(field)), field); });
    return stored;
}

// Hashes the first 140 - 32 = 108 bytes, leaving out the stored checksum itself. The data and
// parent checksums must therefore be set before this is called.
Checksum CalculateHeaderChecksum(const DBHeader& header)
{
    const StoredHeader stored = SerializeHeader(header);
    return CalculateSha256(vyr::ByteRange(stored).first(stored.size() - header.headerChecksum.size()));
}

// Success means dataBegin <= dataEnd <= dbSize <= size. With begin 144 and end 174, the 30 bytes
// between hold at most 10 record heads of 3 bytes, so a count of 11 is refused. The product is
// formed in 64 bits because a 32-bit count times 3 could wrap.
vyr::result_t CheckLayout(vyr::ITracer* tracer, const DBHeader& header, std::uint64_t size)
{
    if (header.dataBegin > header.dataEnd)
        VYR_RETURN(tracer, errDamagedContainer,
                   "Invalid data offset: begin=" << header.dataBegin << ", end=" << header.dataEnd);
    if (header.dataEnd > header.dbSize)
        VYR_RETURN(tracer, errDamagedContainer,
                   "End-of-data beyond database size: end=" << header.dataEnd << ", dbSize=" << header.dbSize);
    if (header.dbSize > size)
        VYR_RETURN(tracer, errDamagedContainer,
                   "Database size exceeds file size: dbSize=" << header.dbSize << ", fileSize=" << size);
    // Index builders size their tables by this count.
    if (!vyr::RangeFits(header.dataBegin, std::uint64_t{header.recordCount} * DBRecord::kHeadSize, header.dataEnd))
        VYR_RETURN(tracer, errDamagedContainer, "Too many records in database: " << header.recordCount);
    return vyr::sOK;
}

// The order decides which error a caller sees: an intact container of another type or class gives
// errOtherContainer, and a damaged layout is reported before either is compared.
vyr::result_t CheckHeader(vyr::ITracer* tracer, const DBHeader& header, std::uint64_t fileSize, DataType expectedType,
                          DatabaseClass expectedClass)
{
    if (header.magic != DBHeader::kMagic || header.version > DBHeader::kVersion)
    {
        VYR_TRACE_ERROR(tracer, "Header magic: " << format_hex8(header.magic)
                                                 << ", Expected: " << format_hex8(DBHeader::kMagic));
        VYR_TRACE_ERROR(tracer, "Header version: " << format_hex8(header.version)
                                                   << ", Expected: " << format_hex8(DBHeader::kVersion));
        VYR_RETURN(tracer, errUnknownFormat, "Incorrect database format!");
    }
    VYR_PASS_IF_FAILED(CheckLayout(tracer, header, fileSize));

    if (!Meets(header.dataType, expectedType) || !Meets(header.dbClass, expectedClass))
        VYR_RETURN(tracer, errOtherContainer,
                   "Incorrect database handler!Header data type: " << format_hex8(header.dataType)
                                                                   << ", Expected: " << format_hex8(expectedType)
                                                                   << "Header class: " << format_hex8(header.dbClass)
                                                                   << ", Expected: " << format_hex8(expectedClass));

    if (const Checksum checksum = CalculateHeaderChecksum(header); checksum != header.headerChecksum)
    {
        VYR_TRACE_ERROR(tracer,
                        "Header check sum: " << blob(header.headerChecksum) << ", Expected: " << blob(checksum));
        VYR_RETURN(tracer, errDamagedContainer, "Incorrect database check sum!");
    }
    return vyr::sOK;
}

} // namespace crypto::cdb2::internal
