// The two exports of a module, and the context that a host hands to every object it creates.
#pragma once

#include <vyr/object.h>

#include <cstddef>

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

/// Owned by the host and valid during the creating call: a record of pointer-wide words, of which the module reads
/// word 0, word 1 and word 6, and word 5 in the classes that open a data storage. The other words belong to the host.
struct CreationContext
{
    /// Word 0. Every service that a class takes at creation comes from here unless an object provider is given, and
    /// so does the tracer of a failed creation.
    IServiceLocator* locator = nullptr;
    /// Word 1: the initial settings, of the created class's own type. The class may move values out of them.
    void* settings = nullptr;
    /// Words 2 to 4, which the module never reads.
    void* hostWords[3] = {};
    /// Word 5: the first data storage of a class that reads one, or null.
    ::storage::IDataStorage* dataStorage = nullptr;
    /// Word 6: when set, it alone is asked for the services that the class takes at creation.
    IObjectProvider* objectProvider = nullptr;
};

/// Where each word lies, in words from the start of the record.
namespace creation_context_word {
inline constexpr std::size_t kLocator = 0;
inline constexpr std::size_t kSettings = 1;
inline constexpr std::size_t kDataStorage = 5;
inline constexpr std::size_t kObjectProvider = 6;
} // namespace creation_context_word

static_assert(offsetof(CreationContext, locator) == creation_context_word::kLocator * sizeof(void*));
static_assert(offsetof(CreationContext, settings) == creation_context_word::kSettings * sizeof(void*));
static_assert(offsetof(CreationContext, dataStorage) == creation_context_word::kDataStorage * sizeof(void*));
static_assert(offsetof(CreationContext, objectProvider) == creation_context_word::kObjectProvider * sizeof(void*));

/// Stores the new object's one reference in `*out`, which a failure leaves alone. An unknown id is errClassNotFound.
using CreateObjectFunction = result_t(clsid_t classId, const CreationContext* context, IObject** out);
inline constexpr char kCreateObjectExport[] = "vyrCreateObject";

/// sOK when no object of the module is alive, else sFalse.
using CanUnloadModuleFunction = result_t();
inline constexpr char kCanUnloadModuleExport[] = "vyrCanUnloadModule";

} // namespace vyr
