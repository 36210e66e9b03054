/*
 * Serves the module's memory requests from the os heap and its environment strings from the os
 * layer's expansion, through two objects that hold no state of their own.
 */
#include <host/basic_services.h>
#include <os/heap.h>
#include <os/process.h>
#include <vyr/implements.h>
#include <vyr/manage_exception.h>
#include <vyr/text/encoding.h>

namespace host {
namespace {

class Allocator : public vyr::Implements<vyr::IAllocator>
{
public:
    // Blocks come from the os heap, so they must be resized and freed through the same three
    // functions.
    void* Alloc(std::size_t size) noexcept override { return os::HeapAllocate(size); }
    void* Realloc(void* block, std::size_t size) noexcept override { return os::HeapReallocate(block, size); }
    void Free(void* block) noexcept override { os::HeapFree(block); }
};

class Environment : public vyr::Implements<vyr::IEnvironment>
{
public:
    vyr::result_t ExpandEnvironmentString(const char16_t* text, vyr::u16string_t& expanded) override
    try
    {
        // The expansion works on UTF-8 while the interface takes UTF-16, hence a conversion each
        // way; the second one's result is returned.
        return vyr::text::ConvertUtf8ToUtf16(os::ExpandVariables(vyr::text::ConvertUtf16ToUtf8(text)), expanded);
    }
    VYR_CATCH_ALL(vyr::TracerHolder())
};

} // namespace

vyr::intrusive_ptr<vyr::IAllocator> CreateAllocator()
{
    return vyr::MakeObject<Allocator>();
}

vyr::intrusive_ptr<vyr::IEnvironment> CreateEnvironment()
{
    return vyr::MakeObject<Environment>();
}

} // namespace host
