// An ELF file. Its signature format is the host's own, so only the host's verifier looks inside.
#include "format_processors/processor_table.h"

#include <vyr/framework.h>

namespace filesystem_services::authenticode {
namespace {

class ElfProcessor final : public ProcessorBase
{
public:
    explicit ElfProcessor(const ProcessorContext& context)
        : ProcessorBase(context), customVerifier_(context.elfCustomSignatureVerifier)
    {}

    vyr::result_t CalculateHashAndVerifyEmbeddedSignature(IHashCalculatingReader& reader,
                                                          SignatureVerificationData& data) override
    {
        // The verifier is optional: without one, the file only gets its plain hashes. It runs
        // before any hashing, and its failure ends the call, so no hashes are calculated then.
        if (customVerifier_)
            VYR_RETURN_IF_FAILED(tracer_, customVerifier_->Verify(reader.GetSourceReader(), &data));

        auto& holder = reader.GetHashCalculatorHolder();
        data.ExcludeKnownHashes(holder);
        VYR_RETURN_IF_FAILED(tracer_, data.SelectHashHelper(holder, tracer_));
        // Tested only after both calls above have worked on the holder. With no hash id left
        // there, the pass over the file is skipped, and that is a success.
        if (!holder.HasHashIds())
            VYR_RETURN(tracer_, vyr::sOK);

        VYR_RETURN_IF_FAILED(tracer_, CalculatePlainHashesAndHandleData(reader, data));
        return vyr::sOK;
    }

private:
    // Holds its own reference, so the verifier stays alive independently of the context; may be
    // null.
    vyr::intrusive_ptr<crypto::elf_custom_signature::IElfCustomSignatureVerifier> customVerifier_;
};

} // namespace

ProcessorPtr MakeElfProcessor(const ProcessorContext& context)
{
    return std::make_unique<ElfProcessor>(context);
}

} // namespace filesystem_services::authenticode
