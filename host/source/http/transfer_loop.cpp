#include "http/transfer_loop.h"

#include <host/error.h>

#include <algorithm>

namespace host {
namespace {

/// Further requests wait for their turn, so that a hostile certificate cannot use up the file descriptors. An issuer is
/// sought at eight locations at the most, so this lets several verifications download at once.
constexpr long kMaxConnections = 32;
/// Only an upper bound: libcurl shortens it to its next time-out, and Wake ends it.
constexpr int kPollMs = 60000;

} // namespace

TransferLoop::TransferLoop()
{
    if (curl_multi_setopt(multi_.get(), CURLMOPT_MAX_TOTAL_CONNECTIONS, kMaxConnections) != CURLM_OK)
        throw Error(vyr::errNotInitialized, "cannot start libcurl");
}

void TransferLoop::Add(vyr::intrusive_ptr<HttpRequest> request)
{
    const std::lock_guard lock(mutex_);
    added_.push_back(std::move(request));
    Wake();
}

void TransferLoop::Wake() noexcept
{
    curl_multi_wakeup(multi_.get());
}

void TransferLoop::Stop() noexcept
{
    stopping_ = true;
    Wake();
}

void TransferLoop::Run() noexcept
{
    while (true)
    {
        const bool isLast = stopping_;
        StartAdded();
        EndCancelled(isLast);
        if (isLast)
            return;

        int stillRunning = 0;
        curl_multi_perform(multi_.get(), &stillRunning);
        EndFinished();
        curl_multi_poll(multi_.get(), nullptr, 0, kPollMs, nullptr);
    }
}

void TransferLoop::StartAdded() noexcept
{
    std::unique_lock lock(mutex_);
    Requests added = std::exchange(added_, {});
    lock.unlock();

    while (!added.empty())
    {
        running_.splice(running_.end(), added, added.begin());
        if (curl_multi_add_handle(multi_.get(), running_.back()->Handle()) != CURLM_OK)
            End(std::prev(running_.end()), vyr::errOutOfMemory);
    }
}

void TransferLoop::EndCancelled(bool all) noexcept
{
    for (auto request = running_.begin(); request != running_.end();)
        request = all || (*request)->IsCancelled() ? End(request, vyr::errOperationCancelled) : std::next(request);
}

void TransferLoop::EndFinished() noexcept
{
    int messagesLeft = 0;
    while (const CURLMsg* const message = curl_multi_info_read(multi_.get(), &messagesLeft))
    {
        const auto request = std::find_if(running_.begin(), running_.end(), [&](const auto& running) {
            return running->Handle() == message->easy_handle;
        });
        if (message->msg == CURLMSG_DONE && request != running_.end())
            End(request, (*request)->ResultOf(message->data.result));
    }
}

TransferLoop::Requests::iterator TransferLoop::End(Requests::iterator request, vyr::result_t result) noexcept
{
    curl_multi_remove_handle(multi_.get(), (*request)->Handle());
    (*request)->Complete(result);
    return running_.erase(request);
}

} // namespace host
