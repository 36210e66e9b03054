// Gives the input to the trust layer as a certificate, a signer record, a catalogue and a revocation list.
#include <support/certificate_factory.h>
#include <support/files.h>
#include <system_trust/catalog.h>
#include <system_trust/chain.h>
#include <system_trust/settings.h>

namespace {

using namespace system_trust;

// The results of the calls after parsing are ignored: the aim is to run them over whatever parses
// as a certificate, not to check an answer.
void TryAsCertificate(std::span<const uint8_t> input)
{
    const CertContext* certificate = CertCreateCertificateContext(kX509Encoding, input.data(), input.size());
    if (!certificate)
        return;
    // Without a buffer, these calls return just the length that the name needs.
    CertGetNameStringW(certificate, kNameRdn, 0, nullptr, nullptr, 0);
    CertGetNameStringW(certificate, kNameSimpleDisplay, 0, nullptr, nullptr, 0);

    const char* const usage = "1.3.6.1.5.5.7.3.3";
    // Holds the address of `usage`, not a copy of the text, so `usage` must live until the chain
    // is built.
    const ChainParameters parameters{.requestedUsage = {1, &usage}};
    const ChainContext* chain = nullptr;
    CertGetCertificateChain(nullptr, certificate, nullptr, nullptr, &parameters, 0, nullptr, &chain);
    CertFreeCertificateChain(chain);

    RevocationStatus status;
    // The address of the single pointer serves as an array of one. No issuer or lists are given
    // here, unlike in TryAsRevocationList.
    CertVerifyRevocation(kX509Encoding, kRevocationOfCertificates, 1, &certificate, 0, nullptr, &status);
    CertFreeCertificateContext(certificate);
}

void TryAsSignerInfo(std::span<const uint8_t> input)
{
    uint32_t size = 0;
    // The first call has no buffer and just reports the size; the second fills a buffer of that
    // size.
    if (!CryptDecodeObject(kAnyAsnEncoding, kStructSignerInfo, input.data(), input.size(), 0, nullptr, &size))
        return;
    std::vector<uint8_t> decoded(size);
    CryptDecodeObject(kAnyAsnEncoding, kStructSignerInfo, input.data(), input.size(), 0, decoded.data(), &size);
}

void TryAsCatalogue(std::span<const uint8_t> input)
{
    // One folder serves the whole process, and each run writes its input under the same name, so
    // files do not pile up.
    static const test::TempFolder folder;
    test::WriteFile(folder / "input", input);
    const Settings settings{.catalogs = {folder.Path()}};
    // Nothing undoes this on return, so the settings outlast the call.
    SystemTrustConfigure(&settings, nullptr);

    CatalogAdmin* admin = nullptr;
    CryptCATAdminAcquireContext(&admin, &kDriverActionVerify, 0);
    const uint8_t hash[1] = {};
    // The inner lookup runs first, and its context is released before the admin that it came from.
    CryptCATAdminReleaseCatalogContext(admin, CryptCATAdminEnumCatalogFromHash(admin, hash, sizeof(hash), 0, nullptr),
                                       0);
    CryptCATAdminReleaseContext(admin, 0);
}

/// A list is read whole however it is judged, so asking about one certificate reaches every entry; the list's issuer
/// is given so that its signature is tried.
void TryAsRevocationList(std::span<const uint8_t> input)
{
    CrlMeasure({input.data(), input.size()});
    const Blob list{input.data(), input.size()};
    // Freed on return, so the set outlives the revocation check that borrows it through
    // `parameters`.
    const std::unique_ptr<CrlSet, void (*)(const CrlSet*)> set(CrlSetCreate(1, &list), CrlSetFree);
    if (!set)
        return;
    // Read once per process; later runs reuse the bytes.
    static const std::vector<uint8_t> leaf =
        test::ReadPemCertificates(test::SourcePath("tests/fixtures/pki/revoked.pem"))[0];
    static const std::vector<uint8_t> issuer =
        test::ReadPemCertificates(test::SourcePath("tests/fixtures/pki/ca.pem"))[0];
    const CertContext* certificates[] = {
        CertCreateCertificateContext(kX509Encoding, leaf.data(), leaf.size()),
        CertCreateCertificateContext(kX509Encoding, issuer.data(), issuer.size()),
    };
    const RevocationParameters parameters{.issuer = certificates[1], .crls = set.get()};
    RevocationStatus status;
    // The count of 1 asks about the leaf alone; the issuer, second in the array, goes in through
    // `parameters`.
    CertVerifyRevocation(kX509Encoding, kRevocationOfCertificates, 1, certificates, 0, &parameters, &status);
    for (const CertContext* certificate : certificates)
        CertFreeCertificateContext(certificate);
}

} // namespace

// Each attempt returns on its own when the input does not fit, so the same bytes still reach the
// others.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TryAsCertificate({data, size});
    TryAsSignerInfo({data, size});
    TryAsCatalogue({data, size});
    TryAsRevocationList({data, size});
    return 0;
}
