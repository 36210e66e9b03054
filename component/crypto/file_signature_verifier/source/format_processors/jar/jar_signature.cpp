#include "format_processors/jar/jar_signature.h"

#include "format_processors/content_marker.h"
#include "format_processors/jar/jar_content.h"
#include "format_processors/jar/jar_signature_file.h"
#include "format_processors/zip/verification_data_helper.h"
#include "hash_calculator_holder.h"
#include "internal_factory.h"
#include "signatures/authenticode/signature_processor.h"

#include <crypto/asn1/der/oids.h>
#include <vyr/framework.h>

#include <queue>

namespace filesystem_services::authenticode {
namespace {

using enum ZipVerifyStatus;

/// The most that is read into memory of a signature block, which takes a few kB with its chain.
constexpr std::uint64_t kLargestSignatureBlock = 1 << 20;

/// The most signers that are judged. Each has its blocks verified and its signature file compared with the manifest,
/// which may take 16 MiB; jarsigner's JARs with several signers have a few. The files of any further signer are
/// unaccounted for.
constexpr std::size_t kMostSigners = 16;

/// How much of the signers' signature files is kept once inflated, for the chosen signer's content check and for the
/// search of what readers write out of the others, which would inflate them again: two of the largest, where the
/// signers of a JAR of many entries each have one about the manifest's size. A file beyond it is read again where it
/// is needed.
constexpr std::uint64_t kMostKeptSignatureFiles = 2 * kLargestJarText;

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
    /// The signature file as it was verified, where it is kept.
    std::shared_ptr<vyr::Bytes> signatureFile;
    /// Stands in for a signature file that is not kept, which is read again if the signer is chosen.
    vyr::Bytes signatureFileDigest;
    /// The index of the block that gave the verdict.
    std::uint32_t block;
};

/// A signer with signed attributes signs the type of the content among them (RFC 5652 §5.3, §11.1). Java and apksigner
/// refuse a block whose content-type attribute is absent or names another type, whatever the platform; the verifiers of
/// other formats are not so strict, so the rule is the JAR's own.
bool NamesItsContentType(const SignatureDetails& details)
{
    return details.authenticatedAttributes.empty() || details.contentTypeAttribute == details.contentType;
}

vyr::Bytes Fingerprint(vyr::ByteRange bytes)
{
    const auto calculator = MakeHashCalculator(HashClassId::Sha256);
    HashValue value;
    VYR_CHECK_EXPRESSION(calculator->UpdateRange(bytes));
    VYR_CHECK_EXPRESSION(calculator->Finalize(&value));
    return std::move(value.digest);
}

/// Tries the signers from the best verdict down. The file chooses how many there are, so each is judged once.
///
/// Every signer is judged, since every signature-related entry must belong to one whose blocks all verify over its
/// signature file, whatever its chain: Java takes such entries for a signature's and verifies none of them as content,
/// jarsigner calls one that it cannot parse "Unparsable signature-related file" and verifies the JAR all the same, and
/// unzip writes them out like any other file.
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
    ZipResult JudgeSigners();
    ZipResult JudgeSigner(std::size_t number);
    ZipResult JudgeBlocks(const JarSignatureFiles& files, const vyr::Bytes& signatureFile,
                          SignatureVerificationData& signer, std::uint32_t& verdictBlock, bool& allVerified);
    bool JudgeBlock(const ZipEntryInfo& entry, vyr::ByteRange block, const vyr::Bytes& signatureFile,
                    SignatureVerificationData& signer, bool& verified);
    void NoteUnaccounted(std::uint32_t index);
    bool VouchesForManifest(const vyr::Bytes& signatureFile);
    std::optional<ZipResult> TrySigner(const JudgedSigner& signer);
    std::optional<ZipResult> VerifyContent(const JudgedSigner& signer);
    const ZipEntryInfo& GetSignatureFileEntry(std::size_t number) const;

    const ZipPackage& package_;
    vyr::ITracer* tracer_;
    SignatureVerificationData& data_;
    const HashValue hint_;
    const JarJudge judge_ = GetJarJudge(package_);
    const std::shared_ptr<ISignatureProcessor> signatureProcessor_;
    const VerificationDataHelper helper_{tracer_};
    /// Those that have not been tried.
    std::priority_queue<JudgedSigner> judged_;
    bool blockFound_ = false;
    /// The first signature-related entry of no signer whose blocks all verify.
    std::optional<std::uint32_t> unaccounted_;
    /// Whether that entry's signer signed with an algorithm that the module does not use.
    bool unaccountedUnsupported_ = false;
    /// Read once it is needed; empty when it cannot be read.
    std::shared_ptr<const vyr::Bytes> manifest_;
    /// The manifest once read, and the signature files that are kept.
    InflatedJarEntries inflated_;
    std::uint64_t keptSignatureFiles_ = 0;
};

ZipResult JarSignatureCheck::Run()
{
    ZIP_PASS_UNLESS_SUCCEEDED(JudgeSigners());
    for (;; judged_.pop())
    {
        if (judged_.empty())
            return blockFound_ ? Untrusted : NotSigned;
        if (const std::optional<ZipResult> outcome = TrySigner(judged_.top()))
            return *outcome;
    }
}

ZipResult JarSignatureCheck::JudgeSigners()
{
    for (const std::uint32_t index : package_.directory.otherSignatureFiles)
        NoteUnaccounted(index);
    for (std::size_t number = 0; number < package_.directory.signatures.size(); ++number)
        ZIP_PASS_UNLESS_SUCCEEDED(JudgeSigner(number));
    return Succeeded;
}

void JarSignatureCheck::NoteUnaccounted(std::uint32_t index)
{
    if (unaccounted_)
        return;
    VYR_TRACE_ERROR(tracer_, "Unparsable signature-related file " << package_.directory.entries[index].name);
    unaccounted_ = index;
}

/// Succeeded also for a signer that is passed over, whose entries are then unaccounted for.
ZipResult JarSignatureCheck::JudgeSigner(std::size_t number)
{
    const JarSignatureFiles& files = package_.directory.signatures[number];
    const auto passOver = [&](auto reason) {
        VYR_TRACE_INFO(tracer_, "Skip signature " << number << " - " << reason);
        for (const std::uint32_t index : files.signatureBlockIndices)
            NoteUnaccounted(index);
        if (files.signatureFileIndex)
            NoteUnaccounted(*files.signatureFileIndex);
        return Succeeded;
    };
    if (!files.signatureFileIndex || files.signatureBlockIndices.empty())
        return passOver("Invalid signature info");
    if (number >= kMostSigners)
        return passOver("too many signers");
    const ZipEntryInfo& entry = GetSignatureFileEntry(number);
    if (entry.uncompressedSize > kLargestJarText)
        return passOver("SF file is too big");

    auto read = std::make_shared<vyr::Bytes>();
    ZIP_RETURN_UNLESS_SUCCEEDED(tracer_, package_.DecompressFile(entry, *read));
    const vyr::Bytes& signatureFile = *read;
    if (signatureFile.empty())
        return passOver("SF file is empty.");

    auto verdict = std::make_unique<CandidateVerification>(data_);
    if (RequiresApkSigningBlock(tracer_, entry, signatureFile))
    {
        VYR_TRACE_INFO(tracer_, "This APK must pass verification through 'APK Signature Block'!");
        data_.TakeResultFrom(judged_.empty() ? verdict->data : judged_.top().verdict->data);
        data_.Flags() = ResultFlag::Signed | ResultFlag::Failure | ResultFlag::Invalid;
        return Untrusted;
    }

    std::uint32_t block = 0;
    bool allVerified = true;
    ZIP_PASS_UNLESS_SUCCEEDED(JudgeBlocks(files, signatureFile, verdict->data, block, allVerified));
    if (!allVerified)
    {
        unaccountedUnsupported_ =
            unaccountedUnsupported_ || (!unaccounted_ && verdict->data.Flags().Has(ResultFlag::NotSupported));
        passOver("a block does not verify");
    }
    else if (!VouchesForManifest(signatureFile))
        passOver("the signature file does not vouch for the manifest");
    if (verdict->data.Flags().Empty())
        return Succeeded;
    if (keptSignatureFiles_ + signatureFile.size() > kMostKeptSignatureFiles)
    {
        judged_.push({number, std::move(verdict), nullptr, Fingerprint(signatureFile), block});
        return Succeeded;
    }
    keptSignatureFiles_ += signatureFile.size();
    inflated_.push_back({*files.signatureFileIndex, read});
    judged_.push({number, std::move(verdict), std::move(read), {}, block});
    return Succeeded;
}

/// Every block is judged, so that each is known to verify.
ZipResult JarSignatureCheck::JudgeBlocks(const JarSignatureFiles& files, const vyr::Bytes& signatureFile,
                                         SignatureVerificationData& signer, std::uint32_t& verdictBlock,
                                         bool& allVerified)
{
    for (const std::uint32_t index : files.signatureBlockIndices)
    {
        const ZipEntryInfo& entry = package_.directory.entries[index];
        allVerified = allVerified && entry.uncompressedSize != 0;
        if (entry.uncompressedSize > kLargestSignatureBlock)
        {
            VYR_TRACE_INFO(tracer_, "Signed data is too big: " << entry.uncompressedSize);
            allVerified = false;
            continue;
        }

        vyr::Bytes block;
        bool verified = false;
        ZIP_RETURN_UNLESS_SUCCEEDED(tracer_, package_.DecompressFile(entry, block));
        if (block.empty())
            VYR_TRACE_INFO(tracer_, "Empty signed data");
        else if (JudgeBlock(entry, block, signatureFile, signer, verified))
            verdictBlock = index;
        allVerified = allVerified && verified;
    }
    return Succeeded;
}

/// Whether the block's verdict became the signer's. `verified` when its signature holds over the signature file,
/// whatever its chain.
bool JarSignatureCheck::JudgeBlock(const ZipEntryInfo& entry, vyr::ByteRange block, const vyr::Bytes& signatureFile,
                                   SignatureVerificationData& signer, bool& verified)
{
    blockFound_ = true;
    CandidateVerification candidate(signer);
    candidate.data.signatureDetails.content = signatureFile;
    // Extraction hands the block out as a file.
    candidate.data.state.Set(StateFlag::SignatureFile | StateFlag::SignatureValueAlwaysChecked);
    // The rule for the algorithms of each judge is JavaSignatureAlgorithm's.
    candidate.data.state.Set(StateFlag::JarBlock);
    if (judge_ == JarJudge::Java)
        candidate.data.state.Set(StateFlag::JarSigner);
    if (vyr::FAILED(signatureProcessor_->VerifySignedData(block, candidate.data)))
        return false;

    // jarsigner's -internalsf puts the signature file into the block as well as beside it. The block signs the one
    // inside; unzip hands out the one beside, which the block then vouches for only where the two are the same bytes.
    // Either way the signed content is data, as Java requires of a block.
    const SignatureDetails& details = candidate.data.signatureDetails;
    if (details.contentType != crypto::asn1::der::content_types::Data())
    {
        VYR_TRACE_INFO(tracer_, "signed data in '" << entry.name << "' signs a content that is not data");
        helper_.MakeSignatureInvalid(candidate.data);
    }
    else if (!NamesItsContentType(details))
    {
        VYR_TRACE_INFO(tracer_, "signed data in '" << entry.name << "' does not sign the type of its content");
        helper_.MakeSignatureInvalid(candidate.data);
    }
    else if (!details.flags.Has(crypto::crypto_provider::SignedDataFlag::Detached) &&
             vyr::ByteRange(details.content) != vyr::ByteRange(signatureFile))
    {
        VYR_TRACE_INFO(tracer_, "signed data in '" << entry.name << "' contain 'Content Info' of another file");
        helper_.MakeSignatureInvalid(candidate.data);
    }
    verified = !candidate.data.IsBroken() && candidate.data.state.Has(StateFlag::SignatureValueHolds);
    // The details are views of the block and a copy of the signature file, too much to keep for every signer.
    if (!signer.IsVerdictLowerThan(candidate.data))
        return false;
    signer.CopyResultFrom(candidate.data);
    signer.signedParts = candidate.data.signedParts;
    return true;
}

/// jarsigner calls a signature file that does not vouch for the manifest unparsable, and verifies the JAR without it.
bool JarSignatureCheck::VouchesForManifest(const vyr::Bytes& signatureFile)
{
    if (!manifest_)
    {
        const std::uint32_t index = package_.directory.manifestIndex.value();
        const ZipEntryInfo& entry = package_.directory.entries[index];
        auto read = std::make_shared<vyr::Bytes>();
        if (entry.uncompressedSize > kLargestJarText || package_.DecompressFile(entry, *read) != Succeeded)
            read->clear();
        else
            inflated_.push_back({index, read});
        manifest_ = std::move(read);
    }
    JarManifest parsed;
    CandidateVerification scratch(data_);
    return !manifest_->empty() &&
           ProcessSignature(tracer_, judge_, signatureFile, *manifest_, parsed, scratch.data) == Succeeded;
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
    if (signer.signatureFile)
    {
        // The signer's own file is content that its signature covers, which the room does not search: it is taken
        // rather than copied.
        erase_if(inflated_, [&signer](const InflatedJarEntry& kept) { return kept.content == signer.signatureFile; });
        signatureFile = std::move(*signer.signatureFile);
    }
    else
    {
        ZIP_RETURN_UNLESS_SUCCEEDED(tracer_,
                                    package_.DecompressFile(GetSignatureFileEntry(signer.number), signatureFile));
        if (Fingerprint(signatureFile) != signer.signatureFileDigest)
            VYR_RETURN_RESULT(tracer_, eZipInvalidFormat, "the signature file has changed since it was verified");
    }

    const JarSignerEntries entries{package_.directory.signatures[signer.number].signatureFileIndex.value(),
                                   signer.block};
    const ZipResult outcome = VerifyJarBlockFile(package_, entries, judge_, inflated_, data_);
    if (outcome == Succeeded && unaccounted_)
    {
        SetContentMarker(data_, false);
        // What was found: a signer whom jarsigner may verify, with an algorithm that the module does not use.
        if (unaccountedUnsupported_)
            data_.Flags().Set(ResultFlag::NotSupported);
        VYR_RETURN_RESULT(tracer_, Untrusted,
                          "no signer accounts for " << package_.directory.entries[*unaccounted_].name);
    }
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
