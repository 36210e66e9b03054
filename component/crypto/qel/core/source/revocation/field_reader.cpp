#include "field_reader.h"

#include <algorithm>

namespace crypto::qel {
namespace {

QelResult Expect(ByteSpan& cursor, std::uint32_t expected)
{
    std::uint32_t value = 0;
    QEL_TRY(ReadFields(cursor, value));
    return value == expected ? qelOk : qelErrInvalidFormat;
}

} // namespace

QelResult ReadCommonHeader(ByteSpan& data, std::uint32_t magic, ByteSpan& cursor)
{
    if (data.empty() || !HaveData(data))
        return qelErrInvalidArgument;
    cursor = data;
    std::uint32_t length = 0;
    QEL_TRY(Expect(cursor, magic));
    QEL_TRY(Expect(cursor, kRevocationFormatVersion));
    QEL_TRY(ReadFields(cursor, length));
    if (length > data.size())
        return qelErrInvalidArgument;

    const std::size_t position = data.size() - cursor.size();
    data = data.first(length);
    cursor = data.subspan(std::min(position, data.size()));
    return qelOk;
}

QelResult ItemTable::Open(ByteSpan data, ByteSpan header, std::size_t entrySize)
{
    std::uint32_t offset = 0;
    QEL_TRY(ReadFields(header, offset));
    if (offset < data.size() - header.size())
        return qelErrInvalidArgument;

    ByteSpan table = data.subspan(std::min<std::size_t>(offset, data.size()));
    std::uint32_t count = 0;
    QEL_TRY(ReadFields(table, count));
    if (count > table.size() / entrySize)
        return qelErrInvalidArgument;

    data_ = data;
    entries_ = table.take(count * entrySize);
    entrySize_ = entrySize;
    usedEnd_ = data.size() - table.size();
    return qelOk;
}

QelResult ItemTable::Next(ByteSpan& leadingFields, ByteSpan& item)
{
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
    leadingFields = entries_.take(entrySize_ - sizeof(size) - sizeof(offset));
    QEL_TRY(ReadFields(entries_, size, offset));
    if (offset < usedEnd_ || !data_.contains(offset, size))
        return qelErrInvalidArgument;
    item = data_.subspan(offset, size);
    usedEnd_ = std::uint64_t{offset} + size;
    return qelOk;
}

} // namespace crypto::qel
