// Rates inside one process, through the module's exports.
//
//     verify ROOT FILE THREADS FLAGS   files a second, with one verifier that the threads share
//     lookup DATABASE RECORDS          lookups a second, and the seconds that opening took; key i is the number i
#include "stopwatch.h"

#include <crypto/cdb2/database_provider.h>
#include <host/certificate_databases.h>
#include <host/file_verifier.h>
#include <vyr/service_locator.h>

#include <array>
#include <atomic>
#include <iostream>
#include <random>
#include <thread>

namespace {

void MeasureVerification(host::Host& host, const std::string& root, const std::string& file, std::size_t threadCount,
                         filesystem_services::VerificationFlags flags)
{
    constexpr std::ptrdiff_t kFilesPerThread = 2000;
    host.GetClock().Set(host::ParseTime("2025-01-01T00:00:00Z").value());
    const host::FileVerifier verifier(host, {.roots = {root}});
    // The threads draw from one supply rather than each taking an equal share: cores differ in speed, and equal
    // shares would leave the others idle while the slowest finishes, which measures that core and not the verifier.
    std::atomic<std::ptrdiff_t> filesLeft = static_cast<std::ptrdiff_t>(threadCount) * kFilesPerThread;
    const auto verifyMany = [&] {
        const auto settings = verifier.MakeSettings(flags);
        while (filesLeft.fetch_sub(1, std::memory_order_relaxed) > 0)
        {
            filesystem_services::VerificationResult2 result;
            if (verifier.Verify(file, settings, result) != vyr::sOK)
                throw std::runtime_error("not trusted: " + file);
        }
    };

    const double seconds = SecondsOf([&] {
        std::vector<std::jthread> threads;
        while (threads.size() < threadCount)
            threads.emplace_back(verifyMany);
    });
    std::cout << static_cast<double>(threadCount * kFilesPerThread) / seconds << '\n';
}

void MeasureLookups(host::Host& host, const std::string& database, std::uint32_t recordCount)
{
    using namespace crypto::cdb2;
    using crypto::crypto_provider::HashType;
    constexpr int kLookups = 1'000'000;

    std::shared_ptr<ILocalCertificatesStore> store;
    std::shared_ptr<ILocalRootCertificatesStore> roots;
    const double opening = SecondsOf([&] {
        host::RegisterCertificateDatabases(host, {.reputationDatabase = database});
        host::Check(vyr::GetInterface<ILocalStoresProvider>(&host.GetLocator())->GetLocalStores(store, roots),
                    database);
    });

    std::minstd_rand random;
    const double seconds = SecondsOf([&] {
        std::array<std::uint8_t, GetDigestSize(HashType::Sha1)> key = {};
        for (int i = 0; i < kLookups; ++i)
        {
            vyr::StoreLe<std::uint32_t>(key, 0, static_cast<std::uint32_t>(random() % recordCount));
            LocalCertificateStatus status;
            host::Check(store->GetStatus(CertificateThumbprint{HashType::Sha1, key}, status), database);
        }
    });
    std::cout << kLookups / seconds << ' ' << opening << '\n';
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    host::Host host;
    if (arguments.at(0) == "verify")
        MeasureVerification(
            host, arguments.at(1), arguments.at(2), std::stoul(arguments.at(3)),
            filesystem_services::VerificationFlags(static_cast<std::uint32_t>(std::stoul(arguments.at(4)))));
    else
        MeasureLookups(host, arguments.at(1), static_cast<std::uint32_t>(std::stoul(arguments.at(2))));
}
