// The readers of a file under verification: over a stream, over memory, and with a window over another reader.
#pragma once

#include <crypto/file_signature_verifier/stream_reader.h>
#include <vyr/range.h>
#include <vyr/tracer.h>

namespace vyr {
struct IIO;
}

namespace filesystem_services {

/// Takes the stream's size once, and throws when it cannot. Queries for other interfaces go on to the stream.
vyr::intrusive_ptr<IStreamReader> CreateStreamReader(vyr::intrusive_ptr<vyr::IIO> stream);

namespace authenticode {

/// Turns many small reads into one read of the source for each window.
vyr::result_t CreateBufferedStreamReader(vyr::ITracer* tracer, IStreamReader* source,
                                         vyr::intrusive_ptr<IStreamReader>& reader, std::uint32_t windowSize);

} // namespace authenticode

namespace detail {

/// Lives on the stack, so references to it are not counted.
class MemoryStreamReader final : public IStreamReader
{
public:
    explicit MemoryStreamReader(vyr::ByteRange bytes) noexcept : bytes_(bytes) {}

    std::uint32_t AddRef() noexcept override { return 0; }
    std::uint32_t Release() noexcept override { return 0; }
    vyr::result_t QueryInterface(vyr::iid_t iid, void** out) noexcept override;

    std::uint64_t GetSize() override { return bytes_.size(); }
    std::uint32_t Read(std::uint64_t position, void* buffer, std::uint32_t size) override;

private:
    vyr::ByteRange bytes_;
};

} // namespace detail
} // namespace filesystem_services
