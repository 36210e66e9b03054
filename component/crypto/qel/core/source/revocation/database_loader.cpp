// The database: magic, version, length, identifier length, a right-aligned identifier field, issue date, table offset;
// then the table of {type, size, offset} and the sections. A section is its type, a counted list of group descriptors,
// and the records that they point at.
#include "database.h"
#include "field_reader.h"

namespace crypto::qel {
namespace {

constexpr std::uint32_t kDatabaseMagic = 0x57514C4E; // 'WQLN'
constexpr std::size_t kIdentifierFieldSize = 64;
constexpr std::size_t kSectionEntrySize = 3 * sizeof(std::uint32_t);

constexpr std::uint32_t kCertificatesSection = 1;
constexpr std::uint32_t kPairsSection = 2;
constexpr std::size_t kCertificatesDescriptorSize = 3 * sizeof(std::uint32_t);
constexpr std::size_t kPairsDescriptorSize = 5 * sizeof(std::uint32_t);

QelResult ReadHierarchy(ByteSpan& blob, ByteSpan& cursor, ByteSpan& hierarchy)
{
    std::uint32_t length = 0;
    QEL_TRY(ReadCommonHeader(blob, kDatabaseMagic, cursor));
    QEL_TRY(ReadFields(cursor, length));
    if (length > kIdentifierFieldSize)
        return qelErrInvalidArgument;
    if (cursor.size() < kIdentifierFieldSize)
        return qelErrNotEnough;
    hierarchy = cursor.take(kIdentifierFieldSize).last(length);
    return qelOk;
}

QelResult ReadDescriptor(ByteSpan& cursor, std::uint32_t type, RecordGroup& group, std::uint32_t& recordsOffset)
{
    std::uint32_t hashLength = 0;
    std::uint32_t serialLength = 0;
    if (type == kPairsSection)
        QEL_TRY(ReadFields(cursor, group.shape.hashAlgorithm, hashLength));
    else
        group.valueLength = sizeof(std::uint64_t);
    QEL_TRY(ReadFields(cursor, serialLength, group.count, recordsOffset));
    group.shape.hashLength = hashLength;
    group.shape.serialLength = serialLength;
    return group.RecordSize() <= UINT32_MAX ? qelOk : qelErrInvalidFormat;
}

QelResult ReadSection(ByteSpan bytes, std::uint32_t type, RevocationSection& section)
{
    ByteSpan cursor = bytes;
    std::uint32_t declaredType = 0;
    std::uint32_t groupCount = 0;
    QEL_TRY(ReadFields(cursor, declaredType));
    if (declaredType != type)
        return qelErrInvalidFormat;
    QEL_TRY(ReadFields(cursor, groupCount));
    if (groupCount > cursor.size() / (type == kPairsSection ? kPairsDescriptorSize : kCertificatesDescriptorSize))
        return qelErrInvalidFormat;

    // Groups can point at the same records, and each gets a copy: together they may not outgrow the section.
    std::uint64_t room = bytes.size();
    section.resize(groupCount);
    for (RecordGroup& group : section)
    {
        std::uint32_t offset = 0;
        QEL_TRY(ReadDescriptor(cursor, type, group, offset));
        const std::uint64_t size = group.RecordSize() * group.count;
        if (!bytes.contains(offset, size) || size > room)
            return qelErrInvalidFormat;
        room -= size;
        group.records = CopyBytes(bytes.subspan(offset, size));
    }
    return qelOk;
}

/// Every section of a known type must be sound, but only one that comes before all of its own and higher types is used.
QelResult ReadSections(ItemTable& table, QelRevocationDb& database)
{
    std::uint32_t highestType = 0;
    while (!table.AtEnd())
    {
        ByteSpan typeField;
        ByteSpan bytes;
        QEL_TRY(table.Next(typeField, bytes));
        const auto type = vyr::LoadLe<std::uint32_t>(typeField);
        if (type != kCertificatesSection && type != kPairsSection)
            continue;

        RevocationSection section;
        QEL_TRY(ReadSection(bytes, type, section));
        if (type > highestType)
        {
            highestType = type;
            (type == kPairsSection ? database.pairs : database.certificates) = std::move(section);
        }
    }
    return qelOk;
}

} // namespace

void QelDeleter::operator()(QelRevocationDb* database) const noexcept
{
    QelRevocationFreeDb(database);
}

QelResult QelRevocationFreeDb(QelRevocationDb* database) noexcept
{
    if (!QelIsTagged(database))
        return qelErrInvalidArgument;
    delete database;
    return qelOk;
}

QelResult QelRevocationGetHierarchyId(ByteSpan blob, ByteSpan& hierarchy) noexcept
{
    ByteSpan cursor;
    return ReadHierarchy(blob, cursor, hierarchy);
}

QelResult QelRevocationLoadDb(ByteSpan blob, QelHandle<QelRevocationDb>& database) noexcept
{
    return CatchBadAlloc([&] {
        QelHandle<QelRevocationDb> loaded(new QelRevocationDb);
        ByteSpan header;
        ByteSpan hierarchy;
        QEL_TRY(ReadHierarchy(blob, header, hierarchy));
        loaded->hierarchy = CopyBytes(hierarchy);
        QEL_TRY(ReadFields(header, loaded->issueDate));

        ItemTable table;
        QEL_TRY(table.Open(blob, header, kSectionEntrySize));
        QEL_TRY(ReadSections(table, *loaded));
        database = std::move(loaded);
        return qelOk;
    });
}

} // namespace crypto::qel
