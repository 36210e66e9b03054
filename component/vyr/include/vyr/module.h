// The two exports of a module, and the context that a host hands to every object it creates.
#pragma once

#include <vyr/object.h>

namespace storage {
struct IDataStorage;
}

namespace vyr {

struct IServiceLocator;

/// Supplies the services of one new object in place of the locator.
struct IObjectProvider : IObject
{
    /// The referenced interface `iid`, or null.
    virtual void* GetInterface(iid_t iid, std::uint32_t serviceKey) = 0;
};

/// Owned by the host and valid during the creating call.
struct CreationContext
{
    IServiceLocator* locator = nullptr;
    /// The initial settings, of the created class's own type. The class may move values out of them.
    void* settings = nullptr;
    /// The first data storage of a class that reads one, or null.
    ::storage::IDataStorage* dataStorage = nullptr;
    /// When set, it alone is asked for the services that the class takes at creation.
    IObjectProvider* objectProvider = nullptr;
};

/// Stores the new object's one reference in `*out`, which a failure leaves alone. An unknown id is errClassNotFound.
using CreateObjectFunction = result_t(clsid_t classId, const CreationContext* context, IObject** out);
inline constexpr char kCreateObjectExport[] = "vyrCreateObject";

/// sOK when no object of the module is alive, else sFalse.
using CanUnloadModuleFunction = result_t();
inline constexpr char kCanUnloadModuleExport[] = "vyrCanUnloadModule";

} // namespace vyr
