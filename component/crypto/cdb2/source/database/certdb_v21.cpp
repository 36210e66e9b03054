/*
 * Answers what the database says about a certificate, found by thumbprint or by a key derived from
 * its public key. Opening must finish first: the base class sets up the index, and only then can
 * the thumbprint algorithm be looked up through it. Both searches meet in FindStatus, which
 * decodes a value by its length and may need a second lookup for the flags.
 */
#include "certdb_v21.h"

#include <vyr/exception.h>
#include <vyr/trace.h>

#include <stdexcept>

namespace crypto::cdb2::internal::v21 {
namespace {

using crypto_provider::HashType;

constexpr vyr::string_view kThumbprintAlgorithmKey = "thumbprint_algorithm";
constexpr std::pair<vyr::string_view, HashType> kThumbprintAlgorithms[] = {
    {"md5", HashType::Md5},       {"md2", HashType::Md2},       {"sha1", HashType::Sha1},
    {"sha256", HashType::Sha256}, {"sha384", HashType::Sha384}, {"sha512", HashType::Sha512},
};

constexpr std::uint8_t kPublicKeySuffix = 'p';
constexpr std::uint8_t kFlagsSuffix = 'a';
/// The digest, the kind of key and the suffix: no thumbprint has this length.
constexpr std::size_t kPublicKeyKeySize = sizeof(Checksum) + 2;

// The lengths add up field by field: 1 for the status, 8 and 4 more for the end date and ttl make
// 13, and 4 for the flags make 17.
constexpr std::size_t kBareValueSize = 1;
constexpr std::size_t kDatedValueSize = 13;
constexpr std::size_t kFullValueSize = 17;

} // namespace

vyr::result_t CertDbV2::Open(DatabasePtr database, vyr::u16string_view indexDirectory, Probing probing, DataCheck check)
{
    if (database->GetClass() != kClass)
        return vyr::errInvalidArgument;

    // Set before the base class opens, because OpenIndex and CreateIndexBuilder read it.
    probing_ = probing;
    VYR_PASS_IF_FAILED(IndexedDatabase::Open(std::move(database), indexDirectory, check));
    thumbprintAlgorithm_ = ReadThumbprintAlgorithm();
    return vyr::sOK;
}

bool CertDbV2::FindByThumbprint(vyr::ByteRange thumbprint, CertificateStatusRecord& record) const
{
    // The length test keeps keys of other lengths, such as the 34-byte public key keys, from being
    // looked up as thumbprints.
    return thumbprint.size() == GetDigestSize(thumbprintAlgorithm_) && FindStatus(thumbprint, record);
}

bool CertDbV2::FindByPublicKey(vyr::ByteRange publicKeyKey, CertificateStatusRecord& record) const
{
    return publicKeyKey.size() == kPublicKeyKeySize && FindStatus(publicKeyKey, record);
}

vyr::Bytes CertDbV2::MakePublicKeyKey(const CertificatePublicKey& publicKey)
{
    vyr::Bytes key;
    key.reserve(kPublicKeyKeySize);
    key.append(CalculateSha256(publicKey.value));
    // Just the low byte is kept, so key types 0x0102 and 0x0002 give the same key.
    key.push_back(static_cast<std::uint8_t>(publicKey.keyType));
    key.push_back(kPublicKeySuffix);
    return key;
}

vyr::Bytes CertDbV2::MakeFlagsKey(vyr::ByteRange statusKey)
{
    vyr::Bytes key;
    key.reserve(statusKey.size() + 1);
    key.append(statusKey);
    key.push_back(kFlagsSuffix);
    return key;
}

vyr::Bytes CertDbV2::MakeStatusValue(const CertificateStatusRecord& record)
{
    vyr::Bytes value = MakeFullStatusValue(record);
    // The short forms are prefixes of the full one, so cutting is enough. Status 1 with a ttl of
    // 3600 and no end date keeps 13 bytes, ending in 10 0E 00 00; with both zero only the status
    // byte remains. Flags are cut off either way, and a reader looks for separate ones only beside
    // a 13-byte value.
    value.resize(record.ttl == 0 && record.endDate == 0 ? kBareValueSize : kDatedValueSize);
    return value;
}

vyr::Bytes CertDbV2::MakeFullStatusValue(const CertificateStatusRecord& record)
{
    vyr::Bytes value;
    value.push_back(record.status);
    vyr::AppendLe<std::uint64_t>(value, record.endDate);
    vyr::AppendLe<std::uint32_t>(value, record.ttl);
    vyr::AppendLe<std::uint32_t>(value, record.flags);
    return value;
}

vyr::Bytes CertDbV2::MakeFlagsValue(std::uint32_t flags)
{
    vyr::Bytes value;
    vyr::AppendLe<std::uint32_t>(value, flags);
    return value;
}

bool CertDbV2::IsReservedKey(vyr::ByteRange key) noexcept
{
    // The name is 20 bytes long, as is a SHA-1 thumbprint, so length alone cannot tell them apart.
    return vyr::AsText(key) == kThumbprintAlgorithmKey;
}

std::unique_ptr<IIndex> CertDbV2::OpenIndex(const IndexSource& source)
{
    return OpenHashedHashTableIndex(source, probing_);
}

std::unique_ptr<IIndexBuilder> CertDbV2::CreateIndexBuilder(const IndexSource& source)
{
    return CreateHashedHashTableIndexBuilder(source, buildStatistics_, probing_);
}

std::optional<vyr::ByteRange> CertDbV2::FindValue(vyr::ByteRange key) const
{
    vyr::ByteRange value;
    const vyr::result_t found = GetIndex().Get(key, value);
    // A missing key is an ordinary answer; every other failure is thrown, so callers never mistake
    // a broken index for an absent record.
    if (found == errKeyNotFound)
        return std::nullopt;
    VYR_CHECK_RESULT(found);
    return value;
}

bool CertDbV2::FindStatus(vyr::ByteRange key, CertificateStatusRecord& record) const
{
    vyr::ByteRange value = FindValue(key).value_or(vyr::ByteRange());
    // Taken before decoding, which shrinks the view. A missing record has size 0 and fails the
    // test below, as do 2 to 12 and 14 to 16; bytes beyond 17 are ignored.
    const std::size_t size = value.size();
    if (size != kBareValueSize && size != kDatedValueSize && size < kFullValueSize)
        return false;

    CertificateStatusRecord found{.status = value.take_front()};
    if (size != kBareValueSize)
    {
        found.endDate = vyr::TakeLe<std::uint64_t>(value);
        found.ttl = vyr::TakeLe<std::uint32_t>(value);
        found.flags = size == kDatedValueSize ? FindFlags(key) : vyr::TakeLe<std::uint32_t>(value);
    }
    // Assigned last, since the flags lookup may throw and the caller's record must then stay as it
    // was.
    record = found;
    return true;
}

std::uint32_t CertDbV2::FindFlags(vyr::ByteRange statusKey) const
{
    const std::optional<vyr::ByteRange> value = FindValue(MakeFlagsKey(statusKey));
    // A missing or too short flags record reads as no flags.
    return value && value->size() >= sizeof(std::uint32_t) ? vyr::LoadLe<std::uint32_t>(*value) : 0;
}

HashType CertDbV2::ReadThumbprintAlgorithm() const
{
    const std::optional<vyr::ByteRange> value = FindValue(vyr::AsBytes(kThumbprintAlgorithmKey));
    // Without the meta record, thumbprints are taken to be SHA-1.
    if (!value)
        return HashType::Sha1;

    for (const auto& [name, algorithm] : kThumbprintAlgorithms)
    {
        if (name == vyr::AsText(*value))
            return algorithm;
    }
    throw std::runtime_error(vyr::Format("Unknown thumbprint algorithm, ", vyr::AsText(*value)).c_str());
}

} // namespace crypto::cdb2::internal::v21
