#include "common/password_complexity_utils.h"

#include "common/checked_uint32.h"

#include <crypto/pwdlib/result_code.h>
#include <vyr/framework.h>

#include <unordered_map>

namespace crypto::pwdlib::impl {

namespace {

/// The longest sequence that the decoder takes, that of the first form of UTF-8: a group that would hold more than
/// kMaxGroupSymbols symbols even at this length each is refused before it is decoded.
constexpr size_t kMaxSymbolBytes = 6;
constexpr uint32_t kMinAlphabetSize = 2;

/// Takes the groups of one request in order and keeps their totals.
class GroupPreparer
{
public:
    GroupPreparer(const vyr::TracerHolder& tracer, const PasswordRequirements& request)
        : tracer_(tracer), request_(request)
    {}

    vyr::result_t Prepare(size_t index, Utf32Groups& out);
    vyr::result_t CheckTotals() const;

private:
    vyr::result_t CheckCounts(const SymbolGroup& group, size_t index) const;
    vyr::result_t DecodeSymbols(const SymbolGroup& group, size_t index, CodePoints& symbols) const;
    vyr::result_t ClaimSymbols(const CodePoints& symbols, size_t index);

    const vyr::TracerHolder& tracer_;
    const PasswordRequirements& request_;
    std::unordered_map<char32_t, size_t> groupOfSymbol_;
    CheckedUint32 totalMin_;
    CheckedUint32 totalMax_;
    CheckedUint32 alphabetSize_;
    bool unbounded_ = false;
};

vyr::result_t GroupPreparer::Prepare(size_t index, Utf32Groups& out)
{
    const SymbolGroup& group = request_.groups[index];
    CodePoints symbols;
    VYR_PASS_IF_FAILED(CheckCounts(group, index));
    VYR_PASS_IF_FAILED(DecodeSymbols(group, index, symbols));
    VYR_PASS_IF_FAILED(ClaimSymbols(symbols, index));

    totalMin_ += group.minCount;
    if (group.maxCount == kUnboundedCount)
        unbounded_ = true;
    else
        totalMax_ += group.maxCount;
    alphabetSize_ += symbols.size();
    // Copied, not moved: a copy has no spare capacity.
    out.push_back({group.minCount, group.maxCount, symbols});
    return vyr::sOK;
}

vyr::result_t GroupPreparer::CheckTotals() const
{
    if (alphabetSize_ < kMinAlphabetSize)
        VYR_RETURN(tracer_, errAlphabetTooSmall, " Total Alphabet Size=" << alphabetSize_.Value());
    if (!unbounded_ && totalMax_ < request_.maxLength)
        VYR_RETURN(tracer_, errMaxCountsBelowMaxLength, " Total maximal length=" << totalMax_.Value());
    return vyr::sOK;
}

vyr::result_t GroupPreparer::CheckCounts(const SymbolGroup& group, size_t index) const
{
    if (group.minCount > group.maxCount)
        VYR_RETURN(tracer_, errMinCountAboveMaxCount, " group index=" << index);
    if (group.maxCount == 0)
        VYR_RETURN(tracer_, errZeroMaxCount, " group index=" << index);
    if (group.symbols.empty())
        VYR_RETURN(tracer_, errEmptyGroup, " group index=" << index);
    if (const size_t fewest = group.symbols.size() / kMaxSymbolBytes; fewest > kMaxGroupSymbols)
        VYR_RETURN(tracer_, errTooManySymbols, " group index=" << index << " approximate item.symbols.size=" << fewest);
    if (const uint32_t total = (totalMin_ + group.minCount).Value(); total > request_.minLength)
        VYR_RETURN(tracer_, errMinCountsAboveMinLength, " Total minimal length=" << total << " group index=" << index);
    return vyr::sOK;
}

vyr::result_t GroupPreparer::DecodeSymbols(const SymbolGroup& group, size_t index, CodePoints& symbols) const
{
    if (!Utf8ToUtf32(vyr::AsBytes(group.symbols), symbols))
        VYR_RETURN(tracer_, errInvalidSymbol,
                   " group index=" << index << ", invalid utf8 symbol index=" << symbols.size());
    if (symbols.size() > kMaxGroupSymbols)
        VYR_RETURN(tracer_, errTooManySymbols, " group index=" << index << ", item.symbols.size=" << symbols.size());

    std::sort(symbols.begin(), symbols.end());
    if (const char32_t* twice = std::adjacent_find(symbols.begin(), symbols.end()); twice != symbols.end())
    {
        VYR_RETURN(tracer_, errDuplicateSymbol,
                   " group index=" << index << ", duplicate utf32 symbol=" << vyr::text::format_hex8(*twice));
    }
    return vyr::sOK;
}

/// Of the symbols that are taken already, the smallest one of the earliest group is reported.
vyr::result_t GroupPreparer::ClaimSymbols(const CodePoints& symbols, size_t index)
{
    size_t earliest = index;
    char32_t taken = 0;
    for (const char32_t symbol : symbols)
    {
        if (const size_t owner = groupOfSymbol_.try_emplace(symbol, index).first->second; owner < earliest)
        {
            earliest = owner;
            taken = symbol;
        }
    }
    if (earliest != index)
    {
        VYR_RETURN(tracer_, errSymbolInEarlierGroup,
                   " group index=" << index << ", utf32 symbol=" << vyr::text::format_hex8(taken)
                                   << ", existed in group index=" << earliest);
    }
    return vyr::sOK;
}

} // namespace

vyr::result_t ValidateAndPrepareUtf32Groups(const vyr::TracerHolder& tracer, const PasswordRequirements& request,
                                            Utf32Groups& out)
{
    VYR_TRACE_BEGIN(tracer, Debug);
    if (request.groups.empty())
        VYR_RETURN(tracer, errNoGroups);
    if (request.groups.size() > kMaxGroups)
        VYR_RETURN(tracer, errTooManyGroups, " groups.size=" << request.groups.size());
    if (request.minLength == 0)
        VYR_RETURN(tracer, errZeroMinLength);
    if (request.minLength > request.maxLength)
        VYR_RETURN(tracer, errMinLengthAboveMaxLength, " min=" << request.minLength << ", max=" << request.maxLength);

    out.reserve(request.groups.size());
    GroupPreparer preparer(tracer, request);
    for (size_t index = 0; index < request.groups.size(); ++index)
        VYR_PASS_IF_FAILED(preparer.Prepare(index, out));
    VYR_PASS_IF_FAILED(preparer.CheckTotals());
    VYR_RETURN(tracer, vyr::sOK);
}

vyr::result_t CheckGroupCountLimits(const vyr::TracerHolder& tracer, const PasswordRequirements& request)
{
    constexpr char kTooMany[] = " count of required symbols exceeds maximal password length!";
    for (size_t index = 0; index < request.groups.size(); ++index)
    {
        const SymbolGroup& group = request.groups[index];
        if (group.minCount > kMaxPasswordLength)
        {
            VYR_RETURN(tracer, vyr::errInvalidArgument,
                       " group index=" << index << ", Minimal" << kTooMany << AboveMaxLength(group.minCount));
        }
        if (group.maxCount != kUnboundedCount && group.maxCount > kMaxPasswordLength)
        {
            VYR_RETURN(tracer, vyr::errInvalidArgument,
                       " group index=" << index << ", Maximal" << kTooMany << AboveMaxLength(group.maxCount));
        }
    }
    return vyr::sOK;
}

vyr::TextStream& operator<<(vyr::TextStream& stream, const ExceededLimit& limit)
{
    return stream << " Max=" << limit.max << ", Actual=" << limit.actual;
}

} // namespace crypto::pwdlib::impl
