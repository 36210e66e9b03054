#include "openssl_ptr.h"

#include <host/error.h>
#include <host/file_problem.h>
#include <host/pki_files.h>
#include <os/filesystem.h>
#include <system_trust/chain.h>
#include <vyr/holders.h>
#include <vyr/native_file.h>

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>

#include <climits>

namespace host {
namespace {

using Der = std::vector<std::uint8_t>;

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

/// How many bytes of `der` the d2i function reads as one object; none when it reads none.
template <auto Decode, auto Free>
std::size_t MeasureDer(vyr::ByteRange der)
{
    const unsigned char* cursor = der.data();
    const OpenSslPtr<std::remove_pointer_t<decltype(Decode(nullptr, &cursor, 0))>, Free> object(
        Decode(nullptr, &cursor, static_cast<long>(der.size())));
    return object ? static_cast<std::size_t>(cursor - der.data()) : 0;
}

/// What a file holds, and why it cannot be taken when it holds nothing wanted.
class FileContent
{
public:
    FileContent(PkiKinds wanted, std::vector<PkiObject>& objects) : wanted_(wanted), objects_(objects) {}

    /// Whether the front of `der` is an object of a wanted kind. The content decides, not a PEM label, so that nothing
    /// reaches a caller that does not decode as its kind. An object with bytes after it is not taken: DER leaves no
    /// room for them (X.690 §10.1), and a named file with them was refused already.
    bool Add(vyr::ByteRange der)
    {
        // Only as the kinds wanted, since a file may hold a hundred thousand lists.
        const auto measure = [&](PkiKind kind, auto how) { return wanted_.Has(kind) ? how() : std::size_t{0}; };
        const std::pair<PkiKind, std::size_t> measured[] = {
            {PkiKind::Certificate, measure(PkiKind::Certificate, [&] { return MeasureDer<d2i_X509, X509_free>(der); })},
            {PkiKind::PublicKey,
             measure(PkiKind::PublicKey, [&] { return MeasureDer<d2i_X509_PUBKEY, X509_PUBKEY_free>(der); })},
            // Read as the system trust layer reads it: a list of a million entries decoded entry by entry costs
            // several times what the list itself does.
            {PkiKind::Crl, measure(PkiKind::Crl,
                                   [&] {
                                       return system_trust::CrlMeasure({der.data(), der.size()});
                                   })},
        };
        for (const auto& [kind, size] : measured)
        {
            if (wanted_.Has(kind) && size == der.size())
            {
                objects_.push_back({kind, Der(der.begin(), der.end())});
                ++added_;
                return true;
            }
        }
        for (const auto& [kind, size] : measured)
        {
            if (wanted_.Has(kind) && size != 0)
            {
                problem_ = std::to_string(der.size() - size) + " bytes follow the " + NameKinds(kind) +
                           " that it holds in DER, which allows none";
                return true;
            }
        }
        // A bundle carries certificates and lists that are not read from it, so passing over one could leave out the
        // very certificate that was to be distrusted.
        if (MeasureDer<d2i_PKCS7, PKCS7_free>(der) != 0)
        {
            problem_ = "a PKCS #7 bundle in it, whose contents are not read: give them in PEM";
            return true;
        }
        return false;
    }

    /// A block that cannot be decoded may be the one object that mattered.
    void SetDamagedPem() { problem_ = "a PEM block in it is cut short or damaged"; }

    /// Empty when the file holds something wanted and nothing damaged.
    std::string Problem() const
    {
        if (!problem_.empty())
            return problem_;
        return added_ == 0 ? "holds no " + NameKinds(wanted_) + ", in PEM or DER" : "";
    }

private:
    PkiKinds wanted_;
    std::vector<PkiObject>& objects_;
    std::size_t added_ = 0;
    std::string problem_;
};

/// False at the end of the text, and for a block that cannot be read, which `content` then notes.
bool ReadPemBlock(BIO* text, Der& der, FileContent& content)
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
    ERR_clear_error();
    if (!PEM_read_bio(text, &label, &header, &data, &size))
    {
        if (ERR_GET_REASON(ERR_peek_last_error()) != PEM_R_NO_START_LINE)
            content.SetDamagedPem();
        return false;
    }
    der.assign(data, data + size);
    return true;
}

/// Throws Error when the file cannot be read, or holds nothing wanted or something damaged.
void ReadFile(const std::string& path, PkiKinds wanted, std::vector<PkiObject>& objects)
{
    const Der bytes = ReadNamedFile(path);
    std::vector<PkiObject> found;
    FileContent content(wanted, found);
    if (!bytes.empty() && bytes.size() <= INT_MAX)
    {
        if (!content.Add(bytes))
        {
            const OpenSslPtr<BIO, BIO_free> text(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
            for (Der der; text && ReadPemBlock(text.get(), der, content);)
                content.Add(der);
        }
    }
    ERR_clear_error();
    if (const std::string problem = content.Problem(); !problem.empty())
        throw Error(vyr::errNotFound, path + ": " + problem, Error::kWhole);
    objects.insert(objects.end(), found.begin(), found.end());
}

os::FileKind KindOf(const std::string& path)
{
    os::FileInfo info;
    return os::Inspect(path, info) == os::Error::None ? info.kind : os::FileKind::Other;
}

/// Each file of the folder is read as if it were named, so that none that cannot be read is passed over in silence.
/// Folders inside it are not read.
void ReadFolder(const std::string& folder, PkiKinds wanted, PkiUse use, std::vector<PkiObject>& objects)
{
    std::vector<os::DirectoryEntry> entries;
    if (const os::Error error = os::ListDirectory(folder, entries); error == os::Error::AccessDenied)
        throw Error(vyr::ResultFromOsError(error), folder + ": permission denied: this user may not list this folder",
                    Error::kWhole);
    else
        CheckPath(vyr::ResultFromOsError(error), folder, PathKind::Folder);
    if (entries.empty())
        throw Error(vyr::errNotFound, folder + ": holds no " + NameKinds(wanted) + ", in PEM or DER: an empty folder",
                    Error::kWhole);
    std::size_t filesRead = 0;
    for (const os::DirectoryEntry& entry : entries)
    {
        const std::string path = folder + (folder.ends_with('/') ? "" : "/") + entry.name;
        if (KindOf(path) != os::FileKind::Directory)
        {
            ReadFile(path, wanted, objects);
            ++filesRead;
        }
        else if (use == PkiUse::Withdraw)
            throw Error(vyr::errNotSupported,
                        path + ": a folder inside a folder, whose files are not read: move them up", Error::kWhole);
    }
    if (filesRead == 0)
        throw Error(vyr::errNotFound,
                    folder + ": holds no " + NameKinds(wanted) +
                        ", in PEM or DER: only folders, whose files are not read",
                    Error::kWhole);
}

} // namespace

std::vector<PkiObject> ReadPkiObjects(const std::vector<std::string>& paths, PkiKinds wanted, PkiUse use)
{
    std::vector<PkiObject> objects;
    for (const std::string& path : paths)
    {
        if (KindOf(path) == os::FileKind::Directory)
            ReadFolder(path, wanted, use, objects);
        else
            ReadFile(path, wanted, objects);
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

KeyAlgorithm ReadKeyAlgorithm(vyr::ByteRange certificate)
{
    const auto decoded = DecodeDer<d2i_X509, X509_free>(certificate);
    ASN1_OBJECT* algorithm = nullptr;
    if (!decoded ||
        X509_PUBKEY_get0_param(&algorithm, nullptr, nullptr, nullptr, X509_get_X509_PUBKEY(decoded.get())) <= 0)
        return {};

    char name[sizeof "GOST R 34.10-2012 with 512 bit modulus" * 2];
    if (OBJ_obj2txt(name, sizeof name, algorithm, 0) <= 0)
        return {};
    const int nid = OBJ_obj2nid(algorithm);
    return {name, nid == NID_id_GostR3410_2012_256 || nid == NID_id_GostR3410_2012_512};
}

} // namespace host
