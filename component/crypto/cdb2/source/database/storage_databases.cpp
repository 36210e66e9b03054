/*
 * Opens a database image either through a mapped view or in a buffer that the object owns. Each
 * constructor obtains the bytes, makes sure that they can hold a header, and passes them to
 * CheckImage, whose result becomes the image that GetImage returns. A failed check throws, so no
 * object comes into being with a rejected header.
 */
#include "storage_databases.h"

#include <vyr/exception.h>

namespace crypto::cdb2::internal {
namespace {

// `bytes` must hold at least DBHeader::kSize bytes, which both constructors check before they
// call. An older header version is accepted, a newer one is not.
ContainerImage CheckImage(vyr::ITracer* tracer, vyr::ByteRange bytes, DatabaseClass expectedClass)
{
    const DBHeader header = ParseHeader(bytes);
    VYR_CHECK(header.magic == DBHeader::kMagic, "Database magic mismatch");
    VYR_CHECK(header.version <= DBHeader::kVersion, "Database version mismatch");
    VYR_CHECK(header.dataType == DataType::Database, "Database type mismatch");
    VYR_CHECK(header.dbClass == expectedClass, "Database class mismatch");
    VYR_CHECK(header.headerChecksum == CalculateHeaderChecksum(header), "Database header checksum mismatch");
    VYR_CHECK_RESULT(CheckLayout(tracer, header, bytes.size()), "Database layout mismatch");
    return {header, bytes};
}

} // namespace

FileMappingDatabase::FileMappingDatabase(vyr::TracerHolder tracer, storage::IFileMapping* mapping,
                                         storage::mapping_view_size_t viewSize, DatabaseClass expectedClass)
    : DatabaseBase(std::move(tracer))
{
    VYR_CHECK(mapping, "No file mapping provided");
    VYR_CHECK(viewSize >= DBHeader::kSize, "Mapping view size too small");
    VYR_CHECK_RESULT(mapping->MapView(storage::MappingAccess::Read, 0, viewSize, view_.put()),
                     "Can't map view of file");

    vyr::ByteRange mapped;
    VYR_CHECK_RESULT(view_->GetRange(mapped), "Can't get range from mapped file view");
    VYR_CHECK(mapped.size() >= viewSize, "Mapping view size too small");
    // The view may be longer than requested. The surplus is cut off so that CheckLayout gets the
    // item's own size, for example 5000 and not 8192.
    image_ = CheckImage(tracer_, mapped.first(viewSize), expectedClass);
}

InMemoryDatabase::InMemoryDatabase(vyr::TracerHolder tracer, vyr::Bytes buffer, DatabaseClass expectedClass)
    : DatabaseBase(std::move(tracer)), buffer_(std::move(buffer))
{
    VYR_CHECK(buffer_.size() >= DBHeader::kSize, "Data size too small");
    image_ = CheckImage(tracer_, buffer_, expectedClass);
}

} // namespace crypto::cdb2::internal
