// The cheapest way to cut a password into sequences: a shortest path over the positions between its symbols.
#pragma once

#include "evaluation/char_info.h"
#include "evaluation/evaluation_result.h"

namespace crypto::pwdlib::impl {

/// The byte lengths of the sequences are left at 0. No symbols give one sequence of the kind Invalid.
EvaluationResult GetScores(Symbols symbols);

} // namespace crypto::pwdlib::impl
