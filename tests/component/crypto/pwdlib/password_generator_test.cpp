/*
 * Tests password generation from the public interface down to the helpers beneath it: the internal
 * generator, its random source, the component's service locator and the checked integer. The
 * policy tests judge real random output by its counts, lengths and positions. ZeroSource replaces
 * the randomness where the exact result and the number of blocks drawn matter. The fixture's
 * password starts with a marker text, so tests can prove that a failed call did not touch it.
 */
#include "common/checked_uint32.h"
#include "component_service_locator.h"
#include "internal_interfaces.h"

#include <internal/pwdlib/class_factories.h>
#include <support/test_host.h>
#include <vyr/framework.h>
#include <vyr/text/encoding.h>

#include <gmock/gmock.h>

#include <set>
#include <thread>

namespace crypto::pwdlib {
namespace {

using testing::HasSubstr;

constexpr uint32_t kAny = kUnboundedCount;

/// Gives zeros until its calls are used up, and then gives its last answer without writing.
struct ZeroSource : vyr::Implements<IInternalRandomNumberGenerator>
{
    ZeroSource(int calls, vyr::result_t answer) : callsLeft(calls), lastAnswer(answer) {}

    vyr::result_t GenerateRandomBytes(uint32_t size, uint8_t* buffer) override
    {
        EXPECT_EQ(size, 16U);
        // Counts down on every call, so ZeroSource(1, x) fills one block and answers x from the
        // second call on.
        if (callsLeft-- <= 0)
            return lastAnswer;
        // The expectation above does not stop the call, so the fill is limited to 16 bytes even if
        // another size is asked for.
        std::fill_n(buffer, std::min(size, 16U), 0);
        return vyr::sOK;
    }

    int callsLeft;
    vyr::result_t lastAnswer;
};

size_t CountOf(vyr::u16string_view symbols, const vyr::u16string_t& password)
{
    // Compares single UTF-16 units, which equals counting symbols only while no symbol needs a
    // surrogate pair; the ones used here do not.
    return std::count_if(password.begin(), password.end(),
                         [&](char16_t unit) { return symbols.find(unit) != symbols.npos; });
}

class PasswordGeneration : public testing::Test
{
protected:
    vyr::result_t Generate(const PasswordRequirements& requirements)
    {
        return generator->GeneratePassword(&requirements, &password);
    }

    test::TestHost host;
    const vyr::intrusive_ptr<IPasswordGenerator> generator =
        vyr::QueryInterfaceOrThrow<IPasswordGenerator>(CreatePasswordGenerator(host.Context()));
    vyr::string_t password = "untouched";
};

// A sound generator misses one of the expected outcomes less than once in 10^20 runs.
TEST_F(PasswordGeneration, MeetsThePolicyWithEveryLengthSymbolAndPlace)
{
    std::set<size_t> lengths;
    std::set<size_t> digitPlaces;
    std::set<char16_t> symbols;
    for (int round = 0; round < 1000; ++round)
    {
        // At least one letter, exactly two digits and at most three euro signs, in 8 to 10
        // symbols.
        ASSERT_EQ(Generate({8, 10, {{1, kAny, "abж"}, {2, 2, "01"}, {0, 3, "€"}}}), vyr::sOK);
        // In UTF-16 each of these symbols is one unit, so sizes and positions count symbols
        // instead of bytes.
        const vyr::u16string_t text = vyr::text::Cast(password);
        ASSERT_GE(CountOf(u"abж", text), 1U);
        ASSERT_EQ(CountOf(u"01", text), 2U);
        ASSERT_LE(CountOf(u"€", text), 3U);
        lengths.insert(text.size());
        // Adds two separate positions to the set, not a pair. Both exist, because the count of two
        // digits was asserted first.
        digitPlaces.insert({text.find_first_of(u"01"), text.find_last_of(u"01")});
        symbols.insert(text.begin(), text.end());
    }
    EXPECT_THAT(lengths, testing::ElementsAre(8, 9, 10));
    // Positions 0 to 9 must all have held a digit, including the last place of the longest
    // password.
    EXPECT_EQ(digitPlaces.size(), 10U);
    EXPECT_THAT(symbols, testing::ElementsAre(u'0', u'1', u'a', u'b', u'ж', u'€'));
}

TEST_F(PasswordGeneration, ServesSeveralThreadsAndTracesNoPassword)
{
    // The maximal counts add up to exactly 400, so each password must use both groups in full: 100
    // of one letter and 300 of the other. Only the arrangement is random.
    const PasswordRequirements policy{400, 400, {{0, 100, "ю"}, {0, 300, "я"}}};
    vyr::string_t other;
    std::jthread thread([&] { EXPECT_EQ(generator->GeneratePassword(&policy, &other), vyr::sOK); });
    EXPECT_EQ(Generate(policy), vyr::sOK);
    // Must come before the checks, which read the other thread's password and the shared trace.
    thread.join();

    EXPECT_NE(password, other);
    EXPECT_EQ(CountOf(u"ю", vyr::text::Cast(password)), 100U);
    EXPECT_THAT(host.Trace(), testing::AllOf(HasSubstr("END"), testing::Not(HasSubstr("я"))));
}

TEST_F(PasswordGeneration, AFailureLeavesThePassword)
{
    // The policy has no groups either, but the length is checked first.
    EXPECT_EQ(Generate({401, 401, {}}), errLengthLimitExceeded);
    EXPECT_EQ(Generate({8, 401, {}}), errLengthLimitExceeded);
    EXPECT_THAT(host.Trace(),
                HasSubstr("generated password is exceeded by maximal password length! Max=400, Actual=401"));
    EXPECT_EQ(Generate({8, 8, {{0, 401, "ab"}}}), vyr::errInvalidArgument);
    EXPECT_EQ(Generate({0, 8, {{0, kAny, "ab"}}}), errZeroMinLength);
    // The second group is an encoded surrogate, U+D800, and its count of exactly one forces it
    // into the password.
    EXPECT_EQ(Generate({2, 2, {{0, kAny, "a"}, {1, 1, "\xED\xA0\x80"}}}), vyr::errUnexpected);
    EXPECT_EQ(generator->GeneratePassword(nullptr, &password), vyr::errInvalidArgument);
    EXPECT_EQ(password, "untouched");
}

TEST_F(PasswordGeneration, DrawsFromItsSourceInBlocksAndFailsWithIt)
{
    const auto internal = CreateInternalPasswordGenerator(host.Locator());
    // The policy allows any number of "a" and "b" and exactly one "7". The calls argument says how
    // many blocks of 16 zero bytes are available before lastAnswer is returned.
    const auto generate = [&](uint32_t length, int calls, vyr::result_t lastAnswer = vyr::errNotReady) {
        return internal->GeneratePassword(vyr::MakeObject<ZeroSource>(calls, lastAnswer).get(),
                                          {length, length, {{0, kAny, "ba"}, {1, 1, "7"}}}, password);
    };

    // Neither a fixed length nor the only digit is drawn: 8 symbols and 8 swaps are one block.
    EXPECT_EQ(generate(9, 1), vyr::sOK);
    // Zero bytes choose "a" although the group lists "b" first, and they leave the digit in the
    // last place.
    EXPECT_EQ(password, "aaaaaaaa7");
    // Length 10 needs 9 symbols and 9 swaps, 18 bytes in all, so a second block is requested and
    // the source's error comes back.
    EXPECT_EQ(generate(10, 1), vyr::errNotReady);
    // A source that says "no" has written nothing, so its old bytes must not be handed out again.
    EXPECT_EQ(generate(10, 1, vyr::sFalse), vyr::errInvalidResult);
    EXPECT_EQ(internal->GeneratePassword(nullptr, {}, password), vyr::errInvalidArgument);
    // Still the result of the only successful call.
    EXPECT_EQ(password, "aaaaaaaa7");
}

TEST_F(PasswordGeneration, TheRandomSourceChecksItsBuffer)
{
    const auto source = CreateInternalRandomNumberGenerator(host.Locator());
    uint8_t block[16] = {};
    EXPECT_EQ(source->GenerateRandomBytes(0, nullptr), vyr::sOK);
    EXPECT_EQ(source->GenerateRandomBytes(1, nullptr), vyr::errInvalidArgument);
    // The block has only 16 bytes, so this size must be refused before anything is written.
    EXPECT_EQ(source->GenerateRandomBytes(0x80000000, block), vyr::errInvalidArgument);
}

TEST_F(PasswordGeneration, TheComponentLocatorAnswersOnlyForTheTracer)
{
    const auto hostTracer = vyr::GetInterface<vyr::ITracer>(host.Locator());
    // The locator must behave the same when there is no host locator behind it.
    for (vyr::IServiceLocator* hostLocator : {host.Locator(), static_cast<vyr::IServiceLocator*>(nullptr)})
    {
        const auto locator = CreateComponentServiceLocator(hostLocator, hostTracer);
        EXPECT_NE(vyr::GetInterface<vyr::ITracer>(locator.get(), 7), hostTracer);
        // Starts as a non-null pointer, so the check below proves that the failed lookup cleared
        // it.
        void* service = &password;
        EXPECT_EQ(locator->GetInterface(IPasswordGenerator::kIid, 0, &service), vyr::errInterfaceNotSupported);
        EXPECT_EQ(service, nullptr);
        EXPECT_EQ(vyr::QueryInterfaceOrThrow<IComponentServiceLocator>(locator)->GetHostLocator(), hostLocator);
    }
}

TEST(CheckedUint32, ThrowsWhereItWouldWrap)
{
    impl::CheckedUint32 top = UINT32_MAX;
    impl::CheckedUint32 zero;
    EXPECT_THROW(top++, std::overflow_error);
    EXPECT_THROW(--zero, std::overflow_error);
    EXPECT_THROW(zero + -1, std::overflow_error);
    // The operations that threw must have left both operands unchanged, or this difference would
    // not be UINT32_MAX.
    EXPECT_EQ((top - zero).Value(), UINT32_MAX);
}

} // namespace
} // namespace crypto::pwdlib
