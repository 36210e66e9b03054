// The system's certificate and trust functions, bound by name at their first use.
#pragma once

#include <memory>
#include <os/error.h>
#include <system_trust/catalog.h>
#include <system_trust/file_trust.h>
#include <vyr/range.h>
#include <vyr/result.h>

namespace crypto::crypto_provider::winapi {

namespace sys = system_trust;

// clang-format off
#define VYR_TRUST_FUNCTIONS(REQUIRED, OPTIONAL)                                                                        \
    REQUIRED(CryptCATAdminReleaseCatalogContext)                                                                       \
    REQUIRED(CryptCATCatalogInfoFromContext)                                                                           \
    REQUIRED(CryptCATAdminReleaseContext)                                                                              \
    REQUIRED(CryptCATAdminEnumCatalogFromHash)                                                                         \
    REQUIRED(CryptCATAdminCalcHashFromFileHandle)                                                                      \
    OPTIONAL(CryptCATAdminCalcHashFromFileHandle2)                                                                     \
    REQUIRED(CryptCATAdminAcquireContext)                                                                              \
    OPTIONAL(CryptCATAdminAcquireContext2)                                                                             \
    OPTIONAL(SystemTrustCatalogsListHashes)                                                                            \
    REQUIRED(WinVerifyTrust)                                                                                           \
    REQUIRED(WTHelperGetProvSignerFromChain)                                                                           \
    REQUIRED(WTHelperProvDataFromStateData)

// A name added here becomes both a field of CryptoFunctions and a caller in api, since both are
// expanded from this list. The list takes one macro, so it has no way to mark an entry as
// optional.
#define VYR_CERTIFICATE_FUNCTIONS(REQUIRED)                                                                            \
    REQUIRED(SystemTrustSetSignerPathPolicy)                                                                           \
    REQUIRED(CertGetNameStringW)                                                                                       \
    REQUIRED(CryptDecodeObject)                                                                                        \
    REQUIRED(CertCreateCertificateContext)                                                                             \
    REQUIRED(CertFreeCertificateContext)                                                                               \
    REQUIRED(CertGetCertificateChain)                                                                                  \
    REQUIRED(CertOpenStore)                                                                                            \
    REQUIRED(CertCloseStore)                                                                                           \
    REQUIRED(CertAddCertificateContextToStore)                                                                         \
    REQUIRED(CertDeleteCertificateFromStore)                                                                           \
    REQUIRED(CertVerifyCertificateChainPolicy)                                                                         \
    REQUIRED(CertFreeCertificateChain)                                                                                 \
    REQUIRED(CryptVerifyCertificateSignatureEx)                                                                        \
    REQUIRED(CryptHashCertificate)                                                                                     \
    REQUIRED(CertVerifyRevocation)                                                                                     \
    REQUIRED(CertCompareCertificateName)                                                                               \
    REQUIRED(CertFindCertificateInStore)                                                                               \
    REQUIRED(CertEnumCertificatesInStore)                                                                              \
    REQUIRED(CertDuplicateCertificateContext)                                                                          \
    REQUIRED(SystemTrustGetLastError)
// clang-format on

struct CryptoFunctions
{
// The field takes its type from the declaration in sys, so the two signatures cannot drift apart.
// Null is the mark of an unbound entry, which BoundFunction tests for before each call.
#define VYR_DECLARE_POINTER(name) decltype(&sys::name) name = nullptr;
    // Required and optional entries get the same kind of field, so the table does not tell them
    // apart: code that uses an optional one has to test the pointer.
    VYR_TRUST_FUNCTIONS(VYR_DECLARE_POINTER, VYR_DECLARE_POINTER)
    VYR_CERTIFICATE_FUNCTIONS(VYR_DECLARE_POINTER)
#undef VYR_DECLARE_POINTER
};

/// The one table of the process. Null, with the last error set, when binding failed; that is never tried again.
CryptoFunctions* LoadCryptoFunctions() noexcept;

// Lets a caller choose between CryptCATAdminAcquireContext2 and the older form beforehand, instead
// of reading it out of a failed call.
bool IsAcquireContext2Bound() noexcept;
bool IsCalcHashFromFileHandle2Bound() noexcept;

/// Calls an entry of the table. One that is not bound fails like any other: with false, null or 0, and the reason in
/// os::LastError.
template <auto Entry>
struct BoundFunction;

// Matches a pointer to a field that is itself a function pointer, and takes the result and
// parameter types from it. A caller therefore needs nothing but the field's name.
template <class Result, class... Parameters, Result (*CryptoFunctions::*Entry)(Parameters...)>
struct BoundFunction<Entry>
{
    // The parameters are those of the entry, so arguments convert here as they would in a direct
    // call.
    Result operator()(Parameters... arguments) const noexcept
    {
        const CryptoFunctions* const functions = LoadCryptoFunctions();
        // The table is tested first because a field cannot be read through a null one. Result() is
        // false, null or 0 according to the type, and also a valid expression for void, so one
        // return serves every entry.
        if (!functions || !(functions->*Entry))
            return Result();

        // A void result cannot be kept in a variable or tested, so these entries leave
        // os::LastError as it was.
        if constexpr (std::is_void_v<Result>)
        {
            (functions->*Entry)(arguments...);
        }
        else
        {
            const Result result = (functions->*Entry)(arguments...);
            // The reason is copied at once, before another system call can replace it. It is read
            // straight from the table: a BoundFunction for SystemTrustGetLastError that got 0
            // would come back to this line and ask again. A result other than zero leaves
            // os::LastError alone, so that value means something only after a failure.
            if (!result)
                os::SetLastError(functions->SystemTrustGetLastError());
            return result;
        }
    }
};

namespace api {

// Being inline, the object is one and the same in all translation units. It needs no initialiser
// because BoundFunction has no data members.
#define VYR_DEFINE_CALLER(name) inline constexpr BoundFunction<&CryptoFunctions::name> name;
// The trust list is not expanded here as a whole, because some of its entries need a wrapper of
// their own. WinVerifyTrust shows why: BoundFunction answers 0 for an unbound entry, and there 0
// would mean trusted.
VYR_CERTIFICATE_FUNCTIONS(VYR_DEFINE_CALLER)
VYR_DEFINE_CALLER(CryptCATAdminReleaseCatalogContext)
VYR_DEFINE_CALLER(CryptCATCatalogInfoFromContext)
VYR_DEFINE_CALLER(CryptCATAdminReleaseContext)
VYR_DEFINE_CALLER(CryptCATAdminEnumCatalogFromHash)
VYR_DEFINE_CALLER(WTHelperGetProvSignerFromChain)
VYR_DEFINE_CALLER(WTHelperProvDataFromStateData)
#undef VYR_DEFINE_CALLER

/// Whether a catalogue of the system lists files by digests of the algorithm; true on a system that cannot tell.
bool CatalogsListHashes(const char16_t* hashAlgorithm) noexcept;

// These four give errNotInitialized when they are not bound.
vyr::result_t CryptCATAdminAcquireContext(sys::CatalogAdmin** admin) noexcept;
vyr::result_t CryptCATAdminAcquireContext2(sys::CatalogAdmin** admin, const char16_t* hashAlgorithm) noexcept;
vyr::result_t CryptCATAdminCalcHashFromFileHandle(sys::FileHandle file, uint32_t* size, uint8_t* hash) noexcept;
// Unlike the form above, this one takes the admin, whose algorithm was chosen in
// CryptCATAdminAcquireContext2, so the two are used together.
vyr::result_t CryptCATAdminCalcHashFromFileHandle2(sys::CatalogAdmin* admin, sys::FileHandle file, uint32_t* size,
                                                   uint8_t* hash) noexcept;

/// With the generic verify action. 0 means trusted, so the answer when it is not bound is an error number.
uint32_t WinVerifyTrust(sys::TrustRequest* request) noexcept;
// Ends what a WinVerifyTrust call with a kept state began. Code that holds the state in a
// TrustStateHolder must not call this as well.
vyr::result_t CloseTrustState(sys::TrustState* state) noexcept;

} // namespace api

// One deleter serves all four holders, the overload being chosen by the pointer's type. A
// unique_ptr does not call it for null, so an empty holder makes no system call.
struct HandleReleaser
{
    void operator()(const sys::CertContext* context) const noexcept { api::CertFreeCertificateContext(context); }
    void operator()(const sys::ChainContext* chain) const noexcept { api::CertFreeCertificateChain(chain); }
    // With flags of 0 the store is not forced shut, so contexts taken from it stay valid until
    // their own holders free them.
    void operator()(sys::CertStore* store) const noexcept { api::CertCloseStore(store, 0); }
    // The result is dropped, as a deleter has nobody to report it to.
    void operator()(sys::TrustState* state) const noexcept { api::CloseTrustState(state); }
};

using CertContextHolder = std::unique_ptr<const sys::CertContext, HandleReleaser>;
using ChainContextHolder = std::unique_ptr<const sys::ChainContext, HandleReleaser>;
using CertStoreHolder = std::unique_ptr<sys::CertStore, HandleReleaser>;
using TrustStateHolder = std::unique_ptr<sys::TrustState, HandleReleaser>;

// Passes on only the pointer and the size. Ownership stays where it was, so whoever held the blob
// still frees its memory.
inline vyr::ByteRange ToRange(sys::Blob blob) noexcept
{
    return {blob.data, blob.size};
}

} // namespace crypto::crypto_provider::winapi
