// Reading a stream where every byte that is asked for must come.
#pragma once

#include <crypto/file_signature_verifier/stream_reader.h>
#include <vyr/trace.h>
#include <vyr/vector.h>

#include <algorithm>

namespace filesystem_services {

/// The most that is read at a time for hashing.
inline constexpr std::uint32_t kHashWindowSize = 1 << 20;

/// errUnspecified unless all of `buffer` is filled.
inline vyr::result_t ReadExact(IStreamReader& reader, std::uint64_t position, vyr::MutableByteRange buffer)
{
    const std::uint32_t count = reader.Read(position, buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    return count == buffer.size() ? vyr::sOK : vyr::errUnspecified;
}

/// Hands `size` bytes to `vyr::result_t handler(vyr::ByteRange)` in full windows and a last one, for as long as it
/// answers sOK. Returns its other answer, or that of ReadExact.
template <class Handler>
vyr::result_t ForEachWindow(IStreamReader& reader, std::uint64_t position, std::uint64_t size, const Handler& handler)
{
    vyr::WindowBytes window;
    for (std::uint64_t done = 0; done < size; done += window.size())
    {
        window.resize(std::min<std::uint64_t>(kHashWindowSize, size - done));
        VYR_PASS_IF_FAILED(ReadExact(reader, position + done, window));
        if (const vyr::result_t result = handler(vyr::ByteRange(window)); result != vyr::sOK)
            return result;
    }
    return vyr::sOK;
}

/// Bytes of a stream, from `begin` up to `end`.
struct StreamSpan
{
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

} // namespace filesystem_services
