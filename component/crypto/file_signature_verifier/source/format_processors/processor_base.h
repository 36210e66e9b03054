// What every format processor is: an object that reads one file, verifies its signature and feeds its digests.
#pragma once

#include "processor_with_catalog_hashes.h"

#include <memory>

namespace filesystem_services::authenticode {

struct IProcessor
{
    virtual ~IProcessor() = default;

    /// Leaves the verdict in `data` and the digests in the reader's holder; the pipeline collects and compares them.
    /// Once it knows the verdict, a processor calls `data.SelectHashHelper` before it feeds the bulk of the file.
    /// Every hash that the holder still wants on a successful return must have been fed the whole content.
    virtual vyr::result_t CalculateHashAndVerifyEmbeddedSignature(IHashCalculatingReader& reader,
                                                                  SignatureVerificationData& data) = 0;
};

/// What a processor is made from. Borrowed for the call of its maker.
struct ProcessorContext
{
    vyr::IServiceLocator* locator = nullptr;
    vyr::ITracer* tracer = nullptr;
    FileFormat format = FileFormat::Unknown;
    /// Null when the host has none.
    crypto::elf_custom_signature::IElfCustomSignatureVerifier* elfCustomSignatureVerifier = nullptr;
};

class ProcessorBase : public IProcessor, protected filesystem_services::detail::ProcessorWithCatalogHashes
{
public:
    explicit ProcessorBase(const ProcessorContext& context)
        : ProcessorWithCatalogHashes(context.locator, context.tracer)
    {}

    /// Whether the format has a content digest that a signature can state.
    virtual bool IsContentHashSupported() const { return true; }

protected:
    /// Has a new signature processor judge the PKCS #7 signatures in `signedData`.
    vyr::result_t VerifySignedData(vyr::ByteRange signedData, SignatureVerificationData& data) const;

    /// The last step for a format without a content digest to feed: a catalogue may yet vouch for an untrusted file.
    vyr::result_t HashFileUnlessTrusted(IHashCalculatingReader& reader, SignatureVerificationData& data) const;
};

using ProcessorPtr = std::unique_ptr<ProcessorBase>;

} // namespace filesystem_services::authenticode
