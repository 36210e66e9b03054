#include "winapi/warmup_init.h"

#include <os/error.h>
#include <vyr/exception.h>
#include <vyr/import_tables.h>
#include <vyr/sync.h>
#include <vyr/thread.h>
#include <vyr/trace.h>

namespace crypto::crypto_provider::winapi {

class WarmupThread
{
public:
    WarmupThread(vyr::ITracer* tracer, WarmupSite& site) : tracer_(tracer), site_(site)
    {
        const vyr::result_t started = thread_.Start([this] {
            site_.routine(site_.status);
            finished_.Set();
        });
        VYR_CHECK(vyr::SUCCEEDED(started), "System result code: " << os::LastError());
        VYR_TRACE_IMPORTANT(tracer_, "Warm-up thread is launched. Start time: " << startTimeMs_);
    }

    /// Even an overdue thread is joined: killing it could leave locks of the system's held for ever.
    ~WarmupThread()
    {
        const bool overdue = WaitImpl(site_.exitLimitMs) != vyr::sOK;
        if (overdue)
            VYR_TRACE_WARNING(tracer_, "Warm-up thread is overdue, waiting for it to end.");
        thread_.Join();
        if (overdue)
            site_.status = WarmupStatus::Done;
    }

    vyr::result_t Wait() { return WaitImpl(site_.searchLimitMs); }

private:
    vyr::result_t WaitImpl(uint32_t limitMs)
    {
        const uint64_t elapsed = vyr::detail::GetKernel32Functions().GetTickCount64() - startTimeMs_;
        const auto timeout = static_cast<uint32_t>(elapsed < limitMs ? limitMs - elapsed : 0);
        VYR_TRACE_INFO(tracer_, "Waiting for warm-up thread finishing. Thread started at: "
                                    << startTimeMs_ << ", difference: " << elapsed << ", waitTimeout: " << timeout);

        const bool finished = finished_.WaitFor(timeout) == vyr::sOK;
        VYR_TRACE_INFO(tracer_, "Warm-up thread wait " << (finished ? "succeeded" : "timeout"));
        return finished ? vyr::sOK : vyr::sFalse;
    }

    vyr::TracerHolder tracer_;
    WarmupSite& site_;
    const uint64_t startTimeMs_ = vyr::detail::GetKernel32Functions().GetTickCount64();
    vyr::Event finished_{/*autoReset=*/false};
    vyr::Thread thread_;
};

namespace {

bool IsOver(WarmupStatus status)
{
    return status == WarmupStatus::Done || status == WarmupStatus::Failed;
}

} // namespace

WarmupSite& GetProcessWarmupSite()
{
    static WarmupSite site;
    return site;
}

WarmupInit::WarmupInit(vyr::ITracer* tracer, WarmupSite& site) : tracer_(tracer), site_(site)
{
    const WarmupStatus status = site_.status;
    VYR_TRACE_INFO(tracer_, "Warm-up status:" << status);
    if (IsOver(status))
        return;

    const std::lock_guard lock(site_.mutex);
    if (site_.threadCreated)
    {
        thread_ = site_.thread.lock();
        VYR_TRACE_INFO(tracer_, (thread_ ? "Warm-up thread already started" : "Skip starting warm-up thread"));
        return;
    }
    VYR_TRACE_INFO(tracer_, "Creating warm-up thread");
    thread_ = std::make_shared<WarmupThread>(tracer_, site_);
    site_.thread = thread_;
    site_.threadCreated = true;
}

WarmupInit::~WarmupInit()
{
    if (!thread_)
        return;
    const std::lock_guard lock(site_.mutex);
    thread_.reset();
}

vyr::result_t WarmupInit::IsPrepared() const
{
    const WarmupStatus status = site_.status;
    if (thread_ && !IsOver(status))
    {
        VYR_TRACE_INFO(tracer_, "Waiting for warm-up completion. Warm-up status: " << status);
        if (const vyr::result_t result = thread_->Wait(); result != vyr::sOK)
        {
            VYR_TRACE_INFO(tracer_, "result=" << vyr::FormatResult(result) << ", message=Warm-up completion result");
            return result;
        }
    }
    if (status != WarmupStatus::Done)
        VYR_TRACE_INFO(tracer_, "Preparing done. Warm-up status:" << status);
    return vyr::sOK;
}

} // namespace crypto::crypto_provider::winapi
