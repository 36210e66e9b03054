// A catalogue as the file under verification. Its signature covers its whole content, so there is no digest to compare.
#include "format_processors/processor_table.h"
#include "format_processors/signed_data_detection.h"
#include "hash_calculator_holder.h"

#include <vyr/framework.h>

namespace filesystem_services::authenticode {
namespace {

/// The file is held in memory. A member takes a few hundred bytes, so this admits catalogues of some hundred thousand.
constexpr std::uint64_t kMaxCatalogueSize = std::uint64_t{32} << 20;

class CatProcessor final : public ProcessorBase
{
public:
    using ProcessorBase::ProcessorBase;

    vyr::result_t CalculateHashAndVerifyEmbeddedSignature(IHashCalculatingReader& reader,
                                                          SignatureVerificationData& data) override
    {
        vyr::Bytes catalogue;
        VYR_PASS_IF_FAILED(ReadCatalogue(reader, catalogue));
        const vyr::result_t verified = VerifyCatalogue(catalogue, data);
        // The file is its signature.
        data.uncoveredRoom.AddSignatureRoom(0, catalogue.size(), data.signedParts);
        VYR_RETURN_IF_FAILED(tracer_, verified);

        auto& holder = reader.GetHashCalculatorHolder();
        VYR_RETURN_IF_FAILED(tracer_, data.SelectHashHelper(holder, tracer_));
        if (!holder.HasHashIds())
            VYR_RETURN(tracer_, vyr::sOK);

        // Another catalogue may vouch for this one.
        if (!data.IsTrusted())
            VYR_RETURN_IF_FAILED(tracer_, CalculatePlainHashesAndHandleData(holder, catalogue, data));
        return vyr::sOK;
    }

private:
    vyr::result_t ReadCatalogue(IHashCalculatingReader& reader, vyr::Bytes& catalogue) const
    {
        const std::uint64_t size = reader.GetSize();
        if (size > kMaxCatalogueSize)
            VYR_RETURN(tracer_, vyr::errNotSupported, "File size " << size << " exceeds limit " << kMaxCatalogueSize);

        catalogue.resize(size);
        const std::uint32_t count =
            reader.GetSourceReader()->Read(0, catalogue.data(), static_cast<std::uint32_t>(size));
        if (count != size)
            VYR_RETURN(tracer_, vyr::errUnspecified,
                       "Partial read: " << count << " bytes out of " << size << " were read");
        if (!IsWholeSignedData(catalogue))
            VYR_RETURN(tracer_, vyr::errNotSupported, "SignedData not found");
        return vyr::sOK;
    }

    vyr::result_t VerifyCatalogue(vyr::ByteRange catalogue, SignatureVerificationData& data) const
    {
        if (data.IsEmbeddedSignatureLookupDisabled())
        {
            VYR_TRACE_INFO(tracer_, "don't lookup embedded signature");
            data.ForgetSignature();
            return vyr::sOK;
        }

        data.state.Set(StateFlag::Catalogue);
        VYR_PASS_IF_FAILED(VerifySignedData(catalogue, data));
        if (data.IsSigned())
            data.state.Set(StateFlag::EmbeddedSignatureFound);
        return vyr::sOK;
    }
};

} // namespace

ProcessorPtr MakeCatProcessor(const ProcessorContext& context)
{
    return std::make_unique<CatProcessor>(context);
}

} // namespace filesystem_services::authenticode
