// The reader through which a format processor walks a file once, front to back, feeding its digests on the way.
#pragma once

#include "hash_calculator_holder.h"
#include "stream_reading.h"
#include "uncovered_room/covered_sightings.h"

namespace filesystem_services {

namespace file_signature_verifier::detail {

/// Every byte before the hash position has been hashed or passed over. The window holds bytes that were read for the
/// processor; they are hashed when the position moves past them. A read of nothing gives errInvalidState, a short one
/// errLessThan.
struct IHashCalculatingReader
{
    /// The bytes of the window from the hash position on.
    virtual std::uint32_t GetBufferSize() const = 0;
    /// The whole window, valid until the next one is read.
    virtual vyr::ByteRange GetBuffer() const = 0;
    virtual std::uint64_t GetSize() const = 0;
    virtual std::uint64_t GetBufferPosition() const = 0;
    virtual HashCalculatorHolder& GetHashCalculatorHolder() = 0;
    /// For reading without hashing.
    virtual IStreamReader* GetSourceReader() = 0;
    virtual void ExcludeAllHashes() = 0;
    virtual void ExcludeAllContentHashes() = 0;

    virtual vyr::result_t AddRestToHash() = 0;
    /// Leaves `size` bytes at `offset` out of the digests.
    virtual vyr::result_t AddToHashUpToOffsetAndSkip(std::uint64_t offset, std::uint64_t size) = 0;
    /// Hashes up to `offset` and reads a window of at most `remaining` bytes there, which it deducts.
    virtual vyr::result_t ReadNextBlock(std::uint64_t offset, std::uint64_t& remaining) = 0;
    /// Hashes up to `offset`, which must not lie behind the hash position, and reads `size` bytes there as the window.
    virtual vyr::result_t ReadToBuffer(std::uint64_t offset, std::uint32_t size) = 0;
    virtual vyr::result_t ReadWithoutHashing(std::uint64_t offset, vyr::MutableByteRange buffer) = 0;
    /// Does nothing for a target behind the hash position, and reads nothing when no digest is wanted any more.
    virtual vyr::result_t AddToHashUpToOffset(std::uint64_t target) = 0;

protected:
    ~IHashCalculatingReader() = default;
};

/// Must not outlive the holder, nor the sightings, which see each run of the file's bytes that it hashes.
class HashCalculator final : public IHashCalculatingReader
{
public:
    HashCalculator(vyr::ITracer* tracer, IStreamReader* source, HashCalculatorHolder& holder,
                   CoveredSightings* sightings = nullptr);
    HashCalculator(const HashCalculator&) = delete;
    HashCalculator& operator=(const HashCalculator&) = delete;

    std::uint32_t GetBufferSize() const override { return windowSize_ - windowHashed_; }
    vyr::ByteRange GetBuffer() const override { return {buffer_.data(), windowSize_}; }
    std::uint64_t GetSize() const override { return streamSize_; }
    std::uint64_t GetBufferPosition() const override { return windowPosition_; }
    HashCalculatorHolder& GetHashCalculatorHolder() override { return holder_; }
    IStreamReader* GetSourceReader() override { return source_.get(); }
    void ExcludeAllHashes() override { holder_.ExcludeAllHashes(); }
    void ExcludeAllContentHashes() override { holder_.ExcludeAllContentHashes(); }

    vyr::result_t AddRestToHash() override;
    vyr::result_t AddToHashUpToOffsetAndSkip(std::uint64_t offset, std::uint64_t size) override;
    vyr::result_t ReadNextBlock(std::uint64_t offset, std::uint64_t& remaining) override;
    vyr::result_t ReadToBuffer(std::uint64_t offset, std::uint32_t size) override;
    vyr::result_t ReadWithoutHashing(std::uint64_t offset, vyr::MutableByteRange buffer) override;
    vyr::result_t AddToHashUpToOffset(std::uint64_t target) override;

private:
    vyr::result_t ReadFromSource(std::uint64_t position, std::uint8_t* buffer, std::uint32_t& size);
    vyr::result_t ReadWindow(std::uint32_t size);
    vyr::result_t ReadNextWindow(std::uint64_t& remaining);
    vyr::result_t HashWindowUpTo(std::uint32_t end);
    void MoveEmptyWindowTo(std::uint64_t position) noexcept;

    vyr::TracerHolder tracer_;
    vyr::intrusive_ptr<IStreamReader> source_;
    HashCalculatorHolder& holder_;
    CoveredSightings* sightings_;
    vyr::WindowBytes buffer_;
    std::uint64_t windowPosition_ = 0;
    std::uint32_t windowHashed_ = 0;
    std::uint32_t windowSize_ = 0;
    std::uint64_t streamSize_;
};

} // namespace file_signature_verifier::detail

using file_signature_verifier::detail::IHashCalculatingReader;

} // namespace filesystem_services
