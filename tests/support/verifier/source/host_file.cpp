/*
 * Serves reads from bytes in memory, and keeps numeric properties in a map and the name in a
 * string. The root provider leads to the file, which returns itself for each object asked of it,
 * so all users share one content and one set of properties.
 */
#include <support/host_file.h>
#include <vyr/implements.h>
#include <vyr/text/encoding.h>

#include <algorithm>

namespace test {
namespace {

class RootProvider : public vyr::Implements<vyr::IGRootProvider>
{
public:
    explicit RootProvider(vyr::IHostRoot* root) : root_(root) {}

    vyr::result_t GetRoot(vyr::IHostRoot** root) override
    {
        *root = root_;
        return vyr::sOK;
    }

private:
    vyr::IHostRoot* root_;
};

} // namespace

vyr::intrusive_ptr<vyr::IGRootProvider> HostFile::MakeRootProvider()
{
    return vyr::MakeObject<RootProvider>(this);
}

vyr::result_t HostFile::CreateObject(vyr::IHostNativeIo** object, vyr::HostObjectKind)
{
    *object = this;
    return vyr::sOK;
}

vyr::result_t HostFile::ReadValue(vyr::property_id_t id, void* buffer, std::uint32_t size)
{
    // An id never written reads as zero, since the lookup inserts it.
    std::memcpy(buffer, &values[id], size);
    return vyr::sOK;
}

vyr::result_t HostFile::WriteValue(vyr::property_id_t id, const void* buffer, std::uint32_t size)
{
    // Zeroing the entry first keeps a narrow write from leaving bytes of a wider earlier value;
    // size must not exceed eight.
    std::memcpy(&(values[id] = 0), buffer, size);
    return vyr::sOK;
}

vyr::result_t HostFile::ReadText(std::uint32_t* textSize, vyr::property_id_t, char16_t* buffer, std::uint32_t)
{
    // The size is in bytes with the terminator, so "ab" gives 6; a null buffer only asks for it.
    const vyr::u16string_t text = vyr::text::ToUtf16(name);
    *textSize = static_cast<std::uint32_t>((text.size() + 1) * sizeof(char16_t));
    if (buffer)
        std::memcpy(buffer, text.c_str(), *textSize);
    return vyr::sOK;
}

vyr::result_t HostFile::WriteUtf8(vyr::property_id_t, const char* text, std::uint32_t size)
{
    // The size counts the terminator, so 5 stores four characters.
    name.assign(text, size - 1);
    return vyr::sOK;
}

vyr::result_t HostFile::ReadAt(std::uint32_t* count, std::uint64_t position, void* buffer, std::uint32_t size)
{
    // Of ten bytes, 4 asked at position 8 give 2; position 10 is the end and leaves the count
    // unset.
    if (position >= content.size())
        return vyr::kHostEndOfFile;
    *count = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, content.size() - position));
    std::memcpy(buffer, &content[position], *count);
    return vyr::sOK;
}

vyr::result_t HostFile::GetSize(std::uint64_t* size)
{
    *size = content.size();
    return vyr::sOK;
}

} // namespace test
