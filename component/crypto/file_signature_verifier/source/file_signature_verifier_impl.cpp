// The public object: it takes a call's arguments, opens the file when given its name, and runs the pipeline.
#include "internal_factory.h"
#include "native_io_adapter.h"
#include "signatures/authenticode/authenticode_verifier.h"
#include "signatures/metro/application_package_processor_factory_impl.h"
#include "stream_readers.h"

#include <crypto/crypto_provider/crl_retrieval_settings.h>
#include <crypto/current_time_provider/current_time_provider.h>
#include <crypto/file_signature_verifier/file_signature_verifier.h>
#include <crypto_internal/caching_service_locator.h>
#include <internal/file_signature_verifier/class_factories.h>
#include <nimbra/feature_flags.h>
#include <vyr/environment.h>
#include <vyr/framework.h>
#include <vyr/text/encoding.h>

namespace filesystem_services {
namespace file_signature_verifier {
namespace {

using crypto::current_time_provider::ICurrentTimeProvider;
using crypto::elf_custom_signature::IElfCustomSignatureVerifier;
using crypto::raw_external_signature::IRawExternalSignatureVerifier;

using CachedServices = crypto::ExtendedServiceProvider<
    vyr::IServiceLocator, vyr::IAllocator, vyr::ITracer, ICurrentTimeProvider, vyr::optional_iface<vyr::IEnvironment>,
    vyr::optional_iface<vyr::IXmlStorageFactory2>, vyr::optional_iface<crypto::crypto_provider::ICrlRetrievalSettings>,
    vyr::optional_iface<vyr::IGRootProvider>, vyr::optional_iface<nimbra::feature_flags::IFeatureFlags>>;
using ServiceLocator =
    crypto::CachingServiceLocator<CachedServices,
                                  crypto::InterfaceList<IElfCustomSignatureVerifier, IRawExternalSignatureVerifier>>;

/// How the host is asked to open a file that the module's own open was denied. The bits are the host's.
constexpr std::uint32_t kHostOpenMode = 0x4000001;

// The methods of every interface version narrow down to VerifyByFilename or VerifyByIo, and both
// of these go through Verify. No member changes after construction: what a call learns is kept in
// its own SignatureVerificationData.
class FileSignatureVerifierImpl : public vyr::Implements<IFileSignatureVerifier, IFileSignatureVerifier2,
                                                         IApplicationPackageProcessorFactory, IFileSignatureVerifier3>
{
public:
    explicit FileSignatureVerifierImpl(const vyr::ObjectCreationArgs& args);

    vyr::result_t VerifySignatureByFilename(const vyr::u16string_t& fileName, const VerificationSettings* settings,
                                            VerificationResult* result) override
    {
        return VerifyByFilename(fileName, settings, result);
    }
    vyr::result_t VerifySignatureByFilename(const char16_t* fileName, const VerificationSettings2* settings,
                                            VerificationResult2* result) override
    {
        // A null name becomes an empty one, because a string view cannot be built from null.
        // InternalVerifySignatureByFilename then rejects it with errInvalidArgument.
        return VerifyByFilename(fileName ? fileName : u"", settings, result);
    }
    vyr::result_t VerifySignatureByFilename(const char16_t* fileName, const VerificationSettings2* settings,
                                            VerificationResult3* result) override
    {
        // The cast picks the VerificationResult2 overload; without it this method would call
        // itself without end.
        return VerifySignatureByFilename(fileName, settings, static_cast<VerificationResult2*>(result));
    }

    vyr::result_t VerifySignatureByIo(vyr::IIO* io, const VerificationSettings* settings,
                                      VerificationResult* result) override
    {
        return VerifyByIo(io, settings, result);
    }
    vyr::result_t VerifySignatureByIo(vyr::IIO* io, const VerificationSettings2* settings,
                                      VerificationResult2* result) override
    {
        return VerifyByIo(io, settings, result);
    }
    vyr::result_t VerifySignatureByIo(vyr::IIO* io, const VerificationSettings2* settings,
                                      VerificationResult3* result) override
    {
        // The template arguments are spelled out so that the result converts to
        // VerificationResult2. Deduction would create a separate version of Verify for
        // VerificationResult3.
        return VerifyByIo<VerificationSettings2, VerificationResult2>(io, settings, result);
    }

    vyr::result_t CreateApplicationPackageProcessor(vyr::IIO* applicationIo, vyr::IIO* p7xIo,
                                                    IApplicationPackageProcessor** processor) override;

private:
    // Takes a view so that the string types of both public methods fit. The owned string is made
    // inside the lambda, so a failed allocation is caught by Verify as well.
    template <class Settings, class Result>
    vyr::result_t VerifyByFilename(std::u16string_view fileName, const Settings* settings, Result* result)
    {
        VYR_TRACE_BEGIN(tracer_, Info);
        return Verify(settings, result, [&](SignatureVerificationData& data) {
            return InternalVerifySignatureByFilename(vyr::u16string_t(fileName), data);
        });
    }

    template <class Settings, class Result>
    vyr::result_t VerifyByIo(vyr::IIO* io, const Settings* settings, Result* result)
    {
        VYR_TRACE_BEGIN(tracer_, Info, "IO:" << vyr::text::format_hex(reinterpret_cast<std::uintptr_t>(io)));
        return Verify(settings, result,
                      [&](SignatureVerificationData& data) { return InternalVerifySignatureByIo(io, data); });
    }

    /// What all versions of both operations share.
    template <class Settings, class Result, class Operation>
    vyr::result_t Verify(const Settings* settings, Result* result, const Operation& operation)
    try
    {
        // Comes first because the lines below already write through the result.
        if (!result)
            VYR_RETURN(tracer_, vyr::errInvalidArgument);
        // The data is built before the settings are checked, so its constructor has to accept null
        // settings. The crypto provider can be null too, when this object's constructor could not
        // create it.
        SignatureVerificationData data({}, settings, result, cryptoProvider_.get());
        // Clearing comes before the settings check, so a caller that reuses a result object and
        // passes null settings does not find an earlier call's verdict next to errInvalidArgument.
        data.ClearVerdict();
        if (data.result2)
            data.result2->verdictLifetime = 0;
        if (!settings)
            VYR_RETURN(tracer_, vyr::errInvalidArgument);

        // Read once for each call, ahead of the operation, so a second attempt through the host
        // does not read the clock again.
        data.verificationTime = currentTimeProvider_->GetCurrentTime();
        VYR_RETURN_END(tracer_, Info, operation(data));
    }
    VYR_CATCH_ALL(tracer_)

    vyr::result_t InternalVerifySignatureByIo(vyr::IIO* io, SignatureVerificationData& data) const;
    vyr::result_t InternalVerifySignatureByFilename(const vyr::u16string_t& fileName,
                                                    SignatureVerificationData& data) const;
    vyr::result_t VerifyOwnFile(const vyr::u16string_t& fileName, SignatureVerificationData& data) const;
    vyr::intrusive_ptr<vyr::IIO> OpenThroughHost(const vyr::u16string_t& fileName) const;

    // Declared first because members are initialised in this order and currentTimeProvider_ is
    // fetched from it.
    const vyr::intrusive_ptr<vyr::IServiceLocator> serviceLocator_;
    const vyr::TracerHolder tracer_;
    const vyr::intrusive_ptr<ICurrentTimeProvider> currentTimeProvider_;
    // This verifier, the next one and the crypto provider may stay null for the whole life of the
    // object.
    vyr::intrusive_ptr<IRawExternalSignatureVerifier> rawExternalSignatureVerifier_;
    vyr::intrusive_ptr<IElfCustomSignatureVerifier> elfCustomSignatureVerifier_;
    vyr::intrusive_ptr<crypto::crypto_provider::ICryptoProvider> cryptoProvider_;
};

// The two failures that send a call by name on to the host. Every other result, good or bad, is
// final.
bool IsLocked(vyr::result_t result) noexcept
{
    return result == vyr::errAccessDenied || result == vyr::errSharingViolation;
}

// Verify uses the time provider without a null check, so it is fetched with GetInterface, while
// the optional verifiers go through TryGetInterface.
FileSignatureVerifierImpl::FileSignatureVerifierImpl(const vyr::ObjectCreationArgs& args)
    : serviceLocator_(vyr::CreateInstance<ServiceLocator, vyr::IServiceLocator>(args.GetLocator())),
      tracer_(args.GetTracer()), currentTimeProvider_(vyr::GetInterface<ICurrentTimeProvider>(serviceLocator_.get()))
{
    // Both are the host's to offer or not, and a host without them is no fault: the trace says so among the settings.
    VYR_TRACE_IF_FAILED(tracer_, Info, vyr::TryGetInterface(serviceLocator_.get(), rawExternalSignatureVerifier_.put()),
                        "Failed to get IRawExternalSignatureVerifier");
    VYR_TRACE_IF_FAILED(tracer_, Info, vyr::TryGetInterface(serviceLocator_.get(), elfCustomSignatureVerifier_.put()),
                        "Failed to get IElfCustomSignatureVerifier.");
    // A failure here is traced and then dropped, so the object still comes into being, with a null
    // cryptoProvider_ that Verify hands on to the data of each call.
    try
    {
        cryptoProvider_ = crypto::crypto_provider::winapi::CreateCryptoProvider(serviceLocator_.get());
    }
    catch (...)
    {
        // ManageException is not given the exception as an argument, so it has to run while this
        // catch block is active.
        const vyr::result_t result = vyr::ManageException(tracer_);
        VYR_TRACE_ERROR(tracer_, "result=" << vyr::FormatResult(result) << ", message=Cannot create crypto-provider");
    }
}

vyr::result_t FileSignatureVerifierImpl::InternalVerifySignatureByIo(vyr::IIO* io,
                                                                     SignatureVerificationData& data) const
{
    if (!io)
        VYR_RETURN(tracer_, vyr::errInvalidArgument);
    // The pipeline is built anew for each call and takes plain pointers to members, which outlive
    // it because it is local to this method.
    const authenticode::AuthenticodeSignatureVerifierImpl pipeline(
        serviceLocator_.get(), tracer_, rawExternalSignatureVerifier_.get(), elfCustomSignatureVerifier_.get());
    // The temporary reader lives until the end of the full expression, so it lasts for the whole
    // verification.
    return pipeline.VerifySignatureByIo(CreateStreamReader(io).get(), data);
}

// Makes up to two attempts. If VerifyOwnFile gives errSharingViolation, the call goes on to the
// host; any other result, such as the error for a missing file, is returned at once.
vyr::result_t FileSignatureVerifierImpl::InternalVerifySignatureByFilename(const vyr::u16string_t& fileName,
                                                                           SignatureVerificationData& data) const
try
{
    if (fileName.empty())
        VYR_RETURN(tracer_, vyr::errInvalidArgument);
    authenticode::TraceVerificationByFilename(tracer_, fileName, data);

    if (const vyr::result_t result = VerifyOwnFile(fileName, data); !IsLocked(result))
        VYR_RETURN(tracer_, result);
    // If the host cannot open the file either, OpenThroughHost throws, and the caller gets that
    // failure in place of the first access error.
    return InternalVerifySignatureByIo(OpenThroughHost(fileName).get(), data);
}
catch (...)
{
    // The reset is done here because the handler in Verify has no access to the data: results
    // filled in before the throw must not go back alongside a failure.
    data.ResetResult();
    return vyr::ManageException(tracer_);
}

// A lock can show itself at the open or later, while the content is being verified. A failed open
// returns before the data is touched, so only the later case needs cleaning up.
vyr::result_t FileSignatureVerifierImpl::VerifyOwnFile(const vyr::u16string_t& fileName,
                                                       SignatureVerificationData& data) const
{
    vyr::intrusive_ptr<vyr::IIO> io;
    VYR_PASS_IF_FAILED(crypto::fsv::GetInternalFactory()->OpenFileIo(fileName, io.put()));

    // Saved before OpenedByName is set, so that the reset below goes back to a state without that
    // flag. The host's stream is then verified without it, just as when the open itself was
    // denied.
    const StateFlags initialState = data.state;
    data.state.Set(StateFlag::OpenedByName);
    const vyr::result_t result = InternalVerifySignatureByIo(io.get(), data);
    if (IsLocked(result))
    {
        // The host's stream may show other bytes, so nothing that was learnt from these may count for it.
        data.ResetResults(initialState);
        // These fields are cleared in addition to ResetResults. A new field that is filled from
        // the file's content must be reset in one of the two places, or the second attempt would
        // start with it.
        data.rawExternalSignature.clear();
        data.requiredCatalogHashIds.clear();
        data.fileFormat = authenticode::FileFormat::Unknown;
    }
    return result;
}

// Failures are thrown, not returned, and the catch block of InternalVerifySignatureByFilename
// turns them into a result code.
vyr::intrusive_ptr<vyr::IIO> FileSignatureVerifierImpl::OpenThroughHost(const vyr::u16string_t& fileName) const
{
    vyr::intrusive_ptr<vyr::IGRootProvider> rootProvider;
    // The result of the lookup and the pointer are checked separately, because the root provider
    // is one of the optional services.
    VYR_CHECK_EXPRESSION(vyr::TryGetInterface(serviceLocator_.get(), rootProvider.put()));
    VYR_CHECK(rootProvider);
    vyr::IHostRoot* root = nullptr;
    VYR_CHECK_EXPRESSION(rootProvider->GetRoot(&root));
    VYR_CHECK(root);

    const auto adapter = vyr::CreateNativeIoAdapter();
    auto file = vyr::detail::CreateHostNativeIo(vyr::text::ConvertUtf16ToUtf8(fileName), kHostOpenMode, *root);
    // After release the local object no longer owns the host file, so leaving this method does not
    // destroy what the adapter reads from.
    VYR_CHECK_EXPRESSION(adapter->Attach(file.release()));
    return vyr::query_interface_cast<vyr::IIO>(adapter);
}

vyr::result_t FileSignatureVerifierImpl::CreateApplicationPackageProcessor(vyr::IIO* applicationIo, vyr::IIO* p7xIo,
                                                                           IApplicationPackageProcessor** processor)
try
{
    using vyr::text::format_hex;
    // Traced ahead of the argument check, so that a call with a null stream leaves its values in
    // the trace too.
    VYR_TRACE_BEGIN(tracer_, Info,
                    "Application IO:" << format_hex(reinterpret_cast<std::uintptr_t>(applicationIo))
                                      << ", P7X IO:" << format_hex(reinterpret_cast<std::uintptr_t>(p7xIo)));
    // The streams are passed on as references, so null has to be ruled out before that.
    if (!applicationIo || !p7xIo || !processor)
        VYR_RETURN(tracer_, vyr::errInvalidArgument);
    const application_package_processor::ApplicationPackageProcessorFactoryImpl factory(serviceLocator_.get(), tracer_);
    VYR_RETURN_END(tracer_, Info, factory.CreateApplicationPackageProcessor(*applicationIo, *p7xIo, processor));
}
VYR_CATCH_ALL(tracer_)

} // namespace
} // namespace file_signature_verifier

// The class sits in an unnamed namespace, so code elsewhere creates it through this function.
vyr::intrusive_ptr<vyr::IObject> CreateFileSignatureVerifier(const vyr::ObjectCreationArgs& args)
{
    return vyr::MakeObject<file_signature_verifier::FileSignatureVerifierImpl, vyr::IObject>(args);
}

} // namespace filesystem_services
