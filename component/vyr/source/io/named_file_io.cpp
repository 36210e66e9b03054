#include <vyr/implements.h>
#include <vyr/io.h>
#include <vyr/manage_exception.h>

namespace vyr {
namespace {

class NamedFileIo : public Implements<IIO, IFileDescriptor>
{
public:
    NamedFileIo(intrusive_ptr<IIO> stream, u16string_t name) : stream_(std::move(stream)), name_(std::move(name)) {}

    result_t Read(void* buffer, std::uint32_t size, std::uint32_t* count) override
    {
        return stream_->Read(buffer, size, count);
    }
    result_t Write(const void* buffer, std::uint32_t size, std::uint32_t* count) override
    {
        return stream_->Write(buffer, size, count);
    }
    result_t Seek(SeekOrigin origin, std::int64_t offset, std::uint64_t* position) override
    {
        return stream_->Seek(origin, offset, position);
    }
    result_t GetPosition(std::uint64_t* position) override { return stream_->GetPosition(position); }
    result_t GetSize(std::uint64_t* size) override { return stream_->GetSize(size); }
    result_t SetSize(std::uint64_t size) override { return stream_->SetSize(size); }
    result_t Flush() override { return stream_->Flush(); }

    result_t GetFileName(u16string_t& name) override
    try
    {
        name = name_;
        return sOK;
    }
    catch (...)
    {
        return ManageException();
    }

    result_t GetAttributes(std::uint32_t&) override { return errNotImplemented; }
    result_t SetAttributes(std::uint32_t) override { return errNotImplemented; }
    result_t GetCreationTime(datetime::TimeValue&) override { return errNotImplemented; }
    result_t GetLastAccessTime(datetime::TimeValue&) override { return errNotImplemented; }
    result_t GetLastWriteTime(datetime::TimeValue&) override { return errNotImplemented; }
    result_t GetCreationTicks(std::uint64_t&) override { return errNotImplemented; }
    result_t GetLastAccessTicks(std::uint64_t&) override { return errNotImplemented; }
    result_t GetLastWriteTicks(std::uint64_t&) override { return errNotImplemented; }
    result_t GetFileSize(std::uint64_t&) override { return errNotImplemented; }

private:
    intrusive_ptr<IIO> stream_;
    u16string_t name_;
};

} // namespace

intrusive_ptr<IIO> CreateNamedFileIo(intrusive_ptr<IIO> stream, u16string_t name)
{
    return MakeObject<NamedFileIo>(std::move(stream), std::move(name));
}

} // namespace vyr
