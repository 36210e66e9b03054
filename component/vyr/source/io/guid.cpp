#include <os/random.h>
#include <vyr/guid.h>
#include <vyr/native_file.h>

namespace vyr {
namespace {

constexpr std::size_t kVersionByte = 6;
constexpr std::uint8_t kVersionMask = 0xF0;
constexpr std::uint8_t kRandomVersion = 0x40;
constexpr std::size_t kVariantByte = 8;
constexpr std::uint8_t kVariantMask = 0xC0;
constexpr std::uint8_t kRfc4122Variant = 0x80;

constexpr std::size_t kGroupSizes[] = {4, 2, 2, 2, 6};
constexpr std::u16string_view kDigits = u"0123456789ABCDEF";

} // namespace

result_t GenerateGuid(Guid& guid) noexcept
{
    Guid random{};
    if (const os::Error error = os::FillRandom(random); error != os::Error::None)
        return ResultFromOsError(error);
    random[kVersionByte] = (random[kVersionByte] & ~kVersionMask) | kRandomVersion;
    random[kVariantByte] = (random[kVariantByte] & ~kVariantMask) | kRfc4122Variant;
    guid = random;
    return sOK;
}

u16string_t GuidToString(const Guid& guid)
{
    u16string_t text;
    ByteRange rest = guid;
    for (const std::size_t size : kGroupSizes)
    {
        if (!text.empty())
            text.push_back(u'-');
        for (const std::uint8_t byte : rest.take(size))
        {
            text.push_back(kDigits[byte / kDigits.size()]);
            text.push_back(kDigits[byte % kDigits.size()]);
        }
    }
    return text;
}

} // namespace vyr
