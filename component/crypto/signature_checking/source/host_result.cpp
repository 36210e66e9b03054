#include "host_result.h"

namespace crypto::signature_checking {
namespace {

struct CodeText
{
    std::uint32_t code;
    const char* text;
};

constexpr char kServiceNotAlive[] = "Service is not alive (but may be under construction or destruction)";

constexpr CodeText kTexts[] = {
    {0x26410001, "Request accepted"},
    {0xA6410001, "Pending removal"},
    {0xA6410002, "Task already exists"},
    {0xA6410003, "Task is disabled"},
    {0xA6410004, "Wrong task kind"},
    {0xA6410005, "Unknown task"},
    {0xA6410006, "Unknown task type"},
    {0xA6410007, "Unknown task session"},
    {0xA6410008, "Invalid task state"},
    {0xA6410009, "Storage error"},
    {0xA641000A, "Task configuration error"},
    {0xA6420001, "Schedule not set"},
    {0xA6420002, "Unknown schedule time"},
    {0xA6430001, "Settings not found"},
    {0xA6430002, "Settings serialization failed"},
    {0xA6430003, "Settings deserialization failed"},

    {0x26440001, kServiceNotAlive},
    {0xA6440001, "There are more then one service that provide the interface requested"},
    {0xA6440002, "Service is trying to request its own interface"},
    {0xA6440003, "Can't find service specified"},
    {0xA6440004, "Can't find component specified"},
    {0xA6440005, "Settings management is disabled, Vosk does not provide services, that requires the settings"},
    {0xA6440006, "Settings in storage have different type then type specified in component's configuration (attribute "
                 "settings_type_id)"},
    {0xA6440007, "Service has no settings"},
    {0xA6440008, "Service does not support interface requested"},
    {0xA6440009, "Service does not support IXxxConstruct interface"},
    {0xA644000A, "Service does not support IXxxSettings interface"},
    {0xA644000B, "Service does not support IObjectState interface"},
    {0xA644000C, "Service does not support IStorageObjectState interface"},
    {0xA644000D, "Service does not support IUpdateDelegate interface"},
    {0xA644000E, "Service does not support IStorageUpdateDelegate interface"},
    {0xA6440010, "Service object factory returned an error (IObjectFactory::CreateInstance)"},
    {0xA6440011, "Can't obtain updater::IUpdateableCategoriesProvider interface"},
    {0xA6440012, "Can't obtain storage::IDataStorageFactory interface"},
    {0xA6440013, "Update is already in progress"},
    {0xA6440014, "Service Manager is not available in service-locator provided"},
    {0xA6440015, "Service Manager's configuration contains an error(s), or it is not an xml-file"},
    {0xA6440016, "Configuration contains a service or a component, which is already registered"},
    {0xA6440017, kServiceNotAlive},
    {0xA6440018, "Service returned an error in IStorageObjectState::SetStorage"},
    {0xA6440019, "Service returned an error in IXxxConstruct::Construct or in IXxxSettings::SetSettings"},
    {0xA644001A,
     "Service returned an error in IUpdateDelegate::VerifyUpdate or in IStorageUpdateDelegate::VerifyUpdate"},
    {0xA644001B, "Module does not export object factory v2"},
    {0xA644001C, "External service creator returned an error (IServiceHandler::CreateService)"},
    {0xA644001D, "External service configurator returned an error (IServiceHandler::ConfigureService)"},
    {0xA644001E, "The service is not locked. See IServiceManager::UnlockService for details"},
    {0xA644001F, "Can't find category specified"},
    {0xA6440020, "Storage for service's bases is not found"},
    {0xA6440021, "Service returned an error in IObjectState::Verify"},
    {0xA6440022, "Can't put updatable file to cache"},
    {0xA6440023, "Module does not export 'vyrGetObjectFactory' symbol"},
    {0xA6440024, "Can't get effective service settings"},
    {0xA6440025, "Can't create host for service"},
    {0xA6440026, "Category is of inappopriate type"},
    {0xA6440027, "Category of old service does not match category of updated service"},
    {0xA6440028, "Remoting subsystem is not initialized"},
    {0xA6440029, "Can't find host specified"},
    {0xA644002A, "Can't find access point specified"},
    {0xA644002B, "Access to access point is denied"},
    {0xA644002C, "Host control access point is not available"},
    {0xA644002D, "Service is disabled"},
    {0xA644002E, "There is no one or more than one access point that provide the service"},
    {0xA6440030, "An operation can not be completed because Vosk cache is disabled by configuration"},
    {0xA6440031, "An operation is supported only in main host"},
    {0xA6440032, "A host process can not be opened"},
    {0xA6440033, "Attempt to modify settings declared as constant"},
    {0xA6440034, "Can't create update validator"},
    {0xA6440035,
     "Update validator returned an error in IUpdateDelegate::VerifyUpdate or in IStorageUpdateDelegate::VerifyUpdate"},
    {0xA6440036, "Service request denied by IGetServiceHook::OnGetService"},
    {0xA6440037, "Attempt to delete locked service"},
};

constexpr std::uint32_t kFacilityMask = 0x7FFF0000;

/// What stands for the other codes of each facility.
constexpr CodeText kFacilityTexts[] = {
    {0x26410000, "Unknown TaskManager result code"},
    {0x26420000, "Unknown TaskScheduler result code"},
    {0x26430000, "Unknown SettingsManager result code"},
    {0x26440000, ""},
};

const char* FindText(vyr::range_t<const CodeText> table, std::uint32_t code) noexcept
{
    for (const CodeText& row : table)
    {
        if (row.code == code)
            return row.text;
    }
    return nullptr;
}

void HostResultText(vyr::TextStream& stream, vyr::result_t result)
{
    const auto code = static_cast<std::uint32_t>(result);
    if (const char* const text = FindText(kTexts, code))
        stream << text;
    else if (const char* const facilityText = FindText(kFacilityTexts, code & kFacilityMask))
        stream << facilityText;
    else
        stream << vyr::FormatResult(result);
}

} // namespace

vyr::TextStream& operator<<(vyr::TextStream& stream, const HostResult& result)
{
    stream << (vyr::FAILED(result.code) ? "failed" : "succeeded") << ", ";
    HostResultText(stream, result.code);
    return stream << " (" << vyr::text::format_hex8(static_cast<std::uint32_t>(result.code)) << ")";
}

} // namespace crypto::signature_checking
