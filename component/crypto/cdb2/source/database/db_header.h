// The header of a container, the format of both databases and of their index files.
#pragma once

#include <cryptolib_binding/digests.h>
#include <vyr/tracer.h>

namespace crypto::cdb2::internal {

/// A SHA-256 value.
using Checksum = std::array<std::uint8_t, 32>;

enum class DataType : std::uint32_t
{
    Database = 0,
    HashTableIndex = 1,
    BinaryIndex = 2,
    HashedHashTableIndex = 3,
    /// As an expectation: every type will do.
    Any = 0xFFFFFFFF,
};

enum class DatabaseClass : std::uint32_t
{
    CertificateReputations = 0x64A6A888,
    RootCertificates = 0x13B9A4B4,
    /// As an expectation: every class will do.
    Any = 0xFFFFFFFF,
};

/// Stored little-endian in this order, without padding. Offsets count from the start of the container.
struct DBHeader
{
    static constexpr std::uint32_t kMagic = 0xDBEADBDC;
    static constexpr std::uint32_t kVersion = 0x100;
    static constexpr std::uint32_t kSize = 140;
    /// Where a writer starts the data area: the next multiple of 16.
    static constexpr std::uint32_t kPaddedSize = 144;

    std::uint32_t magic = 0;
    std::uint32_t headerSize = 0;
    std::uint32_t version = 0;
    DatabaseClass dbClass{};
    /// The version of the content, a time value.
    std::uint64_t dbVersion = 0;
    std::uint32_t dataBegin = 0;
    std::uint32_t dataEnd = 0;
    std::uint32_t recordCount = 0;
    DataType dataType{};
    std::uint32_t dbSize = 0;
    Checksum dataChecksum{};
    /// In an index: the data checksum of the database it was built from.
    Checksum parentChecksum{};
    /// Covers all the fields above.
    Checksum headerChecksum{};
};

using StoredHeader = std::array<std::uint8_t, DBHeader::kSize>;

/// The header of a container without data, its checksums not yet set.
DBHeader MakeHeader(DataType dataType, DatabaseClass dbClass, std::uint64_t dbVersion) noexcept;
/// From the start of `bytes`, which must hold a whole header. Nothing is checked.
DBHeader ParseHeader(vyr::ByteRange bytes);
StoredHeader SerializeHeader(const DBHeader& header);
Checksum CalculateHeaderChecksum(const DBHeader& header);

/// Whether the data area lies within a container of `size` bytes, and can hold as many records as are announced.
vyr::result_t CheckLayout(vyr::ITracer* tracer, const DBHeader& header, std::uint64_t size);
/// Every check of a file's header: format, layout, type and class, checksum.
vyr::result_t CheckHeader(vyr::ITracer* tracer, const DBHeader& header, std::uint64_t fileSize, DataType expectedType,
                          DatabaseClass expectedClass);

} // namespace crypto::cdb2::internal
