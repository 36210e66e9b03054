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

/// sOK when the `size` bytes at `position` are all zero, sFalse when one is not, or the failure of reading them.
inline vyr::result_t CheckZeros(IStreamReader& reader, std::uint64_t position, std::uint64_t size)
{
    return ForEachWindow(reader, position, size, [](vyr::ByteRange window) {
        return std::all_of(window.begin(), window.end(), [](std::uint8_t byte) { return byte == 0; }) ? vyr::sOK
                                                                                                      : vyr::sFalse;
    });
}

/// Bytes of a stream, from `begin` up to `end`.
struct StreamSpan
{
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

/// Other readers take bytes that a file's own structure does not account for as content of their own, such as an
/// appended zip. Of the bytes from `start` to the end of `reader`, those outside `described` are padding when they are
/// all zero. Anything else there is traced as `what` and `hash()` is called once, to make the digest match no signer's.
template <class Hash>
vyr::result_t HashUndescribedBytes(vyr::ITracer* tracer, IStreamReader& reader, std::uint64_t start,
                                   StreamSpan described, const char* what, const Hash& hash)
{
    const std::uint64_t size = reader.GetSize();
    if (size <= start)
        return vyr::sOK;
    const std::uint64_t gapEnd = std::clamp(described.begin, start, size);
    const std::uint64_t tailStart = std::clamp(described.end, gapEnd, size);
    vyr::result_t blank = CheckZeros(reader, start, gapEnd - start);
    if (blank == vyr::sOK)
        blank = CheckZeros(reader, tailStart, size - tailStart);
    VYR_RETURN_IF_FAILED(tracer, blank, "cannot read " << what);
    if (blank == vyr::sOK)
        return vyr::sOK;

    VYR_TRACE_ERROR(tracer, "Bytes other than zeros in " << what << ", from " << start << " to " << size);
    VYR_RETURN_IF_FAILED(tracer, hash(), "cannot hash " << what);
    return vyr::sOK;
}

} // namespace filesystem_services
