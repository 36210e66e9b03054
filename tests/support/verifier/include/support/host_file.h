// A file in memory that a host opens for the module.
#pragma once

#include <support/files.h>
#include <vyr/host_native_io.h>
#include <vyr/intrusive_ptr.h>

#include <map>

namespace test {

/// Also the host's root, which hands out this one file for every name.
class HostFile final : public vyr::IHostNativeIo, public vyr::IHostRoot
{
public:
    explicit HostFile(Bytes bytes) : content(std::move(bytes)) {}

    /// Must not outlive the file.
    vyr::intrusive_ptr<vyr::IGRootProvider> MakeRootProvider();

    vyr::result_t CreateObject(vyr::IHostNativeIo** object, vyr::HostObjectKind kind) override;

    vyr::result_t ReadValue(vyr::property_id_t id, void* buffer, std::uint32_t size) override;
    vyr::result_t WriteValue(vyr::property_id_t id, const void* buffer, std::uint32_t size) override;
    bool ReadBool(vyr::property_id_t id) override { return values[id] != 0; }
    vyr::result_t WriteBool(vyr::property_id_t id, bool value) override { return WriteValue(id, &value, 1); }
    vyr::result_t ReadText(std::uint32_t* textSize, vyr::property_id_t, char16_t* buffer, std::uint32_t) override;
    vyr::result_t WriteUtf8(vyr::property_id_t, const char* text, std::uint32_t size) override;

    vyr::result_t Open() override { return openResult; }
    void Close() noexcept override { ++closed; }
    vyr::result_t ReadAt(std::uint32_t* count, std::uint64_t position, void* buffer, std::uint32_t size) override;
    vyr::result_t GetSize(std::uint64_t* size) override;
    vyr::result_t WriteAt(std::uint32_t*, std::uint64_t, const void*, std::uint32_t) override { return kRefused; }
    vyr::result_t SetSize(std::uint64_t) override { return kRefused; }
    vyr::result_t Flush() override { return kRefused; }

    /// The host's own code for "not initialized".
    static constexpr vyr::result_t kRefused = vyr::MakeResult(0x800000C2);

    Bytes content;
    std::string name;
    std::map<vyr::property_id_t, std::uint64_t> values;
    vyr::result_t openResult = vyr::sOK;
    int closed = 0;
};

} // namespace test
