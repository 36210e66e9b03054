// The system trust layer, configured for the length of a test.
#pragma once

#include <support/certificate_factory.h>
#include <system_trust/settings.h>

namespace test {

/// The first moment of a year, in the ticks of the trust layer.
system_trust::FileTime StartOfYear(int year);

/// A file of the shared hierarchy, such as "ca.crl".
std::string PkiPath(std::string_view name);
/// The DER of one of its certificates, such as "root".
Bytes PkiCertificate(std::string_view name);

/// Trusts nothing at first and again at its end. Its clock stands at the start of 2025.
class TrustSettings
{
public:
    TrustSettings();
    ~TrustSettings();

    void AddRoot(const Bytes& der) { Add(settings_.roots, der); }
    void AddVendorRoot(const Bytes& der) { Add(settings_.vendorRoots, der); }
    void SetCrls(std::vector<std::string> paths);
    void SetCatalogs(std::vector<std::string> paths);
    /// The folder of a named store, such as "machine/Trusted"; writing a file into it makes it.
    std::string StoreFolder(std::string_view store) const { return folder_ / store; }

private:
    void Add(std::vector<std::string>& paths, const Bytes& der);
    void Apply() const;

    TempFolder folder_;
    system_trust::Settings settings_;
    int fileCount_ = 0;
};

} // namespace test
