// The public object that tells the signature state of a module, and verifies the file only when it must.
//
// It takes SignatureCheckingSettings at creation. From the locator it needs the allocator, the environment, the tracer,
// ICurrentTimeProvider, ISignatureCheckingEvents, IFileSignatureVerifier2 and, unless the settings do without it,
// cdb2::ILocalStoresProvider. Any number of threads may call it at once.
#pragma once

#include <crypto/signature_checking/settings.h>
#include <crypto/signature_checking/signature_info.h>
#include <vyr/io.h>

namespace crypto::signature_checking {

inline constexpr vyr::clsid_t kSignatureProviderFactoryClassId = 0x83155DC8;

struct ISignatureProviderFactory : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xBCD29326;

    /// Returns sOK whatever the verdict, which is `info->status`. A failure leaves `state` and `info` alone.
    ///
    /// `state` holds what the previous call left there for the very same content, or nothing. It is believed: nothing
    /// in it is compared with the file.
    virtual vyr::result_t GetSignature(vyr::IIO* io, SignatureCheckFlags flags, vyr::Bytes* state,
                                       SignatureInfo* info) = 0;
};

struct ISignatureProviderFactorySettings : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xD94E15E4;

    /// Takes the use and the name of the system store, and ignores the rest. Running requests are not affected.
    virtual vyr::result_t SetSettings(const SignatureCheckingSettings* settings) = 0;
    virtual vyr::result_t GetSettings(SignatureCheckingSettings* settings) = 0;
};

} // namespace crypto::signature_checking
