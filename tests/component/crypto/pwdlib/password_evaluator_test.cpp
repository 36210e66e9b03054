/*
 * Tests the password evaluator in its two roles: describing a given password as a chain of
 * patterns with an entropy, and computing the bits of complexity that a policy allows. Evaluate
 * and Estimate write into the fixture's result and bits, which keep their values between calls, so
 * a test can see whether a failed call left them alone. Chain turns the result into short text for
 * comparison. Error details are looked up in the trace of the test host.
 */
#include <internal/pwdlib/class_factories.h>
#include <support/test_host.h>
#include <vyr/query_interface.h>
#include <vyr/text/encoding.h>

#include <gmock/gmock.h>

#include <cmath>

namespace crypto::pwdlib {
namespace {

using testing::HasSubstr;

constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz";
constexpr uint32_t kAny = kUnboundedCount;

/// `count` different symbols of three bytes each.
vyr::string_t Ideographs(char16_t count, char16_t skipped = 0)
{
    vyr::u16string_t symbols;
    // Counts up from U+4E00, where each code point takes three bytes in UTF-8. Ideographs(3, 3)
    // gives U+4E03 to U+4E05, so calls with different skips can yield groups that share no symbol.
    for (char16_t i = 0; i < count; ++i)
        symbols += static_cast<char16_t>(u'一' + skipped + i);
    return vyr::text::ToUtf8(symbols);
}

class PasswordEvaluation : public testing::Test
{
protected:
    vyr::result_t Evaluate(vyr::string_view password)
    {
        return evaluator->EvaluatePassword(vyr::AsBytes(password), result);
    }

    /// The sequences as "pattern:bytes*repetitions".
    std::string Chain() const
    {
        vyr::StringStream text;
        for (const Sequence& sequence : result.paths)
            text << GetPatternName(sequence.pattern) << ':' << sequence.length << '*'
                 << sequence.repeatedSubsequenceCount << ' ';
        // Cuts the space that follows the last sequence.
        return std::string(text.str().view().substr(0, text.str().size() - 1));
    }

    vyr::result_t Estimate(const PasswordRequirements& requirements)
    {
        return evaluator->EvaluateComplexity(requirements, bits);
    }

    // Declared before the evaluator, whose initializer already needs the host's context.
    test::TestHost host;
    const vyr::intrusive_ptr<IPasswordEvaluator> evaluator =
        vyr::QueryInterfaceOrThrow<IPasswordEvaluator>(CreatePasswordEvaluator(host.Context()));
    PasswordEvaluationResult result;
    // A negative start value that no count of passwords of one or more can give, so an unchanged
    // -1 shows that nothing was written.
    double bits = -1;
};

TEST_F(PasswordEvaluation, FindsTheCheapestDescription)
{
    const struct
    {
        // A view with its own length, so that the last row can carry a zero byte in the middle of
        // the password.
        vyr::string_view password;
        // The values are base-2 logarithms. "abc" has log2(6), and "abcabc" has log2(2) = 1 more
        // for two repetitions. "agm" equals log2(26 * 26 * 26) and "ababab" log2(26 * 26 * 3).
        // "QwErTy" costs 6 bits more than "qwerty", one for each letter.
        double entropy;
        // Lengths count bytes, not symbols: the three umlauts give 6, and the euro sign with the
        // emoji fills the 7 bytes of the last sequence in its row.
        const char* chain;
    } cases[] = {
        {"", 0, "Invalid:0*0"},
        {"abc", 2.5849625, "WellKnownSequence:3*1"},
        {"abcabc", 3.5849625, "WellKnownSequence:6*2"},
        {"fedcba", 8.2854022, "WellKnownSequence:6*1"},
        {"aCegi", 3.3219281, "WellKnownSequence:5*1"},
        {"agm", 14.1013192, "GoodSequence:3*1"},
        {"äöü", 2.5849625, "WellKnownSequence:6*1"},
        {"a0000a", 17.6617781, "GoodSequence:1*1 RepeatedSymbol:4*1 GoodSequence:1*1"},
        {"ababab", 10.9858419, "RepeatedSubsequence:6*3"},
        {"qwerty", 18.2517875, "KeyboardSequence:6*1"},
        {"QwErTy", 24.2517875, "KeyboardSequence:6*1"},
        {"йцукен", 18.5957419, "KeyboardSequence:12*1"},
        {"xcv bn", 18.1703554, "KeyboardSequence:6*1"},
        {"[]\\|", 14.8961432, "KeyboardSequence:3*1 GoodSequence:1*1"},
        {"x7qwer€😀", 46.8982251, "GoodSequence:2*1 KeyboardSequence:4*1 GoodSequence:7*1"},
        {{"a\0b", 3}, 17.6479291, "GoodSequence:3*1"},
    };
    for (const auto& expected : cases)
    {
        SCOPED_TRACE(expected.password);
        ASSERT_EQ(Evaluate(expected.password), vyr::sOK);
        // The table holds seven decimals, so the tolerance is one unit of the last place.
        EXPECT_NEAR(result.entropy, expected.entropy, 1e-7);
        EXPECT_EQ(Chain(), expected.chain);
    }
}

TEST_F(PasswordEvaluation, RefusesBadTextAndLeavesTheResult)
{
    // These 400 symbols take 1200 bytes and are accepted, while 401 bytes of "a" are refused
    // below: the limit counts symbols.
    ASSERT_EQ(Evaluate(Ideographs(400)), vyr::sOK);
    const std::string chain = Chain();

    EXPECT_EQ(Evaluate(std::string(401, 'a')), errPasswordTooLong);
    EXPECT_THAT(host.Trace(), HasSubstr(" Max=400, Actual=401"));
    // In turn: a lead byte without its continuation, a lone continuation byte, a cut sequence, a
    // byte that UTF-8 never uses, two overlong forms, a five-byte form, and an encoded surrogate.
    for (const char* bad :
         {"a\xC3(", "\x80", "\xE2\x82", "\xFE", "\xC0\x80", "\xE0\x82\xAC", "\xF8\x88\x80\x80\x80", "a\xED\xB0\x80"})
        EXPECT_EQ(Evaluate(bad), errInvalidSymbol) << testing::PrintToString(bad);
    // The surrogate U+DC00 follows one "a", so its index is 1.
    EXPECT_THAT(host.Trace(), HasSubstr(" Invalid Utf32 symbol 0x0000dc00, index = 1"));
    // The description of the 400 symbols must survive all the refusals.
    EXPECT_EQ(Chain(), chain);
}

TEST_F(PasswordEvaluation, TracesTheShapeButNotThePassword)
{
    ASSERT_EQ(Evaluate("uvwxyz"), vyr::sOK);
    EXPECT_THAT(host.Trace(), testing::StartsWith("pwdlib\t"));
    // 7.2854022 is log2(6 * 26), one bit less than the reversed run "fedcba" costs in the table
    // above.
    EXPECT_THAT(host.Trace(),
                HasSubstr("RESULT entropy=007.2854022, RESULT paths  =[\n\t\t#00 {begin=00, count=06, length=06, "
                          "sequenceEntropy=007.2854022, entropy=007.2854022, repeatedSubsequenceCount=01, "
                          "pattern=WellKnownSequence  }\n\t] totalSequenceEntropy=007.2854022, "
                          "totalEntropy=007.2854022, totalLength=006, totalCount=006"));
    EXPECT_THAT(host.Trace(), testing::Not(HasSubstr("uvw")));
}

TEST_F(PasswordEvaluation, ComplexityIsTheCountOfAllowedPasswords)
{
    constexpr uint32_t kLength = 6;
    // Maps each of the six symbols to its group: a and b to 0, c to 1, and d, e and f to 2.
    constexpr vyr::string_view kGroupOfSymbol = "001222";
    const PasswordRequirements policy{kLength, kLength, {{1, 2, "ab"}, {0, 1, "c"}, {2, kAny, "def"}}};

    size_t allowed = 0;
    // Counts by brute force. Each number below 6^6 = 46656 is read as six base-6 digits, one
    // symbol per digit, so every password of this length turns up exactly once.
    for (size_t password = 0; password < std::pow(kGroupOfSymbol.size(), kLength); ++password)
    {
        uint32_t counts[3] = {};
        for (size_t i = 0, rest = password; i < kLength; ++i, rest /= kGroupOfSymbol.size())
            ++counts[kGroupOfSymbol[rest % kGroupOfSymbol.size()] - '0'];
        // The same bounds as in the policy. They leave 2916 + 4860 + 4860 + 6480 = 19116
        // passwords, about 14.2 bits; a change to the policy must be repeated here.
        allowed += counts[0] >= 1 && counts[0] <= 2 && counts[1] <= 1 && counts[2] >= 2;
    }
    ASSERT_EQ(Estimate(policy), vyr::sOK);
    EXPECT_NEAR(bits, std::log2(allowed), 1e-9);
}

TEST_F(PasswordEvaluation, ComplexityOfTheLargestPolicies)
{
    PasswordRequirements manyGroups{20, 20, {}};
    // Skipping 3 * group symbols keeps the groups disjoint, as a symbol may not occur in two of
    // them. Together they hold 60 symbols without any effective bound, hence 60^20 passwords.
    for (char16_t group = 0; group < 20; ++group)
        manyGroups.groups.push_back({0, kAny, Ideographs(3, 3 * group)});
    ASSERT_EQ(Estimate(manyGroups), vyr::sOK);
    EXPECT_NEAR(bits, 20 * std::log2(60), 1e-9);

    // The large group could overflow a double, but the other group leaves it one place only.
    ASSERT_EQ(Estimate({170, 170, {{0, kAny, Ideographs(1000)}, {169, kAny, "a"}}}), vyr::sOK);
    // Either one of 1000 symbols stands in one of 170 places, or all places hold "a", which adds
    // the 1.
    EXPECT_NEAR(bits, std::log2(170 * 1000 + 1), 1e-9);

    // 170! is the largest factorial that fits a double, so 170 is the length at the edge. The next
    // two policies are refused: one is a symbol longer, and the other would reach 100^170 =
    // 10^340, beyond the range of a double.
    ASSERT_EQ(Estimate({170, 170, {{1, kAny, "ab"}}}), vyr::sOK);
    EXPECT_EQ(Estimate({171, 171, {{1, kAny, "ab"}}}), vyr::errExceptionHasNoResultCode);
    EXPECT_EQ(Estimate({170, 170, {{1, kAny, Ideographs(100)}}}), vyr::errExceptionHasNoResultCode);
    // Still the 2^170 passwords of the last success, so the two failures wrote nothing.
    EXPECT_NEAR(bits, 170, 1e-9);
}

TEST_F(PasswordEvaluation, NamesWhatIsWrongWithAPolicy)
{
    const SymbolGroup letters{0, kAny, kLetters};
    const struct
    {
        // Some policies break several rules, and the expected code then fixes which check comes
        // first. The first row also has a minimum above its maximum and an empty group, yet the
        // length is reported.
        PasswordRequirements policy;
        vyr::result_t code;
        // Part of the trace text. An empty string matches any trace, so those rows test the code
        // alone. Some numbers are derived: 134 * 3 groups = 402, minimal counts 3 + 3 = 6, maximal
        // counts 3 + 4 = 7, and 393216 bytes / 6 = 65536 as the approximate size.
        const char* message;
    } cases[] = {
        {{401, 401, {{401, 0, ""}}}, errLengthLimitExceeded, "by minimal password length! Max=400, Actual=401"},
        {{1, 1, {{0, 0, ""}, {401, kAny, "a"}}}, vyr::errInvalidArgument, " group index=1, Minimal count of"},
        {{1, 1, {{0, 401, "ab"}}}, vyr::errInvalidArgument, " group index=0, Maximal count of"},
        {{1, 1, vyr::vector_t<SymbolGroup>(65536)}, errTooManyGroups, "exceeded. Max=65535, Actual=65536"},
        {{134, 134, {letters, letters, letters}}, errComplexityLimitExceeded, "length ! Max=400, Actual=402"},
        {{1, 1, {}}, errNoGroups, ""},
        {{0, 1, {letters}}, errZeroMinLength, ""},
        {{5, 4, {letters}}, errMinLengthAboveMaxLength, " min=5, max=4"},
        {{5, 5, {{3, 3, "ab"}, {3, 3, "cd"}}}, errMinCountsAboveMinLength, " Total minimal length=6 group index=1"},
        {{1, 8, {{0, 3, "ab"}, {0, 4, "cd"}}}, errMaxCountsBelowMaxLength, " Total maximal length=7"},
        {{5, 5, {{2, 1, "ab"}}}, errMinCountAboveMaxCount, ""},
        {{5, 5, {{0, 0, "ab"}}}, errZeroMaxCount, ""},
        {{5, 5, {{0, 5, ""}}}, errEmptyGroup, ""},
        {{5, 5, {{0, 5, "é\xC3("}}}, errInvalidSymbol, ", invalid utf8 symbol index=1"},
        {{5, 5, {{0, 5, "aba"}}}, errDuplicateSymbol, ", duplicate utf32 symbol=0x00000061"},
        {{5, 5, {{0, 5, "z"}, {0, 5, "a"}, {0, 5, "az"}}},
         errSymbolInEarlierGroup,
         "=0x0000007a, existed in group index=0"},
        {{5, 5, {{0, 5, vyr::string_t(65536, 'a')}}}, errTooManySymbols, ", item.symbols.size=65536"},
        {{5, 5, {{0, 5, vyr::string_t(393216, 'a')}}}, errTooManySymbols, " approximate item.symbols.size=65536"},
        {{5, 5, {{0, 5, "a"}}}, errAlphabetTooSmall, " Total Alphabet Size=1"},
    };
    for (const auto& expected : cases)
    {
        EXPECT_EQ(Estimate(expected.policy), expected.code) << expected.message;
        EXPECT_THAT(host.Trace(), HasSubstr(expected.message));
    }
    // None of the refused policies may have written a complexity.
    EXPECT_EQ(bits, -1);
}

} // namespace
} // namespace crypto::pwdlib
