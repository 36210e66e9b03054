// A certificate revocation list (RFC 5280 §5), read once and then immutable. Lists of CAs run to hundreds of thousands
// of entries, so the list keeps its encoding and an index of its entries by issuer and serial number, and reads an
// entry's fields only when one is looked up.
#pragma once

#include "decoded_certificate.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace system_trust {

/// Whether the caller still waits for the answer. Every loop whose length the input decides asks it at each turn, so
/// that a check which is given up ends soon, whatever it was given.
class Cancellation
{
public:
    /// `cancelled` may be null: then nothing cancels the work.
    explicit Cancellation(const std::atomic<bool>* cancelled = nullptr) : cancelled_(cancelled) {}

    /// Throws `kErrorRevocationOffline` once the work is cancelled: what it would have found is read by nobody, and
    /// the certificate's revocation stays unknown.
    void Check() const
    {
        Require(!cancelled_ || !cancelled_->load(std::memory_order_relaxed), kErrorRevocationOffline);
    }

private:
    const std::atomic<bool>* cancelled_;
};

class Crl
{
public:
    /// Throws when `der` is not exactly one CRL in DER, but for entries that cannot be read (see `IsReadWhole`).
    explicit Crl(Bytes der) : Crl(std::move(der), Index::Entries) {}
    Crl(const Crl&) = delete;
    Crl& operator=(const Crl&) = delete;

    /// How many bytes at the front of `der` make one CRL whose every entry this reader reads; 0 when they make none.
    static size_t Measure(ByteView der) noexcept;

    /// The list bears the issuer's name and its key's valid signature: all that a revocation on it needs. Whether the
    /// issuer may sign lists is a question only for what the list clears.
    bool IsSignedBy(const Certificate& issuer, const Cancellation& cancellation = Cancellation()) const;
    /// Whether `key` made the list's signature. Each key is tried once a list, since the list may be long: lists are
    /// shared by every check, and remember the answer by the key's encoding.
    bool IsSignedByKey(EVP_PKEY* key) const;
    /// The same, for a key whose encoding (a certificate's SubjectPublicKeyInfo, or i2d_PUBKEY) the caller has at hand.
    bool IsSignedByKey(EVP_PKEY* key, ByteView encoded, const Cancellation& cancellation = Cancellation()) const;
    const X509_NAME* Issuer() const { return issuer_.get(); }

    struct Entry
    {
        /// 0, so that it counts at any time, when the entry's date cannot be read: the list still revokes.
        FileTime revokedAt;
        uint32_t reason; ///< RFC 5280 §5.3.1; unspecified when the entry gives none, or none that can be read.
        /// When the key is known or suspected to have been compromised, or the certificate otherwise became invalid
        /// (RFC 5280 §5.3.2): may be earlier than `revokedAt`. Absent when the entry gives none.
        std::optional<FileTime> invalidSince;
    };

    /// The list's entries for the certificate, removals from a delta list included: those that name its serial number
    /// under its issuer's name. A list may name a serial number more than once.
    std::vector<Entry> EntriesFor(const Certificate& certificate,
                                  const Cancellation& cancellation = Cancellation()) const;
    /// The list would have to show the certificate if that had been revoked at `time`.
    bool IsConclusiveFor(const Certificate& certificate, FileTime time) const;
    /// A complete list read whole whose scope holds the certificate, issued while the certificate was valid: one that
    /// leaves it out no longer revokes it, and so releases a hold (RFC 5280 §5.3.1). One issued later may have dropped
    /// it as expired.
    bool Covers(const Certificate& certificate) const;
    /// False when some entries could not be read, or not attributed to an issuer: those that could count for the list's
    /// own, and the list leaves the revocation of its issuer's certificates unknown.
    bool IsReadWhole() const { return readWhole_; }
    /// Its entries may stand under other issuers than its own (RFC 5280 §5.2.5).
    bool IsIndirect() const { return indirect_; }
    /// The list speaks of the certificate: it bears the name of the certificate's issuer, or it is an indirect list
    /// (RFC 5280 §5.2.5) of a CRL issuer that one of the certificate's distribution points names (§4.2.1.13), whether
    /// or not it names the certificate. Only such a list may revoke it, clear it or leave its revocation unknown,
    /// take a timestamp's time away, or be read by OpenSSL's check for it: the one definition of every road.
    bool SpeaksOf(const Certificate& certificate) const;
    /// Not a delta list nor an indirect one, and nothing critical in it is unknown: a list that may clear.
    bool IsComplete() const { return complete_; }
    /// It bears a Delta CRL Indicator (RFC 5280 §5.2.4).
    bool IsDelta() const { return delta_; }
    /// The list names no key by an authorityKeyIdentifier (RFC 5280 §5.2.1), or names that of `issuer`, by which
    /// OpenSSL takes `issuer` for its signer.
    bool NamesKeyOf(const Certificate& issuer) const;
    /// When the list was issued (its thisUpdate).
    FileTime IssuedAt() const { return thisUpdate_; }
    bool IsOutdatedAt(FileTime time) const { return nextUpdate_ < time; }
    /// The list as OpenSSL decodes it, made on first use, since few checks need it and a long list takes long to
    /// decode; null when OpenSSL cannot decode it.
    X509_CRL* Decoded() const;
    /// The list as OpenSSL decodes it, but for the entries of serial numbers other than `serials` (the contents of
    /// DER INTEGERs), which it leaves out: all that OpenSSL reads of it where it judges certificates of those serial
    /// numbers alone, read without a decoded copy of each entry of a long list. Its signature, made over the whole
    /// list, does not verify on it. Null for a delta list, and where the entries left out could change what OpenSSL
    /// makes of the list: it cannot be read whole, or an entry names an issuer, holds a critical extension or one that
    /// OpenSSL may not decode, or a serial number comes twice; and where OpenSSL cannot decode what is left.
    Owned<X509_CRL, X509_CRL_free> Abridged(std::span<const Bytes> serials) const;
    /// The content of the DER INTEGER of the certificate's serial number, as lists name it.
    static Bytes SerialOf(const Certificate& certificate);

private:
    /// Where an entry lies in the encoding, and under which issuer it stands.
    struct Indexed
    {
        uint32_t issuer;
        uint32_t serial; ///< The offset of the serial number's content.
        uint32_t serialSize;
        uint32_t entry; ///< The offset of the entry.
    };

    /// The issuers that entries stand under: the list's own, then those that certificateIssuer extensions name.
    struct EntryIssuer
    {
        /// Null for the list's own issuer.
        Owned<GENERAL_NAMES, GENERAL_NAMES_free> names;
    };

    class Reader;

    /// Whether entries are looked up afterwards, or the list is only read to see that it can be.
    enum class Index
    {
        Entries,
        None,
    };

    Crl(Bytes der, Index index);

    void ReadExtensions(ByteView extensions);
    void ReadEntries(ByteView entries, Index index);
    void SortIndex();
    uint32_t FindEntryIssuer(ByteView certificateIssuer);
    /// The list's own issuer, for the entries of an issuer that cannot be read; the list is then not read whole.
    uint32_t UnreadableIssuer();
    std::vector<uint32_t> EntryIssuersOf(const X509_NAME* name, const Cancellation& cancellation) const;
    Entry ReadEntry(const Indexed& indexed) const;
    bool IsInScope(const Certificate& certificate) const;
    bool VerifySignature(EVP_PKEY* key, const Cancellation& cancellation) const;
    bool VerifyInParts(EVP_PKEY* key, const EVP_MD* md, int keyType, const Cancellation& cancellation) const;

    Bytes der_;
    ByteView tbs_;
    /// The signed part's content before its revokedCertificates and after them, and that element (empty where the
    /// list has none).
    ByteView beforeEntries_;
    ByteView entries_;
    ByteView afterEntries_;
    /// No entry holds what `Abridged` must keep.
    bool abridgeable_ = true;
    Owned<X509_ALGOR, X509_ALGOR_free> algorithm_;
    Owned<ASN1_BIT_STRING, ASN1_BIT_STRING_free> signature_;
    Owned<X509_NAME, X509_NAME_free> issuer_;
    Owned<ISSUING_DIST_POINT, ISSUING_DIST_POINT_free> scope_;
    /// Null where the list has none, or one that OpenSSL cannot read; `namesKey_` tells which.
    Owned<AUTHORITY_KEYID, AUTHORITY_KEYID_free> authorityKey_;
    bool namesKey_ = false;
    FileTime thisUpdate_ = 0;
    FileTime nextUpdate_ = UINT64_MAX;
    bool complete_ = true;  ///< Not a delta list nor an indirect one, and nothing critical in it is unknown.
    bool indirect_ = false; ///< Entries may stand under other issuers (RFC 5280 §5.2.5).
    bool delta_ = false;
    bool readWhole_ = true;
    std::vector<EntryIssuer> entryIssuers_;
    /// By the encoding of the extension's value, so that each is decoded once. Ordered, since the values are the
    /// list's, whoever wrote it, and no choice of them makes a search slow.
    std::map<std::string_view, uint32_t> entryIssuerByValue_;
    std::vector<Indexed> index_; ///< By issuer, then serial number, then place in the list.

    mutable std::once_flag decodedOnce_;
    mutable Owned<X509_CRL, X509_CRL_free> decoded_;

    mutable std::mutex verifiedMutex_;
    /// The keys tried on the signature, by their encoding, and whether each made it.
    mutable std::vector<std::pair<Bytes, bool>> verified_;
};

/// One of `names` is the directory name `name`.
bool NamesDirectory(const GENERAL_NAMES* names, const X509_NAME* name);

/// Builds a set of lists: identical bytes give identical verdicts, so a list given many times is read, indexed and
/// verified once.
class DistinctCrls
{
public:
    /// Whether `der` is one CRL, read now or given before; a copy adds nothing.
    bool Add(Bytes der);
    /// Each distinct list, in the order in which it first came.
    std::vector<std::shared_ptr<const Crl>> Take() { return std::move(lists_); }

private:
    /// By the SHA-256 digest of the encoding: a key of fixed size, so that no choice of long lists with long common
    /// beginnings makes a search slow. Null for bytes that make no list.
    std::map<Bytes, std::shared_ptr<const Crl>> byDigest_;
    std::vector<std::shared_ptr<const Crl>> lists_;
};

} // namespace system_trust
