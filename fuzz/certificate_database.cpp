// Reads the input as a container. A sound header's checksums are put right first, or no change would get past them.
// The container is then indexed in every way and searched, and its data is also tried as the content of each index.
#include "database/database_provider.h"
#include "database/db_object.h"
#include "database/index/binary_index.h"
#include "database/storage_databases.h"

#include <support/files.h>
#include <vyr/text/encoding.h>

#include <cstdlib>

namespace crypto::cdb2::internal {
namespace {

constexpr int kMaxSearches = 32;

// Drops the two exception families that malformed input may raise. Any other exception escapes,
// and std::abort is not held back either.
template <class Action>
void Attempt(Action action)
{
    try
    {
        action();
    }
    catch (const std::runtime_error&)
    {}
    catch (const vyr::Exception&)
    {}
}

/// Calls `visit` with the key of each of the first records.
template <class Visit>
void ForFirstKeys(const IDatabase& database, Visit visit)
{
    RecordPosition position = 0;
    vyr::ByteRange key;
    database.GetFirstRecordPosition(position);
    // The loop has no step of its own and relies on the read to move `position`. Each key gets its
    // own Attempt, so one that throws does not end the walk.
    for (int count = 0; count < kMaxSearches && database.ReadRecordKey(position, key) == vyr::sOK; ++count)
        Attempt([&] { visit(key); });
}

// With `mustFind`, the index was built from this same database, so a key that it cannot find is an
// error in building or searching.
void Search(const IDatabase& database, IIndex& index, bool mustFind)
{
    index.CancelCommitOnClose();
    ForFirstKeys(database, [&](vyr::ByteRange key) {
        vyr::ByteRange value;
        vyr::vector_t<vyr::ByteRange> values;
        if (index.Get(key, value) != vyr::sOK && mustFind)
            std::abort();
        index.GetAll(key, values);
    });
}

void BuildIndexes(const IndexSource& source, bool mustFind)
{
    HashTableStatistics statistics;
    for (const auto& builder :
         {CreateBinaryIndexBuilder(source), CreateHashTableIndexBuilder(source, statistics, Probing::Strict),
          CreateHashedHashTableIndexBuilder(source, statistics, Probing::Lenient)})
    {
        // A builder that fails or throws is passed over, and the next one still runs.
        Attempt([&] {
            if (builder->Build() == vyr::sOK)
                Search(*source.database, *builder->AcquireIndex(), mustFind);
        });
    }
}

// The header and bytes are taken by value, so the caller's copies stay unchanged. The container's
// own data serves as the index content, which need not hold any key; hence the search does not
// insist on finding them.
void UseAsIndex(const std::string& path, const IndexSource& source, DBHeader header, test::Bytes bytes)
{
    // Names the source's data as the parent, so that the file can pass for an index of that
    // database.
    header.parentChecksum = header.dataChecksum;
    for (const DataType type : {DataType::BinaryIndex, DataType::HashedHashTableIndex})
    {
        header.dataType = type;
        // Must follow the changes to the header, and precede its serialization.
        header.headerChecksum = CalculateHeaderChecksum(header);
        std::copy_n(SerializeHeader(header).begin(), DBHeader::kSize, bytes.begin());
        test::WriteFile(path, bytes);
        Attempt([&] {
            Search(*source.database,
                   *(type == DataType::BinaryIndex ? OpenBinaryIndex(source)
                                                   : OpenHashedHashTableIndex(source, Probing::Lenient)),
                   false);
        });
    }
}

void LookUp(const DatabasePtr& database, vyr::u16string_view folder)
{
    RootCertDb roots(nullptr);
    v21::CertDbV2 reputations(nullptr);
    roots.Retire();
    reputations.Retire();

    vyr::vector_t<vyr::ByteRange> certificates;
    v21::CertificateStatusRecord record;
    if (roots.Open(database, folder) == vyr::sOK)
        ForFirstKeys(*database, [&](vyr::ByteRange key) { roots.FindCertificates(key, certificates); });
    if (reputations.Open(database, folder, Probing::Lenient) == vyr::sOK)
        ForFirstKeys(*database, [&](vyr::ByteRange key) {
            reputations.FindByThumbprint(key, record);
            reputations.FindByPublicKey(key, record);
        });
}

void Run(test::Bytes bytes)
{
    // One folder serves all runs, and each run overwrites the same file.
    static const test::TempFolder folder;
    const std::string path = folder / "index";
    test::WriteFile(path, bytes);
    // The input is first opened exactly as it came, before any checksum is mended.
    DBObject(nullptr).Open(vyr::text::ToUtf16(path), DataType::Any, DatabaseClass::Any);
    // Parsing the header, and copying it back over the first bytes, both need this many.
    if (bytes.size() < DBHeader::kSize)
        return;

    DBHeader header = ParseHeader(bytes);
    // The data's range comes from header fields, so it is hashed only once the layout has been
    // checked against the real size.
    if (CheckLayout(nullptr, header, bytes.size()) == vyr::sOK)
        header.dataChecksum = CalculateSha256(ContainerImage{header, bytes}.Data());
    // Comes after the data checksum, which is itself part of the header.
    header.headerChecksum = CalculateHeaderChecksum(header);
    std::copy_n(SerializeHeader(header).begin(), DBHeader::kSize, bytes.begin());

    Attempt([&] {
        const auto database = std::make_shared<InMemoryDatabase>(nullptr, vyr::ToBytes(bytes), header.dbClass);
        const IndexSource source{vyr::text::ToUtf16(path), database, nullptr};
        // A hash table takes position 0 for an empty slot.
        BuildIndexes(source, header.dataBegin != 0);
        // Leaves its last file, marked as a hashed hash table, in the folder that LookUp is then
        // given.
        UseAsIndex(path, source, header, bytes);
        LookUp(database, vyr::text::ToUtf16(folder.Path()));
    });
}

} // namespace
} // namespace crypto::cdb2::internal

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    crypto::cdb2::internal::Run({data, data + size});
    return 0;
}
