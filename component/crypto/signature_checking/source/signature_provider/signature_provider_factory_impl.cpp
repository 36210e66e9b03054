// The public entry of signature checking, and the settings under which its requests run.
#include "objects_creator.h"
#include "signature_request.h"

#include <crypto/file_signature_verifier/file_signature_verifier.h>
#include <crypto_internal/caching_service_locator.h>
#include <internal/signature_checking/class_factories.h>
#include <ulvan/certificate_status_statistics.h>
#include <vyr/environment.h>
#include <vyr/framework.h>
#include <vyr/sync.h>

namespace crypto::signature_checking {
namespace {

using current_time_provider::ICurrentTimeProvider;
using SystemStorePtr = vyr::intrusive_ptr<internal::windows::ISystemCertificateStore>;
using LocalStoresProviderPtr = vyr::intrusive_ptr<cdb2::ILocalStoresProvider>;

using ServiceLocator = CachingServiceLocator<
    ExtendedServiceProvider<vyr::IServiceLocator, vyr::IAllocator, vyr::IEnvironment, vyr::ITracer,
                            vyr::optional_iface<ICurrentTimeProvider>,
                            vyr::optional_iface<filesystem_services::IFileSignatureVerifier2>,
                            vyr::optional_iface<internal::reputation::ICertificateReputationProvider>,
                            vyr::optional_iface<ulvan::statistics::ICertificateStatusStatisticsChecker>,
                            vyr::optional_iface<ulvan::IIoHashProvider>>,
    InterfaceList<ISignatureCheckingEvents>>;

/// The settings that can change after creation.
struct SystemCertificateStoreSettings
{
    explicit SystemCertificateStoreSettings(const SignatureCheckingSettings& all)
        : useSystemCertificateStore(all.useSystemCertificateStore),
          systemCertificateStoreName(all.systemCertificateStoreName)
    {}

    bool operator==(const SystemCertificateStoreSettings&) const = default;

    bool useSystemCertificateStore;
    vyr::u16string_t systemCertificateStoreName;
};

vyr::TextStream& operator<<(vyr::TextStream& stream, const SystemCertificateStoreSettings& settings)
{
    return stream << "[" << settings.useSystemCertificateStore << ", '" << settings.systemCertificateStoreName << "']";
}

struct EventsToFire
{
    bool systemCertificateStoreConfigurationChanged = false;
};

void FireEvents(vyr::ITracer* tracer, EventsToFire events, ISignatureCheckingEvents* sink)
{
    VYR_TRACE_BEGIN(tracer, Debug);
    if (!sink)
    {
        VYR_TRACE_ERROR(tracer, "Invalid events object");
    }
    else if (events.systemCertificateStoreConfigurationChanged)
    {
        VYR_TRACE_DEBUG(tracer, "Before fire 'SystemCertificateStoreConfigurationChanged' event");
        sink->OnSystemCertificateStoreConfigurationChanged();
        VYR_TRACE_DEBUG(tracer, "After fire 'SystemCertificateStoreConfigurationChanged' event");
    }
    VYR_TRACE_END(tracer, Debug, vyr::sOK);
}

const SignatureCheckingSettings& GetInitialSettings(const vyr::ObjectCreationArgs& args)
{
    const auto* const settings = args.GetSettings<SignatureCheckingSettings>();
    if (!settings)
        VYR_THROW(vyr::InvalidArgumentException, "Invalid settings ptr");
    return *settings;
}

class SignatureProviderFactoryImpl
    : public vyr::Implements<ISignatureProviderFactory, ISignatureProviderFactorySettings>
{
public:
    explicit SignatureProviderFactoryImpl(const vyr::ObjectCreationArgs& args);

    vyr::result_t GetSignature(vyr::IIO* io, SignatureCheckFlags flags, vyr::Bytes* state,
                               SignatureInfo* info) override;
    vyr::result_t SetSettings(const SignatureCheckingSettings* settings) override;
    vyr::result_t GetSettings(SignatureCheckingSettings* settings) override;

private:
    /// What depends on the settings that can change. It is replaced whole, so a request needs no lock to use it.
    struct Impl
    {
        SystemCertificateStoreSettings storeSettings;
        /// Null when none is wanted or it cannot be opened.
        SystemStorePtr systemStore;
    };

    std::shared_ptr<const Impl> GetImpl();
    EventsToFire Configure(const SystemCertificateStoreSettings& settings);
    SystemStorePtr OpenSystemStore(const SystemCertificateStoreSettings& settings) const;
    vyr::result_t GetLocalStoresProvider(LocalStoresProviderPtr& provider);
    void TraceIgnoredSettings(const SignatureCheckingSettings& settings) const;

    const vyr::TracerHolder tracer_;
    const vyr::intrusive_ptr<ISignatureCheckingEvents> events_;
    const vyr::intrusive_ptr<ICurrentTimeProvider> timeProvider_;
    const vyr::intrusive_ptr<vyr::IServiceLocator> locator_;
    /// Its two members about the system store are superseded by those of `impl_`.
    const SignatureCheckingSettings constructionSettings_;

    vyr::sync::CriticalSection localStoresLock_;
    LocalStoresProviderPtr localStoresProvider_;
    vyr::sync::CriticalSection implLock_;
    std::shared_ptr<const Impl> impl_;
};

SignatureProviderFactoryImpl::SignatureProviderFactoryImpl(const vyr::ObjectCreationArgs& args)
    : tracer_(args.GetTracer()), events_(args.GetInterface<ISignatureCheckingEvents>()),
      timeProvider_(args.GetRequiredInterface<ICurrentTimeProvider>()),
      locator_(vyr::CreateInstance<ServiceLocator, vyr::IServiceLocator>(args.GetLocator())),
      constructionSettings_(GetInitialSettings(args))
{
    VYR_TRACE_INFO(tracer_, "Initial Settings={" << constructionSettings_ << "}");
    LocalStoresProviderPtr provider;
    VYR_CHECK(vyr::SUCCEEDED(GetLocalStoresProvider(provider)), "Databases are required!");
    Configure(SystemCertificateStoreSettings(constructionSettings_));
}

vyr::result_t SignatureProviderFactoryImpl::GetSignature(vyr::IIO* io, SignatureCheckFlags flags, vyr::Bytes* state,
                                                         SignatureInfo* info)
try
{
    VYR_TRACE_BEGIN(tracer_, Info, "IO: " << static_cast<const void*>(io) << ", flags: " << flags);
    if (!state || !info)
        VYR_RETURN(tracer_, vyr::errInvalidArgument, "Invalid " << (state ? "info" : "state") << " ptr");

    LocalStoresProviderPtr provider;
    VYR_RETURN_IF_FAILED(tracer_, GetLocalStoresProvider(provider));
    if (!constructionSettings_.useWexForSignatureCheck)
        flags.Clear(SignatureCheckFlag::UseWexReputation);

    const std::shared_ptr<const Impl> impl = GetImpl();
    const internal::SignatureRequest request{tracer_, locator_.get(), timeProvider_.get(), provider.get(),
                                             impl->systemStore.get()};
    VYR_RETURN_IF_FAILED(tracer_, request.GetSignature(io, flags, *state, *info), "Failed to get signature");
    VYR_RETURN_END(tracer_, Info, vyr::sOK);
}
VYR_CATCH_ALL(tracer_)

vyr::result_t SignatureProviderFactoryImpl::SetSettings(const SignatureCheckingSettings* settings)
try
{
    if (!settings)
        VYR_RETURN(tracer_, vyr::errInvalidArgument, "Invalid settings ptr");
    VYR_TRACE_INFO(tracer_, "New Settings={" << *settings << "}");
    TraceIgnoredSettings(*settings);
    FireEvents(tracer_, Configure(SystemCertificateStoreSettings(*settings)), events_.get());
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

vyr::result_t SignatureProviderFactoryImpl::GetSettings(SignatureCheckingSettings* settings)
try
{
    if (!settings)
        VYR_RETURN(tracer_, vyr::errInvalidArgument, "Invalid settings ptr");

    const std::shared_ptr<const Impl> impl = GetImpl();
    SignatureCheckingSettings current = constructionSettings_;
    current.useSystemCertificateStore = impl->storeSettings.useSystemCertificateStore;
    current.systemCertificateStoreName = impl->storeSettings.systemCertificateStoreName;
    VYR_TRACE_INFO(tracer_, "Current Settings={" << current << "}");
    *settings = std::move(current);
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

std::shared_ptr<const SignatureProviderFactoryImpl::Impl> SignatureProviderFactoryImpl::GetImpl()
{
    const vyr::sync::LockGuard guard(implLock_);
    return impl_;
}

EventsToFire SignatureProviderFactoryImpl::Configure(const SystemCertificateStoreSettings& settings)
{
    VYR_TRACE_BEGIN(tracer_, Debug);
    const std::shared_ptr<const Impl> previous = GetImpl();
    const bool changed = !previous || previous->storeSettings != settings;
    if (previous && changed)
        VYR_TRACE_DEBUG(tracer_, "System Certificate Store: " << previous->storeSettings << " -> " << settings);

    auto impl =
        std::make_shared<const Impl>(Impl{settings, changed ? OpenSystemStore(settings) : previous->systemStore});
    {
        const vyr::sync::LockGuard guard(implLock_);
        impl_.swap(impl);
    }
    VYR_TRACE_END(tracer_, Debug, vyr::sOK);
    return {.systemCertificateStoreConfigurationChanged = changed};
}

SystemStorePtr SignatureProviderFactoryImpl::OpenSystemStore(const SystemCertificateStoreSettings& settings) const
try
{
    if (!settings.useSystemCertificateStore)
        return nullptr;
    if (settings.systemCertificateStoreName.empty())
    {
        VYR_TRACE_WARNING(tracer_, "Empty systemCertificateStoreName, but useSystemCertificateStore=true");
        return nullptr;
    }
    return internal::GetObjectsCreator().CreateSystemCertificatesStore(tracer_, timeProvider_.get(),
                                                                       settings.systemCertificateStoreName);
}
catch (...)
{
    VYR_TRACE_IF_FAILED(tracer_, Error, vyr::ManageException(tracer_, VYR_TRACE_LABEL),
                        "Failed to open system certificate store. Ignoring...");
    return nullptr;
}

/// The host may register the provider late. Until it does, `provider` is null where the settings allow that.
vyr::result_t SignatureProviderFactoryImpl::GetLocalStoresProvider(LocalStoresProviderPtr& provider)
{
    {
        const vyr::sync::LockGuard guard(localStoresLock_);
        provider = localStoresProvider_;
    }
    if (provider)
        return vyr::sOK;

    LocalStoresProviderPtr offered;
    if (const vyr::result_t result = vyr::TryGetInterface(locator_.get(), offered.put()); vyr::FAILED(result))
    {
        VYR_TRACE_ERROR(tracer_, "Failed to get ILocalStoresProvider interface: " << vyr::FormatResult(result));
        return constructionSettings_.canWorkWithoutDatabases ? vyr::sFalse : result;
    }

    const vyr::sync::LockGuard guard(localStoresLock_);
    if (!localStoresProvider_)
        localStoresProvider_ = offered;
    provider = localStoresProvider_;
    return vyr::sOK;
}

void SignatureProviderFactoryImpl::TraceIgnoredSettings(const SignatureCheckingSettings& settings) const
{
    const auto traceMode = [&](const char* name, bool SignatureCheckingSettings::*mode) {
        if (settings.*mode != constructionSettings_.*mode)
            VYR_TRACE_ERROR(tracer_, "Changing " << name << " Mode via SetSettings is not supported. Ignored value: "
                                                 << settings.*mode);
    };
    const auto traceField = [&](const char* name, vyr::u16string_view value) {
        if (!value.empty())
            VYR_TRACE_ERROR(tracer_, "The value '" << value << "' of the field '" << name << "' was ignored.");
    };

    traceMode("WEX", &SignatureCheckingSettings::useWexForSignatureCheck);
    traceMode("canWorkWithoutDatabases", &SignatureCheckingSettings::canWorkWithoutDatabases);
    traceField("certificateReputationsDatabasePath", settings.certificateReputationsDatabasePath);
    traceField("rootCertificatesDatabasePath", settings.rootCertificatesDatabasePath);
    traceField("certificatesDatabasesIndexDirectoryPath", settings.certificatesDatabasesIndexDirectoryPath);
    if (settings.useCertificateDatabasesFromStorage)
        traceField("useCertificateDatabasesFromStorage", u"true");
}

} // namespace

vyr::intrusive_ptr<vyr::IObject> CreateSignatureProviderFactory(const vyr::ObjectCreationArgs& args)
{
    return vyr::MakeObject<SignatureProviderFactoryImpl, vyr::IObject>(args);
}

} // namespace crypto::signature_checking
