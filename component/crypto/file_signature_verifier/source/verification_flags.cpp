/*
 * Turns flag sets into text for traces. Both Format functions hand their flags and a name table to
 * JoinNames, which does the work, and the stream operators put the raw bits in hex before that
 * text. Bits without a name still show up, so no set bit is lost.
 */
#include <crypto/file_signature_verifier/verification_flags.h>
#include <vyr/format.h>

namespace filesystem_services {
namespace {

constexpr FlagName<VerificationFlag> kVerificationFlagNames[] = {
    {VerificationFlag::DontLookupCatalogs, "DontLookupCatalogs"},
    {VerificationFlag::DontLookupEmbeddedSignature, "DontLookupEmbeddedSignature"},
    {VerificationFlag::UnusedValue, "UnusedValue"},
    {VerificationFlag::DontRenewCrlCtl, "DontRenewCrlCtl"},
    {VerificationFlag::DontCalculateEmbeddedSignatureHash, "DontCalculateEmbeddedSignatureHash"},
    {VerificationFlag::DontLookupCliStrongName, "DontLookupCliStrongName"},
    {VerificationFlag::DontUseSystemCatalogueCache, "DontUseSystemCatalogueCache"},
    {VerificationFlag::AllowNetworkUsageForUrlRetrieval, "AllowNetworkUsageForUrlRetrieval"},
    {VerificationFlag::DontUseSystemTrustCheck, "DontUseSystemTrustCheck"},
    {VerificationFlag::DontValidateCertificates, "DontValidateCertificates"},
    {VerificationFlag::DontDetectFileType, "DontDetectFileType"},
    {VerificationFlag::RecheckCustomSignature, "RecheckCustomSignature"},
};

// Names come out in table order. `flags` is a copy, so clearing bits here leaves the caller's
// value alone.
template <class Flag>
vyr::string_t JoinNames(vyr::Flags<Flag> flags, vyr::range_t<const FlagName<Flag>> names)
{
    if (flags.Empty())
        return vyr::string_t("None");

    vyr::StringStream text;
    // Empty until the first name is written, then "|", so it also fits the leftover bits: two
    // named flags and an unnamed bit give "A|B|<hex>", an unnamed bit alone just "<hex>".
    const char* separator = "";
    for (const auto& [flag, name] : names)
    {
        if (flags.Has(flag))
            text << std::exchange(separator, "|") << name;
        // What remains after the loop is exactly the bits that no table entry covers.
        flags.Clear(flag);
    }
    if (!flags.Empty())
        text << separator << vyr::text::format_hex(flags.Bits());
    return text.Take();
}

} // namespace

vyr::string_t FormatVerificationFlags(VerificationFlags flags)
{
    // The flag type is spelled out because it cannot be deduced from a plain array.
    return JoinNames<VerificationFlag>(flags, kVerificationFlagNames);
}

vyr::string_t FormatVerificationResultFlags(VerificationResultFlags flags)
{
    return JoinNames<VerificationResultFlag>(flags, kVerificationResultFlagNames);
}

vyr::TextStream& operator<<(vyr::TextStream& stream, VerificationFlags flags)
{
    return stream << vyr::text::format_hex(flags.Bits()) << " [" << FormatVerificationFlags(flags) << "]";
}

vyr::TextStream& operator<<(vyr::TextStream& stream, VerificationResultFlags flags)
{
    return stream << vyr::text::format_hex8(flags.Bits()) << " [" << FormatVerificationResultFlags(flags) << "]";
}

} // namespace filesystem_services
