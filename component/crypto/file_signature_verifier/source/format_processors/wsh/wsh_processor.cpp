// The signature of a Windows script. It signs the text around its block as UTF-16LE, whatever the file's encoding.
// Catalogues cover the plain bytes.
#include "format_processors/processor_table.h"
#include "format_processors/wsh/script_text.h"
#include "format_processors/wsh/signature_block.h"

#include <vyr/framework.h>

namespace filesystem_services::authenticode {
namespace {

/// A script is held whole, as bytes and as text. Signed scripts run to kilobytes, generated ones to a few megabytes;
/// at this size one script takes about 100 MiB.
constexpr std::uint64_t kMaxScriptSize = 32 << 20;
constexpr char16_t kByteOrderMark = u'\uFEFF';

class WshProcessor final : public ProcessorBase
{
public:
    WshProcessor(const ProcessorContext& context, const ScriptKind& kind) : ProcessorBase(context), kind_(kind) {}

    vyr::result_t CalculateHashAndVerifyEmbeddedSignature(IHashCalculatingReader& reader,
                                                          SignatureVerificationData& data) override;

private:
    vyr::result_t ReadContent(IHashCalculatingReader& reader, vyr::Bytes& content) const;
    vyr::result_t VerifySignature(const SignedScript& script, SignatureVerificationData& data) const;
    vyr::result_t CalculatePlainHashes(const HashCalculatorHolder& wanted, vyr::ByteRange content,
                                       SignatureVerificationData& data) const;
    vyr::result_t DigestContent(HashCalculatorHolder& holder, const SignedScript& script) const;

    const ScriptKind& kind_;
};

vyr::result_t WshProcessor::CalculateHashAndVerifyEmbeddedSignature(IHashCalculatingReader& reader,
                                                                    SignatureVerificationData& data)
{
    vyr::Bytes content;
    VYR_PASS_IF_FAILED(ReadContent(reader, content));

    vyr::u16string_t text;
    SignedScript script;
    bool exact = true;
    if (ConvertContentToUtf16(tracer_, kind_, content, text, exact) == vyr::sOK)
    {
        if (LocateSignature(tracer_, kind_, text, script) == vyr::sOK)
        {
            VYR_PASS_IF_FAILED(VerifySignature(script, data));
            // Other bytes have the same digest, so it does not tell these: the signature vouches for no such script.
            if (!exact && data.IsEmbeddedSignatureFound())
            {
                VYR_TRACE_ERROR(tracer_,
                                "the script is not valid in its encoding, so its digest does not tell its bytes");
                data.MarkTampered();
            }
        }
        // Such a block signs the UTF-8 reading of the bytes, in which the mark and much UTF-16 are malformed, so it
        // does not tell them; read as its mark says, as PowerShell reads it, the script is unsigned.
        else if (HoldsUtf8BlockBehindUtf16Mark(vyr::AsText(content), kind_))
            VYR_TRACE_ERROR(tracer_, "the script holds a signature block in UTF-8, which is no comment in the UTF-16 "
                                     "that its byte-order mark makes it, so it carries no signature");
    }

    // The content hashes survive this only after a signature, so only with a block.
    HashCalculatorHolder& holder = reader.GetHashCalculatorHolder();
    const vyr::result_t selected = data.SelectHashHelper(holder, tracer_);
    if (vyr::FAILED(selected) || !holder.HasHashIds())
        VYR_RETURN(tracer_, selected);

    if (!data.IsTrusted())
        VYR_PASS_IF_FAILED(CalculatePlainHashes(holder, content, data));
    holder.ExcludeAllExternalHashes();
    if (!holder.HasHashIds())
        VYR_RETURN(tracer_, selected);
    return DigestContent(holder, script);
}

vyr::result_t WshProcessor::ReadContent(IHashCalculatingReader& reader, vyr::Bytes& content) const
{
    const std::uint64_t size = reader.GetSize();
    if (size > kMaxScriptSize)
        VYR_RETURN(tracer_, vyr::errNotSupported, "File size " << size << " exceeds limit " << kMaxScriptSize);
    if (size == 0)
        return vyr::sOK;

    content.resize(size);
    const std::uint32_t count = reader.GetSourceReader()->Read(0, content.data(), static_cast<std::uint32_t>(size));
    if (count != size)
        VYR_RETURN(tracer_, vyr::errUnspecified, "Partial read: " << count << " bytes out of " << size << " were read");
    return vyr::sOK;
}

/// A malformed block leaves the script unsigned.
vyr::result_t WshProcessor::VerifySignature(const SignedScript& script, SignatureVerificationData& data) const
{
    vyr::Bytes signature;
    if (ExtractSignature(tracer_, kind_, script.signatureLines, signature) != vyr::sOK || signature.empty())
        return vyr::sFalse;
    if (data.IsEmbeddedSignatureLookupDisabled())
    {
        VYR_TRACE_INFO(tracer_, "don't lookup embedded signature");
        data.ForgetSignature();
        return vyr::sFalse;
    }

    data.state.Set(StateFlag::EmbeddedSignatureFound);
    VYR_RETURN_IF_FAILED(tracer_, VerifySignedData(signature, data));
    return vyr::sOK;
}

/// With calculators of their own, because the content digest may use the same algorithm over other bytes.
vyr::result_t WshProcessor::CalculatePlainHashes(const HashCalculatorHolder& wanted, vyr::ByteRange content,
                                                 SignatureVerificationData& data) const
{
    HashCalculatorHolder plain(tracer_, wanted.GetHashIdSets());
    VYR_RETURN_IF_FAILED(tracer_, CalculatePlainHashesAndHandleData(plain, content, data));
    VYR_RETURN_IF_FAILED(tracer_, data.PutMissingHashes(tracer_, plain));
    return vyr::sOK;
}

vyr::result_t WshProcessor::DigestContent(HashCalculatorHolder& holder, const SignedScript& script) const
{
    VYR_TRACE_BEGIN(tracer_, Debug);
    std::u16string_view before = script.before;
    if (!kind_.keepByteOrderMark && before.starts_with(kByteOrderMark))
        before.remove_prefix(1);

    VYR_RETURN_IF_FAILED(tracer_, holder.HashNextBlock(vyr::AsBytes(before)));
    // Without the length, nothing says where the block was, and its line breaks could cut a command short or end a
    // comment anywhere. Signers put it last; elsewhere it counts as content, which fails the digest.
    if (!kind_.hashContentLength && !script.after.empty())
        VYR_RETURN_IF_FAILED(tracer_, holder.HashNextBlock(vyr::AsBytes(script.signatureLines)));
    VYR_RETURN_IF_FAILED(tracer_, holder.HashNextBlock(vyr::AsBytes(script.after)));
    if (kind_.hashContentLength)
    {
        vyr::Bytes length;
        vyr::AppendLe<std::uint32_t>(length, static_cast<std::uint32_t>(before.size()));
        VYR_RETURN_IF_FAILED(tracer_, holder.HashNextBlock(length));
    }
    VYR_RETURN_END(tracer_, Debug, vyr::sOK);
}

} // namespace

ProcessorPtr MakeWshProcessor(const ProcessorContext& context)
{
    for (const ScriptKind& kind : kScriptKinds)
    {
        if (kind.format == context.format)
            return std::make_unique<WshProcessor>(context, kind);
    }
    VYR_THROW_RESULT(vyr::ResultCodeException, vyr::errNotSupported, "not a script format: " << context.format);
}

} // namespace filesystem_services::authenticode
