/*
 * Implements the component's factory as a single stateless object that GetInternalFactory hands
 * out. Most methods only forward to the code that makes the concrete class, which keeps those
 * classes out of the callers' includes. Two do more: GetHashVerifier chooses between the system's
 * catalogues and the catalogue cache, and OpenFileIo wraps the opened file so that it carries its
 * path. CreateInternalObject, at the end, gives the hash calculator code a narrow way in without
 * the factory's interface.
 */
#include "internal_factory.h"

#include "format_processors/zip/zip_archive.h"
#include "signatures/authenticode/hash_verifier_facade.h"
#include "signatures/authenticode/signature_processor.h"
#include "signatures/cli_strong_name/strong_name_digest_verifier.h"
#include "signatures/cli_strong_name/strong_name_verifier.h"
#include "signatures/raw_external/raw_external_signature.h"
#include "stream_readers.h"

#include <crypto/file_signature_verifier/catalogue_cache.h>
#include <vyr/framework.h>
#include <vyr/singleton.h>

namespace crypto::fsv {
namespace {

using authenticode::IHashVerifier;

// Works in two steps: the provider supplies the catalogue verifier, and the facade is built around
// it. Either failure is traced here and returned, so GetHashVerifier can move on to the cache
// without tracing it again.
vyr::result_t GetSystemHashVerifier(vyr::IServiceLocator* locator, vyr::ITracer* tracer,
                                    crypto_provider::ICryptoProvider& provider,
                                    vyr::intrusive_ptr<IHashVerifier>& verifier)
{
    vyr::intrusive_ptr<crypto_provider::ICatalogueVerifier> catalogues;
    if (const vyr::result_t result = provider.GetCatalogueVerifier(catalogues.put()); vyr::FAILED(result))
    {
        VYR_TRACE_ERROR(tracer, "result=" << vyr::FormatResult(result)
                                          << ", message=Failed to get catalog verifier from provider!");
        return result;
    }
    const vyr::result_t result =
        authenticode::CreateHashVerifierFacade(locator, tracer, catalogues.get(), verifier.put());
    VYR_TRACE_IF_FAILED(tracer, Error, result, "Failed to create hash verifier facade!");
    return result;
}

// The verifier is the cache object itself, asked for its IHashVerifier interface; nothing new is
// created here.
vyr::result_t GetCachedHashVerifier(vyr::IServiceLocator* locator, vyr::ITracer* tracer,
                                    vyr::intrusive_ptr<IHashVerifier>& verifier)
{
    vyr::intrusive_ptr<authenticode::ICatalogueCache> cache;
    VYR_RETURN_IF_FAILED(tracer, vyr::TryGetInterface(locator, cache.put()), "no catalog cache present");
    // TryGetInterface can succeed without delivering an object, so the empty pointer is turned
    // into an error before the cache is queried.
    if (!cache)
        VYR_RETURN(tracer, vyr::errInterfaceNotSupported, "no catalog cache present");
    VYR_RETURN_IF_FAILED(tracer, vyr::QueryInterface(cache, verifier.put()), "no catalog verifier present");
    return vyr::sOK;
}

// The header only forward-declares the interfaces returned as shared_ptr. A pointer from
// make_shared remembers how to destroy the concrete object, so a caller can release it without
// seeing the full type.
class InternalFactory final : public IInternalFactory
{
public:
    std::shared_ptr<cli::IStrongNameVerifier> CreateStrongNameVerifier(vyr::IServiceLocator* locator,
                                                                       vyr::ITracer* tracer) override
    {
        return std::make_shared<cli::StrongNameVerifierImpl>(locator, tracer);
    }

    std::shared_ptr<cli::IStrongNameDigestVerifier> CreateStrongNameDigestVerifier(vyr::ITracer* tracer) override
    {
        return std::make_shared<cli::StrongNameDigestVerifier>(tracer);
    }

    std::shared_ptr<authenticode::ISignatureProcessor> CreateSignatureProcessor(vyr::IServiceLocator* locator,
                                                                                vyr::ITracer* tracer) override
    {
        return std::make_shared<authenticode::SignatureProcessor>(locator, tracer);
    }

    vyr::result_t GetHashVerifier(vyr::IServiceLocator* locator, vyr::ITracer* tracer,
                                  crypto_provider::ICryptoProvider* provider, authenticode::HashVerifierType type,
                                  vyr::intrusive_ptr<IHashVerifier>& verifier) override
    {
        // Applies to both verifier types, although only the Default route uses the provider, which
        // is dereferenced below.
        if (!provider)
            VYR_RETURN(tracer, vyr::errInvalidArgument);

        // Any type other than Default goes straight to the cache. For Default, a system failure is
        // not final: if the provider has no catalogue verifier but the locator has a usable cache,
        // the caller gets sOK and the cached verifier. If both routes fail, the caller sees the
        // cache's error, and the system's one is only in the trace.
        if (type != authenticode::HashVerifierType::Default)
            VYR_TRACE_INFO(tracer, "HashVerifierType::Custom is set!");
        else if (vyr::SUCCEEDED(GetSystemHashVerifier(locator, tracer, *provider, verifier)))
            return vyr::sOK;
        return GetCachedHashVerifier(locator, tracer, verifier);
    }

    vyr::result_t
    CreateHashCalculator(hash::HashClassId id,
                         vyr::intrusive_ptr<crypto_provider::IProviderHashCalculator>& calculator) override
    {
        // The namespace is needed, as the bare name would find this method. The result is sOK even
        // when the pointer is null, so callers must test the pointer as well.
        calculator = crypto_provider::CreateHashCalculator(id);
        return vyr::sOK;
    }

    vyr::result_t GetDigestVerifier(vyr::ITracer* tracer,
                                    vyr::intrusive_ptr<crypto_provider::IDigestVerifier>& verifier) override
    try
    {
        verifier = crypto_provider::openssl::CreateDigestVerifier(tracer);
        return vyr::sOK;
    }
    // Handles whatever the creation throws, since this method reports failure through its result.
    VYR_CATCH_ALL(tracer)

    vyr::result_t CreateBufferedStreamReader(vyr::ITracer* tracer, filesystem_services::IStreamReader* source,
                                             vyr::intrusive_ptr<filesystem_services::IStreamReader>& reader,
                                             std::uint32_t windowSize) override
    {
        return authenticode::CreateBufferedStreamReader(tracer, source, reader, windowSize);
    }

    std::shared_ptr<authenticode::IZipArchive> CreateZipArchive(vyr::ITracer* tracer) override
    {
        return authenticode::MakeZipArchive(tracer);
    }

    vyr::result_t OpenNativeFile(const vyr::u16string_t& path, vyr::AccessMode access,
                                 vyr::CreateDisposition disposition, vyr::FileFlags flags,
                                 vyr::NativeFile& file) override
    {
        return file.Open(path, access, disposition, flags);
    }

    vyr::result_t OpenFileIo(const vyr::u16string_t& path, vyr::IIO** io) override
    {
        // Checked before the file is opened. `*io` is written only after the open has succeeded,
        // and `detach` hands the caller a reference that it must release.
        if (!io)
            return vyr::errInvalidArgument;
        vyr::intrusive_ptr<vyr::IIO> file;
        VYR_PASS_IF_FAILED(vyr::CreateFileIo(path, vyr::FileAccess::Read | vyr::FileAccess::ShareRead,
                                             vyr::CreateDisposition::OpenExisting, vyr::FileFlag::ReadOnly,
                                             file.put()));
        *io = vyr::CreateNamedFileIo(std::move(file), path).detach();
        return vyr::sOK;
    }

    vyr::result_t LoadRawExternalSignature(vyr::ITracer* tracer, const vyr::u16string_t& fileName,
                                           vyr::Bytes& signature) override
    {
        return raw_external_signature::LoadRawExternalSignature(tracer, fileName, signature);
    }
};

// constinit guarantees initialisation before any dynamic initialiser runs, so static objects in
// other source files do not depend on initialisation order to reach the factory.
constinit vyr::Singleton<InternalFactory> factory;

} // namespace

IInternalFactory* GetInternalFactory()
{
    return &factory.Get();
}

} // namespace crypto::fsv

namespace filesystem_services::file_signature_verifier::detail {

// Takes no tracer and passes a failure on silently, so tracing is left to the caller. `calculator`
// must not be null, and whatever `*calculator` held is overwritten without being released, so the
// slot should be empty on entry.
vyr::result_t CreateInternalObject(crypto::hash::HashClassId id,
                                   crypto::crypto_provider::IProviderHashCalculator** calculator)
{
    vyr::intrusive_ptr<crypto::crypto_provider::IProviderHashCalculator> created;
    VYR_PASS_IF_FAILED(crypto::fsv::GetInternalFactory()->CreateHashCalculator(id, created));
    *calculator = created.detach();
    return vyr::sOK;
}

} // namespace filesystem_services::file_signature_verifier::detail
