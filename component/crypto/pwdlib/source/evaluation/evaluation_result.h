// A rated password as the evaluator itself sees it.
#pragma once

#include <crypto/pwdlib/password_evaluator.h>
#include <vyr/format.h>

namespace crypto::pwdlib::impl {

struct InternalSequence : Sequence
{
    uint32_t begin = 0; ///< In symbols, like `count`.
    uint32_t count = 0;
    double sequenceEntropy = 0.0; ///< Of the sequence alone; `entropy` also pays for its place in the password.
};

using Sequences = vyr::vector_t<InternalSequence>;

struct EvaluationResult
{
    Sequences paths;
    double entropy = 0.0;
};

/// One line for each sequence. It shows the kinds and lengths, never a symbol.
vyr::TextStream& operator<<(vyr::TextStream& stream, const EvaluationResult& result);

} // namespace crypto::pwdlib::impl
