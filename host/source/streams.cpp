#include <host/error.h>
#include <host/streams.h>
#include <vyr/implements.h>
#include <vyr/native_file.h>
#include <vyr/text/encoding.h>

#include <algorithm>

namespace host {
namespace {

class MemoryStream : public vyr::Implements<vyr::IIO>
{
public:
    explicit MemoryStream(vyr::ByteRange bytes) noexcept : bytes_(bytes) {}

    vyr::result_t Read(void* buffer, std::uint32_t size, std::uint32_t* count) override
    {
        const vyr::ByteRange rest = bytes_.subspan(std::min<std::uint64_t>(position_, bytes_.size()));
        *count = static_cast<std::uint32_t>(std::min<std::size_t>(size, rest.size()));
        std::copy_n(rest.begin(), *count, static_cast<std::uint8_t*>(buffer));
        position_ += *count;
        return vyr::sOK;
    }

    vyr::result_t Seek(vyr::SeekOrigin origin, std::int64_t offset, std::uint64_t* position) override
    {
        const std::uint64_t base = origin == vyr::SeekOrigin::Begin     ? 0
                                   : origin == vyr::SeekOrigin::Current ? position_
                                                                        : bytes_.size();
        const std::uint64_t target = base + static_cast<std::uint64_t>(offset);
        if (origin > vyr::SeekOrigin::End || static_cast<std::int64_t>(target) < 0)
            return vyr::errInvalidArgument;
        position_ = target;
        return position ? GetPosition(position) : vyr::sOK;
    }

    vyr::result_t GetPosition(std::uint64_t* position) override
    {
        *position = position_;
        return vyr::sOK;
    }

    vyr::result_t GetSize(std::uint64_t* size) override
    {
        *size = bytes_.size();
        return vyr::sOK;
    }

    vyr::result_t Write(const void*, std::uint32_t, std::uint32_t*) override { return vyr::errAccessDenied; }
    vyr::result_t SetSize(std::uint64_t) override { return vyr::errAccessDenied; }
    vyr::result_t Flush() override { return vyr::sOK; }

private:
    vyr::ByteRange bytes_;
    std::uint64_t position_ = 0;
};

} // namespace

vyr::intrusive_ptr<vyr::IIO> OpenFile(const std::string& path)
{
    vyr::NativeFile file;
    Check(vyr::ResultFromOsError(file.Handle().Open(path)), path);
    return vyr::CreateNamedFileIo(vyr::CreateNativeFileIo(std::move(file)), vyr::text::ToUtf16(path));
}

vyr::intrusive_ptr<vyr::IIO> OpenMemory(vyr::ByteRange bytes)
{
    return vyr::MakeObject<MemoryStream>(bytes);
}

} // namespace host
