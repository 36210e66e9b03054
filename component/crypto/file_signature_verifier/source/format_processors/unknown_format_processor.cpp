// A file of no known format has no signature to find, but a catalogue may list its plain digest.
#include "format_processors/processor_table.h"

namespace filesystem_services::authenticode {
namespace {

class UnknownFormatProcessor final : public ProcessorBase
{
public:
    using ProcessorBase::ProcessorBase;

    vyr::result_t CalculateHashAndVerifyEmbeddedSignature(IHashCalculatingReader& reader,
                                                          SignatureVerificationData& data) override
    {
        return CalculatePlainHashesAndHandleData(reader, data);
    }

    bool IsContentHashSupported() const override { return false; }
};

} // namespace

ProcessorPtr MakeUnknownFormatProcessor(const ProcessorContext& context)
{
    return std::make_unique<UnknownFormatProcessor>(context);
}

} // namespace filesystem_services::authenticode
