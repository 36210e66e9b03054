#include "crl.h"

#include <openssl/asn1t.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>

namespace system_trust {

namespace {

// Identifier octets (X.690 §8.1.2) of the elements that a list is made of.
constexpr uint8_t kBooleanTag = 0x01;
constexpr uint8_t kIntegerTag = 0x02;
constexpr uint8_t kBitStringTag = 0x03;
constexpr uint8_t kOctetStringTag = 0x04;
constexpr uint8_t kOidTag = 0x06;
constexpr uint8_t kUtcTimeTag = 0x17;
constexpr uint8_t kGeneralizedTimeTag = 0x18;
constexpr uint8_t kSequenceTag = 0x30;
constexpr uint8_t kExtensionsTag = 0xA0; ///< crlExtensions [0] EXPLICIT (RFC 5280 §5.1).

/// The version field of a v2 list (RFC 5280 §5.1.2.1); a list without one is v1.
constexpr uint8_t kVersion2 = 1;

// The content of the OIDs of the entry extensions that a reader must know (RFC 5280 §5.3).
constexpr uint8_t kReasonCodeOid[] = {0x55, 0x1D, 0x15};
constexpr uint8_t kInvalidityDateOid[] = {0x55, 0x1D, 0x18};
constexpr uint8_t kCertificateIssuerOid[] = {0x55, 0x1D, 0x1D};

constexpr int kFirstYearOfTwoDigitTimes = 1950; ///< RFC 5280 §4.1.2.5.1
constexpr size_t kUtcTimeSize = sizeof "YYMMDDHHMMSSZ" - 1;
constexpr size_t kGeneralizedTimeSize = sizeof "YYYYMMDDHHMMSSZ" - 1;

/// Offsets within a list are kept in 32 bits.
constexpr size_t kLargestList = UINT32_MAX;

bool IsTime(uint8_t tag)
{
    return tag == kUtcTimeTag || tag == kGeneralizedTimeTag;
}

template <size_t Size>
bool SameBytes(ByteView bytes, const uint8_t (&expected)[Size])
{
    return bytes.size() == Size && std::memcmp(bytes.data(), expected, Size) == 0;
}

/// The digits at `text[at]`, or nothing when one is not a digit.
std::optional<int> Digits(ByteView text, size_t at, size_t count)
{
    int value = 0;
    for (size_t i = at; i < at + count; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

/// The DER forms that RFC 5280 §4.1.2.5 prescribes, which every list of a CA uses. They are read here because a long
/// list has one in each entry; any other form is left to OpenSSL.
std::optional<FileTime> ReadPrescribedTime(uint8_t tag, ByteView text)
{
    using namespace std::chrono;
    const size_t yearDigits = tag == kUtcTimeTag ? 2 : 4;
    if (text.size() != (tag == kUtcTimeTag ? kUtcTimeSize : kGeneralizedTimeSize) || text.back() != 'Z')
        return std::nullopt;
    std::optional<int> fields[6] = {Digits(text, 0, yearDigits)};
    for (size_t i = 1; i < std::size(fields); ++i)
        fields[i] = Digits(text, yearDigits + 2 * (i - 1), 2);
    if (!std::all_of(std::begin(fields), std::end(fields), [](const auto& field) { return field.has_value(); }))
        return std::nullopt;

    int yearValue = *fields[0];
    if (tag == kUtcTimeTag)
        yearValue += yearValue < kFirstYearOfTwoDigitTimes % 100 ? 2000 : 1900;
    const year_month_day date{year(yearValue), month(static_cast<unsigned>(*fields[1])),
                              day(static_cast<unsigned>(*fields[2]))};
    if (!date.ok() || *fields[3] > 23 || *fields[4] > 59 || *fields[5] > 59)
        return std::nullopt;
    const auto moment = sys_days(date) + hours(*fields[3]) + minutes(*fields[4]) + seconds(*fields[5]);
    return FileTimeFromUnixSeconds(moment.time_since_epoch().count());
}

/// Nothing when the time cannot be read.
std::optional<FileTime> ReadTime(uint8_t tag, ByteView content, ByteView whole)
{
    if (const std::optional<FileTime> time = ReadPrescribedTime(tag, content))
        return time;
    const Owned<ASN1_TIME, ASN1_TIME_free> time(DecodeExactly<ASN1_TIME, ASN1_TIME_free>(d2i_ASN1_TIME, whole));
    if (!time || ASN1_TIME_check(time.get()) != 1)
        return std::nullopt;
    try
    {
        return ToFileTime(time.get());
    }
    catch (const Failure&)
    {
        return std::nullopt;
    }
}

int NidOf(X509_EXTENSION* extension)
{
    return OBJ_obj2nid(X509_EXTENSION_get_object(extension));
}

uint32_t ReasonFrom(ByteView value)
{
    const Owned<ASN1_ENUMERATED, ASN1_ENUMERATED_free> reason(
        DecodeExactly<ASN1_ENUMERATED, ASN1_ENUMERATED_free>(d2i_ASN1_ENUMERATED, value));
    const long code = reason ? ASN1_ENUMERATED_get(reason.get()) : CRL_REASON_UNSPECIFIED;
    // RFC 5280 §5.3.1 defines no negative code; one that says nothing known says no more than none.
    return code < 0 ? CRL_REASON_UNSPECIFIED : static_cast<uint32_t>(code);
}

std::optional<FileTime> InvalidityDateFrom(ByteView value)
{
    const Owned<ASN1_GENERALIZEDTIME, ASN1_GENERALIZEDTIME_free> date(
        DecodeExactly<ASN1_GENERALIZEDTIME, ASN1_GENERALIZEDTIME_free>(d2i_ASN1_GENERALIZEDTIME, value));
    if (!date || ASN1_TIME_check(date.get()) != 1)
        return std::nullopt;
    return ToFileTime(date.get());
}

void FreeExtensions(STACK_OF(X509_EXTENSION) * extensions)
{
    sk_X509_EXTENSION_pop_free(extensions, X509_EXTENSION_free);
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

/// The certificate names the point `name` for all reasons, as one whose lists `listIssuer` issues: a point with a
/// cRLIssuer is another issuer's (RFC 5280 §6.3.3 (b)(1)), and OpenSSL matches it only to a list of a name it gives.
bool PointsAt(const Certificate& certificate, const DIST_POINT_NAME* name, const X509_NAME* listIssuer)
{
    const Owned<CRL_DIST_POINTS, CRL_DIST_POINTS_free> points(static_cast<CRL_DIST_POINTS*>(
        X509_get_ext_d2i(certificate.Native(), NID_crl_distribution_points, nullptr, nullptr)));
    for (int i = 0; i < sk_DIST_POINT_num(points.get()); ++i)
    {
        const DIST_POINT* point = sk_DIST_POINT_value(points.get(), i);
        if (!point->reasons && (!point->CRLissuer || NamesDirectory(point->CRLissuer, listIssuer)) &&
            ShareFullName(point->distpoint, name))
            return true;
    }
    return false;
}

/// The form of RFC 5280 §4.1.2.5, "YYMMDDHHMMSSZ" or "YYYYMMDDHHMMSSZ", which OpenSSL decodes whatever its digits say.
bool HasPrescribedTimeForm(uint8_t tag, ByteView text)
{
    const size_t size = tag == kUtcTimeTag ? kUtcTimeSize : kGeneralizedTimeSize;
    return text.size() == size && text.back() == 'Z' &&
           std::all_of(text.begin(), text.end() - 1, [](uint8_t octet) { return octet >= '0' && octet <= '9'; });
}

/// The content of an OID as OpenSSL decodes one: each subidentifier in its shortest form (X.690 §8.19.2), the last one
/// ended.
bool IsWellFormedOid(ByteView content)
{
    constexpr uint8_t kMore = 0x80;
    if (content.empty() || (content.back() & kMore) != 0)
        return false;
    for (size_t i = 0; i < content.size(); ++i)
    {
        if (content[i] == kMore && (i == 0 || (content[i - 1] & kMore) == 0))
            return false;
    }
    return true;
}

/// An ENUMERATED of one octet and nothing behind it: a reason code (RFC 5280 §5.3.1) as every CA writes it.
bool IsShortEnumerated(ByteView value)
{
    constexpr uint8_t kEnumeratedTag = 0x0A;
    return value.size() == 3 && value[0] == kEnumeratedTag && value[1] == 1;
}

/// A DER element of `tag` whose content is `parts`, in order.
Bytes Element(uint8_t tag, std::initializer_list<ByteView> parts)
{
    size_t size = 0;
    for (const ByteView part : parts)
        size += part.size();
    Bytes element = {tag};
    if (size < 0x80)
        element.push_back(static_cast<uint8_t>(size));
    else
    {
        constexpr uint8_t kLongLength = 0x80;
        uint8_t octets = 0;
        for (size_t rest = size; rest != 0; rest >>= 8)
            ++octets;
        element.push_back(kLongLength | octets);
        for (uint8_t i = octets; i-- > 0;)
            element.push_back(static_cast<uint8_t>(size >> (8 * i)));
    }
    element.reserve(element.size() + size);
    for (const ByteView part : parts)
        element.insert(element.end(), part.begin(), part.end());
    return element;
}

/// The content of a DER INTEGER, which must be in its shortest form (X.690 §8.3.2), as OpenSSL also requires: equal
/// serial numbers then have equal bytes.
ByteView RequireInteger(ByteView content)
{
    constexpr uint8_t kSignBit = 0x80;
    Require(!content.empty(), kErrorBadEncoding);
    if (content.size() > 1)
    {
        const bool redundantZero = content[0] == 0 && (content[1] & kSignBit) == 0;
        const bool redundantOnes = content[0] == 0xFF && (content[1] & kSignBit) != 0;
        Require(!redundantZero && !redundantOnes, kErrorBadEncoding);
    }
    return content;
}

} // namespace

bool NamesDirectory(const GENERAL_NAMES* names, const X509_NAME* name)
{
    for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i)
    {
        const GENERAL_NAME* general = sk_GENERAL_NAME_value(names, i);
        if (general->type == GEN_DIRNAME && X509_NAME_cmp(general->d.directoryName, name) == 0)
            return true;
    }
    return false;
}

/// A walk over DER elements that throws on anything malformed and never reads outside its bytes. Definite lengths
/// only; a length in more octets than it needs is read, as OpenSSL reads it.
class Crl::Reader
{
public:
    struct Element
    {
        uint8_t tag;
        ByteView content;
        ByteView whole;
    };

    explicit Reader(ByteView bytes) : rest_(bytes) {}

    bool AtEnd() const { return rest_.empty(); }
    bool NextIs(uint8_t tag) const { return !AtEnd() && rest_[0] == tag; }
    bool NextIsTime() const { return !AtEnd() && IsTime(rest_[0]); }

    Element Read()
    {
        constexpr uint8_t kHighTagNumber = 0x1F;
        constexpr uint8_t kLongLength = 0x80;
        constexpr size_t kMostLengthOctets = sizeof(uint32_t);

        Require(rest_.size() >= 2 && (rest_[0] & kHighTagNumber) != kHighTagNumber, kErrorBadEncoding);
        size_t header = 2;
        size_t size = rest_[1];
        if (size & kLongLength)
        {
            const size_t octets = size & ~size_t{kLongLength};
            Require(octets != 0 && octets <= kMostLengthOctets && rest_.size() >= header + octets, kErrorBadEncoding);
            size = 0;
            for (size_t i = 0; i < octets; ++i)
                size = size << 8 | rest_[header + i];
            header += octets;
        }
        Require(size <= rest_.size() - header, kErrorBadEncoding);
        const Element element{rest_[0], rest_.subspan(header, size), rest_.first(header + size)};
        rest_ = rest_.subspan(header + size);
        return element;
    }

    Element Read(uint8_t tag)
    {
        Require(NextIs(tag), kErrorBadEncoding);
        return Read();
    }

    ByteView Rest() const { return rest_; }

private:
    ByteView rest_;
};

Crl::Crl(Bytes der, Index index) : der_(std::move(der))
{
    Require(der_.size() <= kLargestList, kErrorBadEncoding);
    Reader whole(der_);
    Reader list(whole.Read(kSequenceTag).content);
    Require(whole.AtEnd(), kErrorBadEncoding);

    const Reader::Element tbs = list.Read(kSequenceTag);
    tbs_ = tbs.whole;
    const Reader::Element outerAlgorithm = list.Read(kSequenceTag);
    algorithm_ = DecodeExactly<X509_ALGOR, X509_ALGOR_free>(d2i_X509_ALGOR, outerAlgorithm.whole);
    signature_ =
        DecodeExactly<ASN1_BIT_STRING, ASN1_BIT_STRING_free>(d2i_ASN1_BIT_STRING, list.Read(kBitStringTag).whole);
    Require(list.AtEnd() && algorithm_ && signature_, kErrorBadEncoding);

    Reader fields(tbs.content);
    if (fields.NextIs(kIntegerTag))
    {
        const ByteView version = fields.Read().content;
        Require(version.size() == 1 && version[0] <= kVersion2, kErrorBadEncoding);
    }
    // The algorithm inside the signed part is the one that counts (RFC 5280 §5.1.1.2).
    Require(SameBytes(fields.Read(kSequenceTag).whole, outerAlgorithm.whole), kErrorBadEncoding);
    issuer_ = DecodeExactly<X509_NAME, X509_NAME_free>(d2i_X509_NAME, fields.Read(kSequenceTag).whole);
    Require(issuer_ != nullptr && fields.NextIsTime(), kErrorBadEncoding);

    const Reader::Element thisUpdate = fields.Read();
    const std::optional<FileTime> issuedAt = ReadTime(thisUpdate.tag, thisUpdate.content, thisUpdate.whole);
    Require(issuedAt.has_value(), kErrorBadEncoding);
    thisUpdate_ = *issuedAt;
    if (fields.NextIsTime())
    {
        const Reader::Element nextUpdate = fields.Read();
        const std::optional<FileTime> due = ReadTime(nextUpdate.tag, nextUpdate.content, nextUpdate.whole);
        Require(due.has_value(), kErrorBadEncoding);
        nextUpdate_ = *due;
    }
    beforeEntries_ = tbs.content.first(tbs.content.size() - fields.Rest().size());
    ByteView entries;
    if (fields.NextIs(kSequenceTag))
    {
        const Reader::Element element = fields.Read();
        entries_ = element.whole;
        entries = element.content;
    }
    afterEntries_ = fields.Rest();
    if (fields.NextIs(kExtensionsTag))
    {
        Reader extensions(fields.Read().content);
        ReadExtensions(extensions.Read(kSequenceTag).whole);
        Require(extensions.AtEnd(), kErrorBadEncoding);
    }
    Require(fields.AtEnd(), kErrorBadEncoding);

    try
    {
        ReadEntries(entries, index);
    }
    catch (const Failure& failure)
    {
        if (failure.Error() != kErrorBadEncoding)
            throw;
        // The issuer signed entries that cannot be read. Those before them still revoke, and nothing of the issuer is
        // cleared: any that cannot be read may be the one revocation that matters.
        readWhole_ = false;
        complete_ = false;
        SortIndex();
    }
}

size_t Crl::Measure(ByteView der) noexcept
try
{
    const OpenSslErrorScope scope;
    const size_t size = Reader(der).Read(kSequenceTag).whole.size();
    const Crl list(Bytes(der.begin(), der.begin() + static_cast<ptrdiff_t>(size)), Index::None);
    return list.IsReadWhole() ? size : 0;
}
catch (...)
{
    return 0;
}

void Crl::ReadExtensions(ByteView encoded)
{
    const auto extensions = DecodeExactly<STACK_OF(X509_EXTENSION), FreeExtensions>(d2i_X509_EXTENSIONS, encoded);
    Require(extensions != nullptr, kErrorBadEncoding);

    for (int i = 0; i < sk_X509_EXTENSION_num(extensions.get()); ++i)
    {
        X509_EXTENSION* extension = sk_X509_EXTENSION_value(extensions.get(), i);
        const int nid = NidOf(extension);
        if (nid == NID_authority_key_identifier)
        {
            // OpenSSL reads no list whose identifier does not decode, or comes twice.
            authorityKey_.reset(namesKey_ ? nullptr : static_cast<AUTHORITY_KEYID*>(X509V3_EXT_d2i(extension)));
            namesKey_ = true;
        }
        if (nid == NID_issuing_distribution_point && !scope_)
        {
            scope_.reset(static_cast<ISSUING_DIST_POINT*>(X509V3_EXT_d2i(extension)));
            indirect_ = scope_ && scope_->indirectCRL;
            // An indirect list clears nothing, whatever its entries name: a certificate's cRLIssuer (RFC 5280 §6.3.3)
            // is not matched to it, and openssl without extended CRL support reads no such list. Its entries revoke.
            complete_ = complete_ && scope_ && !indirect_;
        }
        else if (nid == NID_delta_crl || X509_EXTENSION_get_critical(extension))
        {
            delta_ = delta_ || nid == NID_delta_crl;
            complete_ = false;
        }
    }
}

void Crl::ReadEntries(ByteView entries, Index index)
{
    entryIssuers_.emplace_back();

    // Before any certificateIssuer extension, the entries are the list issuer's own (RFC 5280 §5.3.3).
    uint32_t issuer = 0;
    for (Reader list(entries); !list.AtEnd();)
    {
        bool namedIssuer = false;
        const Reader::Element entry = list.Read(kSequenceTag);
        Reader fields(entry.content);
        const ByteView serial = RequireInteger(fields.Read(kIntegerTag).content);
        Require(fields.NextIsTime(), kErrorBadEncoding);
        const Reader::Element date = fields.Read();
        abridgeable_ = abridgeable_ && HasPrescribedTimeForm(date.tag, date.content);
        if (fields.NextIs(kSequenceTag))
        {
            size_t reasons = 0;
            for (Reader extensions(fields.Read().content); !extensions.AtEnd();)
            {
                Reader extension(extensions.Read(kSequenceTag).content);
                const ByteView oid = extension.Read(kOidTag).content;
                bool critical = false;
                const bool flagged = extension.NextIs(kBooleanTag);
                if (flagged)
                {
                    const ByteView flag = extension.Read().content;
                    Require(flag.size() == 1, kErrorBadEncoding);
                    critical = flag[0] != 0;
                }
                const ByteView value = extension.Read(kOctetStringTag).content;
                Require(extension.AtEnd(), kErrorBadEncoding);

                const bool namesIssuer = SameBytes(oid, kCertificateIssuerOid);
                // What OpenSSL reads of every entry when it decodes a list: the issuer that it names, its reason,
                // given once, and whether it is marked critical, by which the whole list would read otherwise.
                const bool isReason = SameBytes(oid, kReasonCodeOid);
                reasons += isReason ? 1 : 0;
                abridgeable_ = abridgeable_ && !flagged && !namesIssuer && IsWellFormedOid(oid) &&
                               (!isReason || (reasons == 1 && IsShortEnumerated(value)));
                // Only an indirect list attributes entries to other issuers: in any other, every entry is the list
                // issuer's own, whatever an extension says.
                if (namesIssuer && indirect_ && index == Index::Entries)
                {
                    // An entry that names its issuer twice (RFC 5280 §4.2 allows one instance of an extension) names
                    // none for certain.
                    issuer = namedIssuer ? UnreadableIssuer() : FindEntryIssuer(value);
                    namedIssuer = true;
                }
                // As OpenSSL reads them, the other entry extensions that are marked critical leave the list
                // incomplete.
                else if (critical && !namesIssuer)
                    complete_ = false;
            }
        }
        Require(fields.AtEnd(), kErrorBadEncoding);

        if (index == Index::None)
            continue;
        const auto offset = [&](ByteView part) { return static_cast<uint32_t>(part.data() - der_.data()); };
        index_.push_back({issuer, offset(serial), static_cast<uint32_t>(serial.size()), offset(entry.whole)});
    }

    SortIndex();
}

void Crl::SortIndex()
{
    const uint8_t* const der = der_.data();
    std::sort(index_.begin(), index_.end(), [der](const Indexed& first, const Indexed& second) {
        if (first.issuer != second.issuer)
            return first.issuer < second.issuer;
        if (first.serialSize != second.serialSize)
            return first.serialSize < second.serialSize;
        if (const int order = std::memcmp(der + first.serial, der + second.serial, first.serialSize); order != 0)
            return order < 0;
        return first.entry < second.entry;
    });
}

uint32_t Crl::FindEntryIssuer(ByteView certificateIssuer)
{
    const std::string_view key = DerKey(certificateIssuer);
    if (const auto known = entryIssuerByValue_.find(key); known != entryIssuerByValue_.end())
        return known->second;

    auto names = DecodeExactly<GENERAL_NAMES, GENERAL_NAMES_free>(d2i_GENERAL_NAMES, certificateIssuer);
    // GeneralNames holds one name at least (RFC 5280 §4.2.1.6): OpenSSL reads an empty one, which names nobody.
    if (!names || sk_GENERAL_NAME_num(names.get()) == 0)
    {
        entryIssuerByValue_.emplace(key, UnreadableIssuer());
        return 0;
    }

    const auto id = static_cast<uint32_t>(entryIssuers_.size());
    entryIssuerByValue_.emplace(key, id);
    entryIssuers_.push_back({std::move(names)});
    return id;
}

uint32_t Crl::UnreadableIssuer()
{
    // The entries that follow belong to an issuer that cannot be read. They count for the list's own, which revokes at
    // worst more than it should, and the list clears nothing of that issuer.
    readWhole_ = false;
    return 0;
}

std::vector<uint32_t> Crl::EntryIssuersOf(const X509_NAME* name, const Cancellation& cancellation) const
{
    // Certificates name their issuers by distinguished names; an issuer named otherwise issued none of them. The
    // issuers are compared one by one at each search rather than hashed as they are read: a list may name a new one in
    // every entry, and a search is made a few times a chain.
    const auto names = [&](const EntryIssuer& issuer) {
        return issuer.names ? NamesDirectory(issuer.names.get(), name) : X509_NAME_cmp(issuer_.get(), name) == 0;
    };
    std::vector<uint32_t> issuers;
    for (uint32_t id = 0; id < entryIssuers_.size(); ++id)
    {
        cancellation.Check();
        if (names(entryIssuers_[id]))
            issuers.push_back(id);
    }
    return issuers;
}

Crl::Entry Crl::ReadEntry(const Indexed& indexed) const
{
    Reader entries(ByteView(der_).subspan(indexed.entry));
    Reader fields(entries.Read(kSequenceTag).content);
    fields.Read(kIntegerTag);
    const Reader::Element date = fields.Read();
    Entry entry{ReadTime(date.tag, date.content, date.whole).value_or(0), CRL_REASON_UNSPECIFIED, std::nullopt};

    // A reason or date given twice says nothing certain: the entry counts as if it gave none.
    size_t reasons = 0;
    size_t dates = 0;
    if (fields.NextIs(kSequenceTag))
    {
        for (Reader extensions(fields.Read().content); !extensions.AtEnd();)
        {
            Reader extension(extensions.Read(kSequenceTag).content);
            const ByteView oid = extension.Read(kOidTag).content;
            if (extension.NextIs(kBooleanTag))
                extension.Read();
            const ByteView value = extension.Read(kOctetStringTag).content;
            if (SameBytes(oid, kReasonCodeOid) && ++reasons == 1)
                entry.reason = ReasonFrom(value);
            // A date that cannot be read leaves the entry to count from its revocation date.
            else if (SameBytes(oid, kInvalidityDateOid) && ++dates == 1)
                entry.invalidSince = InvalidityDateFrom(value);
        }
    }
    if (reasons > 1)
        entry.reason = CRL_REASON_UNSPECIFIED;
    if (dates > 1)
        entry.invalidSince.reset();
    return entry;
}

bool Crl::IsSignedBy(const Certificate& issuer, const Cancellation& cancellation) const
{
    EVP_PKEY* key = issuer.VerificationKey();
    return key && X509_NAME_cmp(issuer_.get(), issuer.Subject()) == 0 &&
           IsSignedByKey(key, issuer.PublicKeyDer(), cancellation);
}

bool Crl::IsSignedByKey(EVP_PKEY* key) const
{
    return IsSignedByKey(key, Encode(i2d_PUBKEY, key));
}

bool Crl::IsSignedByKey(EVP_PKEY* key, ByteView encoded, const Cancellation& cancellation) const
{
    {
        const std::lock_guard lock(verifiedMutex_);
        for (const auto& [tried, signedByIt] : verified_)
        {
            if (SameBytes(tried, encoded))
                return signedByIt;
        }
    }
    // Verified without the lock, so that no check waits for another's to end: two that try the same key at once both
    // verify, and find the same.
    const bool signedByIt = VerifySignature(key, cancellation);

    const std::lock_guard lock(verifiedMutex_);
    // A list has its issuer's key, and another across a renewal; other keys come with certificates that bear the
    // issuer's name, which anyone can make, so those remembered are bounded and the oldest make room.
    constexpr size_t kKeysRemembered = 8;
    if (std::none_of(verified_.begin(), verified_.end(),
                     [&](const auto& tried) { return SameBytes(tried.first, encoded); }))
    {
        if (verified_.size() == kKeysRemembered)
            verified_.erase(verified_.begin());
        verified_.emplace_back(Bytes(encoded.begin(), encoded.end()), signedByIt);
    }
    return signedByIt;
}

bool Crl::VerifySignature(EVP_PKEY* key, const Cancellation& cancellation) const
{
    // A signature whose algorithm names its digest is verified over the signed part in parts, between which a check
    // that is cancelled ends: a list of millions of entries takes a while to hash.
    int digest = NID_undef;
    int keyType = NID_undef;
    if (OBJ_find_sigid_algs(OBJ_obj2nid(algorithm_->algorithm), &digest, &keyType) == 1 && digest != NID_undef)
        return VerifyInParts(key, EVP_get_digestbynid(digest), keyType, cancellation);

    // The others OpenSSL verifies in one pass: RSASSA-PSS names its digest in its parameters (RFC 4055 §3.1), and
    // EdDSA hashes the whole message itself (RFC 8032 §5.1.6). OpenSSL verifies what it encodes, and an ANY holding a
    // SEQUENCE encodes as the bytes that it holds: the signed part as it came, without a decoded copy of every entry.
    // Both lie here and only lend the list's bytes.
    cancellation.Check();
    // OpenSSL sizes what it verifies in an int.
    Require(tbs_.size() <= static_cast<size_t>(INT_MAX), kErrorBadEncoding);
    ASN1_STRING signedPart{};
    signedPart.type = V_ASN1_SEQUENCE;
    signedPart.length = static_cast<int>(tbs_.size());
    signedPart.data = const_cast<uint8_t*>(tbs_.data());
    ASN1_TYPE any{};
    any.type = V_ASN1_SEQUENCE;
    any.value.sequence = &signedPart;
    return ASN1_item_verify(ASN1_ITEM_rptr(ASN1_ANY), algorithm_.get(), signature_.get(), &any, key) == 1;
}

bool Crl::VerifyInParts(EVP_PKEY* key, const EVP_MD* md, int keyType, const Cancellation& cancellation) const
{
    // What OpenSSL's ASN1_item_verify asks of such a signature: a whole number of octets, a key of the kind that the
    // algorithm names, and a digest that it knows.
    constexpr long kUnusedBitsMask = 0x7;
    if ((signature_->flags & kUnusedBitsMask) != 0 || !md || EVP_PKEY_is_a(key, OBJ_nid2sn(keyType)) != 1)
        return false;
    const Owned<EVP_MD_CTX, EVP_MD_CTX_free> context(EVP_MD_CTX_new());
    Require(context != nullptr, kErrorOutOfMemory);
    if (EVP_DigestVerifyInit_ex(context.get(), nullptr, EVP_MD_get0_name(md), nullptr, nullptr, key, nullptr) != 1)
        return false;

    // About a millisecond of hashing.
    constexpr size_t kPartSize = size_t{1} << 20;
    for (ByteView rest = tbs_; !rest.empty();)
    {
        cancellation.Check();
        const ByteView part = rest.first(std::min(rest.size(), kPartSize));
        if (EVP_DigestVerifyUpdate(context.get(), part.data(), part.size()) != 1)
            return false;
        rest = rest.subspan(part.size());
    }
    cancellation.Check();
    return EVP_DigestVerifyFinal(context.get(), signature_->data, static_cast<size_t>(signature_->length)) == 1;
}

std::vector<Crl::Entry> Crl::EntriesFor(const Certificate& certificate, const Cancellation& cancellation) const
{
    const Bytes serial = SerialOf(certificate);
    const uint8_t* const der = der_.data();

    std::vector<Entry> entries;
    for (const uint32_t issuer : EntryIssuersOf(certificate.Issuer(), cancellation))
    {
        const auto before = [&](const Indexed& indexed, int) {
            if (indexed.issuer != issuer)
                return indexed.issuer < issuer;
            if (indexed.serialSize != serial.size())
                return indexed.serialSize < serial.size();
            return std::memcmp(der + indexed.serial, serial.data(), serial.size()) < 0;
        };
        const auto after = [&](int, const Indexed& indexed) {
            if (indexed.issuer != issuer)
                return issuer < indexed.issuer;
            if (indexed.serialSize != serial.size())
                return serial.size() < indexed.serialSize;
            return std::memcmp(serial.data(), der + indexed.serial, serial.size()) < 0;
        };
        const auto first = std::lower_bound(index_.begin(), index_.end(), 0, before);
        const auto last = std::upper_bound(first, index_.end(), 0, after);
        for (auto indexed = first; indexed != last; ++indexed)
        {
            cancellation.Check();
            entries.push_back(ReadEntry(*indexed));
        }
    }
    return entries;
}

X509_CRL* Crl::Decoded() const
{
    std::call_once(decodedOnce_, [this] { decoded_ = DecodeExactly<X509_CRL, X509_CRL_free>(d2i_X509_CRL, der_); });
    return decoded_.get();
}

Bytes Crl::SerialOf(const Certificate& certificate)
{
    const Bytes serialDer = Encode(i2d_ASN1_INTEGER, X509_get0_serialNumber(certificate.Native()));
    const ByteView serial = Reader(serialDer).Read(kIntegerTag).content;
    return Bytes(serial.begin(), serial.end());
}

Owned<X509_CRL, X509_CRL_free> Crl::Abridged(std::span<const Bytes> serials) const
{
    // A delta list is short, and OpenSSL verifies it as if it were its complete list.
    if (!abridgeable_ || !readWhole_ || delta_)
        return nullptr;
    // With no entry that names an issuer, every entry is indexed under the list's own; an entry is kept wherever its
    // serial number is one of those judged, under any issuer.
    const uint8_t* const der = der_.data();
    std::vector<uint32_t> kept;
    for (const Bytes& serial : serials)
    {
        const auto before = [&](const Indexed& indexed, int) {
            if (indexed.serialSize != serial.size())
                return indexed.serialSize < serial.size();
            return std::memcmp(der + indexed.serial, serial.data(), serial.size()) < 0;
        };
        const auto after = [&](int, const Indexed& indexed) {
            if (indexed.serialSize != serial.size())
                return serial.size() < indexed.serialSize;
            return std::memcmp(serial.data(), der + indexed.serial, serial.size()) < 0;
        };
        const auto first = std::lower_bound(index_.begin(), index_.end(), 0, before);
        const auto last = std::upper_bound(first, index_.end(), 0, after);
        // OpenSSL sorts the entries by serial number alone, and which of two it then finds is its own choice.
        if (last - first > 1)
            return nullptr;
        if (first != last)
            kept.push_back(first->entry);
    }
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());

    Bytes entries;
    for (const uint32_t offset : kept)
    {
        const ByteView entry = Reader(ByteView(der_).subspan(offset)).Read(kSequenceTag).whole;
        entries.insert(entries.end(), entry.begin(), entry.end());
    }
    const Bytes revoked = entries_.empty() ? Bytes() : Element(kSequenceTag, {entries});
    const Bytes tbs = Element(kSequenceTag, {beforeEntries_, revoked, afterEntries_});
    const ByteView signature = ByteView(der_).subspan(static_cast<size_t>(tbs_.data() + tbs_.size() - der));
    const Bytes abridged = Element(kSequenceTag, {tbs, signature});
    return DecodeExactly<X509_CRL, X509_CRL_free>(d2i_X509_CRL, abridged);
}

bool Crl::IsConclusiveFor(const Certificate& certificate, FileTime time) const
{
    // A later list also tells about an earlier time, unless it may have dropped the certificate as expired.
    const bool issuedInTime = thisUpdate_ <= std::max(time, certificate.Info().notAfter);
    return complete_ && readWhole_ && issuedInTime && !IsOutdatedAt(time) && IsInScope(certificate);
}

bool Crl::Covers(const Certificate& certificate) const
{
    return complete_ && readWhole_ && thisUpdate_ <= certificate.Info().notAfter && IsInScope(certificate);
}

bool Crl::NamesKeyOf(const Certificate& issuer) const
{
    return !namesKey_ || (authorityKey_ && X509_check_akid(issuer.Native(), authorityKey_.get()) == X509_V_OK);
}

bool Crl::SpeaksOf(const Certificate& certificate) const
{
    if (X509_NAME_cmp(Issuer(), certificate.Issuer()) == 0)
        return true;
    if (!indirect_)
        return false;
    const CRL_DIST_POINTS* points = certificate.DistributionPoints();
    for (int i = 0; i < sk_DIST_POINT_num(points); ++i)
    {
        const DIST_POINT* point = sk_DIST_POINT_value(points, i);
        if (point->CRLissuer && NamesDirectory(point->CRLissuer, Issuer()))
            return true;
    }
    return false;
}

bool Crl::IsInScope(const Certificate& certificate) const
{
    if (!scope_)
        return true;
    const bool isAuthority = (X509_get_extension_flags(certificate.Native()) & EXFLAG_CA) != 0;
    if (scope_->onlysomereasons || scope_->onlyattr > 0 || (isAuthority ? scope_->onlyuser : scope_->onlyCA) > 0)
        return false;
    return !scope_->distpoint || PointsAt(certificate, scope_->distpoint, issuer_.get());
}

bool DistinctCrls::Add(Bytes der)
{
    auto [known, added] = byDigest_.try_emplace(Digest(EVP_sha256(), der));
    if (!added)
        return known->second != nullptr;
    try
    {
        // Moved, since a list keeps its encoding and may be long.
        known->second = std::make_shared<const Crl>(std::move(der));
    }
    catch (const Failure&)
    {
        return false;
    }
    lists_.push_back(known->second);
    return true;
}

} // namespace system_trust
