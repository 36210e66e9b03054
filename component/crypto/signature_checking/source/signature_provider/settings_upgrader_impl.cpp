// Makes the settings of signature checking from the older record, for a host that has none yet.
#include "nimbra/helpers/get_struct_descriptor.h"

#include <internal/signature_checking/class_factories.h>
#include <vyr/framework.h>

namespace crypto::signature_checking {
namespace settings_upgrade {
namespace {

using Store = vyr::IServiceSettingsStore;

/// Fails by throwing.
class Helper
{
public:
    Helper(vyr::ITracer* tracer, const vyr::ObjectCreationArgs& args)
        : tracer_(tracer), allocator_(args.GetRequiredInterface<vyr::IAllocator>()),
          metaInfoProvider_(args.GetRequiredInterface<vyr::IMetaInfoProvider>())
    {}

    bool IsSignatureCheckingSettingsAbsent(Store* first, Store* second) const
    {
        VYR_CHECK(first && second);
        if (vyr::anyptr_t record; TryGetFromEither<SignatureCheckingSettings>(*first, *second, record))
            return false;
        VYR_TRACE_INFO(tracer_, "SignatureCheckingSettings absent!");
        return true;
    }

    /// Whether there was a record to take from.
    bool TakePartOfLegacyApplicationManagerSettings(Store* first, Store* second, Store* defaults, Store* target) const
    {
        VYR_CHECK(first && second && defaults && target);
        vyr::anyptr_t legacyRecord;
        if (!TryGetFromEither<LegacyApplicationManagerSettings>(*first, *second, legacyRecord))
        {
            VYR_TRACE_INFO(tracer_, "LegacyApplicationManagerSettings absent!");
            return false;
        }

        const vyr::anyptr_t record = CreateDefaultSettings(*defaults);
        auto& settings = *vyr::anyptr_cast<SignatureCheckingSettings>(record);
        const auto& legacy = *vyr::anyptr_cast<LegacyApplicationManagerSettings>(legacyRecord);
        settings.systemCertificateStoreName = legacy.systemCertificateStoreName;
        settings.useSystemCertificateStore = legacy.useSystemCertificateStore;
        VYR_TRACE_INFO(tracer_, "Migrated Settings={" << settings << "}");

        VYR_CHECK_RESULT(target->SetServiceSettings(SignatureCheckingSettings::kServiceName, record));
        return true;
    }

private:
    template <class Settings>
    bool TryGetServiceSettings(Store& store, vyr::anyptr_t& out) const
    {
        vyr::anyptr_t record;
        const vyr::result_t result = store.GetServiceSettings(Settings::kServiceName, record);
        if (result == vyr::errNotFound)
        {
            VYR_TRACE_INFO(tracer_, "Settings for '" << Settings::kServiceName << "' not found.");
            return false;
        }
        VYR_CHECK_RESULT(result);

        VYR_TRACE_INFO(tracer_, "Settings SerID:" << vyr::text::format_hex8(record.SerializationId()));
        VYR_CHECK(record && record.SerializationId() == Settings::kSerializationId);
        out = std::move(record);
        return true;
    }

    template <class Settings>
    bool TryGetFromEither(Store& first, Store& second, vyr::anyptr_t& out) const
    {
        return TryGetServiceSettings<Settings>(second, out) || TryGetServiceSettings<Settings>(first, out);
    }

    vyr::anyptr_t CreateDefaultSettings(Store& defaults) const
    {
        vyr::anyptr_t record = vyr::anyptr_t::Create(
            nimbra::helpers::GetStructDescriptor(*metaInfoProvider_, SignatureCheckingSettings::kSerializationId),
            *allocator_);
        if (vyr::anyptr_t stored; TryGetServiceSettings<SignatureCheckingSettings>(defaults, stored))
        {
            auto& settings = *vyr::anyptr_cast<SignatureCheckingSettings>(record);
            settings = *vyr::anyptr_cast<SignatureCheckingSettings>(stored);
            VYR_TRACE_INFO(tracer_, "Default Settings={" << settings << "}");
        }
        return record;
    }

    const vyr::TracerHolder tracer_;
    const vyr::intrusive_ptr<vyr::IAllocator> allocator_;
    const vyr::intrusive_ptr<vyr::IMetaInfoProvider> metaInfoProvider_;
};

} // namespace
} // namespace settings_upgrade

namespace {

class SignatureCheckingSettingsUpgraderImpl : public vyr::Implements<vyr::ISettingsUpgrader>
{
public:
    explicit SignatureCheckingSettingsUpgraderImpl(const vyr::ObjectCreationArgs& args)
        : tracer_(args.GetTracer()), helper_(tracer_, args)
    {
        VYR_TRACE_BEGIN(tracer_, Info);
        VYR_TRACE_END(tracer_, Info, vyr::sOK);
    }

    ~SignatureCheckingSettingsUpgraderImpl()
    {
        VYR_TRACE_BEGIN(tracer_, Info);
        VYR_TRACE_END(tracer_, Info, vyr::sOK);
    }

    vyr::result_t Upgrade(vyr::IServiceSettingsStore* first, vyr::IServiceSettingsStore* second,
                          vyr::IServiceSettingsStore* defaults, vyr::IServiceSettingsStore* target) override
    try
    {
        VYR_TRACE_BEGIN(tracer_, Info);
        if (!helper_.IsSignatureCheckingSettingsAbsent(first, second))
            VYR_TRACE_INFO(tracer_, "Skipped upgrade!");
        else if (helper_.TakePartOfLegacyApplicationManagerSettings(first, second, defaults, target))
            VYR_TRACE_INFO(tracer_, "Settings upgraded!");
        VYR_RETURN_END(tracer_, Info, vyr::sOK);
    }
    VYR_CATCH_ALL(tracer_)

private:
    const vyr::TracerHolder tracer_;
    const settings_upgrade::Helper helper_;
};

} // namespace

vyr::intrusive_ptr<vyr::IObject> CreateSettingsUpgrader(const vyr::ObjectCreationArgs& args)
{
    return vyr::MakeObject<SignatureCheckingSettingsUpgraderImpl, vyr::IObject>(args);
}

} // namespace crypto::signature_checking
