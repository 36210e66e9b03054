// The time at which the module judges certificates.
#pragma once

#include <crypto/current_time_provider/current_time_provider.h>
#include <vyr/implements.h>

#include <optional>

namespace host {

/// Follows the machine's clock until it is set, and then stands still.
class Clock : public vyr::Implements<crypto::current_time_provider::ICurrentTimeProvider>
{
public:
    void Set(vyr::datetime::TimeValue time) noexcept { fixed_ = time; }
    /// Zero while it follows the machine's clock.
    vyr::datetime::TimeValue GetFixedTime() const noexcept { return fixed_; }

    vyr::datetime::TimeValue GetCurrentTime() override;

private:
    std::atomic<vyr::datetime::TimeValue> fixed_{};
};

/// From the form 2020-01-01T00:00:00Z; nothing for any other text or an impossible date.
std::optional<vyr::datetime::TimeValue> ParseTime(const std::string& text);
/// Why ParseTime takes no time from `text`, as a clause that follows it in a message.
std::string DescribeBadTime(const std::string& text);
std::string FormatTime(vyr::datetime::TimeValue time);

} // namespace host
