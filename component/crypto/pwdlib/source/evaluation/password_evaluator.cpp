#include "evaluation/password_evaluator.h"

#include "common/checked_uint32.h"
#include "common/password_complexity_utils.h"
#include "evaluation/entropy_scoring.h"

#include <vyr/framework.h>

namespace crypto::pwdlib::impl {

vyr::result_t PasswordEvaluator::CheckEntropy(vyr::ByteRange utf8, EvaluationResult& result) const
{
    CharInfos char_info;
    VYR_RETURN_IF_CHECK_FAILED(tracer_, PrepareForCalculate(utf8, char_info));

    EvaluationResult scored = GetScores(char_info);
    VYR_PASS_IF_FAILED(MeasureChain(char_info, utf8.size(), scored.paths));
    result = std::move(scored);
    return vyr::sOK;
}

/// Stores nothing, so that a huge input costs no memory before it is refused.
vyr::result_t PasswordEvaluator::CheckFormAndLength(vyr::ByteRange utf8) const
{
    size_t count = 0;
    for (; !utf8.empty(); ++count)
    {
        if (!TakeUtf8Symbol(utf8))
            VYR_RETURN(tracer_, errInvalidSymbol, " Invalid Utf8 symbol index=" << count);
    }
    if (count > kMaxPasswordLength)
        VYR_RETURN(tracer_, errPasswordTooLong,
                   " Maximal limit of evaluated password is exceeded!" << AboveMaxLength(count));
    return vyr::sOK;
}

vyr::result_t PasswordEvaluator::PrepareForCalculate(vyr::ByteRange utf8, CharInfos& symbols) const
{
    symbols.clear();
    if (utf8.empty())
        VYR_RETURN(tracer_, vyr::sOK);
    VYR_PASS_IF_FAILED(CheckFormAndLength(utf8));

    symbols.reserve(std::min<size_t>(utf8.size(), kMaxPasswordLength));
    while (!utf8.empty())
    {
        const size_t bytesLeft = utf8.size();
        const char32_t codePoint = TakeUtf8Symbol(utf8).value();
        const size_t shortestForm = Utf8LengthOfCodePoint(codePoint);
        if (shortestForm == 0)
        {
            VYR_RETURN(tracer_, errInvalidSymbol,
                       " Invalid Utf32 symbol " << vyr::text::format_hex8(codePoint) << ", index = " << symbols.size());
        }
        if (bytesLeft - utf8.size() != shortestForm)
            VYR_RETURN(tracer_, errInvalidSymbol, " Invalid Utf8 symbol index=" << symbols.size());
        symbols.push_back(classifier_.Classify(codePoint));
    }
    return vyr::sOK;
}

/// Gives each sequence its length in bytes, and makes sure that together they cover the password exactly.
vyr::result_t PasswordEvaluator::MeasureChain(Symbols symbols, size_t byteCount, Sequences& chain) const
{
    CheckedUint32 totalCount;
    CheckedUint32 totalLength;
    for (InternalSequence& sequence : chain)
    {
        if (totalCount != sequence.begin)
        {
            VYR_RETURN(
                tracer_, vyr::errInvalidResult,
                "Calculated begin of sequence (sum of all previous sequences) does not match to expected: actual="
                    << totalCount.Value() << ", expected=" << sequence.begin << ", sequence #"
                    << &sequence - chain.data());
        }
        CheckedUint32 length;
        for (const CharInfo& symbol : symbols.subspan(sequence.begin, sequence.count))
            length += symbol.utf8Length;
        sequence.length = length.Value();
        totalLength += length;
        totalCount += sequence.count;
    }

    if (totalCount != symbols.size())
    {
        VYR_RETURN(tracer_, vyr::errInvalidResult,
                   "Calculated total count in symbols (sum of all sequences) does not match to expected: actual="
                       << totalCount.Value() << ", expected=" << symbols.size());
    }
    if (totalLength != byteCount)
    {
        VYR_RETURN(tracer_, vyr::errInvalidResult,
                   "Calculated total length in bytes (sum of all sequences) does not match to expected: actual="
                       << totalLength.Value() << ", expected=" << byteCount);
    }
    return vyr::sOK;
}

} // namespace crypto::pwdlib::impl
