// Random bytes one at a time, fetched in blocks to keep the calls into the cryptographic library few.
#pragma once

#include "internal_interfaces.h"

#include <vyr/exception.h>

namespace crypto::pwdlib {

class RandomByteEngine
{
public:
    explicit RandomByteEngine(IInternalRandomNumberGenerator* source) : source_(source) {}

    static constexpr uint8_t min() noexcept { return 0; }
    static constexpr uint8_t max() noexcept { return UINT8_MAX; }

    /// Throws CheckResultFailedException with the code of a failing source.
    uint8_t operator()()
    {
        if (position_ == kBlockSize)
        {
            // Only sOK promises that the block was written: any other answer, sFalse too, would hand out stale bytes.
            const vyr::result_t result = source_->GenerateRandomBytes(kBlockSize, buffer_);
            VYR_CHECK_RESULT(result == vyr::sOK || vyr::FAILED(result) ? result : vyr::errInvalidResult);
            position_ = 0;
        }
        return buffer_[position_++];
    }

private:
    static constexpr uint32_t kBlockSize = 16;

    vyr::intrusive_ptr<IInternalRandomNumberGenerator> source_;
    uint8_t buffer_[kBlockSize] = {};
    uint32_t position_ = kBlockSize;
};

} // namespace crypto::pwdlib
