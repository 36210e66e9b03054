// The trust flag that every class of chain keeps.
#pragma once

#include <vyr/result.h>

#include <optional>

namespace crypto::crypto_provider::common {

/// Unset, false or true; true is final.
class ChainTrustFlag
{
public:
    vyr::result_t Set(bool trusted) noexcept
    {
        flag_ = trusted || flag_.value_or(false);
        return vyr::sOK;
    }

    vyr::result_t Get(bool* trusted) const noexcept
    {
        if (!flag_)
            return vyr::errInvalidState;
        *trusted = *flag_;
        return vyr::sOK;
    }

private:
    std::optional<bool> flag_;
};

} // namespace crypto::crypto_provider::common
