#include "evaluation/sequence_analysis.h"

#include "common/checked_uint32.h"

#include <cmath>

namespace crypto::pwdlib::impl {

namespace {

constexpr size_t kMinRun = 3;
constexpr size_t kMinRepeatedBlock = 2;
constexpr int64_t kMaxWellKnownStep = 5;
constexpr vyr::string_view kObviousStarts = "aAzZ019";

/// Inside a password an attacker has to guess the place of a sequence too.
constexpr double kInnerSequenceBits = 2.0;

/// How far, from the first symbol on, each symbol follows from the one before it.
template <class Follows>
size_t RunLength(Symbols symbols, Follows follows)
{
    size_t length = 1;
    while (length < symbols.size() && follows(symbols[length - 1], symbols[length]))
        ++length;
    return length;
}

bool IsSameSymbol(const CharInfo& left, const CharInfo& right)
{
    return left.codePoint == right.codePoint;
}

/// Proposes the block of the next `count` symbols twice, three times and so on, for as long as it repeats.
void AddRepetitions(const AnalysisContext& context, SequencePattern pattern, size_t count, double blockEntropy)
{
    const Symbols block = context.suffix.first(count);
    for (uint32_t times = 2; times * count <= context.suffix.size(); ++times)
    {
        if (!std::equal(block.begin(), block.end(), context.suffix.offset((times - 1) * count), IsSameSymbol))
            break;
        AddCandidate(context, pattern, times * count, std::log2(times) + blockEntropy, times);
    }
}

void AddWithRepetitions(const AnalysisContext& context, SequencePattern pattern, size_t count, double entropy)
{
    AddRepetitions(context, pattern, count, entropy);
    AddCandidate(context, pattern, count, entropy);
}

void FindKeyboardSequences(const AnalysisContext& context)
{
    const Symbols run = context.suffix.first(RunLength(context.suffix, [](const CharInfo& last, const CharInfo& next) {
        return last.neighbours.find(next.key) != vyr::string_view::npos;
    }));

    // While Shift stays as it is, only half of a key's neighbours can follow it.
    vyr::vector_t<double> entropyOfCount(run.size() + 1);
    double mixedEntropy = context.bitsPerSymbol;
    double steadyEntropy = context.bitsPerSymbol;
    bool mixed = false;
    for (size_t next = 1; next < run.size(); ++next)
    {
        const auto neighbours = static_cast<double>(run[next - 1].neighbours.size());
        mixedEntropy += std::log2(neighbours);
        steadyEntropy += std::log2(neighbours / 2);
        mixed = mixed || run[next].shifted != run.front().shifted;
        entropyOfCount[next + 1] = mixed ? mixedEntropy : steadyEntropy;
    }

    for (size_t count = run.size(); count >= kMinRun; --count)
        AddWithRepetitions(context, SequencePattern::KeyboardSequence, count, entropyOfCount[count]);
}

double WellKnownStartCost(Symbols run)
{
    const CharInfo& first = run.front();
    const bool obvious = first.utf8Length == 1 ? kObviousStarts.find(first.key) != vyr::string_view::npos
                                               : first.position == 0 || first.position == first.alphabet.size - 1;
    const bool descending = first.position > run[1].position;
    return (obvious ? 1.0 : std::log2(AlphabetSize(run))) + (descending ? 1.0 : 0.0);
}

/// Runs with a constant step through the digits or the letters of one script: abc, 9753, aCe.
void FindWellKnownSequences(const AnalysisContext& context)
{
    const Symbols symbols = context.suffix;
    if (symbols.size() < kMinRun || symbols.front().symbolClass == kOtherClass)
        return;
    const auto stepOf = [](const CharInfo& last, const CharInfo& next) {
        return int64_t{next.position} - last.position;
    };
    const int64_t step = stepOf(symbols[0], symbols[1]);
    if (step == 0 || std::abs(step) > kMaxWellKnownStep)
        return;

    const size_t length = RunLength(symbols, [&](const CharInfo& last, const CharInfo& next) {
        return next.symbolClass == last.symbolClass && stepOf(last, next) == step;
    });
    for (size_t count = length; count >= kMinRun; --count)
    {
        AddWithRepetitions(context, SequencePattern::WellKnownSequence, count,
                           std::log2(count) + WellKnownStartCost(symbols.first(count)));
    }
}

void FindRepeatedSymbols(const AnalysisContext& context)
{
    const uint32_t alphabetSize = context.suffix.front().alphabet.size;
    for (size_t count = RunLength(context.suffix, IsSameSymbol); count >= kMinRun; --count)
        AddCandidate(context, SequencePattern::RepeatedSymbol, count, std::log2(count * alphabetSize));
}

void FindRepeatedSubsequences(const AnalysisContext& context)
{
    for (size_t count = context.suffix.size() / 2; count >= kMinRepeatedBlock; --count)
    {
        const double entropy = static_cast<double>(count) * std::log2(AlphabetSize(context.suffix.first(count)));
        AddRepetitions(context, SequencePattern::RepeatedSubsequence, count, entropy);
    }
}

} // namespace

void AnalysePosition(const AnalysisContext& context)
{
    FindKeyboardSequences(context);
    FindWellKnownSequences(context);
    FindRepeatedSymbols(context);
    FindRepeatedSubsequences(context);
}

void AddCandidate(const AnalysisContext& context, SequencePattern pattern, size_t count, double sequenceEntropy,
                  uint32_t repetitions)
{
    const bool inner =
        context.position != 0 && count != context.suffix.size() && pattern != SequencePattern::GoodSequence;
    const InternalSequence candidate{{pattern, 0, repetitions, sequenceEntropy + (inner ? kInnerSequenceBits : 0.0)},
                                     context.position,
                                     CheckedUint32(count).Value(),
                                     sequenceEntropy};

    InternalSequence* const place =
        std::partition_point(context.store.begin(), context.store.end(),
                             [count](const InternalSequence& kept) { return kept.count < count; });
    if (place == context.store.end() || place->count != count)
        context.store.insert(place, candidate);
    else if (candidate.entropy < place->entropy)
        *place = candidate;
}

} // namespace crypto::pwdlib::impl
