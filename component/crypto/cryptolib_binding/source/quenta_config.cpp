#include "quenta_config.h"

#include "loader_failure.h"

#include <os/process.h>
#include <vyr/native_file.h>
#include <vyr/path.h>
#include <vyr/text/encoding.h>

namespace crypto::cryptolib {

namespace {

constexpr vyr::string_view kLibraryName = "quenta_1_1";
constexpr vyr::u16string_view kConfigFileName = u"quenta.config";

/// The file is a byte-order mark, which is not examined, and a directory in UTF-16LE.
constexpr uint64_t kConfigTextOffset = 2;
/// The file names one directory, a few hundred bytes in UTF-16; 64 kB is more than any path and little to read whole.
constexpr uint64_t kMaxConfigSize = 65536;

vyr::u16string_t PathIn(vyr::u16string_t directory, vyr::u16string_view name)
{
    return std::move(vyr::filesystem::JoinPath(directory, name));
}

vyr::u16string_t ReadConfigFile(vyr::u16string_view path)
{
    vyr::NativeFile file;
    if (vyr::FAILED(
            file.Open(path, vyr::FileAccess::Read | vyr::FileAccess::ShareRead, vyr::CreateDisposition::OpenExisting)))
        RaiseLoaderFailure("Can't open config file");
    uint64_t size = 0;
    if (vyr::FAILED(file.GetSize(&size)) || size < kConfigTextOffset || size > kMaxConfigSize)
        RaiseLoaderFailure("Invalid config file size");
    if (vyr::FAILED(file.Seek(vyr::SeekOrigin::Begin, kConfigTextOffset, nullptr)))
        RaiseLoaderFailure("Failed to seek config file");

    // Whole units only: an odd last byte has no place in the text.
    vyr::u16string_t text((size - kConfigTextOffset) / sizeof(char16_t), u'\0');
    uint32_t count = 0;
    if (vyr::FAILED(file.Read(text.data(), static_cast<uint32_t>(text.size() * sizeof(char16_t)), &count)))
        RaiseLoaderFailure("Failed to read config file");
    return text;
}

} // namespace

vyr::u16string_t FindQuentaLibrary(vyr::u16string_view modulePath)
{
    const vyr::u16string_view moduleDirectory = vyr::filesystem::ParentPath(modulePath);
    const vyr::u16string_t fileName = vyr::filesystem::MakeLibraryFileName(kLibraryName);
    const vyr::u16string_t configPath = PathIn(moduleDirectory, kConfigFileName);
    if (vyr::filesystem::IsRegularFile(configPath) != vyr::sOK)
        return PathIn(moduleDirectory, fileName);

    vyr::u16string_t directory;
    if (ExpandEnvironmentVariables(ReadConfigFile(configPath), directory) != vyr::sOK)
        RaiseLoaderFailure("Failed to expand environment variables in config");
    vyr::u16string_t path = PathIn(directory, fileName);
    if (const vyr::result_t result = vyr::filesystem::IsRegularFile(path); result != vyr::sOK)
        RaiseLoaderFailure("Config file contains invalid path: '", PathText(path),
                           "'. Error: ", vyr::FormatResult(result));
    return path;
}

vyr::result_t ExpandEnvironmentVariables(vyr::u16string_view text, vyr::u16string_t& expanded)
{
    constexpr size_t kNone = vyr::u16string_view::npos;
    for (;;)
    {
        const size_t open = text.find(u'%');
        const size_t close = open == kNone ? kNone : text.find(u'%', open + 1);
        if (close == kNone)
            break;

        const auto value = os::GetVariable(std::string(vyr::text::ToUtf8(text.substr(open + 1, close - open - 1))));
        expanded += text.substr(0, value ? open : close + 1);
        if (value && (value->empty() || vyr::FAILED(vyr::text::ConvertUtf8ToUtf16(*value, expanded, expanded.size()))))
            return vyr::errUnspecified;
        text.remove_prefix(close + 1);
    }
    expanded += text;
    return vyr::sOK;
}

vyr::string_t PathText(vyr::u16string_view path)
{
    vyr::string_t text;
    if (vyr::FAILED(vyr::text::ConvertUtf16ToUtf8(path, text)))
        return vyr::text::BytesToHexString(vyr::AsBytes(path));
    return text;
}

} // namespace crypto::cryptolib
