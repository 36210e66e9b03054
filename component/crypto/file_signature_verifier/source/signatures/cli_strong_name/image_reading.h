// Exact reads of an assembly's structures. Each gives errInvalidSize when the file ends too soon.
#pragma once

#include "stream_reading.h"

#include <array>

namespace filesystem_services::cli {

template <std::size_t Size>
using Record = std::array<std::uint8_t, Size>;

inline vyr::result_t ReadExactly(IStreamReader& reader, std::uint64_t offset, vyr::MutableByteRange buffer)
{
    return buffer.empty() || vyr::SUCCEEDED(ReadExact(reader, offset, buffer)) ? vyr::sOK : vyr::errInvalidSize;
}

/// Moves `offset` past the record when it was read.
inline vyr::result_t ReadRecord(IStreamReader& reader, std::uint64_t& offset, vyr::MutableByteRange record)
{
    VYR_PASS_IF_FAILED(ReadExactly(reader, offset, record));
    offset += record.size();
    return vyr::sOK;
}

/// The caller bounds `size`, since that much is allocated.
inline vyr::result_t ReadBytes(IStreamReader& reader, std::uint64_t offset, std::uint64_t size, vyr::Bytes& bytes)
{
    bytes.resize(size);
    return ReadExactly(reader, offset, bytes);
}

} // namespace filesystem_services::cli
