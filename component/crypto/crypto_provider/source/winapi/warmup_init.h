// Starts the catalogue warm-up thread at most once, and lets searches wait for it.
#pragma once

#include "winapi/warmup_routine.h"
#include <functional>
#include <memory>
#include <mutex>
#include <vyr/tracer.h>

namespace crypto::crypto_provider::winapi {

class WarmupThread;

/// What all WarmupInit objects of a process share. Both limits count from the start of the thread.
struct WarmupSite
{
    std::function<void(std::atomic<WarmupStatus>&)> routine = &WarmupThreadProc;
    /// After this a search fails rather than waits: a warm-up that has taken this long has stalled, and the searches
    /// that wait for it must not stall with it.
    uint32_t searchLimitMs = 45'000;
    /// The thread's last owner, when it goes, waits for the warm-up until this long after it began. If it is still
    /// running then, the owner reports the thread as overdue, waits for it to end all the same, and then marks the
    /// warm-up Done whatever it reached. Since the owner waits either way, the limit decides only the warning and that
    /// mark, and it can be shorter than the search limit: a warm-up still running a quarter of a minute after it began
    /// deserves a warning.
    uint32_t exitLimitMs = 15'000;

    std::atomic<WarmupStatus> status = WarmupStatus::NotStarted;
    std::mutex mutex;
    bool threadCreated = false;
    std::weak_ptr<WarmupThread> thread;
};

WarmupSite& GetProcessWarmupSite();

/// The last of them to go joins the thread.
class WarmupInit
{
public:
    /// Throws when the thread cannot be started.
    WarmupInit(vyr::ITracer* tracer, WarmupSite& site);
    ~WarmupInit();
    WarmupInit(const WarmupInit&) = delete;
    WarmupInit& operator=(const WarmupInit&) = delete;

    /// sOK, also after a warm-up that failed; sFalse when it is still running at the limit.
    vyr::result_t IsPrepared() const;

private:
    vyr::TracerHolder tracer_;
    WarmupSite& site_;
    std::shared_ptr<WarmupThread> thread_;
};

} // namespace crypto::crypto_provider::winapi
