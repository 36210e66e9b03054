// Generating random passwords that meet a policy.
#pragma once

#include <crypto/pwdlib/password_requirements.h>
#include <crypto/pwdlib/result_code.h>
#include <vyr/object.h>

namespace crypto::pwdlib {

inline constexpr vyr::clsid_t kPasswordGeneratorClassId = 0xC04DBBD1;

/// May be called from several threads at once.
struct IPasswordGenerator : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xDA3FC07B;

    /// Replaces the content of `password` with UTF-8 text; a failure leaves it alone.
    virtual vyr::result_t GeneratePassword(const PasswordRequirements* requirements, vyr::string_t* password) = 0;
};

} // namespace crypto::pwdlib
