/*
 * Keeps one set of trust settings for a test and passes the whole set to the system trust layer
 * after each change. Certificates reach the layer as files in a temporary folder, which also holds
 * the named stores.
 */
#include <support/trust_settings.h>

#include <chrono>
#include <stdexcept>

namespace test {

// Counts ticks of 100 nanoseconds from the start of 1601: 1601 gives 0, and 1602 gives 365 days,
// or 315,360,000,000,000.
system_trust::FileTime StartOfYear(int year)
{
    using namespace std::chrono;
    using Ticks = duration<int64_t, std::ratio<1, 10'000'000>>;
    const days since1601 = sys_days(std::chrono::year(year) / 1 / 1) - sys_days(1601y / 1 / 1);
    return static_cast<system_trust::FileTime>(Ticks(since1601).count());
}

std::string PkiPath(std::string_view name)
{
    return SourcePath("tests/fixtures/pki/") + std::string(name);
}

Bytes PkiCertificate(std::string_view name)
{
    // Throws when the file holds no certificate.
    return ReadPemCertificates(PkiPath(name) + ".pem").at(0);
}

TrustSettings::TrustSettings()
{
    settings_.storesFolder = folder_.Path();
    settings_.currentTime = StartOfYear(2025);
    Apply();
}

TrustSettings::~TrustSettings()
{
    // Default settings replace the test's own before the members go, so the layer no longer names
    // files that folder_ then removes.
    const system_trust::Settings none;
    system_trust::SystemTrustConfigure(&none, nullptr);
}

void TrustSettings::SetCrls(std::vector<std::string> paths)
{
    // Replaces the earlier list instead of adding to it.
    settings_.crls = std::move(paths);
    Apply();
}

void TrustSettings::SetCatalogs(std::vector<std::string> paths)
{
    settings_.catalogs = std::move(paths);
    Apply();
}

// `paths` is one of the lists in settings_, so the new entry is part of what Apply passes on. One
// counter serves both lists: a root in "1.cer" and a vendor root in "2.cer" cannot overwrite each
// other.
void TrustSettings::Add(std::vector<std::string>& paths, const Bytes& der)
{
    WriteFile(paths.emplace_back(folder_ / (std::to_string(++fileCount_) + ".cer")), der);
    Apply();
}

void TrustSettings::Apply() const
{
    std::string failedPath;
    if (!system_trust::SystemTrustConfigure(&settings_, &failedPath))
        throw std::runtime_error("the trust layer refuses " + failedPath);
}

} // namespace test
