// How soon a revocation check ends once it is cancelled: the worst, over moments spread across the check, of the time
// from the cancel to its return. Each try builds the lists afresh, since a list remembers its verified signature.
// The check's own time varies from one try to the next, so a try may end before its moment comes: it then tells
// nothing of how soon a cancel ends the check, and is made again earlier, spread across the shortest time seen.
//
//     CERTIFICATE ISSUER TIME LIST...   the check's time and the worst time from a cancel to its end, in milliseconds;
//                                       TIME in seconds since 1970, each LIST a file of PEM revocation lists
#include "stopwatch.h"

#include <openssl/pem.h>
#include <system_trust/chain.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using Der = std::vector<unsigned char>;

template <class T, auto Read, auto Encode, auto Free>
std::vector<Der> ReadPem(const std::string& path)
{
    const std::unique_ptr<BIO, decltype(&BIO_free)> file(BIO_new_file(path.c_str(), "r"), BIO_free);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    std::vector<Der> objects;
    while (T* object = Read(file.get(), nullptr, nullptr, nullptr))
    {
        unsigned char* der = nullptr;
        const int size = Encode(object, &der);
        objects.emplace_back(der, der + std::max(size, 0));
        OPENSSL_free(der);
        Free(object);
    }
    return objects;
}

struct Check
{
    std::vector<Der> lists;
    const system_trust::CertContext* certificate;
    const system_trust::CertContext* issuer;
    system_trust::FileTime time;

    struct Try
    {
        /// From the check's start to its end.
        double whole;
        /// The seconds from the cancel to the check's end; nothing when the check ended before it was cancelled.
        std::optional<double> latency;
    };

    /// A check cancelled `cancelAfter` seconds after it started.
    Try Run(double cancelAfter) const
    {
        std::vector<system_trust::Blob> blobs;
        for (const Der& list : lists)
            blobs.push_back({list.data(), list.size()});
        const std::unique_ptr<system_trust::CrlSet, void (*)(const system_trust::CrlSet*)> set(
            system_trust::CrlSetCreate(static_cast<uint32_t>(blobs.size()), blobs.data()), system_trust::CrlSetFree);
        if (!set)
            throw std::runtime_error("a list cannot be read");

        std::atomic<bool> cancelled = false;
        const system_trust::RevocationParameters parameters{
            .issuer = issuer, .time = &time, .crls = set.get(), .cancelled = &cancelled};
        std::promise<std::chrono::steady_clock::time_point> ended;
        const auto started = std::chrono::steady_clock::now();
        std::jthread check([&] {
            system_trust::RevocationStatus status;
            system_trust::CertVerifyRevocation(system_trust::kAnyAsnEncoding, system_trust::kRevocationOfCertificates,
                                               1, &certificate, 0, &parameters, &status);
            ended.set_value(std::chrono::steady_clock::now());
        });
        std::future<std::chrono::steady_clock::time_point> end = ended.get_future();
        const auto seconds = [](auto duration) { return std::chrono::duration<double>(duration).count(); };
        if (end.wait_for(std::chrono::duration<double>(cancelAfter)) == std::future_status::ready)
            return {seconds(end.get() - started), std::nullopt};
        const auto cancelledAt = std::chrono::steady_clock::now();
        cancelled = true;
        const auto endedAt = end.get();
        return {seconds(endedAt - started), seconds(endedAt - cancelledAt)};
    }
};

} // namespace

int main(int argc, char** argv)
try
{
    constexpr int kTries = 20;
    /// A try that ended first is made again at its moment within the shortest time seen, which comes sooner.
    constexpr int kTriesAgain = 5;
    constexpr double kNever = 1e6;
    constexpr uint64_t kTicksPerSecond = 10'000'000;
    constexpr uint64_t kUnixEpochInTicks = 116'444'736'000'000'000;
    if (argc < 5)
        throw std::runtime_error("usage: bench_cancel CERTIFICATE ISSUER TIME LIST...");

    const auto context = [](const char* path) {
        const std::vector<Der> der = ReadPem<X509, PEM_read_bio_X509, i2d_X509, X509_free>(path);
        if (der.empty())
            throw std::runtime_error(std::string("no certificate in ") + path);
        return system_trust::CertCreateCertificateContext(system_trust::kX509Encoding, der[0].data(), der[0].size());
    };
    Check check{{}, context(argv[1]), context(argv[2]), std::stoull(argv[3]) * kTicksPerSecond + kUnixEpochInTicks};
    for (int i = 4; i < argc; ++i)
    {
        for (Der& list : ReadPem<X509_CRL, PEM_read_bio_X509_CRL, i2d_X509_CRL, X509_CRL_free>(argv[i]))
            check.lists.push_back(std::move(list));
    }

    double whole = check.Run(kNever).whole;
    double worst = 0;
    for (int k = 1; k <= kTries; ++k)
    {
        std::optional<double> latency;
        for (int again = 0; !latency && again < kTriesAgain; ++again)
        {
            const Check::Try done = check.Run(whole * k / (kTries + 1));
            latency = done.latency;
            if (!latency)
                whole = std::min(whole, done.whole);
        }
        if (!latency)
            throw std::runtime_error("the check ended before every moment at which it was to be cancelled");
        worst = std::max(worst, *latency);
    }
    std::cout << whole * 1000 << ' ' << worst * 1000 << '\n';
    return 0;
}
catch (const std::exception& error)
{
    std::cerr << "bench_cancel: " << error.what() << '\n';
    return 2;
}
