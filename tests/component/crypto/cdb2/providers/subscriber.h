// A subscriber that writes down the events it receives.
#pragma once

#include <crypto/cdb2/events.h>
#include <vyr/implements.h>

#include <functional>
#include <string>

namespace crypto::cdb2 {

class Subscriber : public vyr::Implements<IEvents>
{
public:
    void OnCertificateReputationsDatabaseUpdated(std::uint64_t version) override { Note("reputations=", version); }
    void OnRootCertificatesDatabaseUpdated(std::uint64_t version) override { Note("roots=", version); }

    std::string TakeEvents() { return std::exchange(events_, {}); }

    /// Runs inside each call.
    std::function<void()> reaction = [] {};

private:
    void Note(const char* event, std::uint64_t version)
    {
        reaction();
        events_ += event + std::to_string(version) + ";";
    }

    std::string events_;
};

} // namespace crypto::cdb2
