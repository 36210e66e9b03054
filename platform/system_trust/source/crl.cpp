#include "crl.h"

namespace system_trust {

namespace {

int NidOf(X509_EXTENSION* extension)
{
    return OBJ_obj2nid(X509_EXTENSION_get_object(extension));
}

uint32_t ReasonOf(const X509_REVOKED* entry)
{
    const Owned<ASN1_ENUMERATED, ASN1_ENUMERATED_free> reason(
        static_cast<ASN1_ENUMERATED*>(X509_REVOKED_get_ext_d2i(entry, NID_crl_reason, nullptr, nullptr)));
    const long code = reason ? ASN1_ENUMERATED_get(reason.get()) : CRL_REASON_UNSPECIFIED;
    // RFC 5280 §5.3.1 defines no negative code; one that says nothing known says no more than none.
    return code < 0 ? CRL_REASON_UNSPECIFIED : static_cast<uint32_t>(code);
}

std::optional<FileTime> InvalidityDateOf(const X509_REVOKED* entry)
{
    const Owned<ASN1_GENERALIZEDTIME, ASN1_GENERALIZEDTIME_free> date(
        static_cast<ASN1_GENERALIZEDTIME*>(X509_REVOKED_get_ext_d2i(entry, NID_invalidity_date, nullptr, nullptr)));
    // A date that cannot be read, or one of two, leaves the entry to count from its revocation date: refusing the list
    // for it would drop its other entries wherever lists that cannot be read are passed over.
    if (!date || ASN1_TIME_check(date.get()) != 1)
        return std::nullopt;
    return ToFileTime(date.get());
}

bool ShareFullName(const DIST_POINT_NAME* first, const DIST_POINT_NAME* second)
{
    constexpr int kFullName = 0;
    if (!first || !second || first->type != kFullName || second->type != kFullName)
        return false;

    for (int i = 0; i < sk_GENERAL_NAME_num(first->name.fullname); ++i)
    {
        for (int j = 0; j < sk_GENERAL_NAME_num(second->name.fullname); ++j)
        {
            if (GENERAL_NAME_cmp(sk_GENERAL_NAME_value(first->name.fullname, i),
                                 sk_GENERAL_NAME_value(second->name.fullname, j)) == 0)
                return true;
        }
    }
    return false;
}

bool PointsAt(const Certificate& certificate, const DIST_POINT_NAME* name)
{
    const Owned<CRL_DIST_POINTS, CRL_DIST_POINTS_free> points(static_cast<CRL_DIST_POINTS*>(
        X509_get_ext_d2i(certificate.Native(), NID_crl_distribution_points, nullptr, nullptr)));
    for (int i = 0; i < sk_DIST_POINT_num(points.get()); ++i)
    {
        const DIST_POINT* point = sk_DIST_POINT_value(points.get(), i);
        if (!point->reasons && ShareFullName(point->distpoint, name))
            return true;
    }
    return false;
}

} // namespace

Crl::Crl(ByteView der) : native_(DecodeExactly<X509_CRL, X509_CRL_free>(d2i_X509_CRL, der))
{
    Require(native_ != nullptr, kErrorBadEncoding);
    thisUpdate_ = ToFileTime(X509_CRL_get0_lastUpdate(native_.get()));
    if (const ASN1_TIME* nextUpdate = X509_CRL_get0_nextUpdate(native_.get()))
        nextUpdate_ = ToFileTime(nextUpdate);
    ReadExtensions();

    const STACK_OF(X509_REVOKED)* entries = X509_CRL_get_REVOKED(native_.get());
    for (int i = 0; i < sk_X509_REVOKED_num(entries); ++i)
    {
        const X509_REVOKED* entry = sk_X509_REVOKED_value(entries, i);
        // From here on the serial numbers are another issuer's (RFC 5280 §5.3.3).
        if (X509_REVOKED_get_ext_by_NID(entry, NID_certificate_issuer, -1) >= 0)
        {
            complete_ = false;
            break;
        }
        ReadEntry(entry);
    }
}

void Crl::ReadExtensions()
{
    for (int i = 0; i < X509_CRL_get_ext_count(native_.get()); ++i)
    {
        X509_EXTENSION* extension = X509_CRL_get_ext(native_.get(), i);
        const int nid = NidOf(extension);
        if (nid == NID_issuing_distribution_point && !scope_)
        {
            scope_.reset(static_cast<ISSUING_DIST_POINT*>(X509V3_EXT_d2i(extension)));
            complete_ = complete_ && scope_;
        }
        else if (nid == NID_delta_crl || X509_EXTENSION_get_critical(extension))
        {
            complete_ = false;
        }
    }
}

void Crl::ReadEntry(const X509_REVOKED* entry)
{
    if (X509_REVOKED_get_ext_by_critical(entry, 1, -1) >= 0)
        complete_ = false;

    entries_.emplace(
        Encode(i2d_ASN1_INTEGER, X509_REVOKED_get0_serialNumber(entry)),
        Entry{ToFileTime(X509_REVOKED_get0_revocationDate(entry)), ReasonOf(entry), InvalidityDateOf(entry)});
}

bool Crl::IsSignedBy(const Certificate& issuer) const
{
    EVP_PKEY* key = issuer.VerificationKey();
    return key && X509_NAME_cmp(X509_CRL_get_issuer(native_.get()), issuer.Subject()) == 0 &&
           X509_CRL_verify(native_.get(), key) == 1;
}

std::vector<Crl::Entry> Crl::EntriesFor(const Certificate& certificate) const
{
    const auto [first, last] =
        entries_.equal_range(Encode(i2d_ASN1_INTEGER, X509_get0_serialNumber(certificate.Native())));
    std::vector<Entry> entries;
    for (auto entry = first; entry != last; ++entry)
        entries.push_back(entry->second);
    return entries;
}

bool Crl::IsConclusiveFor(const Certificate& certificate, FileTime time) const
{
    // A later list also tells about an earlier time, unless it may have dropped the certificate as expired.
    const bool issuedInTime = thisUpdate_ <= std::max(time, certificate.Info().notAfter);
    return complete_ && issuedInTime && !IsOutdatedAt(time) && IsInScope(certificate);
}

bool Crl::Covers(const Certificate& certificate) const
{
    return complete_ && thisUpdate_ <= certificate.Info().notAfter && IsInScope(certificate);
}

bool Crl::IsInScope(const Certificate& certificate) const
{
    if (!scope_)
        return true;
    const bool isAuthority = (X509_get_extension_flags(certificate.Native()) & EXFLAG_CA) != 0;
    if (scope_->onlysomereasons || scope_->onlyattr > 0 || (isAuthority ? scope_->onlyuser : scope_->onlyCA) > 0)
        return false;
    return !scope_->distpoint || PointsAt(certificate, scope_->distpoint);
}

} // namespace system_trust
