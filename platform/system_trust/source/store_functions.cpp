// The exported functions over certificate stores.
#include "configuration.h"
#include "stores.h"

namespace system_trust {

namespace {

// Only the location bits of `flags` choose the folder; other bits are masked off. A location
// outside these four throws instead of falling back to a default one.
const char* LocationFolder(uint32_t flags)
{
    switch (flags & kStoreLocationMask)
    {
    case kStoreCurrentUser:
        return "user";
    case kStoreLocalMachine:
        return "machine";
    case kStoreLocalMachineGroupPolicy:
        return "group-policy";
    case kStoreLocalMachineEnterprise:
        return "enterprise";
    default:
        throw Failure(kErrorInvalidArgument);
    }
}

std::shared_ptr<Store> OpenNamedStore(const char16_t* wideName, uint32_t flags)
{
    Require(wideName != nullptr);
    // What a store holds may be trusted outright, so its name must not lead out of the configured folder.
    const std::string name = ToUtf8(wideName);
    Require(!name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos);

    const std::string location = LocationFolder(flags);
    const std::string stores = CurrentConfiguration()->storesFolder;
    // An empty `storesFolder` must stop here: joined to the rest, it would give a path from the
    // root of the file system.
    Require(!stores.empty(), kErrorFileNotFound);
    // With the folder "/s", the machine location and the name "Root", the path is
    // "/s/machine/Root". `FolderStore` throws when that is no folder, so opening a store never
    // creates one.
    return std::make_shared<FolderStore>(stores + '/' + location + '/' + name, (flags & kStoreReadOnly) != 0);
}

std::shared_ptr<Store> OpenStore(uint32_t provider, uint32_t flags, const void* parameter)
{
    switch (provider)
    {
    case kStoreProviderMemory:
        return std::make_shared<MemoryStore>();
    case kStoreProviderSystem:
        return OpenNamedStore(static_cast<const char16_t*>(parameter), flags);
    case kStoreProviderCollection:
        return std::make_shared<CollectionStore>();
    default:
        throw Failure(kErrorInvalidArgument);
    }
}

// Each result carries a cursor, the listing and the next index, from which the following call goes
// on. The listing is the snapshot that the first call took, so certificates added or removed
// meanwhile neither shift the search nor show up in it.
template <class Predicate>
const CertContext* FindNext(CertStore* store, const ContextHolder& previous, Predicate matches)
{
    Require(store != nullptr);
    Cursor cursor = previous ? ContextOf(previous.get()).cursor : Cursor{store->store->List()};
    Require(cursor.listing != nullptr);

    while (cursor.next < cursor.listing->size())
    {
        // The index moves on before the test, so the cursor that goes into the new context already
        // points behind the match, and the next call cannot return it again.
        const StoredCertificate& stored = (*cursor.listing)[cursor.next++];
        if (matches(*stored.certificate))
            return NewContext(stored, cursor);
    }
    return Fail<const CertContext*>(kErrorObjectNotFound);
}

} // namespace

CertStore* CertOpenStore(uint32_t provider, uint32_t, uintptr_t, uint32_t flags, const void* parameter)
{
    return Call([&] { return new CertStore{OpenStore(provider, flags, parameter)}; });
}

bool CertCloseStore(CertStore* store, uint32_t)
{
    // Gives up only the handle's share of the store: a collection that has it as a member keeps it
    // alive.
    delete store;
    return true;
}

bool CertAddStoreToCollection(CertStore* collection, CertStore* member, uint32_t, uint32_t)
{
    return Call([&] {
        Require(collection && member);
        auto* members = dynamic_cast<CollectionStore*>(collection->store.get());
        Require(members != nullptr);
        members->AddMember(member->store);
        return true;
    });
}

bool CertAddCertificateContextToStore(CertStore* store, const CertContext* context, uint32_t,
                                      const CertContext** stored)
{
    return Call([&] {
        Require(store != nullptr);
        const CertificatePtr& certificate = CertificateOf(context);
        // A duplicate leaves by this path, before `*stored` is written.
        if (!store->store->Add(certificate))
            return Fail<bool>(kErrorObjectExists);
        if (stored)
            *stored = NewContext({certificate, store->store});
        return true;
    });
}

bool CertDeleteCertificateFromStore(const CertContext* context)
{
    // Taken over outside `Call`, so the context is consumed even when the deletion fails.
    const ContextHolder consumed(context);
    return Call([&] {
        // A context refers to its store weakly. Once the store's last owner is gone, the lock
        // gives null and the deletion reports that nothing was found.
        const std::shared_ptr<Store> store = ContextOf(context).stored.store.lock();
        Require(store != nullptr, kErrorObjectNotFound);
        store->Remove(*CertificateOf(context));
        return true;
    });
}

const CertContext* CertEnumCertificatesInStore(CertStore* store, const CertContext* previous)
{
    const ContextHolder consumed(previous);
    return Call([&] { return FindNext(store, consumed, [](const Certificate&) { return true; }); });
}

const CertContext* CertFindCertificateInStore(CertStore* store, uint32_t, uint32_t, uint32_t findType,
                                              const void* findParameter, const CertContext* previous)
{
    const ContextHolder consumed(previous);
    return Call([&] {
        Require(findType == kFindBySha1Hash && findParameter);
        const ByteView hash = View(*static_cast<const Blob*>(findParameter));
        return FindNext(store, consumed, [&](const Certificate& held) { return SameBytes(held.Sha1(), hash); });
    });
}

} // namespace system_trust
