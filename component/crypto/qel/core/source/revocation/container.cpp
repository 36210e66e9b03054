// The container: magic, version, length, table offset; then the table of {size, offset} and the databases.
#include <crypto/qel/core/revocation_database.h>

#include "field_reader.h"

namespace crypto::qel {

// Owns a copy of each database blob in table order, so an index given to QelRevocationGetDatabase
// is the position in the container's table. The blobs are kept as bytes and are not parsed here.
struct QelRevocationDbContainer : QelObject
{
    static constexpr std::uint32_t kTag = kQelRevocationContainerTag;

    /// First, so that a handle of another kind is told apart.
    std::uint32_t tag = kTag;
    QelVector<QelBytes> blobs;
};

namespace {

constexpr std::uint32_t kContainerMagic = kQelRevocationContainerTag;
// An entry is a size and an offset, 8 bytes, with no fields of its own before them; noFields below
// exists only because Next also hands those out.
constexpr std::size_t kEntrySize = 2 * sizeof(std::uint32_t);

} // namespace

void QelDeleter::operator()(QelRevocationDbContainer* container) const noexcept
{
    QelRevocationFreeContainer(container);
}

QelResult QelRevocationFreeContainer(QelRevocationDbContainer* container) noexcept
{
    if (!QelIsTagged(container))
        return qelErrInvalidArgument;
    delete container;
    return qelOk;
}

QelResult QelRevocationLoadContainer(ByteSpan data, QelHandle<QelRevocationDbContainer>& container) noexcept
{
    return CatchBadAlloc([&] {
        ByteSpan header;
        ItemTable table;
        QEL_TRY(ReadCommonHeader(data, kContainerMagic, header));
        QEL_TRY(table.Open(data, header, kEntrySize));

        // Filled through a local handle: a bad entry returns early, frees what was loaded so far
        // and leaves the caller's container untouched.
        QelHandle<QelRevocationDbContainer> loaded(new QelRevocationDbContainer);
        while (!table.AtEnd())
        {
            ByteSpan noFields;
            ByteSpan blob;
            QEL_TRY(table.Next(noFields, blob));
            // The copy lets the caller release data once loading is done.
            loaded->blobs.push_back(CopyBytes(blob));
        }
        container = std::move(loaded);
        return qelOk;
    });
}

QelResult QelRevocationGetContainerVersion(const QelRevocationDbContainer* container, std::uint32_t& version) noexcept
{
    if (!QelIsTagged(container))
        return qelErrInvalidArgument;
    // The answer is the format constant, not a value kept from the loaded header.
    version = kRevocationFormatVersion;
    return qelOk;
}

QelResult QelRevocationGetDatabaseCount(const QelRevocationDbContainer* container, std::uint32_t& count) noexcept
{
    if (!QelIsTagged(container))
        return qelErrInvalidArgument;
    count = static_cast<std::uint32_t>(container->blobs.size());
    return qelOk;
}

QelResult QelRevocationGetDatabase(const QelRevocationDbContainer* container, std::uint32_t index,
                                   ByteSpan& blob) noexcept
{
    if (!QelIsTagged(container))
        return qelErrInvalidArgument;
    if (index >= container->blobs.size())
        return qelErrInvalidValue;
    // A view into the container's own copy, which ends when the container is freed.
    blob = container->blobs[index];
    return qelOk;
}

} // namespace crypto::qel
