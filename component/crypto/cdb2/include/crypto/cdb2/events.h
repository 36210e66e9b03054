// The news that a certificate database has been replaced.
#pragma once

#include <vyr/object.h>

namespace crypto::cdb2 {

/// Passes each call of its IEvents on to everyone who has subscribed through its IEventsSubscription.
inline constexpr vyr::clsid_t kEventsDispatcherClassId = 0xA46C71ED;

/// Called on the updater's thread, with no lock held. The version is the new database's base version.
struct IEvents : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xA969C499;

    virtual void OnCertificateReputationsDatabaseUpdated(std::uint64_t version) = 0;
    virtual void OnRootCertificatesDatabaseUpdated(std::uint64_t version) = 0;
};

struct IEventsSubscription : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x3E044359;

    /// Keeps a reference. Whoever subscribes twice is called twice.
    virtual vyr::result_t Subscribe(IEvents* subscriber) = 0;
    /// Never waits: sFalse when a call is still running, whose end releases the subscriber. errNotFound for a stranger.
    virtual vyr::result_t Unsubscribe(IEvents* subscriber) = 0;
};

} // namespace crypto::cdb2
