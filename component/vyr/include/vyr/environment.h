// The host's environment variables.
#pragma once

#include <vyr/object.h>
#include <vyr/string.h>

namespace vyr {

struct IEnvironment : IObject
{
    static constexpr iid_t kIid = 0x6DD4BCBB;

    /// Replaces each %NAME% of the terminated `text`. A reference that the host cannot resolve may stay in place.
    virtual result_t ExpandEnvironmentString(const char16_t* text, u16string_t& expanded) = 0;
};

} // namespace vyr
