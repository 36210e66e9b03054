/*
 * Writes the progress of a verification to the trace and forwards each overridden call to the base
 * handler. The event methods trace first and then return what the base returns, so the trace line
 * is there before the base reacts; the three yes-or-no questions ask the base first, because its
 * answer is what they trace. Arguments go on to the base unchanged. The chain events share
 * LogCertificateChain(), and wrappers such as Brief, OidText and CertificateSummary set how values
 * look.
 */
#include "result_handler_impl.h"

#include "oid_names.h"
#include "result_codes.h"
#include "texts.h"
#include "tracing.h"

#include <crypto/qel/core/revocation_database.h>

namespace crypto::qel::common_objects {
namespace {

using vyr::datetime::TimeValue;
using vyr::text::hex_bytes;

// Lets an optional part sit inside one chain of << operators, as a part that isn't shown becomes
// an empty string. The items are formatted only when shown, so a null message is never handed to
// vyr::Format().
template <class... Items>
vyr::string_t FormatIf(bool shown, const Items&... items)
{
    return shown ? vyr::Format(items...) : vyr::string_t();
}

} // namespace

QelResult VerificationResultHandlerImpl::OnVerifierCreated(vyr::range_t<const QelCertificateRecord> roots,
                                                           const QelRevocationChecker* checker) noexcept
{
    VYR_TRACE_INFO(tracer_, "Created New Verifier, RevocationCheckerObject=" << checker
                                                                             << ", TrustedRootsCount=" << roots.size());
    // One line per root follows the count, so three roots give four trace lines, the last three
    // numbered #0 to #2.
    for (std::size_t i = 0; i < roots.size(); ++i)
        VYR_TRACE_INFO(tracer_, "  Trusted Root #" << i << " " << CertificateSummary{roots[i].certificate});
    return Base::OnVerifierCreated(roots, checker);
}

QelResult VerificationResultHandlerImpl::OnRevocationCheckerCreated(vyr::range_t<const QelTrustAnchor> anchors) noexcept
{
    VYR_TRACE_INFO(tracer_, "Created New Revocation Checker, trustAnchorsCount=" << anchors.size());
    // These lines carry the same label as those of OnVerifierCreated(); the line with the count
    // tells the two lists apart. The certificate sits one level deeper here, in the anchor's root
    // record.
    for (std::size_t i = 0; i < anchors.size(); ++i)
        VYR_TRACE_INFO(tracer_, "  Trusted Root #" << i << " " << CertificateSummary{anchors[i].root.certificate});
    return Base::OnRevocationCheckerCreated(anchors);
}

QelResult VerificationResultHandlerImpl::OnContentProcessed(const QelContentSizes& sizes, const QelDigests& digests,
                                                            ByteSpan purpose) noexcept
{
    VYR_TRACE_INFO(tracer_, "checkedContentSize=" << sizes.checkedContent
                                                  << ", signatureContainerSize=" << sizes.signatureContainer
                                                  << ", entireContentSize=" << sizes.entireContent << ", purpose='"
                                                  << OidText{purpose} << "'");
    // digestSize is the byte count of the entire-content digest alone; the length of the
    // checked-content digest shows only in its hex text.
    VYR_TRACE_INFO(tracer_, "digest=" << digests.algorithm << ", digestSize=" << digests.entireContent.size()
                                      << ", checkedContentDigest='" << hex_bytes(digests.checkedContent)
                                      << "', entireContentDigest='" << hex_bytes(digests.entireContent) << "'");
    return Base::OnContentProcessed(sizes, digests, purpose);
}

QelResult VerificationResultHandlerImpl::OnHashFound(const QelCatalogueSigner& signer,
                                                     QelVerificationFlags hashFlags) noexcept
{
    // Three sets of flags are traced: two that the signer record carries and one for the hash
    // itself, which comes as its own argument. The purposes are written in the long form, name and
    // dotted number together, while OnContentProcessed() uses the short one.
    VYR_TRACE_INFO(tracer_, "leafSerial=" << hex_bytes(signer.leafSerial)
                                          << ", rootSerial=" << hex_bytes(signer.rootSerial)
                                          << ", purposes=" << PurposesText{signer.purposes}
                                          << ", contentFlags=" << Brief{signer.contentFlags} << ", timestampFlags="
                                          << Brief{signer.timestampFlags} << ", hashFlags=" << Brief{hashFlags});
    return Base::OnHashFound(signer, hashFlags);
}

QelResult VerificationResultHandlerImpl::OnSignerInfoStarted(const QelSignerInfo& signerInfo) noexcept
{
    VYR_TRACE_INFO(tracer_,
                   "digestAlgorithm=" << OidText{signerInfo.digestAlgorithm.algorithm}
                                      << ", signatureAlgorithm=" << OidText{signerInfo.signatureAlgorithm.algorithm});
    return Base::OnSignerInfoStarted(signerInfo);
}

QelResult VerificationResultHandlerImpl::OnCertificateSignCheckFailure(const AsndCertificate& child,
                                                                       const AsndCertificate& parentCandidate) noexcept
{
    // Written at info level, not as an error: the second certificate is only a candidate for the
    // parent, and the base's result decides what the mismatch means.
    VYR_TRACE_INFO(tracer_, "child=" << CertificateSummary{child}
                                     << ", parentCandidate=" << CertificateSummary{parentCandidate});
    return Base::OnCertificateSignCheckFailure(child, parentCandidate);
}

QelResult VerificationResultHandlerImpl::OnCompleteContentChain(const QelCertificateChain& chain) noexcept
{
    // The title starts the first line: a chain of three gives "Complete content chain has 3
    // certificates:" and then one line for each certificate.
    LogCertificateChain(chain, "Complete content");
    return Base::OnCompleteContentChain(chain);
}

QelResult VerificationResultHandlerImpl::OnIncompleteContentChain(const QelCertificateChain& chain) noexcept
{
    LogCertificateChain(chain, "Incomplete content");
    return Base::OnIncompleteContentChain(chain);
}

QelResult VerificationResultHandlerImpl::OnCompleteTimestampChain(const QelCertificateChain& chain) noexcept
{
    LogCertificateChain(chain, "Complete timestamp");
    return Base::OnCompleteTimestampChain(chain);
}

QelResult VerificationResultHandlerImpl::OnIncompleteTimestampChain(const QelCertificateChain& chain) noexcept
{
    LogCertificateChain(chain, "Incomplete timestamp");
    return Base::OnIncompleteTimestampChain(chain);
}

QelResult VerificationResultHandlerImpl::OnValidatedContentChain(const QelCertificateChain& chain,
                                                                 QelVerificationFlags flags) noexcept
{
    // Only the flags are written. The certificates are listed by the complete and incomplete chain
    // events, so this line has to be read together with those.
    VYR_TRACE_INFO(tracer_, "Content chain validated with flags=" << Brief{flags});
    return Base::OnValidatedContentChain(chain, flags);
}

QelResult VerificationResultHandlerImpl::OnValidatedTimestampChain(const QelCertificateChain& chain,
                                                                   QelVerificationFlags flags) noexcept
{
    VYR_TRACE_INFO(tracer_, "Timestamp chain validated with flags=" << Brief{flags});
    return Base::OnValidatedTimestampChain(chain, flags);
}

QelResult VerificationResultHandlerImpl::OnSignerInfoChecked(const QelSignerInfo& signerInfo, std::uint64_t signingTime,
                                                             QelVerificationFlags contentFlags,
                                                             QelVerificationFlags timestampFlags,
                                                             QelVerificationFlags signerInfoFlags) noexcept
{
    // The raw signing time is wrapped in TimeValue for the trace only; the base gets the number as
    // it came. The three sets of flags stay separate, so the trace shows whether a flag belongs to
    // the content, the timestamp or the signer info.
    VYR_TRACE_INFO(tracer_, "signingTime=" << TimeValue(signingTime) << ", contentFlags=" << Brief{contentFlags}
                                           << ", timestampFlags=" << Brief{timestampFlags}
                                           << ", signerInfoFlags=" << Brief{signerInfoFlags});
    return Base::OnSignerInfoChecked(signerInfo, signingTime, contentFlags, timestampFlags, signerInfoFlags);
}

bool VerificationResultHandlerImpl::IsNextSignerInfoRequired() noexcept
{
    // Asked once and kept, so the traced answer and the returned one can't differ.
    const bool required = Base::IsNextSignerInfoRequired();
    VYR_TRACE_INFO(tracer_,
                   "Is next signer info required: " << (required ? "Yes" : "No (stopping SignedData verification)"));
    return required;
}

QelResult VerificationResultHandlerImpl::OnSignedDataStarted(const QelSignedData& signedData) noexcept
{
    // Only the counts are traced here; signer infos get their own lines from OnSignerInfoStarted()
    // and OnSignerInfoChecked().
    VYR_TRACE_INFO(tracer_, "certificatesCount=" << signedData.certificates.size()
                                                 << ", signerInfosCount=" << signedData.signerInfos.size());
    return Base::OnSignedDataStarted(signedData);
}

QelResult VerificationResultHandlerImpl::OnSignedDataChecked(const QelSignedData& signedData,
                                                             QelVerificationFlags flags) noexcept
{
    // The label tells the levels apart: signerInfoFlags, signedDataFlags and
    // embeddedSignatureFlags come from three different events.
    VYR_TRACE_INFO(tracer_, "signedDataFlags=" << Brief{flags});
    return Base::OnSignedDataChecked(signedData, flags);
}

bool VerificationResultHandlerImpl::IsNextSignedDataRequired() noexcept
{
    const bool required = Base::IsNextSignedDataRequired();
    VYR_TRACE_INFO(tracer_,
                   "Is next signed data required: " << (required ? "Yes" : "No (stopping payload verification)"));
    return required;
}

QelResult VerificationResultHandlerImpl::OnEmbeddedSignatureChecked(QelVerificationFlags flags) noexcept
{
    VYR_TRACE_INFO(tracer_, "embeddedSignatureFlags=" << Brief{flags});
    return Base::OnEmbeddedSignatureChecked(flags);
}

QelResult VerificationResultHandlerImpl::OnFinalResult(bool trusted) noexcept
{
    VYR_TRACE_INFO(tracer_, "finalResult=" << (trusted ? "trusted" : "untrusted"));
    return Base::OnFinalResult(trusted);
}

void VerificationResultHandlerImpl::Reset() noexcept
{
    // There are no values to show, so the message is empty and the line only marks the event.
    VYR_TRACE_INFO(tracer_, "");
    Base::Reset();
}

QelResult VerificationResultHandlerImpl::OnRevocationDbLoad(const QelRevocationDb& database) noexcept
{
    ByteSpan hierarchy;
    std::uint64_t issued = 0;
    // A negative result is a failure. It is traced and then dropped, so the base gets the database
    // either way and its result alone is returned. The cast shows the 32 bits of the value: -11
    // comes out as hex fffffff5.
    if (const QelResult result = QelRevocationGetDbInfo(&database, hierarchy, issued); result < 0)
        VYR_TRACE_ERROR(
            tracer_, "QelRevocationGetDbInfo() failed: " << vyr::text::format_hex(static_cast<std::uint32_t>(result)));
    else
        VYR_TRACE_INFO(tracer_, "Loaded revocation database for hierarchy=" << hex_bytes(hierarchy)
                                                                            << ", issuedDate=" << TimeValue(issued));
    return Base::OnRevocationDbLoad(database);
}

QelResult VerificationResultHandlerImpl::OnFileFormat(QelFileFormat format) noexcept
{
    // Brief leaves out the prefix, giving PortableExecutable64 rather than
    // qelFileFormatPortableExecutable64, and a value without a name, such as 7, gives
    // Unexpected:7.
    VYR_TRACE_INFO(tracer_, "fileFormat=" << Brief{format});
    return Base::OnFileFormat(format);
}

void VerificationResultHandlerImpl::OnRdbLoadFailed(const char* message, ByteSpan rootSerial,
                                                    std::int32_t databaseIndex, QelResult result) noexcept
{
    // The message and the root serial are left out when null or empty, each together with its own
    // separator. With neither, index 2 and qelErrNotFound give "Database Index=2, Operation
    // Result=qelErrNotFound." The cast prints the index as unsigned, so -1 appears as 4294967295.
    VYR_TRACE_ERROR(tracer_, FormatIf(message != nullptr, message, " ")
                                 << FormatIf(!rootSerial.empty(), "Root Serial Number=", hex_bytes(rootSerial), ", ")
                                 << "Database Index=" << static_cast<std::uint32_t>(databaseIndex)
                                 << ", Operation Result=" << result << ".");
    Base::OnRdbLoadFailed(message, rootSerial, databaseIndex, result);
}

QelResult VerificationResultHandlerImpl::OnCertificateParsingFailed(std::uint32_t certificateIndex,
                                                                    ByteSpan der) noexcept
{
    // The size is written even when there is no data. The bytes go out in full, without the cut
    // that BytesText makes in long input.
    VYR_TRACE_ERROR(tracer_, "Failed to parse certificate #"
                                 << certificateIndex << " size=" << der.size()
                                 << FormatIf(der.data() && !der.empty(), ", Data=", hex_bytes(der)) << ".");
    return Base::OnCertificateParsingFailed(certificateIndex, der);
}

QelResult VerificationResultHandlerImpl::OnAdditionalContent(ByteSpan additionalContent,
                                                             const QelDigests& digests) noexcept
{
    // BytesText shortens anything above 528 bytes to its head and tail; the base still gets all of
    // the content.
    VYR_TRACE_INFO(tracer_, "AdditionalContent=" << BytesText{additionalContent});
    // The prefix "original" sets these digests apart from those that OnContentProcessed() writes.
    VYR_TRACE_INFO(tracer_, "digest=" << digests.algorithm << ", digestSize=" << digests.entireContent.size()
                                      << ", originalCheckedContentDigest=" << hex_bytes(digests.checkedContent)
                                      << ", originalEntireContentDigest=" << hex_bytes(digests.entireContent) << ".");
    return Base::OnAdditionalContent(additionalContent, digests);
}

QelResult VerificationResultHandlerImpl::OnHashContainer(const QelHashGroup& group) noexcept
{
    VYR_TRACE_INFO(tracer_, "digestAlgorithm=" << group.hashAlgorithm << ", hashItemsSize=" << group.hashes.size());
    return Base::OnHashContainer(group);
}

bool VerificationResultHandlerImpl::IsSignedDataVerificationRequiredForcedly(QelVerificationFlags contentFlags) noexcept
{
    // The flags go to the base but aren't traced; only the answer is.
    const bool required = Base::IsSignedDataVerificationRequiredForcedly(contentFlags);
    VYR_TRACE_INFO(tracer_, "Is SignedData verification required forcedly: " << (required ? "Yes (verify signed data)"
                                                                                          : "No (default workflow)"));
    return required;
}

void VerificationResultHandlerImpl::LogCertificateChain(const QelCertificateChain& chain,
                                                        const char* title) const noexcept
{
    VYR_TRACE_INFO(tracer_, title << " chain has " << chain.size() << " certificates:");
    // The elements are dereferenced without a test, so a chain must hold no null entry. The
    // numbers start at 0 and follow the chain's own order; an empty chain gives just the line
    // above.
    for (std::size_t i = 0; i < chain.size(); ++i)
        VYR_TRACE_INFO(tracer_, "#" << i << " " << CertificateSummary{*chain[i]});
}

} // namespace crypto::qel::common_objects
