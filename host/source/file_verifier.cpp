#include "openssl_ptr.h"

#include <crypto/file_signature_verifier/catalogue_cache.h>
#include <host/file_problem.h>
#include <host/file_verifier.h>
#include <host/pki_files.h>
#include <host/streams.h>
#include <host/xml_storage.h>
#include <os/filesystem.h>
#include <system_trust/settings.h>
#include <vyr/directory.h>
#include <vyr/text/encoding.h>

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <array>

namespace host {

using namespace filesystem_services;

namespace {

/// Whether the front of a file is the ContentInfo of PKCS #7 signed data, which every catalogue is: a SEQUENCE whose
/// first element is the content type. Only the type is read: whether the rest holds a list is for the module to tell.
bool OpensSignedData(vyr::ByteRange front)
{
    const unsigned char* cursor = front.data();
    long length = 0;
    int tag = 0;
    int tagClass = 0;
    const int header = ASN1_get_object(&cursor, &length, &tag, &tagClass, static_cast<long>(front.size()));
    // The front is cut off from the rest, so a length beyond it is no fault.
    const bool headerRead = (header & 0x80) == 0 || ERR_GET_REASON(ERR_peek_last_error()) == ASN1_R_TOO_LONG;
    ERR_clear_error();
    if (!headerRead || (header & V_ASN1_CONSTRUCTED) == 0 || tag != V_ASN1_SEQUENCE || tagClass != V_ASN1_UNIVERSAL)
        return false;
    const OpenSslPtr<ASN1_OBJECT, ASN1_OBJECT_free> type(
        d2i_ASN1_OBJECT(nullptr, &cursor, static_cast<long>(front.data() + front.size() - cursor)));
    ERR_clear_error();
    return type && OBJ_obj2nid(type.get()) == NID_pkcs7_signed;
}

/// Why the module's catalogue cache passes over a file below its folder, as far as the host can tell; empty when it
/// may be a catalogue.
std::string FindNonCatalogue(const std::string& path)
{
    std::array<std::uint8_t, 64> front{};
    std::uint32_t count = 0;
    try
    {
        Check(OpenFile(path)->Read(front.data(), static_cast<std::uint32_t>(front.size()), &count), path);
    }
    catch (const Error& error)
    {
        return error.what();
    }
    if (count == 0)
        return path + ": an empty file, which holds no catalogue";
    if (!OpensSignedData({front.data(), count}))
        return path + ": no catalogue: not PKCS #7 signed data in DER";
    return {};
}

/// Why the cache passes over an entry of its walk that is no regular file; empty for a folder, which the walk enters,
/// also behind a link. The cache reads regular files alone and follows no link to a file, so a catalogue reached
/// through one vouches for nothing, and a FIFO or a device is never opened.
std::string FindPassedOverEntry(const std::string& path, vyr::FileAttributes attributes)
{
    if (attributes.IsDirectory())
        return {};
    if (!attributes.IsReparsePoint())
        return path + ": " + FindPathProblem(path);
    if (os::FileInfo target; os::Inspect(path, target) == os::Error::None && target.kind == os::FileKind::Directory)
        return {};
    const std::string problem = FindPathProblem(path);
    return path + ": a link, which the catalogue cache does not follow to a file" +
           (problem.empty() ? std::string(": put the catalogue itself below the folder") : " (" + problem + ")");
}

/// The files below the folder, walked as the cache walks it, that are no catalogue or that it does not read, each
/// with the reason.
std::vector<std::string> FindNonCatalogues(const vyr::u16string_t& folder)
{
    std::vector<std::string> problems;
    vyr::DirectoryWalker walker;
    if (vyr::FAILED(walker.Open(folder)))
        return problems;
    for (; const vyr::FileFinder* entry = walker.Current(); walker.Advance())
    {
        const vyr::string_t converted = vyr::text::ConvertUtf16ToUtf8(entry->GetPath());
        const std::string path(converted.data(), converted.size());
        const vyr::FileAttributes attributes = entry->GetAttributes();
        if (std::string problem =
                attributes.IsRegularFile() ? FindNonCatalogue(path) : FindPassedOverEntry(path, attributes);
            !problem.empty())
            problems.push_back(std::move(problem));
    }
    return problems;
}

std::vector<std::string> RegisterCatalogueCache(const Host& host, const std::string& folder)
{
    authenticode::CatalogueCacheSettings settings;
    if (const std::string problem = FindPathProblem(folder, PathKind::Folder); !problem.empty())
        throw Error(vyr::errPathNotFound, "--catalogs " + folder + ": " + problem, Error::kWhole);
    Check(vyr::text::ConvertUtf8ToUtf16(folder, settings.catalogueRoot), folder);
    std::vector<std::string> problems = FindNonCatalogues(settings.catalogueRoot);
    const auto cache = host.Create<authenticode::ICatalogueCache>(authenticode::kCatalogueCacheClassId, &settings);
    Check(cache->FillCache(), folder);
    host.GetLocator().Register<authenticode::ICatalogueCache>(cache);
    return problems;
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
        nonCatalogues_ = RegisterCatalogueCache(host, trust.catalogs);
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
