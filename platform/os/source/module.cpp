/*
 * Loads shared libraries through the dynamic loader and describes the loaded image that holds a
 * given address. A Library owns one dlopen handle, which moving passes on and Unload gives back.
 * FindModule sends an ImageSearch through dl_iterate_phdr to MatchImage, then works out path,
 * extent and build id from the program headers found. It reads them from the image's own memory,
 * so that image must stay loaded during the call.
 */
#include <os/module.h>

#include <os/filesystem.h>

#include "failure.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <span>
#include <unistd.h>

namespace os {

namespace {

using Segments = std::span<const ElfW(Phdr)>;

// `address` is the question, and MatchImage fills in the rest. The name and the segments point
// into memory of the loader and the image and are not copies.
struct ImageSearch
{
    uintptr_t address = 0;
    uintptr_t bias = 0;
    const char* name = nullptr;
    Segments segments;
};

int MatchImage(dl_phdr_info* image, size_t, void* context) noexcept
{
    auto& search = *static_cast<ImageSearch*>(context);
    const Segments segments(image->dlpi_phdr, image->dlpi_phnum);
    const auto holdsAddress = [&](const ElfW(Phdr) & segment) {
        // The subtraction is unsigned, so one comparison checks both ends. For a segment at 0x1000
        // of 0x200 bytes, 0x11FF gives 0x1FF and matches, while 0xFFF wraps to a huge number and
        // does not.
        return segment.p_type == PT_LOAD && search.address - (image->dlpi_addr + segment.p_vaddr) < segment.p_memsz;
    };
    if (std::none_of(segments.begin(), segments.end(), holdsAddress))
        return 0;

    search = {search.address, image->dlpi_addr, image->dlpi_name, segments};
    // A nonzero result ends the walk and becomes that of dl_iterate_phdr, where FindModule reads 0
    // as no match.
    return 1;
}

std::vector<uint8_t> FindBuildId(std::span<const uint8_t> notes, size_t alignment)
{
    const auto align = [alignment](size_t size) { return (size + alignment - 1) / alignment * alignment; };
    while (notes.size() >= sizeof(ElfW(Nhdr)))
    {
        ElfW(Nhdr) note;
        std::memcpy(&note, notes.data(), sizeof(note));
        // Name and value are each padded to the alignment. At 4, a 12-byte header and a 4-byte
        // name put the value at 16, and 20 bytes of value put the next note at 36.
        const size_t value = align(sizeof(note) + note.n_namesz);
        const size_t next = align(value + note.n_descsz);
        if (next > notes.size())
            break;
        if (note.n_type == NT_GNU_BUILD_ID)
            return {notes.data() + value, notes.data() + value + note.n_descsz};
        notes = notes.subspan(next);
    }
    return {};
}

Error ProgramPath(std::string& path)
{
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer));
    if (length < 0)
        return FailFromErrno();
    // readlink writes no terminating NUL, so the length must be given.
    path.assign(buffer, static_cast<size_t>(length));
    return Error::None;
}

} // namespace

Library& Library::operator=(Library&& other) noexcept
{
    // The library held until now passes to `other`, which closes it at once.
    std::swap(handle_, other.handle_);
    other.Unload();
    return *this;
}

Error Library::Load(const std::string& path, std::string* reason)
{
    Unload();
    if (HasNul(path))
        return Fail(Error::InvalidName);

    std::string absolute;
    // dlopen looks up a name without a slash in its search paths; an absolute one names exactly
    // this file.
    if (const Error error = MakeAbsolute(path, absolute); error != Error::None)
        return error;

    // RTLD_NOW makes an unresolved function fail here and not at its first call; RTLD_LOCAL keeps
    // the symbols from libraries loaded later.
    handle_ = dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_)
        return Error::None;

    const char* text = dlerror();
    if (reason && text)
        *reason = text;
    FileInfo info;
    // A file that exists but does not load is a bad image, even where the cause is a dependency
    // that is absent; `reason` has the loader's own words.
    return Fail(Inspect(absolute, info) == Error::None ? Error::BadImageFormat : Error::ModuleNotFound);
}

void Library::Unload() noexcept
{
    if (handle_)
        dlclose(std::exchange(handle_, nullptr));
}

void* Library::Find(const char* name) const noexcept
{
    void* address = handle_ ? dlsym(handle_, name) : nullptr;
    // A symbol whose address is null is reported as not found too.
    if (!address)
        Fail(handle_ ? Error::SymbolNotFound : Error::ModuleNotFound);
    return address;
}

Error FindModule(const void* address, ModuleInfo& module)
{
    ImageSearch search{reinterpret_cast<uintptr_t>(address)};
    if (dl_iterate_phdr(MatchImage, &search) == 0)
        return Fail(Error::ModuleNotFound);

    // The loader lists the program itself without a name.
    ModuleInfo found;
    const Error error = *search.name ? MakeAbsolute(search.name, found.path) : ProgramPath(found.path);
    if (error != Error::None)
        return error;

    uintptr_t low = UINTPTR_MAX;
    uintptr_t high = 0;
    for (const auto& segment : search.segments)
    {
        const uintptr_t start = search.bias + segment.p_vaddr;
        if (segment.p_type == PT_LOAD)
        {
            // The extent runs from the lowest start to the highest end, gaps included: segments at
            // 0 of 0x500 bytes and at 0x2000 of 0x300 give a size of 0x2300.
            low = std::min(low, start);
            high = std::max(high, start + segment.p_memsz);
        }
        else if (segment.p_type == PT_NOTE && found.buildId.empty())
        {
            // An alignment of 0 or 1 is raised to 4, the least that notes use; 0 would make
            // FindBuildId divide by zero.
            found.buildId = FindBuildId({reinterpret_cast<const uint8_t*>(start), segment.p_memsz},
                                        std::max<size_t>(segment.p_align, sizeof(ElfW(Word))));
        }
    }
    found.base = low;
    found.size = high - low;
    module = std::move(found);
    return Error::None;
}

bool IsLibraryLoaded(const std::string& path) noexcept
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD loads nothing, but a handle that it returns counts as a further reference, which
    // must be given back or the library could not be unloaded.
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

} // namespace os
