// Owners of the trust layer's handles, and the inputs that its tests share.
#pragma once

#include <gtest/gtest.h>
#include <support/trust_settings.h>
#include <system_trust/chain.h>

namespace system_trust {

using test::Bytes;

// Wraps raw certificate, chain and store pointers in unique_ptr types that share one deleter,
// whose overload is picked by the pointer's type. Decode turns DER bytes into an owned context,
// Add puts such bytes into a store, and MemoryStore builds a filled store from a list of them.
struct Release
{
    void operator()(const CertContext* context) const { CertFreeCertificateContext(context); }
    void operator()(const ChainContext* chain) const { CertFreeCertificateChain(chain); }
    void operator()(CertStore* store) const { CertCloseStore(store, 0); }
};

using Context = std::unique_ptr<const CertContext, Release>;
using Chain = std::unique_ptr<const ChainContext, Release>;
using Store = std::unique_ptr<CertStore, Release>;

inline std::string Fixture(const std::string& name)
{
    return test::SourcePath("tests/platform/system_trust/fixtures/" + name);
}

inline Bytes ToBytes(Blob blob)
{
    return Bytes(blob.data, blob.data + blob.size);
}

inline Context Decode(const Bytes& der)
{
    return Context(CertCreateCertificateContext(kAnyAsnEncoding, der.data(), der.size()));
}

// The decoded context is freed when this statement ends, so the store must hold its own reference
// or copy.
inline bool Add(const Store& store, const Bytes& der)
{
    return CertAddCertificateContextToStore(store.get(), Decode(der).get(), kStoreAddNewer, nullptr);
}

inline Store MemoryStore(const std::vector<Bytes>& certificates)
{
    Store store(CertOpenStore(kStoreProviderMemory, kAnyAsnEncoding, 0, kStoreCreateNew, nullptr));
    // Results are not checked here: a refused certificate just leaves the store shorter.
    for (const Bytes& der : certificates)
        Add(store, der);
    return store;
}

} // namespace system_trust
