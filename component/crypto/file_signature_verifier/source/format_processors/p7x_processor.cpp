// A package's signature file on its own. It is judged as a signature; the package that it speaks of is not at hand.
#include "format_processors/p7x_format.h"
#include "format_processors/processor_table.h"
#include "format_processors/signed_data_detection.h"
#include "stream_reading.h"

#include <vyr/framework.h>

#include <array>

namespace filesystem_services::authenticode {
namespace {

// Verifies the signature first and hashes the file afterwards, because the hashing step is handed
// the data that verification works on.
class P7xProcessor final : public ProcessorBase
{
public:
    using ProcessorBase::ProcessorBase;

    vyr::result_t CalculateHashAndVerifyEmbeddedSignature(IHashCalculatingReader& reader,
                                                          SignatureVerificationData& data) override
    {
        VYR_TRACE_BEGIN(tracer_, Debug);
        const vyr::result_t result = CheckP7xFormat(*reader.GetSourceReader(), data);
        // FormatNotMatched has to pass this check, or the branch below would not be reached and
        // the file would not get to the hashing step.
        VYR_PASS_IF_FAILED(result);
        if (result == ProviderResult::FormatNotMatched)
            data.ForgetSignature();
        else if (data.IsSigned())
            data.state.Set(StateFlag::EmbeddedSignatureFound);

        VYR_PASS_IF_FAILED(HashFileUnlessTrusted(reader, data));
        // A mismatch is reported only while there are hash ids; without them the caller gets sOK.
        return reader.GetHashCalculatorHolder().HasHashIds() ? result : vyr::sOK;
    }

private:
    vyr::result_t CheckP7xFormat(IStreamReader& file, SignatureVerificationData& data) const
    {
        vyr::Bytes signature;
        // Compared with sOK, not tested with FAILED: FormatNotMatched has to stop here too, before
        // the signature is used.
        if (const vyr::result_t result = ReadSignature(file, signature); result != vyr::sOK)
            return result;
        // Checked before the lookup setting, so a file with the marker but no SignedData counts as
        // another format even when lookup is disabled.
        if (vyr::FAILED(DetectSignedData(signature, tracer_)))
            VYR_RETURN(tracer_, ProviderResult::FormatNotMatched, "SignedData wasn't recognized");

        if (data.IsEmbeddedSignatureLookupDisabled())
        {
            VYR_TRACE_INFO(tracer_, "don't lookup embedded signature");
            data.ForgetSignature();
            return vyr::sOK;
        }

        VYR_TRACE_INFO(tracer_, "verify signed data of p7x file");
        // The result is held back until the room is recorded, so a failed verification leaves its
        // room too. The room is worked out from signedParts as it stands after this call.
        const vyr::result_t verified = VerifySignedData(signature, data);
        // The file is the signature, so its room is what the signer leaves out, and what follows the encoding.
        data.uncoveredRoom.AddSignatureRoom(p7x::kMarkerSize, signature.size(), data.signedParts);
        return verified;
    }

    // Gives sOK only with at least one byte in `signature`. A wrong size or marker gives
    // FormatNotMatched, a failed read errUnspecified.
    vyr::result_t ReadSignature(IStreamReader& file, vyr::Bytes& signature) const
    {
        const std::uint64_t size = file.GetSize();
        VYR_TRACE_INFO(tracer_, "p7x size=" << size);
        // A file of 3 bytes ends here as another format; further on, the failed read of the marker
        // would make it an error.
        if (size < p7x::kMarkerSize)
            VYR_RETURN(tracer_, ProviderResult::FormatNotMatched, "p7x file has too small size");
        // Bounds the buffer allocated below: a file of exactly 1048576 bytes still passes and
        // gives a signature of 1048572.
        if (size > p7x::kMaxFileSize)
            VYR_RETURN(tracer_, ProviderResult::FormatNotMatched, "p7x file has too big size: " << size);

        VYR_TRACE_INFO(tracer_, "read file marker of p7x file");
        std::array<std::uint8_t, p7x::kMarkerSize> head;
        if (vyr::FAILED(ReadExact(file, 0, head)))
            VYR_RETURN(tracer_, vyr::errUnspecified, "p7x file hasn't have true signature 'PKCX'");

        VYR_TRACE_INFO(tracer_, "check file marker of p7x file");
        // The bytes 50 4B 43 58 load as 0x58434B50 and match.
        if (const auto marker = vyr::LoadLe<std::uint32_t>(head); marker != p7x::kMarker)
            VYR_RETURN(tracer_, ProviderResult::FormatNotMatched,
                       "PKCX header was not found. Marker is: " << vyr::text::format_hex(marker));

        VYR_TRACE_INFO(tracer_, "read content of p7x file");
        signature.resize(size - p7x::kMarkerSize);
        // A file of 4 bytes passes the size check and is stopped here, since 4 - 4 leaves nothing.
        if (signature.empty())
            VYR_RETURN(tracer_, ProviderResult::FormatNotMatched, "empty signedData in P7x file");
        if (vyr::FAILED(ReadExact(file, p7x::kMarkerSize, signature)))
            VYR_RETURN(tracer_, vyr::errUnspecified, "p7x file wasn't read completely");
        return vyr::sOK;
    }
};

} // namespace

ProcessorPtr MakeP7xProcessor(const ProcessorContext& context)
{
    return std::make_unique<P7xProcessor>(context);
}

} // namespace filesystem_services::authenticode
