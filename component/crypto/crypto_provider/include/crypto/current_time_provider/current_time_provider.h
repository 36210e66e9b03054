// The clock by which the verifiers judge validity periods. A host may register its own in place of the module's.
#pragma once

#include <vyr/datetime.h>
#include <vyr/object.h>

namespace crypto::current_time_provider {

struct ICurrentTimeProvider : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x24AFEBB1;

    /// In UTC.
    virtual vyr::datetime::TimeValue GetCurrentTime() = 0;
};

/// The system clock.
inline constexpr vyr::clsid_t kCurrentTimeProviderClassId = 0xBE1E1DF6;

} // namespace crypto::current_time_provider
