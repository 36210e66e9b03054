// The dispatcher of the certificate databases' events.
#include <crypto_internal/events_subscription.h>
#include <internal/cdb2/class_factories.h>
#include <vyr/framework.h>

#include "component_tracer.h"

namespace crypto::cdb2 {
namespace {

// Implements the same IEvents interface that its subscribers do, so whoever fires an event can
// treat it as a single receiver. Each event is passed on with its version unchanged through Notify
// of the base class.
class EventsDispatcherImpl : public EventsSubscriptionImpl<IEvents, IEventsSubscription>
{
public:
    explicit EventsDispatcherImpl(const vyr::ObjectCreationArgs& args) : tracer_(internal::MakeTracer(args))
    {
        VYR_TRACE_BEGIN(tracer_, Debug, this);
        VYR_TRACE_END(tracer_, Debug, vyr::sOK);
    }

    ~EventsDispatcherImpl()
    {
        VYR_TRACE_BEGIN(tracer_, Debug, this);
        VYR_TRACE_END(tracer_, Debug, vyr::sOK);
    }

    void OnCertificateReputationsDatabaseUpdated(std::uint64_t version) override
    {
        VYR_TRACE_BEGIN(tracer_, Debug, this);
        // The lambda captures `version` by reference, so it must not be kept for use after this
        // method has returned.
        Notify([&](IEvents& subscriber) { subscriber.OnCertificateReputationsDatabaseUpdated(version); });
        VYR_TRACE_END(tracer_, Debug, vyr::sOK);
    }

    void OnRootCertificatesDatabaseUpdated(std::uint64_t version) override
    {
        VYR_TRACE_BEGIN(tracer_, Debug, this);
        // Kept apart from the reputation event, so an update of both databases reaches subscribers
        // as two calls.
        Notify([&](IEvents& subscriber) { subscriber.OnRootCertificatesDatabaseUpdated(version); });
        VYR_TRACE_END(tracer_, Debug, vyr::sOK);
    }

private:
    vyr::TracerHolder tracer_;
};

} // namespace

// Returned as a plain IObject; the caller asks it for the interface it needs.
vyr::intrusive_ptr<vyr::IObject> CreateEventsDispatcher(const vyr::ObjectCreationArgs& args)
{
    return vyr::MakeObject<EventsDispatcherImpl, vyr::IObject>(args);
}

} // namespace crypto::cdb2
