#include <crypto/file_signature_verifier/catalogue_cache.h>
#include <host/file_problem.h>
#include <host/file_verifier.h>
#include <host/pki_files.h>
#include <host/streams.h>
#include <host/xml_storage.h>
#include <system_trust/settings.h>
#include <vyr/text/encoding.h>

namespace host {

using namespace filesystem_services;

namespace {

void RegisterCatalogueCache(const Host& host, const std::string& folder)
{
    authenticode::CatalogueCacheSettings settings;
    if (const std::string problem = FindPathProblem(folder, PathKind::Folder); !problem.empty())
        throw Error(vyr::errPathNotFound, "--catalogs " + folder + ": " + problem, Error::kWhole);
    Check(vyr::text::ConvertUtf8ToUtf16(folder, settings.catalogueRoot), folder);
    const auto cache = host.Create<authenticode::ICatalogueCache>(authenticode::kCatalogueCacheClassId, &settings);
    Check(cache->FillCache(), folder);
    host.GetLocator().Register<authenticode::ICatalogueCache>(cache);
}

} // namespace

void ConfigureSystemTrust(const Host& host, const std::vector<std::string>& crls)
{
    // The host's reader names the file and the reason for any that cannot be read as a revocation list, in a folder
    // too, where the system trust layer would pass over it and leave a revoked signer trusted.
    ReadPkiObjects(crls, PkiKind::Crl);
    system_trust::Settings settings;
    settings.crls = crls;
    settings.currentTime = host.GetClock().GetFixedTime().count();
    if (std::string failedPath; !system_trust::SystemTrustConfigure(&settings, &failedPath))
        throw Error(vyr::errNotFound,
                    DescribePathFailure(failedPath, "holds no revocation list", PathKind::FileOrFolder), Error::kWhole);
}

FileVerifier::FileVerifier(const Host& host, const TrustSources& trust) : hasCatalogs_(!trust.catalogs.empty())
{
    checker_->AddRoots(trust.roots);
    checker_->SetStatus(trust.trusted, CertificateChecker::Status::Trusted);
    checker_->SetStatus(trust.distrusted, CertificateChecker::Status::Untrusted);
    ConfigureSystemTrust(host, trust.crls);
    if (hasCatalogs_)
        RegisterCatalogueCache(host, trust.catalogs);
    host.GetLocator().Register<vyr::IXmlStorageFactory2>(CreateXmlStorageFactory());
    verifier_ = host.Create<IFileSignatureVerifier2>(kFileSignatureVerifierClassId);
}

VerificationSettings2 FileVerifier::MakeSettings(VerificationFlags flags) const
{
    VerificationSettings2 settings;
    settings.flags = hasCatalogs_ ? flags | VerificationFlag::DontUseSystemCatalogueCache : flags;
    settings.checker = static_cast<crypto::crypto_provider::ICertificateChecker2*>(checker_.get());
    return settings;
}

vyr::result_t FileVerifier::Verify(const std::string& path, const VerificationSettings2& settings,
                                   VerificationResult2& result) const
try
{
    if (vyr::u16string_t name; vyr::SUCCEEDED(vyr::text::ConvertUtf8ToUtf16(path, name)))
        return verifier_->VerifySignatureByFilename(name.c_str(), &settings, &result);
    // The module cannot open a name that is not UTF-8, but the host can.
    return verifier_->VerifySignatureByIo(OpenFile(path).get(), &settings, &result);
}
catch (const Error& error)
{
    return error.Code();
}

} // namespace host
