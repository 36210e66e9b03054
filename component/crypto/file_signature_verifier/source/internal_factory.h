// Where the objects that the component uses inside itself are made.
#pragma once

#include <crypto/file_signature_verifier/stream_reader.h>
#include <internal/crypto_provider/crypto_provider.h>
#include <internal/crypto_provider/digest_verifier.h>
#include <internal/crypto_provider/hash_calculator.h>
#include <vyr/native_file.h>
#include <vyr/service_locator.h>

#include <memory>

namespace filesystem_services::authenticode {

struct ISignatureProcessor;
struct IHashVerifier;
struct IZipArchive;

enum class HashVerifierType : std::uint32_t
{
    /// The system's catalogues; the catalogue cache when the crypto provider has none.
    Default = 0,
    /// The catalogue cache.
    Custom = 1,
};

} // namespace filesystem_services::authenticode

namespace filesystem_services::cli {

struct IStrongNameVerifier;
struct IStrongNameDigestVerifier;

} // namespace filesystem_services::cli

namespace crypto::fsv {

namespace authenticode = filesystem_services::authenticode;
namespace cli = filesystem_services::cli;

/// Has no state, so any thread may use it. What returns an object fails only by throwing.
struct IInternalFactory
{
    virtual ~IInternalFactory() = default;

    virtual std::shared_ptr<cli::IStrongNameVerifier> CreateStrongNameVerifier(vyr::IServiceLocator* locator,
                                                                               vyr::ITracer* tracer) = 0;
    virtual std::shared_ptr<cli::IStrongNameDigestVerifier> CreateStrongNameDigestVerifier(vyr::ITracer* tracer) = 0;

    virtual std::shared_ptr<authenticode::ISignatureProcessor> CreateSignatureProcessor(vyr::IServiceLocator* locator,
                                                                                        vyr::ITracer* tracer) = 0;
    virtual vyr::result_t GetHashVerifier(vyr::IServiceLocator* locator, vyr::ITracer* tracer,
                                          crypto_provider::ICryptoProvider* provider,
                                          authenticode::HashVerifierType type,
                                          vyr::intrusive_ptr<authenticode::IHashVerifier>& verifier) = 0;

    /// An unknown id is no failure: it gives a null calculator.
    virtual vyr::result_t
    CreateHashCalculator(hash::HashClassId id,
                         vyr::intrusive_ptr<crypto_provider::IProviderHashCalculator>& calculator) = 0;
    virtual vyr::result_t GetDigestVerifier(vyr::ITracer* tracer,
                                            vyr::intrusive_ptr<crypto_provider::IDigestVerifier>& verifier) = 0;

    virtual vyr::result_t CreateBufferedStreamReader(vyr::ITracer* tracer, filesystem_services::IStreamReader* source,
                                                     vyr::intrusive_ptr<filesystem_services::IStreamReader>& reader,
                                                     std::uint32_t windowSize) = 0;
    virtual std::shared_ptr<authenticode::IZipArchive> CreateZipArchive(vyr::ITracer* tracer) = 0;
    /// For the system's checks, which read through a handle.
    virtual vyr::result_t OpenNativeFile(const vyr::u16string_t& path, vyr::AccessMode access,
                                         vyr::CreateDisposition disposition, vyr::FileFlags flags,
                                         vyr::NativeFile& file) = 0;
    /// Opens for reading. The stream reports `path`, as given, through IFileDescriptor.
    virtual vyr::result_t OpenFileIo(const vyr::u16string_t& path, vyr::IIO** io) = 0;
    virtual vyr::result_t LoadRawExternalSignature(vyr::ITracer* tracer, const vyr::u16string_t& fileName,
                                                   vyr::Bytes& signature) = 0;
};

/// Never null; valid until the module is unloaded.
IInternalFactory* GetInternalFactory();

} // namespace crypto::fsv

namespace filesystem_services::file_signature_verifier::detail {

/// Writes `*calculator` only on success, and null for an unknown id.
vyr::result_t CreateInternalObject(crypto::hash::HashClassId id,
                                   crypto::crypto_provider::IProviderHashCalculator** calculator);

} // namespace filesystem_services::file_signature_verifier::detail
