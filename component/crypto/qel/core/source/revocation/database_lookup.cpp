#include "database.h"
#include "entry.h"

#include <algorithm>
#include <optional>
#include <tuple>

namespace crypto::qel {
namespace {

RevocationRecord GetRecord(const RecordGroup& group, std::uint64_t index)
{
    ByteSpan bytes = ByteSpan(group.records).subspan(index * group.RecordSize(), group.RecordSize());
    const ByteSpan hash = bytes.take(group.shape.hashLength);
    const ByteSpan serialNumber = bytes.take(group.shape.serialLength);
    return {{static_cast<QelHashAlgorithm>(group.shape.hashAlgorithm), hash, serialNumber}, bytes};
}

std::optional<RevocationRecord> FindRecord(const RevocationSection& section, const QelRevokedPair& key)
{
    const RecordShape shape{static_cast<std::uint32_t>(key.hashAlgorithm), key.hash.size(), key.serialNumber.size()};
    const auto group =
        std::find_if(section.begin(), section.end(), [&](const RecordGroup& next) { return next.shape >= shape; });
    if (group == section.end() || group->shape != shape)
        return std::nullopt;

    for (std::uint32_t index = 0; index < group->count; ++index)
    {
        const RevocationRecord record = GetRecord(*group, index);
        const auto order = std::tie(key.hash, key.serialNumber) <=> std::tie(record.key.hash, record.key.serialNumber);
        if (std::is_lteq(order))
            return std::is_eq(order) ? std::optional(record) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<RevocationRecord> GetRecordByIndex(const RevocationSection& section, std::uint64_t index)
{
    for (const RecordGroup& group : section)
    {
        if (index < group.count)
            return GetRecord(group, index);
        index -= group.count;
    }
    return std::nullopt;
}

QelResult CountRecords(const QelRevocationDb* database, RevocationSection QelRevocationDb::*section,
                       std::uint64_t& count)
{
    if (!QelIsTagged(database))
        return qelErrInvalidArgument;
    count = 0;
    for (const RecordGroup& group : database->*section)
        count += group.count;
    return qelOk;
}

} // namespace

QelResult QelRevocationGetDbInfo(const QelRevocationDb* database, ByteSpan& hierarchy,
                                 std::uint64_t& issueDate) noexcept
{
    if (!QelIsTagged(database))
        return qelErrInvalidArgument;
    hierarchy = database->hierarchy;
    issueDate = database->issueDate;
    return qelOk;
}

QelResult QelRevocationFindKey(const QelRevocationDb* database, ByteSpan serialNumber,
                               std::uint64_t& revokedSince) noexcept
{
    if (!QelIsTagged(database) || serialNumber.empty() || !HaveData(serialNumber))
        return qelErrInvalidArgument;
    const std::optional<RevocationRecord> record = FindRecord(database->certificates, {.serialNumber = serialNumber});
    if (!record)
        return qelErrNotFound;
    revokedSince = vyr::LoadLe<std::uint64_t>(record->value);
    return qelOk;
}

QelResult QelRevocationFindKeyPair(const QelRevocationDb* database, const QelRevokedPair& pair) noexcept
{
    if (!QelIsTagged(database) || pair.hash.empty() || pair.serialNumber.empty() ||
        !HaveData(pair.hash, pair.serialNumber))
        return qelErrInvalidArgument;
    return FindRecord(database->pairs, pair) ? qelOk : qelErrNotFound;
}

QelResult QelRevocationGetKeyCount(const QelRevocationDb* database, std::uint64_t& count) noexcept
{
    return CountRecords(database, &QelRevocationDb::certificates, count);
}

QelResult QelRevocationGetKeyByIndex(const QelRevocationDb* database, std::uint64_t index, ByteSpan& serialNumber,
                                     std::uint64_t& revokedSince) noexcept
{
    if (!QelIsTagged(database))
        return qelErrInvalidArgument;
    const std::optional<RevocationRecord> record = GetRecordByIndex(database->certificates, index);
    if (!record)
        return qelErrNotFound;
    serialNumber = record->key.serialNumber;
    revokedSince = vyr::LoadLe<std::uint64_t>(record->value);
    return qelOk;
}

QelResult QelRevocationGetKeyPairCount(const QelRevocationDb* database, std::uint64_t& count) noexcept
{
    return CountRecords(database, &QelRevocationDb::pairs, count);
}

QelResult QelRevocationGetKeyPairByIndex(const QelRevocationDb* database, std::uint64_t index,
                                         QelRevokedPair& pair) noexcept
{
    if (!QelIsTagged(database))
        return qelErrInvalidArgument;
    const std::optional<RevocationRecord> record = GetRecordByIndex(database->pairs, index);
    if (!record)
        return qelErrNotFound;
    pair = record->key;
    return qelOk;
}

} // namespace crypto::qel
