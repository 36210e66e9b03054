// The first catalogue search of a process is slow, so a thread makes a throw-away one in advance.
#pragma once

#include <atomic>
#include <cstdint>

namespace crypto::crypto_provider::winapi {

enum class WarmupStatus : int32_t
{
    Failed = -2,
    NotStarted = 0,
    LoadingFunctions = 1,
    Searching = 2,
    Done = 3,
};

/// Where the routine stopped.
enum class WarmupExit : uint32_t
{
    Done = 0,
    AlreadyClaimed = 1,
    LoadFailed = 2,
    OvertakenBeforeSearch = 3,
    SearchFailed = 4,
    OvertakenAfterSearch = 5,
};

/// Takes `status` from NotStarted to Done or Failed; any other first value is left alone.
WarmupExit WarmupThreadProc(std::atomic<WarmupStatus>& status) noexcept;

} // namespace crypto::crypto_provider::winapi
