// The three kinds of certificate store.
#pragma once

#include "context.h"

#include <system_trust/store.h>

#include <map>
#include <mutex>
#include <set>

namespace system_trust {

class Store : public std::enable_shared_from_this<Store>
{
public:
    virtual ~Store() = default;

    virtual StoreListing List() = 0;
    /// False when the store already holds these bytes.
    virtual bool Add(const CertificatePtr& certificate) = 0;
    virtual void Remove(const Certificate& certificate) = 0;
};

class MemoryStore : public Store
{
public:
    StoreListing List() override;
    bool Add(const CertificatePtr& certificate) override;
    void Remove(const Certificate& certificate) override;

protected:
    // Called under the lock before the change, which an exception prevents.
    virtual void BeforeAdd(const Certificate&) {}
    virtual void BeforeRemove(const Certificate&) {}

    /// For constructors: neither locks nor announces.
    void Load(const CertificatePtr& certificate);

private:
    std::mutex mutex_;
    Certificates certificates_;
    /// The encodings of `certificates_`: a signature may bring tens of thousands, and each is looked for on adding.
    std::set<std::string_view> encodings_;
    StoreListing listing_; ///< Shared by all searches until the next change.
};

/// The certificates that the folder's files held when it was opened. Changes are written to the folder at once.
class FolderStore final : public MemoryStore
{
public:
    FolderStore(std::string folder, bool readOnly);

private:
    struct Source
    {
        std::string file;
        bool holdsNothingElse;
    };

    void BeforeAdd(const Certificate& certificate) override;
    void BeforeRemove(const Certificate& certificate) override;

    const std::string folder_;
    const bool readOnly_;
    std::multimap<Bytes, Source> sources_; ///< By the certificate's DER.
};

class CollectionStore final : public Store
{
public:
    void AddMember(std::shared_ptr<Store> member);

    StoreListing List() override;
    bool Add(const CertificatePtr&) override { throw Failure(kErrorAccessDenied); }
    void Remove(const Certificate&) override { throw Failure(kErrorAccessDenied); }

private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<Store>> members_;
};

/// The caller's handle.
struct CertStore
{
    std::shared_ptr<Store> store;
};

/// Appends the store's certificates; null has none.
void AppendCertificates(CertStore* store, Certificates& certificates);

} // namespace system_trust
