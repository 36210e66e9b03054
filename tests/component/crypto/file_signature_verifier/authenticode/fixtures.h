// The signed PE images and cabinets, and the verdicts that recur in their tests.
#pragma once

#include <support/verifier_harness.h>

namespace test {

inline std::string FixturePath(std::string_view name)
{
    return SourcePath("tests/component/crypto/file_signature_verifier/fixtures/").append(name);
}

inline Bytes Fixture(std::string_view name)
{
    return ReadFile(FixturePath(name));
}

inline const Verdict kTrusted(vyr::sOK, 0x29005);
inline const Verdict kTampered(vyr::sFalse, 0x29061);
inline const Verdict kUnknownRoot(vyr::sFalse, 0x21041);
inline const Verdict kUnsigned(vyr::sFalse, 0);

} // namespace test
