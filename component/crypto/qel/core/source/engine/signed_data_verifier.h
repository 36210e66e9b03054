// Verifies the signers of one SignedData, each with its chain and with the RFC 3161 timestamp that it must carry.
#pragma once

#include "verification_sink.h"

namespace crypto::qel {

/// Runs between BeginSignedData and EndSignedData of the sink, which receives the findings.
QelResult QelVerifySignedData(QelVerificationSink& sink, const QelSignedData& signedData);

} // namespace crypto::qel
