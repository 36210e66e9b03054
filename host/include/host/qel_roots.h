// The roots that the host gives to the qel service and to its CRL provider.
#pragma once

#include <crypto/qel/roots_providers.h>
#include <vyr/implements.h>

#include <mutex>
#include <string>
#include <vector>

namespace host {

/// Starts without any root. May be used from any thread.
class QelRoots : public vyr::Implements<crypto::qel::ITrustedRootsProvider, crypto::qel::ITestRootsProvider>
{
public:
    // Each path is a PEM or DER file, or a folder of them. The roots also join kAllRootsClassId. Both throw Error, also
    // when the paths hold no certificate.
    void AddTrustedRoots(std::uint32_t classId, const std::vector<std::string>& paths);
    void AddTestRoots(std::uint32_t classId, const std::vector<std::string>& paths);
    void SetTestRootPolicy(crypto::qel::TestRootHandlingPolicyFlags policy);

    vyr::result_t GetTrustedRoots(std::uint32_t classId, crypto::qel::RootCertificates& roots) override;
    vyr::result_t GetTestRoots(std::uint32_t classId, crypto::qel::RootCertificates& roots,
                               crypto::qel::TestRootHandlingPolicyFlags& flags) override;

private:
    struct Root
    {
        std::uint32_t classId;
        vyr::Bytes der;
    };

    void Add(std::vector<Root>& list, std::uint32_t classId, const std::vector<std::string>& paths);
    static vyr::result_t Select(const std::vector<Root>& list, std::uint32_t classId,
                                crypto::qel::RootCertificates& roots);

    std::mutex mutex_;
    std::vector<Root> trusted_;
    std::vector<Root> test_;
    crypto::qel::TestRootHandlingPolicyFlags policy_;
};

} // namespace host
