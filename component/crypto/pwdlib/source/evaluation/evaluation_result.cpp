#include "evaluation/evaluation_result.h"

namespace crypto::pwdlib::impl {

namespace {

using vyr::text::dec_value;

constexpr uint16_t kFieldDigits = 2;
constexpr uint16_t kTotalDigits = 3;
constexpr uint32_t kPatternWidth = 19;

/// 012.5000000
vyr::string_t Bits(double entropy)
{
    constexpr uint16_t kDecimals = 7;
    vyr::string_t text = vyr::Format(vyr::text::fixed_value(entropy, kTotalDigits, kDecimals));
    std::replace(text.begin(), text.end(), ' ', '0');
    return text;
}

void PrintPattern(vyr::TextStream& stream, SequencePattern pattern)
{
    constexpr auto kColumn = vyr::text::format_spec(kPatternWidth, ' ').set_alignment(vyr::text::alignment::left);
    if (const char* name = GetPatternName(pattern))
        stream << vyr::text::format_value(name, kColumn);
    else
        stream << "UNKNOWN (" << vyr::text::format_hex8(pattern) << ')';
}

void PrintSequence(vyr::TextStream& stream, const InternalSequence& sequence)
{
    stream << " {begin=" << dec_value(sequence.begin, kFieldDigits)
           << ", count=" << dec_value(sequence.count, kFieldDigits)
           << ", length=" << dec_value(sequence.length, kFieldDigits)
           << ", sequenceEntropy=" << Bits(sequence.sequenceEntropy) << ", entropy=" << Bits(sequence.entropy)
           << ", repeatedSubsequenceCount=" << dec_value(sequence.repeatedSubsequenceCount, kFieldDigits)
           << ", pattern=";
    PrintPattern(stream, sequence.pattern);
    stream << '}';
}

} // namespace

vyr::TextStream& operator<<(vyr::TextStream& stream, const EvaluationResult& result)
{
    stream << "RESULT entropy=" << Bits(result.entropy) << ", RESULT paths  =[";
    InternalSequence total;
    for (size_t index = 0; index < result.paths.size(); ++index)
    {
        const InternalSequence& sequence = result.paths[index];
        PrintSequence(stream << "\n\t\t#" << dec_value(index, kFieldDigits), sequence);
        if (sequence.begin != total.count)
        {
            stream << " **** WARNING: Value of 'begin' is invalid - it does not equal to sum of counts from all "
                      "previous sequences!";
        }
        total.sequenceEntropy += sequence.sequenceEntropy;
        total.entropy += sequence.entropy;
        total.length += sequence.length;
        total.count += sequence.count;
    }
    return stream << "\n\t] totalSequenceEntropy=" << Bits(total.sequenceEntropy)
                  << ", totalEntropy=" << Bits(total.entropy)
                  << ", totalLength=" << dec_value(total.length, kTotalDigits)
                  << ", totalCount=" << dec_value(total.count, kTotalDigits);
}

} // namespace crypto::pwdlib::impl
