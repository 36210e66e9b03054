// Loads the installed module through its two exports and counts objects with the framework's counter, each declared
// here as the module's entry points give them, with a creation context of seven words and a host that refuses every
// service: creations that need one fail with its code, and one that needs none gives an object of one reference.
// Exits with 0 when all holds.
#include <cstdint>
#include <cstdio>
#include <dlfcn.h>

namespace vyr {
struct ModuleObjectCounter
{
    static std::uint32_t Increment() noexcept;
    static std::uint32_t Decrement() noexcept;
};
} // namespace vyr

namespace {

using CreateObject = std::int32_t(std::uint32_t classId, const void* context, void** object);
using CanUnloadModule = std::int32_t();

constexpr std::int32_t kClassNotFound = static_cast<std::int32_t>(0x80000100);
constexpr std::int32_t kInterfaceNotSupported = static_cast<std::int32_t>(0x80000001);
constexpr std::uint32_t kHashCalculatorFactory = 0xF0C40A35;
/// It takes nothing from the host.
constexpr std::uint32_t kSystemTimeProvider = 0xBE1E1DF6;

// What every interface begins with.
struct IObject
{
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;
    virtual std::int32_t QueryInterface(std::uint32_t iid, void** out) = 0;
};

// A host object: IObject's three operations, then the locator's GetInterface in slot 3. It refuses every service.
struct RefusingLocator
{
    virtual std::uint32_t AddRef() { return 1; }
    virtual std::uint32_t Release() { return 1; }
    virtual std::int32_t QueryInterface(std::uint32_t, void**) { return kInterfaceNotSupported; }
    virtual std::int32_t GetInterface(std::uint32_t, std::uint32_t, void**)
    {
        ++asked;
        return kInterfaceNotSupported;
    }

    int asked = 0;
};

int failures = 0;

void Expect(bool holds, const char* what)
{
    if (!holds)
    {
        std::fprintf(stderr, "module_entry: %s\n", what);
        ++failures;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;

    // The counter gives the count that each change made.
    const std::uint32_t first = vyr::ModuleObjectCounter::Increment();
    Expect(vyr::ModuleObjectCounter::Increment() == first + 1, "an increment gives the new count");
    Expect(vyr::ModuleObjectCounter::Decrement() == first, "a decrement gives the new count");
    Expect(vyr::ModuleObjectCounter::Decrement() == first - 1, "and again");

    void* module = dlopen(argv[1], RTLD_NOW);
    if (!module)
    {
        std::fprintf(stderr, "module_entry: %s\n", dlerror());
        return 1;
    }
    auto* createObject = reinterpret_cast<CreateObject*>(dlsym(module, "vyrCreateObject"));
    auto* canUnload = reinterpret_cast<CanUnloadModule*>(dlsym(module, "vyrCanUnloadModule"));
    Expect(createObject && canUnload, "the two exports");
    if (!createObject || !canUnload)
        return 1;

    RefusingLocator locator;
    void* context[7] = {&locator};
    void* object = &locator;
    Expect(createObject(0, context, &object) == kClassNotFound && object == &locator,
           "an unknown class is not found, and nothing is written");
    Expect(createObject(kHashCalculatorFactory, context, &object) == kInterfaceNotSupported && object == &locator,
           "a host that refuses the tracer fails the creation with its own code");
    Expect(locator.asked > 0, "the locator in word 0 was asked");
    Expect(canUnload() == 0, "no object lives");

    // A created object has one reference, and keeps the module loaded until it is released.
    object = nullptr;
    Expect(createObject(kSystemTimeProvider, context, &object) == 0 && object, "the time provider is created");
    if (auto* created = static_cast<IObject*>(object))
    {
        Expect(canUnload() == 1, "an object lives");
        Expect(created->AddRef() == 2 && created->Release() == 1, "it came with one reference");
        Expect(created->Release() == 0, "one release ends it");
    }
    Expect(canUnload() == 0, "no object lives again");
    Expect(dlclose(module) == 0, "the module unloads");
    std::printf("module_entry: %s\n", failures == 0 ? "passed" : "failed");
    return failures == 0 ? 0 : 1;
}
