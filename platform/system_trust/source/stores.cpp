/*
 * Keeps certificates in memory, mirrors them to a folder where asked, and joins several stores
 * into one listing. `MemoryStore` holds the lock and calls the hooks of `FolderStore` before it
 * changes its own state, so a file operation that fails leaves the certificates in memory as they
 * were. Listings are built on demand and dropped on a change, never edited, so a search keeps the
 * snapshot that it began with.
 */
#include "stores.h"

#include "object_files.h"

#include <os/file.h>
#include <os/filesystem.h>

#include <algorithm>

namespace system_trust {

namespace {

std::string FileNameFor(const Certificate& certificate)
{
    const Bytes digest = Digest(EVP_sha256(), certificate.Der());
    std::string name(digest.size() * 2, '\0');
    // A SHA-256 digest of 32 bytes gives 64 digits; the size passed is 65, for the terminating
    // null that a `std::string` keeps behind its characters.
    Require(OPENSSL_buf2hexstr_ex(name.data(), name.size() + 1, nullptr, digest.data(), digest.size(), '\0') == 1,
            kErrorUnexpected);
    return name + ".cer";
}

} // namespace

StoreListing MemoryStore::List()
{
    const std::lock_guard lock(mutex_);
    if (!listing_)
    {
        const auto listing = std::make_shared<std::vector<StoredCertificate>>();
        for (const CertificatePtr& certificate : certificates_)
            listing->push_back({certificate, weak_from_this()});
        listing_ = listing;
    }
    return listing_;
}

bool MemoryStore::Add(const CertificatePtr& certificate)
{
    const std::lock_guard lock(mutex_);
    if (encodings_.contains(DerKey(certificate->Der())))
        return false;
    BeforeAdd(*certificate);
    Load(certificate);
    listing_.reset();
    return true;
}

void MemoryStore::Remove(const Certificate& certificate)
{
    const std::lock_guard lock(mutex_);
    const auto found = encodings_.find(DerKey(certificate.Der()));
    Require(found != encodings_.end(), kErrorObjectNotFound);
    BeforeRemove(certificate);
    listing_.reset();
    // The key views the held certificate, so it goes first.
    encodings_.erase(found);
    std::erase_if(certificates_, [&](const CertificatePtr& held) { return held->Der() == certificate.Der(); });
}

void MemoryStore::Load(const CertificatePtr& certificate)
{
    // The key views bytes that the certificate object owns, not the vector, so it stays valid when
    // `certificates_` grows and moves its pointers.
    const auto [key, inserted] = encodings_.insert(DerKey(certificate->Der()));
    if (!inserted)
        return;
    try
    {
        certificates_.push_back(certificate);
    }
    catch (...)
    {
        // A key must never outlive the certificate that it views.
        encodings_.erase(key);
        throw;
    }
}

FolderStore::FolderStore(std::string folder, bool readOnly) : folder_(std::move(folder)), readOnly_(readOnly)
{
    Require(IsFolder(folder_), kErrorFileNotFound);
    for (const std::string& file : ListFiles(folder_))
    {
        const std::vector<Bytes> objects = ReadEncodedObjects(file);
        for (const CertificatePtr& certificate : DecodeObjects<Certificate>(objects))
        {
            Load(certificate);
            // Recorded even when `Load` found a duplicate: a certificate that lies in two files
            // has two sources, and removing it must delete both, or it would be back at the next
            // opening.
            sources_.emplace(certificate->Der(), Source{file, objects.size() == 1});
        }
    }
}

void FolderStore::BeforeAdd(const Certificate& certificate)
{
    Require(!readOnly_, kErrorAccessDenied);
    const std::string path = folder_ + '/' + FileNameFor(certificate);
    os::File file;
    Require(file.Open(path, {.access = os::Access::Write, .creation = os::Creation::CreateOrTruncate}));
    Require(file.Write(certificate.Der().data(), certificate.Der().size()));
    Require(file.Close());
    sources_.emplace(certificate.Der(), Source{path, true});
}

void FolderStore::BeforeRemove(const Certificate& certificate)
{
    // A bundle is its author's to edit.
    const auto [first, last] = sources_.equal_range(certificate.Der());
    // Every source is checked before the first file is deleted, so a certificate that also lies in
    // a bundle loses none of its files.
    Require(!readOnly_ && std::all_of(first, last, [](const auto& source) { return source.second.holdsNothingElse; }),
            kErrorAccessDenied);
    for (auto source = first; source != last; source = sources_.erase(source))
        Require(os::RemoveFile(source->second.file));
}

void CollectionStore::AddMember(std::shared_ptr<Store> member)
{
    // Without nesting there are no cycles.
    Require(!dynamic_cast<CollectionStore*>(member.get()));
    const std::lock_guard lock(mutex_);
    members_.push_back(std::move(member));
}

StoreListing CollectionStore::List()
{
    // The collection's lock is taken before a member's. Members are never collections, so no call
    // takes the two in the opposite order.
    const std::lock_guard lock(mutex_);
    const auto listing = std::make_shared<std::vector<StoredCertificate>>();
    for (const std::shared_ptr<Store>& member : members_)
    {
        const StoreListing own = member->List();
        listing->insert(listing->end(), own->begin(), own->end());
    }
    return listing;
}

void AppendCertificates(CertStore* store, Certificates& certificates)
{
    if (!store)
        return;
    const StoreListing listing = store->store->List();
    for (const StoredCertificate& stored : *listing)
        certificates.push_back(stored.certificate);
}

} // namespace system_trust
