// The revocation functions of the flat interface, over those that take spans and references.
#include <crypto/qel/core/revocation_database.h>

#include "entry.h"

#include <tuple>

namespace crypto::qel {
namespace {

/// The bytes that a pointer and a size give, when they give any: a size with a null pointer gives none.
bool TakeBytes(const std::uint8_t* data, std::size_t size, ByteSpan& bytes)
{
    if (data == nullptr && size != 0)
        return false;
    bytes = data == nullptr ? ByteSpan() : ByteSpan(data, size);
    return true;
}

QelSpan ToFlat(ByteSpan bytes)
{
    return {bytes.data(), bytes.size()};
}

QelRevokedPairRecord ToFlat(const QelRevokedPair& pair)
{
    return {static_cast<std::uint32_t>(pair.hashAlgorithm), ToFlat(pair.hash), ToFlat(pair.serialNumber)};
}

/// Runs `work`, which writes into its own copies of the results; they reach the caller's `outs` only on success.
template <class Work, class... Outs>
QelResult WriteOnSuccess(Work work, Outs*... outs)
{
    if ((!outs || ...))
        return qelErrInvalidArgument;
    std::tuple<Outs...> results{};
    const QelResult result = std::apply(work, results);
    if (result >= 0)
        std::tie(*outs...) = results;
    return result;
}

/// Loads a database or a container; `load` is the function over spans and handles.
template <class T, class Load>
QelResult LoadFlat(const std::uint8_t* data, std::uint32_t size, T** loaded, Load load)
{
    ByteSpan bytes;
    if (loaded == nullptr || !TakeBytes(data, size, bytes))
        return qelErrInvalidArgument;
    QelHandle<T> handle;
    const QelResult result = load(bytes, handle);
    if (result >= 0)
        *loaded = handle.release();
    return result;
}

} // namespace

QelResult QelRevocationLoadDb(const std::uint8_t* data, std::uint32_t size, QelRevocationDb** database) noexcept
{
    return LoadFlat(data, size, database, [](ByteSpan bytes, QelHandle<QelRevocationDb>& handle) {
        return QelRevocationLoadDb(bytes, handle);
    });
}

QelResult QelRevocationGetHierarchyId(const std::uint8_t* data, std::uint32_t size, QelSpan* hierarchy) noexcept
{
    ByteSpan blob;
    if (!TakeBytes(data, size, blob))
        return qelErrInvalidArgument;
    return WriteOnSuccess(
        [&](QelSpan& out) {
            ByteSpan identifier;
            QEL_TRY(QelRevocationGetHierarchyId(blob, identifier));
            out = ToFlat(identifier);
            return qelOk;
        },
        hierarchy);
}

QelResult QelRevocationGetDbInfo(const QelRevocationDb* database, QelSpan* hierarchy, std::uint64_t* issueDate) noexcept
{
    return WriteOnSuccess(
        [&](QelSpan& identifier, std::uint64_t& issued) {
            ByteSpan bytes;
            QEL_TRY(QelRevocationGetDbInfo(database, bytes, issued));
            identifier = ToFlat(bytes);
            return qelOk;
        },
        hierarchy, issueDate);
}

QelResult QelRevocationFindKey(const QelRevocationDb* database, const QelSpan* serialNumber,
                               std::uint64_t* revokedSince) noexcept
{
    ByteSpan key;
    if (serialNumber == nullptr || !TakeBytes(serialNumber->data, serialNumber->length, key))
        return qelErrInvalidArgument;
    return WriteOnSuccess([&](std::uint64_t& since) { return QelRevocationFindKey(database, key, since); },
                          revokedSince);
}

QelResult QelRevocationFindKeyPair(const QelRevocationDb* database, const QelRevokedPairRecord* pair) noexcept
{
    QelRevokedPair query;
    if (pair == nullptr || !TakeBytes(pair->hash.data, pair->hash.length, query.hash) ||
        !TakeBytes(pair->serialNumber.data, pair->serialNumber.length, query.serialNumber))
        return qelErrInvalidArgument;
    query.hashAlgorithm = static_cast<QelHashAlgorithm>(pair->hashAlgorithm);
    return QelRevocationFindKeyPair(database, query);
}

QelResult QelRevocationGetKeyCount(const QelRevocationDb* database, std::uint64_t* count) noexcept
{
    return WriteOnSuccess([&](std::uint64_t& keys) { return QelRevocationGetKeyCount(database, keys); }, count);
}

QelResult QelRevocationGetKeyByIndex(const QelRevocationDb* database, std::uint64_t index, QelSpan* serialNumber,
                                     std::uint64_t* revokedSince) noexcept
{
    return WriteOnSuccess(
        [&](QelSpan& key, std::uint64_t& since) {
            ByteSpan bytes;
            QEL_TRY(QelRevocationGetKeyByIndex(database, index, bytes, since));
            key = ToFlat(bytes);
            return qelOk;
        },
        serialNumber, revokedSince);
}

QelResult QelRevocationGetKeyPairCount(const QelRevocationDb* database, std::uint64_t* count) noexcept
{
    return WriteOnSuccess([&](std::uint64_t& pairs) { return QelRevocationGetKeyPairCount(database, pairs); }, count);
}

QelResult QelRevocationGetKeyPairByIndex(const QelRevocationDb* database, std::uint64_t index,
                                         QelRevokedPairRecord* pair) noexcept
{
    return WriteOnSuccess(
        [&](QelRevokedPairRecord& record) {
            QelRevokedPair found;
            QEL_TRY(QelRevocationGetKeyPairByIndex(database, index, found));
            record = ToFlat(found);
            return qelOk;
        },
        pair);
}

QelResult QelRevocationLoadContainer(const std::uint8_t* data, std::uint32_t size,
                                     QelRevocationDbContainer** container) noexcept
{
    return LoadFlat(data, size, container, [](ByteSpan bytes, QelHandle<QelRevocationDbContainer>& handle) {
        return QelRevocationLoadContainer(bytes, handle);
    });
}

QelResult QelRevocationGetContainerVersion(const QelRevocationDbContainer* container, std::uint32_t* version) noexcept
{
    return WriteOnSuccess([&](std::uint32_t& value) { return QelRevocationGetContainerVersion(container, value); },
                          version);
}

QelResult QelRevocationGetDatabaseCount(const QelRevocationDbContainer* container, std::uint32_t* count) noexcept
{
    return WriteOnSuccess([&](std::uint32_t& value) { return QelRevocationGetDatabaseCount(container, value); }, count);
}

QelResult QelRevocationGetDatabase(const QelRevocationDbContainer* container, std::uint32_t index,
                                   const std::uint8_t** blob, std::uint32_t* size) noexcept
{
    return WriteOnSuccess(
        [&](const std::uint8_t*& data, std::uint32_t& length) {
            ByteSpan bytes;
            QEL_TRY(QelRevocationGetDatabase(container, index, bytes));
            data = bytes.data();
            // A blob lies within a container of a 32-bit size.
            length = static_cast<std::uint32_t>(bytes.size());
            return qelOk;
        },
        blob, size);
}

} // namespace crypto::qel
