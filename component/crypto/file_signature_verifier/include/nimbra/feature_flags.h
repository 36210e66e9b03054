// The host's switches for optional behaviour.
#pragma once

#include <vyr/object.h>

#include <string_view>

namespace nimbra::feature_flags {

struct IFeatureFlags : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x9CAA2097;

    /// sOK when the feature is on; any other code means off or unknown.
    virtual vyr::result_t IsFeatureEnabled(std::string_view name) = 0;
};

} // namespace nimbra::feature_flags
