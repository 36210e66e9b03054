/*
 * Binds the system's trust and certificate functions at run time and offers wrappers that turn
 * their outcomes into result codes. The first call of LoadCryptoFunctions loads everything, and
 * its outcome, good or bad, holds for the rest of the process. The wrappers go through that table,
 * so a library that cannot be bound shows up as an error result and not as a call through a null
 * pointer. Optional entries may be null even after a successful load and have to be tested before
 * use.
 */
#include "winapi/crypto_functions.h"

#include "winapi/library_binding.h"
#include "winapi/trust_errors.h"
#include <optional>

namespace crypto::crypto_provider::winapi {

namespace {

constexpr uint32_t kErrorInvalidState = 5023;

bool BindTrustFunctions(CryptoFunctions& functions)
{
    LibraryBinding library(sys::kTrustLibrary);
// The name serves twice, as the text of the export to look up and as the member to fill, so a
// member must be spelled exactly like the export. IsComplete then gives the outcome for the
// library.
#define VYR_BIND_REQUIRED(name) library.Require(#name, functions.name);
#define VYR_BIND_OPTIONAL(name) library.Find(#name, functions.name);
    VYR_TRUST_FUNCTIONS(VYR_BIND_REQUIRED, VYR_BIND_OPTIONAL)
    return library.IsComplete();
}

bool BindCertificateFunctions(CryptoFunctions& functions)
{
    LibraryBinding library(sys::kCertificateLibrary);
    VYR_CERTIFICATE_FUNCTIONS(VYR_BIND_REQUIRED)
    return library.IsComplete();
}

// The order of the members matters, as they are initialised in the order of declaration: the table
// has to exist before it is filled, and the last error is taken right after the binding. If the
// trust functions fail, the certificate functions are not tried.
struct Binding
{
    CryptoFunctions functions;
    const bool bound = BindTrustFunctions(functions) && BindCertificateFunctions(functions);
    const uint32_t error = os::LastError();
};

template <auto Entry, class... Arguments>
vyr::result_t CallForResult(Arguments... arguments) noexcept
{
    const CryptoFunctions* const functions = LoadCryptoFunctions();
    // Covers both a failed load and an optional entry that this system does not have; the caller
    // gets the same result for the two.
    if (!functions || !(functions->*Entry))
        return vyr::errNotInitialized;
    return BoundFunction<Entry>()(arguments...) ? vyr::sOK : ResultOfFailedCall();
}

} // namespace

CryptoFunctions* LoadCryptoFunctions() noexcept
{
    // Initialised once, even when several threads come here together. A failed binding is not
    // tried again.
    static Binding binding;
    if (binding.bound)
        return &binding.functions;
    // Puts the error of the first attempt back, so that callers who read the last error find the
    // cause on later calls too.
    os::SetLastError(binding.error);
    return nullptr;
}

bool IsAcquireContext2Bound() noexcept
{
    // True only if the load succeeded and this optional entry was found, so callers can choose
    // between the two forms beforehand.
    const CryptoFunctions* const functions = LoadCryptoFunctions();
    return functions && functions->CryptCATAdminAcquireContext2;
}

bool IsCalcHashFromFileHandle2Bound() noexcept
{
    const CryptoFunctions* const functions = LoadCryptoFunctions();
    return functions && functions->CryptCATAdminCalcHashFromFileHandle2;
}

namespace api {

vyr::result_t CryptCATAdminAcquireContext(sys::CatalogAdmin** admin) noexcept
{
    return CallForResult<&CryptoFunctions::CryptCATAdminAcquireContext>(admin, &sys::kDriverActionVerify, 0U);
}

vyr::result_t CryptCATAdminAcquireContext2(sys::CatalogAdmin** admin, const char16_t* hashAlgorithm) noexcept
{
    // The null leaves out the policy for strong hashes, and the last argument is the flags.
    return CallForResult<&CryptoFunctions::CryptCATAdminAcquireContext2>(admin, &sys::kDriverActionVerify,
                                                                         hashAlgorithm, nullptr, 0U);
}

vyr::result_t CryptCATAdminCalcHashFromFileHandle(sys::FileHandle file, uint32_t* size, uint8_t* hash) noexcept
{
    return CallForResult<&CryptoFunctions::CryptCATAdminCalcHashFromFileHandle>(file, size, hash, 0U);
}

vyr::result_t CryptCATAdminCalcHashFromFileHandle2(sys::CatalogAdmin* admin, sys::FileHandle file, uint32_t* size,
                                                   uint8_t* hash) noexcept
{
    return CallForResult<&CryptoFunctions::CryptCATAdminCalcHashFromFileHandle2>(admin, file, size, hash, 0U);
}

bool CatalogsListHashes(const char16_t* hashAlgorithm) noexcept
{
    const CryptoFunctions* const functions = LoadCryptoFunctions();
    // True is the answer whenever the system gives none: without the function, or when its call
    // fails. Only a successful call can make it false.
    bool listed = true;
    if (functions && functions->SystemTrustCatalogsListHashes &&
        !functions->SystemTrustCatalogsListHashes(hashAlgorithm, &listed))
        return true;
    return listed;
}

uint32_t WinVerifyTrust(sys::TrustRequest* request) noexcept
{
    const CryptoFunctions* const functions = LoadCryptoFunctions();
    // Without the table the caller gets an error code in place of the system's verdict, so a
    // failed load cannot pass for success, which is 0.
    return functions ? functions->WinVerifyTrust(nullptr, &sys::kActionGenericVerify, request) : kErrorInvalidState;
}

vyr::result_t CloseTrustState(sys::TrustState* state) noexcept
{
    // State kept by an earlier verification is freed only by a further call with the close action,
    // so that call has to follow each verification that kept its state.
    sys::TrustRequest request{.stateAction = sys::kStateClose, .state = state};
    return MapTrustErrorToResult(WinVerifyTrust(&request));
}

} // namespace api

} // namespace crypto::crypto_provider::winapi
