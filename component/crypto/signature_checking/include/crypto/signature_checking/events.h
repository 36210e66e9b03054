// The news after which the signature state of a module may be different.
#pragma once

#include <vyr/object.h>

namespace crypto::signature_checking {

/// Passes its own ISignatureCheckingEvents, and the events of the certificate databases, on to everyone who has
/// subscribed through its IEventsSubscription. Needs cdb2::IEventsSubscription from the locator.
inline constexpr vyr::clsid_t kEventsDispatcherClassId = 0x50770CC4;

/// Called on the thread that made the change, with no lock held.
struct ISignatureCheckingEvents : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x6F4A5E07;

    virtual void OnSystemCertificateStoreConfigurationChanged() = 0;
    virtual void OnCertificateReputationsDatabaseUpdated(std::uint64_t version) = 0;
    virtual void OnRootCertificatesDatabaseUpdated(std::uint64_t version) = 0;
};

struct IEventsSubscription : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xEFE5799A;

    /// Keeps a reference. Whoever subscribes twice is called twice.
    virtual vyr::result_t Subscribe(ISignatureCheckingEvents* subscriber) = 0;
    /// Never waits: sFalse when a call is still running, whose end releases the subscriber. errNotFound for a stranger.
    virtual vyr::result_t Unsubscribe(ISignatureCheckingEvents* subscriber) = 0;
};

} // namespace crypto::signature_checking
