#include <vyr/memory_io.h>

#include <vyr/framework.h>

#include <algorithm>

namespace vyr::memory_io {
namespace {

/// A stream in memory grows as far as its writer asks. It stops at what a 32-bit count describes, far beyond anything
/// that the module keeps in memory.
constexpr std::uint64_t kMaxSize = UINT32_MAX;

class MemoryIoBase : public Implements<IIO>
{
public:
    static constexpr bool kFailedQueryStoresNull = true;

    result_t Read(void* buffer, std::uint32_t size, std::uint32_t* count) override
    {
        const ByteRange rest = Content().subspan(std::min<std::uint64_t>(position_, Content().size()));
        *count = static_cast<std::uint32_t>(std::min<std::size_t>(size, rest.size()));
        std::copy_n(rest.begin(), *count, static_cast<std::uint8_t*>(buffer));
        position_ += *count;
        return sOK;
    }

    result_t Seek(SeekOrigin origin, std::int64_t offset, std::uint64_t* position) override
    {
        auto target = static_cast<std::uint64_t>(offset);
        if (origin != SeekOrigin::Begin)
        {
            const std::uint64_t base = origin == SeekOrigin::Current ? position_ : Content().size();
            if (origin > SeekOrigin::End || __builtin_add_overflow(base, offset, &target))
                return errInvalidArgument;
        }
        position_ = target;
        return position ? GetPosition(position) : sOK;
    }

    result_t GetPosition(std::uint64_t* position) override
    {
        *position = position_;
        return sOK;
    }

    result_t GetSize(std::uint64_t* size) override
    {
        *size = Content().size();
        return sOK;
    }

    result_t Flush() override { return sOK; }

protected:
    virtual ByteRange Content() const noexcept = 0;

    std::uint64_t position_ = 0;
};

class ReadOnlyMemoryIo : public MemoryIoBase
{
public:
    explicit ReadOnlyMemoryIo(ByteRange bytes) noexcept : bytes_(bytes) {}

    result_t Write(const void*, std::uint32_t, std::uint32_t*) override { return errNotSupported; }
    result_t SetSize(std::uint64_t) override { return errNotSupported; }

private:
    ByteRange Content() const noexcept override { return bytes_; }

    ByteRange bytes_;
};

class ReadWriteIo : public MemoryIoBase
{
public:
    explicit ReadWriteIo(Bytes* data) noexcept : data_(*data) {}
    explicit ReadWriteIo(Bytes content) noexcept : owned_(std::move(content)), data_(owned_) {}

    result_t Write(const void* buffer, std::uint32_t size, std::uint32_t* count) override
    {
        *count = 0;
        if (!RangeFits(position_, size, kMaxSize))
            return errOutOfMemory;
        if (position_ + size > data_.size())
            VYR_PASS_IF_FAILED(SetSize(position_ + size));

        std::copy_n(static_cast<const std::uint8_t*>(buffer), size, data_.data() + position_);
        position_ += size;
        *count = size;
        return sOK;
    }

    result_t SetSize(std::uint64_t size) override
    try
    {
        if (size > kMaxSize)
            return errOutOfMemory;
        data_.resize(size);
        return sOK;
    }
    VYR_CATCH_ALL(TracerHolder())

private:
    ByteRange Content() const noexcept override { return data_; }

    Bytes owned_;
    Bytes& data_;
};

template <class Io, class Data>
result_t Create(Data data, IIO** stream) noexcept
try
{
    *stream = MakeObject<Io, IIO>(std::move(data)).detach();
    return sOK;
}
VYR_CATCH_ALL(TracerHolder())

} // namespace

result_t CreateReadWriteIo(Bytes& data, IIO** stream) noexcept
{
    return Create<ReadWriteIo>(&data, stream);
}

result_t CreateMemoryIo(Bytes content, IIO** stream) noexcept
{
    return Create<ReadWriteIo>(std::move(content), stream);
}

result_t CreateReadOnlyMemoryIo(ByteRange bytes, IIO** stream) noexcept
{
    return Create<ReadOnlyMemoryIo>(bytes, stream);
}

} // namespace vyr::memory_io
