// Asks the built module for signature states, with real databases and a clock that the test moves.
#pragma once

#include "host_doubles.h"

#include <gtest/gtest.h>
#include <host/signature_checker.h>
#include <support/trust_settings.h>

#include <mutex>

namespace test {

using namespace crypto::signature_checking;

/// A file that osslsigncode signed, such as "rsa-sha256.exe".
Bytes SignedFile(const std::string& name);

/// Compares and prints a verdict, less the flags that only say what was skipped.
struct Answer
{
    Answer(uint32_t statusValue, uint32_t flagBits) : status(statusValue), flags(flagBits & ~0x90000U) {}
    bool operator==(const Answer&) const = default;
    friend std::ostream& operator<<(std::ostream& stream, const Answer& answer)
    {
        return stream << "status " << answer.status << ", flags 0x" << std::hex << answer.flags << std::dec;
    }

    uint32_t status;
    uint32_t flags;
};

class RequestTest : public testing::Test
{
protected:
    static constexpr uint32_t kPlain = 0x19;
    static constexpr uint32_t kWithCloud = kPlain | 0x2;
    static constexpr uint32_t kWithCloudAndReuse = kWithCloud | 0x40;
    static constexpr uint32_t kWithStatistics = kPlain | 0x4;

    RequestTest();
    ~RequestTest() override;

    /// `roots` names a certificate of the test hierarchy; `reputation` is a list in which such files are named.
    void Start(const std::string& roots, const std::string& reputation);
    void StartWithoutDatabases();
    void UpdateRoots(const std::string& roots);
    void UpdateReputation(const std::string& reputation);

    /// With `file` and the state of the last request.
    Answer Ask(uint32_t flags = kPlain);
    void Wait(int64_t milliseconds);
    void Subscribe(const vyr::intrusive_ptr<Subscriber>& subscriber);
    /// Of the last request.
    std::string Trace() const;
    bool Traced(std::string_view text) const { return Trace().find(text) != std::string::npos; }
    /// Whether the last request ran the verifier.
    bool Verified() const { return Traced("Verification result: "); }

    TrustSettings trust;
    TempFolder folder;
    /// The module's own threads still trace when a request has returned.
    mutable std::mutex traceMutex;
    std::string trace;
    host::Host host;
    const vyr::intrusive_ptr<Cloud> cloud = vyr::MakeObject<Cloud>();
    SignatureCheckingSettings settings{.useWexForSignatureCheck = true};
    vyr::intrusive_ptr<ISignatureProviderFactory> factory;

    Bytes file = SignedFile("rsa-sha256.exe");
    vyr::Bytes state;
    SignatureInfo info;
    uint64_t bytesRead = 0;

private:
    std::string MakeDatabase(const std::string& name, const std::string& kind, const std::string& content);
    void Update(const std::string& name, const std::string& source);

    int version_ = 0;
};

} // namespace test
