// What one verification is asked.
#pragma once

#include "chain_validation.h"

namespace crypto::qel {

struct QelVerificationContext
{
    const QelVerifier& verifier;
    ByteSpan purpose; ///< Empty for any.
    QelChainKind mode;
    QelResultHandler& handler;
};

} // namespace crypto::qel
