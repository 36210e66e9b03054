// The public object that tells whether a file's signature can be trusted.
//
// A verification returns sOK when the result holds Trusted, sFalse when it does not, and a failure when the check
// could not be made. One verifier serves any number of threads at once. It needs the host's allocator, tracer and
// ICurrentTimeProvider.
#pragma once

#include <crypto/file_signature_verifier/verification_records.h>

namespace vyr {
struct IIO;
}

namespace filesystem_services {

inline constexpr vyr::clsid_t kFileSignatureVerifierClassId = 0x6FA1CE12;

struct IFileSignatureVerifier : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x64E12646;

    virtual vyr::result_t VerifySignatureByFilename(const vyr::u16string_t& fileName,
                                                    const VerificationSettings* settings,
                                                    VerificationResult* result) = 0;
    /// Scripts and catalogues are recognised by their extension, so only in a stream that offers IFileDescriptor.
    virtual vyr::result_t VerifySignatureByIo(vyr::IIO* io, const VerificationSettings* settings,
                                              VerificationResult* result) = 0;
};

struct IFileSignatureVerifier2 : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x850EBB8E;

    virtual vyr::result_t VerifySignatureByFilename(const char16_t* fileName, const VerificationSettings2* settings,
                                                    VerificationResult2* result) = 0;
    virtual vyr::result_t VerifySignatureByIo(vyr::IIO* io, const VerificationSettings2* settings,
                                              VerificationResult2* result) = 0;
};

struct IFileSignatureVerifier3 : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xF2098B18;

    virtual vyr::result_t VerifySignatureByFilename(const char16_t* fileName, const VerificationSettings2* settings,
                                                    VerificationResult3* result) = 0;
    virtual vyr::result_t VerifySignatureByIo(vyr::IIO* io, const VerificationSettings2* settings,
                                              VerificationResult3* result) = 0;
};

struct IApplicationPackageProcessor;

struct IApplicationPackageProcessorFactory : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x1C5891FF;

    /// For an unpacked package: `applicationIo` is its block map and `p7xIo` its signature file.
    virtual vyr::result_t CreateApplicationPackageProcessor(vyr::IIO* applicationIo, vyr::IIO* p7xIo,
                                                            IApplicationPackageProcessor** processor) = 0;
};

} // namespace filesystem_services
