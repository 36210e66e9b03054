#include "openssl_ptr.h"

#include <host/error.h>
#include <host/file_problem.h>
#include <host/pki_files.h>
#include <os/filesystem.h>
#include <vyr/holders.h>
#include <vyr/native_file.h>

#include <openssl/err.h>
#include <openssl/pem.h>

#include <climits>

namespace host {
namespace {

using Der = std::vector<std::uint8_t>;

/// The content decides, not a PEM label, so that nothing reaches a caller that does not decode as its kind.
void AddIfWanted(vyr::ByteRange der, PkiKinds wanted, std::vector<PkiObject>& objects)
{
    const auto add = [&](PkiKind kind) { objects.push_back({kind, Der(der.begin(), der.end())}); };
    if (wanted.Has(PkiKind::Certificate) && DecodeDer<d2i_X509, X509_free>(der))
        add(PkiKind::Certificate);
    else if (wanted.Has(PkiKind::PublicKey) && DecodeDer<d2i_X509_PUBKEY, X509_PUBKEY_free>(der))
        add(PkiKind::PublicKey);
    else if (wanted.Has(PkiKind::Crl) && DecodeDer<d2i_X509_CRL, X509_CRL_free>(der))
        add(PkiKind::Crl);
}

bool ReadPemBlock(BIO* text, Der& der)
{
    char* label = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long size = 0;
    const vyr::scope_guard release([&] {
        OPENSSL_free(label);
        OPENSSL_free(header);
        OPENSSL_free(data);
    });
    if (!PEM_read_bio(text, &label, &header, &data, &size))
        return false;
    der.assign(data, data + size);
    return true;
}

/// Whether the file held anything wanted.
bool ReadFile(const std::string& path, PkiKinds wanted, std::vector<PkiObject>& objects)
{
    Der content;
    CheckPath(vyr::ResultFromOsError(os::ReadWholeFile(path, content)), path);
    if (content.empty() || content.size() > INT_MAX)
        return false;

    const std::size_t countBefore = objects.size();
    AddIfWanted(content, wanted, objects);
    if (objects.size() == countBefore)
    {
        const OpenSslPtr<BIO, BIO_free> text(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
        for (Der der; text && ReadPemBlock(text.get(), der);)
            AddIfWanted(der, wanted, objects);
    }
    ERR_clear_error();
    return objects.size() != countBefore;
}

/// "certificate or public key"
std::string NameKinds(PkiKinds kinds)
{
    std::string names;
    for (const auto& [kind, name] :
         {std::pair{PkiKind::Certificate, "certificate"}, std::pair{PkiKind::PublicKey, "public key"},
          std::pair{PkiKind::Crl, "revocation list"}})
    {
        if (kinds.Has(kind))
            names += (names.empty() ? "" : " or ") + std::string(name);
    }
    return names;
}

os::FileKind KindOf(const std::string& path)
{
    os::FileInfo info;
    return os::Inspect(path, info) == os::Error::None ? info.kind : os::FileKind::Other;
}

void ReadFolder(const std::string& folder, PkiKinds wanted, std::vector<PkiObject>& objects)
{
    std::vector<os::DirectoryEntry> entries;
    CheckPath(vyr::ResultFromOsError(os::ListDirectory(folder, entries)), folder, PathKind::Folder);
    for (const os::DirectoryEntry& entry : entries)
    {
        if (const std::string path = folder + '/' + entry.name; KindOf(path) == os::FileKind::Regular)
            ReadFile(path, wanted, objects);
    }
}

} // namespace

std::vector<PkiObject> ReadPkiObjects(const std::vector<std::string>& paths, PkiKinds wanted)
{
    std::vector<PkiObject> objects;
    for (const std::string& path : paths)
    {
        if (KindOf(path) == os::FileKind::Directory)
            ReadFolder(path, wanted, objects);
        else if (!ReadFile(path, wanted, objects))
            throw Error(vyr::errNotFound, path + ": holds no " + NameKinds(wanted) + ", in PEM or DER", Error::kWhole);
    }
    return objects;
}

std::string ReadSubject(vyr::ByteRange certificate)
{
    constexpr unsigned long kFormat = XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB;
    const auto decoded = DecodeDer<d2i_X509, X509_free>(certificate);
    const OpenSslPtr<BIO, BIO_free> text(BIO_new(BIO_s_mem()));
    if (!decoded || !text || X509_NAME_print_ex(text.get(), X509_get_subject_name(decoded.get()), 0, kFormat) <= 0)
        return {};

    char* data = nullptr;
    const long size = BIO_get_mem_data(text.get(), &data);
    return {data, static_cast<std::size_t>(size)};
}

} // namespace host
