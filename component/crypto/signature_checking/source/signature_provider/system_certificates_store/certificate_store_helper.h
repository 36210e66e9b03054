// Opens a named store of the machine as one read-only collection of its three locations.
#pragma once

#include <system_trust/store.h>
#include <vyr/string.h>
#include <vyr/tracer.h>

#include <memory>

namespace crypto::signature_checking::internal::windows {

struct CertStoreCloser
{
    void operator()(system_trust::CertStore* store) const noexcept { system_trust::CertCloseStore(store, 0); }
};

using CertStoreHandle = std::unique_ptr<system_trust::CertStore, CertStoreCloser>;

/// The collection and at least one of its members are open.
struct OpenedStore
{
    CertStoreHandle collection;
    CertStoreHandle localMachine;
    CertStoreHandle groupPolicy;
    CertStoreHandle enterprise;
};

/// A failure leaves `out` alone and nothing open.
struct CertificateStoreHelper
{
    /// A location that cannot be opened is skipped; errCannotOpenStore when none can.
    static vyr::result_t OpenStore(vyr::ITracer* tracer, const vyr::u16string_t& name, OpenedStore& out);
    static vyr::result_t AppendStore(vyr::ITracer* tracer, const CertStoreHandle& collection,
                                     const vyr::u16string_t& name, std::uint32_t flags, CertStoreHandle& out);
};

} // namespace crypto::signature_checking::internal::windows
