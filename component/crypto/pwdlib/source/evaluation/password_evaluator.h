// The evaluator's engine: from the bytes of a password to its cheapest chain of sequences.
#pragma once

#include "evaluation/char_info.h"
#include "evaluation/evaluation_result.h"

#include <vyr/tracer.h>

namespace crypto::pwdlib::impl {

class PasswordEvaluator
{
public:
    explicit PasswordEvaluator(vyr::TracerHolder tracer) : tracer_(std::move(tracer)) {}

    /// Writes `result` only on success.
    vyr::result_t CheckEntropy(vyr::ByteRange utf8, EvaluationResult& result) const;

private:
    vyr::result_t CheckFormAndLength(vyr::ByteRange utf8) const;
    vyr::result_t PrepareForCalculate(vyr::ByteRange utf8, CharInfos& symbols) const;
    vyr::result_t MeasureChain(Symbols symbols, size_t byteCount, Sequences& chain) const;

    vyr::TracerHolder tracer_;
    SymbolClassifier classifier_;
};

} // namespace crypto::pwdlib::impl
