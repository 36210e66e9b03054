// The host's records of its services' settings, and the descriptions of their types.
#pragma once

#include <vyr/implements.h>
#include <vyr/service_settings.h>

#include <map>
#include <mutex>

namespace host {

/// Holds a copy of one record for each service, in memory. May be used from any thread.
class SettingsStore : public vyr::Implements<vyr::IServiceSettingsStore>
{
public:
    vyr::result_t GetServiceSettings(const vyr::u16string_t& serviceName, vyr::anyptr_t& settings) override;
    vyr::result_t SetServiceSettings(const vyr::u16string_t& serviceName, const vyr::anyptr_t& settings) override;

private:
    std::mutex mutex_;
    std::map<vyr::u16string_t, vyr::anyptr_t> records_;
};

/// Describes SignatureCheckingSettings and LegacyApplicationManagerSettings.
vyr::intrusive_ptr<vyr::IMetaInfoProvider> CreateMetaInfoProvider();

} // namespace host
