// Lets a catalogue search that found the system's service busy wait until another search has ended.
#pragma once

#include <atomic>
#include <vyr/result.h>
#include <vyr/sync.h>

namespace crypto::crypto_provider::winapi {

class CatalogQueryGate
{
public:
    void Enter() noexcept
    {
        finished_.Reset();
        ++running_;
    }

    /// A search that is going to try again does not signal.
    void Leave(bool signal) noexcept
    {
        --running_;
        if (signal)
            finished_.Set();
    }

    /// errNotLocked, at once, when no search is running.
    vyr::result_t WaitForOthers() noexcept
    {
        if (running_ == 0)
            return vyr::errNotLocked;
        finished_.Wait();
        return vyr::sOK;
    }

private:
    vyr::Event finished_{/*autoReset=*/false};
    std::atomic<uint32_t> running_ = 0;
};

} // namespace crypto::crypto_provider::winapi
