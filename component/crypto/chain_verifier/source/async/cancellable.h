// Something under way that can be told to stop.
#pragma once

#include <vyr/object.h>

namespace crypto::chain_verifier {

struct ICancellable : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x39566191;

    virtual void Cancel() = 0;
};

} // namespace crypto::chain_verifier
