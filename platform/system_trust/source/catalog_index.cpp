#include "catalog_index.h"

#include "der_reader.h"

#include <openssl/pkcs7.h>
#include <os/filesystem.h>

#include <set>

namespace system_trust {

namespace {

constexpr std::string_view kTrustListOid = "1.3.6.1.4.1.311.10.1";
/// 1.3.6.1.4.1.311.2.1.4, the Authenticode content type, which is also the attribute that holds a member's digest.
constexpr uint8_t kIndirectDataOid[] = {0x2B, 0x06, 0x01, 0x04, 0x01, 0x82, 0x37, 0x02, 0x01, 0x04};

using Hashes = std::set<Bytes>;

ByteView DigestOfIndirectData(DerReader indirectData)
{
    indirectData.Skip(); // What kind of file it is.
    DerReader digestInfo = indirectData.Enter(V_ASN1_SEQUENCE);
    digestInfo.Skip(); // The algorithm.
    return digestInfo.Read(V_ASN1_OCTET_STRING);
}

void ReadMember(DerReader member, Hashes& hashes)
{
    // A member's tag is its digest or some name for it, in which case the digest is among the attributes.
    ByteView hash = member.Read(V_ASN1_OCTET_STRING);
    DerReader attributes = member.AtEnd() ? member : member.Enter(V_ASN1_SET);
    while (!attributes.AtEnd())
    {
        DerReader attribute = attributes.Enter(V_ASN1_SEQUENCE);
        if (SameBytes(attribute.Read(V_ASN1_OBJECT), kIndirectDataOid))
            hash = DigestOfIndirectData(attribute.Enter(V_ASN1_SET).Enter(V_ASN1_SEQUENCE));
    }
    hashes.emplace(hash.begin(), hash.end());
}

Hashes ReadTrustList(ByteView der)
{
    // The members are the third sequence, after the usages and the algorithm; optional fields lie between them.
    DerReader list = DerReader(der).Enter(V_ASN1_SEQUENCE);
    for (int sequencesBefore = 2; sequencesBefore > 0; list.Skip())
        sequencesBefore -= list.NextIs(V_ASN1_SEQUENCE) ? 1 : 0;

    Hashes hashes;
    for (DerReader members = list.Enter(V_ASN1_SEQUENCE); !members.AtEnd();)
        ReadMember(members.Enter(V_ASN1_SEQUENCE), hashes);
    return hashes;
}

Hashes ReadCatalog(const std::string& file)
{
    Bytes der;
    Require(os::ReadWholeFile(file, der));
    const uint8_t* next = der.data();
    const Owned<PKCS7, PKCS7_free> message(d2i_PKCS7(nullptr, &next, static_cast<long>(der.size())));
    Require(message && PKCS7_type_is_signed(message.get()) && message->d.sign, kErrorBadEncoding);

    const PKCS7* content = message->d.sign->contents;
    Require(OidText(content->type) == kTrustListOid && content->d.other, kErrorBadEncoding);
    const ASN1_TYPE* list = content->d.other;
    Require(list->type == V_ASN1_SEQUENCE || list->type == V_ASN1_OCTET_STRING, kErrorBadEncoding);
    return ReadTrustList(View(list->value.asn1_string));
}

} // namespace

void CatalogIndex::AddFiles(const std::vector<std::string>& files)
{
    files_.insert(files_.end(), files.begin(), files.end());
}

std::vector<std::string> CatalogIndex::Find(ByteView hash) const
{
    const std::lock_guard lock(mutex_);
    if (!read_)
        ReadFiles();

    std::vector<std::string> paths;
    for (auto [entry, end] = fileByHash_.equal_range(Bytes(hash.begin(), hash.end())); entry != end; ++entry)
        paths.push_back(files_[entry->second]);
    return paths;
}

bool CatalogIndex::ListsDigestsOfSize(size_t size) const
{
    const std::lock_guard lock(mutex_);
    if (!read_)
        ReadFiles();
    return digestSizes_.contains(size);
}

void CatalogIndex::ReadFiles() const
{
    fileByHash_.clear();
    digestSizes_.clear();
    for (size_t i = 0; i < files_.size(); ++i)
    {
        try
        {
            for (const Bytes& hash : ReadCatalog(files_[i]))
            {
                fileByHash_.emplace(hash, i);
                digestSizes_.insert(hash.size());
            }
        }
        catch (const Failure&)
        {
            // One bad file must not hide the catalogues beside it.
        }
    }
    read_ = true;
}

} // namespace system_trust
