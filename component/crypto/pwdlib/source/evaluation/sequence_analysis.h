// Finding the sequences that an attacker could recognise at one position of a password.
#pragma once

#include "evaluation/char_info.h"
#include "evaluation/evaluation_result.h"

namespace crypto::pwdlib::impl {

struct AnalysisContext
{
    uint32_t position;
    Symbols suffix;       ///< From the position to the end of the password.
    double bitsPerSymbol; ///< Of the whole password's alphabet.
    Sequences& store;     ///< The cheapest candidate of each count, by ascending count.
};

/// Proposes the keyboard, well-known and repeated sequences that start at the context's position.
void AnalysePosition(const AnalysisContext& context);

/// Proposes the next `count` symbols as one sequence. Of two that cost the same the earlier one stays.
void AddCandidate(const AnalysisContext& context, SequencePattern pattern, size_t count, double sequenceEntropy,
                  uint32_t repetitions = 1);

} // namespace crypto::pwdlib::impl
