// Rating a password, or a policy, in bits of entropy. What is strong enough is for the host to say.
#pragma once

#include <crypto/pwdlib/password_requirements.h>
#include <crypto/pwdlib/result_code.h>
#include <vyr/object.h>

namespace crypto::pwdlib {

inline constexpr vyr::clsid_t kPasswordEvaluatorClassId = 0xD01B8353;

enum class SequencePattern : uint32_t
{
    Invalid = 0, ///< The one sequence of an empty password.
    GoodSequence = 1,
    RepeatedSymbol = 2,
    WellKnownSequence = 3,
    KeyboardSequence = 4,
    RepeatedSubsequence = 5,
};

/// The enumerator's name; null for any other value.
constexpr const char* GetPatternName(SequencePattern pattern) noexcept
{
    constexpr const char* kNames[] = {"Invalid",           "GoodSequence",     "RepeatedSymbol",
                                      "WellKnownSequence", "KeyboardSequence", "RepeatedSubsequence"};
    const auto index = static_cast<uint32_t>(pattern);
    return index < std::size(kNames) ? kNames[index] : nullptr;
}

struct Sequence
{
    SequencePattern pattern = SequencePattern::Invalid;
    uint32_t length = 0; ///< In bytes.
    uint32_t repeatedSubsequenceCount = 0;
    double entropy = 0.0;
};

struct PasswordEvaluationResult
{
    double entropy = 0.0;
    /// The cheapest description that an attacker could give of the password, from its first byte to its last.
    vyr::vector_t<Sequence> paths;
};

/// May be called from several threads at once. A failure leaves the out argument alone.
struct IPasswordEvaluator : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x659A2304;

    /// `password` is UTF-8.
    virtual vyr::result_t EvaluatePassword(vyr::ByteRange password, PasswordEvaluationResult& result) = 0;

    /// The base-2 logarithm of the number of passwords of exactly the minimum length that the policy allows.
    virtual vyr::result_t EvaluateComplexity(const PasswordRequirements& requirements, double& entropy) = 0;
};

} // namespace crypto::pwdlib
