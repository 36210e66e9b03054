/*
 * Joins up to three machine-wide locations of one named system store into a collection, so that a
 * single search covers them all. OpenStore creates the collection and calls AppendStore once for
 * each location, which opens it and adds it. Both work on local handles and move them to the
 * output last, so an early return closes whatever was opened.
 */
#include "certificate_store_helper.h"

#include "system_certificates_store.h"

#include <vyr/trace.h>

namespace crypto::signature_checking::internal::windows {

using namespace system_trust;

vyr::result_t CertificateStoreHelper::OpenStore(vyr::ITracer* tracer, const vyr::u16string_t& name, OpenedStore& out)
{
    VYR_TRACE_BEGIN(tracer, Debug, "Try to open store '" << name << "'");
    OpenedStore store;
    store.collection.reset(CertOpenStore(kStoreProviderCollection, 0, 0, 0, nullptr));
    if (!store.collection)
    {
        const std::uint32_t error = SystemTrustGetLastError();
        VYR_RETURN(tracer, vyr::ResultFromWin32Error(error), "Failed to open store. Error = " << vyr::text::hex(error));
    }

    const auto append = [&](std::uint32_t location, CertStoreHandle& member) {
        // The read-only flag is added here for all three locations, so none of them can be opened
        // for writing by mistake.
        return AppendStore(tracer, store.collection, name, location | kStoreReadOnly, member);
    };
    VYR_TRACE_IF_FAILED(tracer, Error, append(kStoreLocalMachine, store.localMachine),
                        "Failed to open local machine store");
    VYR_TRACE_IF_FAILED(tracer, Error, append(kStoreLocalMachineGroupPolicy, store.groupPolicy),
                        "Failed to open local group policy store");
    VYR_TRACE_IF_FAILED(tracer, Error, append(kStoreLocalMachineEnterprise, store.enterprise),
                        "Failed to open local enterprise store");
    // The results above were only traced, so the handles tell what was opened. If the enterprise
    // location alone opened, the collection is still used; if all three are null, it would be
    // empty and every search would miss.
    if (!store.localMachine && !store.groupPolicy && !store.enterprise)
        VYR_RETURN(tracer, errCannotOpenStore, "Failed to open store");

    out = std::move(store);
    VYR_RETURN_END(tracer, Debug, vyr::sOK);
}

vyr::result_t CertificateStoreHelper::AppendStore(vyr::ITracer* tracer, const CertStoreHandle& collection,
                                                  const vyr::u16string_t& name, std::uint32_t flags,
                                                  CertStoreHandle& out)
{
    VYR_TRACE_BEGIN(tracer, Debug, "Try to append store.  Name: '" << name << "', flags = " << vyr::text::hex(flags));
    CertStoreHandle member(CertOpenStore(kStoreProviderSystem, 0, 0, flags, name.c_str()));
    if (!member)
    {
        const std::uint32_t error = SystemTrustGetLastError();
        VYR_RETURN(tracer, vyr::ResultFromWin32Error(error),
                   "Failed to open store. Error = " << vyr::text::format_hex8(error));
    }
    // The handle reaches `out` only after it has joined the collection. OpenStore relies on this
    // when it takes a non-null handle for a location that can be searched.
    if (!CertAddStoreToCollection(collection.get(), member.get(), 0, 0))
    {
        const std::uint32_t error = SystemTrustGetLastError();
        VYR_RETURN(tracer, vyr::ResultFromWin32Error(error),
                   "Failed to append store. Error = " << vyr::text::hex(error));
    }

    out = std::move(member);
    VYR_RETURN_END(tracer, Debug, vyr::sOK);
}

} // namespace crypto::signature_checking::internal::windows
