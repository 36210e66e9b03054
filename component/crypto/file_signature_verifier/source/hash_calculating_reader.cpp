/*
 * Hashes a stream in order through one window in memory, while callers read blocks from it or
 * leave ranges out of the hash. Reading a block only fills the window; its bytes reach the holder
 * when a later call moves past them, so the last block stays unhashed until a call such as
 * AddRestToHash. The sum of windowPosition_ and windowHashed_ is the offset up to which the stream
 * is dealt with.
 */
#include "hash_calculating_reader.h"

#include <vyr/framework.h>

#include <algorithm>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

constexpr std::uint64_t kEndOfFile = UINT64_MAX;

} // namespace

HashCalculator::HashCalculator(vyr::ITracer* tracer, IStreamReader* source, HashCalculatorHolder& holder,
                               CoveredSightings* sightings)
    : tracer_(tracer), source_(source), holder_(holder), sightings_(sightings), streamSize_(source->GetSize())
{}

vyr::result_t HashCalculator::AddRestToHash()
{
    // A read that gives no bytes comes back as errInvalidState, which counts here as the end of
    // the stream.
    const vyr::result_t result = AddToHashUpToOffset(kEndOfFile);
    return result == vyr::errInvalidState ? vyr::sOK : result;
}

vyr::result_t HashCalculator::AddToHashUpToOffsetAndSkip(std::uint64_t offset, std::uint64_t size)
{
    VYR_PASS_IF_FAILED(AddToHashUpToOffset(offset));
    // Either branch moves the dealt-with offset past the skipped bytes without handing them to the
    // holder.
    if (size < GetBufferSize())
        windowHashed_ += static_cast<std::uint32_t>(size);
    else
        MoveEmptyWindowTo(windowPosition_ + windowHashed_ + size);
    return vyr::sOK;
}

vyr::result_t HashCalculator::ReadNextBlock(std::uint64_t offset, std::uint64_t& remaining)
{
    VYR_PASS_IF_FAILED(AddToHashUpToOffset(offset));
    MoveEmptyWindowTo(offset);
    return ReadNextWindow(remaining);
}

vyr::result_t HashCalculator::ReadToBuffer(std::uint64_t offset, std::uint32_t size)
{
    VYR_PASS_IF_FAILED(AddToHashUpToOffset(offset));
    MoveEmptyWindowTo(offset);
    VYR_PASS_IF_FAILED(ReadWindow(size));
    return windowSize_ < size ? vyr::errLessThan : vyr::sOK;
}

vyr::result_t HashCalculator::ReadWithoutHashing(std::uint64_t offset, vyr::MutableByteRange buffer)
{
    auto size = static_cast<std::uint32_t>(buffer.size());
    VYR_PASS_IF_FAILED(ReadFromSource(offset, buffer.data(), size));
    return size < buffer.size() ? vyr::errLessThan : vyr::sOK;
}

vyr::result_t HashCalculator::AddToHashUpToOffset(std::uint64_t target)
{
    if (target == kEndOfFile)
        target = streamSize_;
    if (target <= windowPosition_ + windowHashed_)
        return vyr::sOK;
    // The target lies inside the window, so the bytes behind it stay there unhashed for a later
    // call.
    if (target < windowPosition_ + windowSize_)
        return HashWindowUpTo(static_cast<std::uint32_t>(target - windowPosition_));

    // With a window of 0 to 100, a target of 250 and reads of 100 bytes, this hashes up to 100,
    // 200 and 250, then leaves an empty window at 250.
    for (;;)
    {
        VYR_PASS_IF_FAILED(HashWindowUpTo(windowSize_));
        // Without hash ids there is nothing to compute, so the window jumps to the target and the
        // bytes between are not read.
        MoveEmptyWindowTo(holder_.HasHashIds() ? windowPosition_ + windowSize_ : target);
        std::uint64_t remaining = target - windowPosition_;
        if (remaining == 0)
            return vyr::sOK;
        VYR_RETURN_IF_FAILED(tracer_, ReadNextWindow(remaining));
    }
}

vyr::result_t HashCalculator::ReadFromSource(std::uint64_t position, std::uint8_t* buffer, std::uint32_t& size)
{
    size = source_->Read(position, buffer, size);
    if (size == 0)
        VYR_RETURN_RESULT(tracer_, vyr::errInvalidState);
    return vyr::sOK;
}

vyr::result_t HashCalculator::ReadWindow(std::uint32_t size)
{
    if (buffer_.size() < size)
        buffer_.resize(size);
    VYR_PASS_IF_FAILED(ReadFromSource(windowPosition_, buffer_.data(), size));
    windowSize_ = size;
    return vyr::sOK;
}

vyr::result_t HashCalculator::ReadNextWindow(std::uint64_t& remaining)
{
    VYR_PASS_IF_FAILED(ReadWindow(static_cast<std::uint32_t>(std::min<std::uint64_t>(remaining, kHashWindowSize))));
    // The source may give less than was asked for, so only what arrived is taken off.
    remaining -= windowSize_;
    return vyr::sOK;
}

vyr::result_t HashCalculator::HashWindowUpTo(std::uint32_t end)
{
    if (end > windowHashed_)
    {
        const vyr::ByteRange block = GetBuffer().subspan(windowHashed_, end - windowHashed_);
        VYR_RETURN_IF_FAILED(tracer_, holder_.HashNextBlock(block));
        // Sees just the blocks that the holder has accepted, at their stream offsets.
        if (sightings_)
            sightings_->See(windowPosition_ + windowHashed_, block);
    }
    windowHashed_ = end;
    return vyr::sOK;
}

void HashCalculator::MoveEmptyWindowTo(std::uint64_t position) noexcept
{
    windowPosition_ = position;
    windowHashed_ = 0;
    windowSize_ = 0;
}

} // namespace filesystem_services::file_signature_verifier::detail
