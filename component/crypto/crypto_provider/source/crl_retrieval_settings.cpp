/*
 * Keeps one CrlRetrievalSettings value that several threads may replace or read. The constructor
 * fills it, SetSettings overwrites it and GetSettings copies it out, the last two under one mutex,
 * so a reader gets a whole value and not a mix of two writes. Exceptions stop in these two methods
 * and come back as result codes.
 */
#include <crypto/crypto_provider/crl_retrieval_settings.h>
#include <internal/crypto_provider/class_factories.h>
#include <internal/crypto_provider/crypt_tracer.h>
#include <vyr/framework.h>

#include <mutex>

namespace crypto::crypto_provider {
namespace {

class CrlRetrievalSettingsImpl : public vyr::Implements<ICrlRetrievalSettings>
{
public:
    explicit CrlRetrievalSettingsImpl(const vyr::ObjectCreationArgs& args)
        : tracer_(CreateCryptTracer(args.GetTracer()))
    {
        // Without initial settings in args, settings_ keeps what its default construction gives.
        if (const auto* initial = args.GetSettings<CrlRetrievalSettings>())
            settings_ = *initial;
    }

    vyr::result_t SetSettings(const CrlRetrievalSettings* settings) override
    try
    {
        if (!settings)
            VYR_RETURN(tracer_, vyr::errInvalidArgument, "Null settings");
        // Logging comes before the assignment, so an exception thrown by it leaves the stored
        // settings as they were.
        VYR_TRACE_INFO(tracer_, "settings={" << *settings << "}");
        const std::lock_guard lock(lock_);
        settings_ = *settings;
        return vyr::sOK;
    }
    catch (...)
    {
        return ReportException("SetSettings");
    }

    vyr::result_t GetSettings(CrlRetrievalSettings* settings) override
    try
    {
        if (!settings)
            VYR_RETURN(tracer_, vyr::errInvalidArgument, "Null settings");
        {
            const std::lock_guard lock(lock_);
            *settings = settings_;
        }
        // Prints the caller's copy after the inner scope has released the lock, so tracing does
        // not hold up other threads.
        VYR_TRACE_DEBUG(tracer_, "settings={" << *settings << "}");
        return vyr::sOK;
    }
    catch (...)
    {
        return ReportException("GetSettings");
    }

private:
    // For catch blocks only: ManageException is passed no exception, so it depends on one being
    // handled.
    vyr::result_t ReportException(const char* operation) const
    {
        VYR_RETURN(tracer_, vyr::ManageException(tracer_),
                   "Exception managed! Exception caught in CrlRetrievalSettingsImpl::" << operation);
    }

    vyr::TracerHolder tracer_;
    std::mutex lock_;
    CrlRetrievalSettings settings_;
};

} // namespace

vyr::TextStream& operator<<(vyr::TextStream& stream, const CrlRetrievalSettings& settings)
{
    return stream << "crlSingleCheckTimeout=" << settings.crlSingleCheckTimeout
                  << ", crlCheckAfterFailureSkipPeriod=" << settings.crlCheckAfterFailureSkipPeriod;
}

vyr::intrusive_ptr<vyr::IObject> CreateCrlRetrievalSettings(const vyr::ObjectCreationArgs& args)
{
    return vyr::MakeObject<CrlRetrievalSettingsImpl, vyr::IObject>(args);
}

} // namespace crypto::crypto_provider
