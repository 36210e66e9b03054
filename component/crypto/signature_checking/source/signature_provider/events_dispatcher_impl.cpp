// The dispatcher of signature checking's events, among them those of the certificate databases.
#include <crypto/cdb2/events.h>
#include <crypto_internal/events_subscription.h>
#include <internal/signature_checking/class_factories.h>
#include <vyr/framework.h>

namespace crypto::signature_checking {
namespace {

/// An object apart from the dispatcher, so that an event which is being delivered can outlive it.
class Subscribers : public EventsSubscriptionImpl<ISignatureCheckingEvents, IEventsSubscription>
{
public:
    explicit Subscribers(vyr::ITracer* tracer) : tracer_(tracer) {}

    void OnSystemCertificateStoreConfigurationChanged() override
    {
        FanOut(&ISignatureCheckingEvents::OnSystemCertificateStoreConfigurationChanged);
    }

    void OnCertificateReputationsDatabaseUpdated(std::uint64_t version) override
    {
        FanOut(&ISignatureCheckingEvents::OnCertificateReputationsDatabaseUpdated, version);
    }

    void OnRootCertificatesDatabaseUpdated(std::uint64_t version) override
    {
        FanOut(&ISignatureCheckingEvents::OnRootCertificatesDatabaseUpdated, version);
    }

private:
    template <class... Args>
    void FanOut(void (ISignatureCheckingEvents::*event)(Args...), Args... args)
    {
        VYR_TRACE_BEGIN(tracer_, Debug);
        Notify([&](ISignatureCheckingEvents& subscriber) { (subscriber.*event)(args...); });
        VYR_TRACE_END(tracer_, Debug, vyr::sOK);
    }

    const vyr::TracerHolder tracer_;
};

/// Subscribes to the databases' events in the dispatcher's place, which would otherwise never be released.
class SubscriptionDelegate : public vyr::Implements<cdb2::IEvents>
{
public:
    SubscriptionDelegate(vyr::ITracer* tracer, vyr::intrusive_ptr<cdb2::IEventsSubscription> subscription,
                         vyr::intrusive_ptr<ISignatureCheckingEvents> sink)
        : tracer_(tracer), subscription_(std::move(subscription)), sink_(std::move(sink))
    {
        VYR_CHECK(subscription_);
    }

    vyr::result_t Subscribe()
    {
        VYR_TRACE_BEGIN(tracer_, Debug);
        const vyr::result_t result = subscription_->Subscribe(this);
        VYR_TRACE_IF_FAILED(tracer_, Error, result, "cdb2::IEventsSubscription::Subscribe() failed");
        VYR_RETURN(tracer_, vyr::FAILED(result) ? result : vyr::sOK);
    }

    /// Forwards no further event, whatever the result.
    vyr::result_t Unsubscribe()
    {
        VYR_TRACE_BEGIN(tracer_, Debug);
        TakeSink();
        const vyr::result_t result = subscription_->Unsubscribe(this);
        VYR_TRACE_IF_FAILED(tracer_, Error, result, "cdb2::IEventsSubscription::Unsubscribe() failed");
        VYR_RETURN(tracer_, vyr::FAILED(result) ? result : vyr::sOK);
    }

    void OnCertificateReputationsDatabaseUpdated(std::uint64_t version) override
    {
        Forward(&ISignatureCheckingEvents::OnCertificateReputationsDatabaseUpdated, version);
    }

    void OnRootCertificatesDatabaseUpdated(std::uint64_t version) override
    {
        Forward(&ISignatureCheckingEvents::OnRootCertificatesDatabaseUpdated, version);
    }

private:
    vyr::intrusive_ptr<ISignatureCheckingEvents> GetSink()
    {
        const vyr::sync::LockGuard guard(lock_);
        return sink_;
    }

    vyr::intrusive_ptr<ISignatureCheckingEvents> TakeSink()
    {
        const vyr::sync::LockGuard guard(lock_);
        return std::move(sink_);
    }

    void Forward(void (ISignatureCheckingEvents::*event)(std::uint64_t), std::uint64_t version)
    {
        VYR_TRACE_BEGIN(tracer_, Debug);
        if (const auto sink = GetSink())
            (*sink.*event)(version);
        VYR_TRACE_END(tracer_, Debug, vyr::sOK);
    }

    const vyr::TracerHolder tracer_;
    const vyr::intrusive_ptr<cdb2::IEventsSubscription> subscription_;
    vyr::sync::CriticalSection lock_;
    vyr::intrusive_ptr<ISignatureCheckingEvents> sink_;
};

class SignatureCheckingEventsDispatcherImpl : public vyr::Implements<ISignatureCheckingEvents, IEventsSubscription>
{
public:
    explicit SignatureCheckingEventsDispatcherImpl(const vyr::ObjectCreationArgs& args)
        : tracer_(args.GetTracer()), subscribers_(vyr::MakeObject<Subscribers>(tracer_)),
          delegate_(vyr::MakeObject<SubscriptionDelegate>(
              tracer_, args.GetRequiredInterface<cdb2::IEventsSubscription>(), subscribers_))
    {
        VYR_TRACE_BEGIN(tracer_, Debug);
        VYR_CHECK_RESULT(delegate_->Subscribe(), "SubscriptionDelegate::Subscribe() failed");
        VYR_TRACE_END(tracer_, Debug, vyr::sOK);
    }

    ~SignatureCheckingEventsDispatcherImpl()
    {
        VYR_TRACE_BEGIN(tracer_, Debug);
        VYR_TRACE_IF_FAILED(tracer_, Error, delegate_->Unsubscribe(), "SubscriptionDelegate::Unsubscribe() failed");
        VYR_TRACE_END(tracer_, Debug, vyr::sOK);
    }

    vyr::result_t Subscribe(ISignatureCheckingEvents* subscriber) override
    {
        return subscribers_->Subscribe(subscriber);
    }

    vyr::result_t Unsubscribe(ISignatureCheckingEvents* subscriber) override
    {
        return subscribers_->Unsubscribe(subscriber);
    }

    void OnSystemCertificateStoreConfigurationChanged() override
    {
        subscribers_->OnSystemCertificateStoreConfigurationChanged();
    }

    void OnCertificateReputationsDatabaseUpdated(std::uint64_t version) override
    {
        subscribers_->OnCertificateReputationsDatabaseUpdated(version);
    }

    void OnRootCertificatesDatabaseUpdated(std::uint64_t version) override
    {
        subscribers_->OnRootCertificatesDatabaseUpdated(version);
    }

private:
    const vyr::TracerHolder tracer_;
    const vyr::intrusive_ptr<Subscribers> subscribers_;
    const vyr::intrusive_ptr<SubscriptionDelegate> delegate_;
};

} // namespace

vyr::intrusive_ptr<vyr::IObject> CreateEventsDispatcher(const vyr::ObjectCreationArgs& args)
{
    return vyr::MakeObject<SignatureCheckingEventsDispatcherImpl, vyr::IObject>(args);
}

} // namespace crypto::signature_checking
