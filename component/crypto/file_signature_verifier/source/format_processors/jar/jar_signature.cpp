#include "format_processors/jar/jar_signature.h"

#include "format_processors/jar/jar_content.h"
#include "format_processors/jar/jar_signature_file.h"
#include "format_processors/zip/verification_data_helper.h"
#include "hash_calculator_holder.h"
#include "internal_factory.h"
#include "signatures/authenticode/signature_processor.h"

#include <vyr/framework.h>

#include <queue>

namespace filesystem_services::authenticode {
namespace {

using enum ZipVerifyStatus;

/// The most that is read into memory of a signature block, which takes a few kB with its chain.
constexpr std::uint64_t kLargestSignatureBlock = 1 << 20;

/// A signer whose blocks have given a verdict.
struct JudgedSigner
{
    /// Of equal verdicts, the later signer's is the lower.
    bool operator<(const JudgedSigner& other) const noexcept
    {
        if (verdict->data.IsVerdictLowerThan(other.verdict->data))
            return true;
        return !other.verdict->data.IsVerdictLowerThan(verdict->data) && number > other.number;
    }

    std::size_t number;
    std::unique_ptr<CandidateVerification> verdict;
    /// Stands in for the signature file, which is read again if the signer is chosen.
    vyr::Bytes signatureFileDigest;
    /// The index of the block that gave the verdict.
    std::uint32_t block;
};

vyr::Bytes Fingerprint(vyr::ByteRange bytes)
{
    const auto calculator = MakeHashCalculator(HashClassId::Sha256);
    HashValue value;
    VYR_CHECK_EXPRESSION(calculator->UpdateRange(bytes));
    VYR_CHECK_EXPRESSION(calculator->Finalize(&value));
    return std::move(value.digest);
}

/// Tries the signers from the best verdict down. The file chooses how many there are, so each is judged once.
class JarSignatureCheck
{
public:
    JarSignatureCheck(const ZipPackage& package, SignatureVerificationData& data)
        : package_(package), tracer_(package.tracer), data_(data), hint_(data.customHash),
          signatureProcessor_(
              crypto::fsv::GetInternalFactory()->CreateSignatureProcessor(package.locator, package.tracer))
    {}

    ZipResult Run();

private:
    ZipResult JudgeSignersAsNeeded();
    ZipResult JudgeSigner(std::size_t number);
    ZipResult JudgeBlocks(const JarSignatureFiles& files, const vyr::Bytes& signatureFile,
                          SignatureVerificationData& signer, std::uint32_t& verdictBlock);
    bool JudgeBlock(const ZipEntryInfo& entry, vyr::ByteRange block, const vyr::Bytes& signatureFile,
                    SignatureVerificationData& signer);
    std::optional<ZipResult> TrySigner(const JudgedSigner& signer);
    std::optional<ZipResult> VerifyContent(const JudgedSigner& signer);
    const ZipEntryInfo& GetSignatureFileEntry(std::size_t number) const;

    const ZipPackage& package_;
    vyr::ITracer* tracer_;
    SignatureVerificationData& data_;
    const HashValue hint_;
    const std::shared_ptr<ISignatureProcessor> signatureProcessor_;
    const VerificationDataHelper helper_{tracer_};
    std::size_t nextSigner_ = 0;
    /// Those that have not been tried.
    std::priority_queue<JudgedSigner> judged_;
    bool blockFound_ = false;
};

ZipResult JarSignatureCheck::Run()
{
    for (;; judged_.pop())
    {
        ZIP_PASS_UNLESS_SUCCEEDED(JudgeSignersAsNeeded());
        if (judged_.empty())
            return blockFound_ ? Untrusted : NotSigned;
        if (const std::optional<ZipResult> outcome = TrySigner(judged_.top()))
            return *outcome;
    }
}

ZipResult JarSignatureCheck::JudgeSignersAsNeeded()
{
    while (nextSigner_ < package_.directory.signatures.size() &&
           (judged_.empty() || judged_.top().verdict->data.IsFurtherVerificationNeeded()))
        ZIP_PASS_UNLESS_SUCCEEDED(JudgeSigner(nextSigner_++));
    return Succeeded;
}

/// Succeeded also for a signer that is passed over.
ZipResult JarSignatureCheck::JudgeSigner(std::size_t number)
{
    const JarSignatureFiles& files = package_.directory.signatures[number];
    if (!files.signatureFileIndex || files.signatureBlockIndices.empty())
    {
        VYR_TRACE_INFO(tracer_, "Invalid signature info");
        return Succeeded;
    }
    const ZipEntryInfo& entry = GetSignatureFileEntry(number);
    if (entry.uncompressedSize > kLargestJarText)
    {
        VYR_TRACE_INFO(tracer_, "Skip signature " << number << " - SF file is too big: " << entry.uncompressedSize);
        return Succeeded;
    }

    vyr::Bytes signatureFile;
    ZIP_RETURN_UNLESS_SUCCEEDED(tracer_, package_.DecompressFile(entry, signatureFile));
    if (signatureFile.empty())
    {
        VYR_TRACE_INFO(tracer_, "Skip signature " << number << " - SF file is empty.");
        return Succeeded;
    }

    auto verdict = std::make_unique<CandidateVerification>(data_);
    if (RequiresApkSigningBlock(tracer_, entry, signatureFile))
    {
        VYR_TRACE_INFO(tracer_, "This APK must pass verification through 'APK Signature Block'!");
        data_.TakeResultFrom(judged_.empty() ? verdict->data : judged_.top().verdict->data);
        data_.Flags() = ResultFlag::Signed | ResultFlag::Failure | ResultFlag::Invalid;
        return Untrusted;
    }

    std::uint32_t block = 0;
    ZIP_PASS_UNLESS_SUCCEEDED(JudgeBlocks(files, signatureFile, verdict->data, block));
    if (!verdict->data.Flags().Empty())
        judged_.push({number, std::move(verdict), Fingerprint(signatureFile), block});
    return Succeeded;
}

ZipResult JarSignatureCheck::JudgeBlocks(const JarSignatureFiles& files, const vyr::Bytes& signatureFile,
                                         SignatureVerificationData& signer, std::uint32_t& verdictBlock)
{
    for (const std::uint32_t index : files.signatureBlockIndices)
    {
        const ZipEntryInfo& entry = package_.directory.entries[index];
        if (entry.uncompressedSize > kLargestSignatureBlock)
        {
            VYR_TRACE_INFO(tracer_, "Signed data is too big: " << entry.uncompressedSize);
            continue;
        }

        vyr::Bytes block;
        ZIP_RETURN_UNLESS_SUCCEEDED(tracer_, package_.DecompressFile(entry, block));
        if (block.empty())
            VYR_TRACE_INFO(tracer_, "Empty signed data");
        else if (JudgeBlock(entry, block, signatureFile, signer))
            verdictBlock = index;
        if (!signer.IsFurtherVerificationNeeded())
            break;
    }
    return Succeeded;
}

/// Whether the block's verdict became the signer's.
bool JarSignatureCheck::JudgeBlock(const ZipEntryInfo& entry, vyr::ByteRange block, const vyr::Bytes& signatureFile,
                                   SignatureVerificationData& signer)
{
    blockFound_ = true;
    CandidateVerification candidate(signer);
    candidate.data.signatureDetails.content = signatureFile;
    // Extraction hands the block out as a file.
    candidate.data.state.Set(StateFlag::SignatureFile);
    if (vyr::FAILED(signatureProcessor_->VerifySignedData(block, candidate.data)))
        return false;

    // A signature that brings its own content says nothing about the signature file.
    if (!candidate.data.signatureDetails.flags.Has(crypto::crypto_provider::SignedDataFlag::Detached))
    {
        VYR_TRACE_INFO(tracer_, "signed data in '" << entry.name << "' contain 'Content Info'");
        helper_.MakeSignatureInvalid(candidate.data);
    }
    // The details are views of the block and a copy of the signature file, too much to keep for every signer.
    if (!signer.IsVerdictLowerThan(candidate.data))
        return false;
    signer.CopyResultFrom(candidate.data);
    return true;
}

/// Nothing when the next best signer is to be tried.
std::optional<ZipResult> JarSignatureCheck::TrySigner(const JudgedSigner& signer)
{
    const SignatureVerificationData& verdict = signer.verdict->data;
    if (data_.IsCertificateValidationSuppressed())
    {
        data_.TakeResultFrom(verdict);
        VYR_TRACE_INFO(tracer_,
                       "Skipped hash calculation (embedded signature in 'certificate verification suppressed' mode).");
        return Untrusted;
    }
    if (verdict.IsBroken())
    {
        data_.TakeResultFrom(verdict);
        data_.Flags().Set(ResultFlag::Failure);
        data_.customHash = {};
        VYR_RETURN_RESULT(tracer_, Untrusted, "signature is broken");
    }
    if (!data_.IsVerdictLowerThan(verdict))
    {
        VYR_TRACE_INFO(tracer_, "current signature "
                                    << signer.number
                                    << " is not better than existing, so exclude it and try another one!");
        return std::nullopt;
    }

    data_.TakeResultFrom(verdict);
    data_.customHash = hint_;
    if (!data_.IsTrusted() && !data_.IsExpired())
        VYR_RETURN_RESULT(tracer_, Untrusted, "Signature of .SF file is untrusted.");
    return VerifyContent(signer);
}

std::optional<ZipResult> JarSignatureCheck::VerifyContent(const JudgedSigner& signer)
{
    VYR_TRACE_INFO(tracer_, "continue to verify " << signer.number << " block signature file ");
    vyr::Bytes& signatureFile = data_.signatureDetails.content;
    ZIP_RETURN_UNLESS_SUCCEEDED(tracer_, package_.DecompressFile(GetSignatureFileEntry(signer.number), signatureFile));
    if (Fingerprint(signatureFile) != signer.signatureFileDigest)
        VYR_RETURN_RESULT(tracer_, eZipInvalidFormat, "the signature file has changed since it was verified");

    const JarSignerEntries entries{package_.directory.signatures[signer.number].signatureFileIndex.value(),
                                   signer.block};
    const ZipResult outcome = VerifyJarBlockFile(package_, entries, data_);
    if (!outcome.has_value() || outcome == Succeeded)
        return outcome;

    VYR_TRACE_INFO(tracer_, "current signature " << signer.number << " is untrusted. try another one");
    helper_.MakeSignatureUntrusted(data_);
    return std::nullopt;
}

const ZipEntryInfo& JarSignatureCheck::GetSignatureFileEntry(std::size_t number) const
{
    return package_.directory.entries[package_.directory.signatures[number].signatureFileIndex.value()];
}

} // namespace

ZipResult VerifyJarSignature(const ZipPackage& package, SignatureVerificationData& data)
{
    VYR_TRACE_BEGIN(package.tracer, Debug);
    if (!package.directory.manifestIndex || package.directory.signatures.empty())
    {
        VYR_TRACE_INFO(package.tracer, "Jar signature not found");
        return NotSigned;
    }

    VYR_TRACE_INFO(package.tracer, "Found JAR signature.");
    VYR_TRACE_INFO(package.tracer, "Try to check JAR signature(s)");
    data.state.Set(StateFlag::EmbeddedSignatureFound | StateFlag::DetachedContent);
    return JarSignatureCheck(package, data).Run();
}

} // namespace filesystem_services::authenticode
