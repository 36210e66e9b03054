// How the host keeps the settings of its services, and has them brought up to date.
#pragma once

#include <vyr/anyptr.h>
#include <vyr/object.h>
#include <vyr/string.h>

namespace vyr {

/// Only ever passed as an argument, so the module never queries for its id.
struct IServiceSettingsStore : IObject
{
    static constexpr iid_t kIid = 0x5E771265;

    // These slots are the host's own; the module calls none of them.
    virtual result_t Reserved3() { return errNotImplemented; }
    virtual result_t Reserved4() { return errNotImplemented; }
    virtual result_t Reserved5() { return errNotImplemented; }
    virtual result_t Reserved6() { return errNotImplemented; }
    virtual result_t Reserved7() { return errNotImplemented; }
    virtual result_t Reserved8() { return errNotImplemented; }
    virtual result_t Reserved9() { return errNotImplemented; }

    /// errNotFound when the store holds nothing for the service.
    virtual result_t GetServiceSettings(const u16string_t& serviceName, anyptr_t& settings) = 0;
    virtual result_t SetServiceSettings(const u16string_t& serviceName, const anyptr_t& settings) = 0;
};

struct IMetaInfoProvider : IObject
{
    static constexpr iid_t kIid = 0xFE7DA4E6;

    virtual result_t GetStructDescriptor(std::uint32_t serializationId, const StructDescriptor** descriptor) = 0;
};

struct ISettingsUpgrader : IObject
{
    static constexpr iid_t kIid = 0x579C851E;

    /// Looks for existing records in `second`, then in `first`, and writes only to `target`. Finding nothing to do is
    /// a success.
    virtual result_t Upgrade(IServiceSettingsStore* first, IServiceSettingsStore* second,
                             IServiceSettingsStore* defaults, IServiceSettingsStore* target) = 0;
};

} // namespace vyr
