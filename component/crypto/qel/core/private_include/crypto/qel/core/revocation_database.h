// Revocation databases, one for each trusted root, and the container in which they travel.
//
// These functions only read the formats and need no initialisation; QelValidateRevocationDatabase checks the signature
// of a database. Loaded objects hold copies, never change, and own the spans that they hand out.
#pragma once

#include <crypto/qel/core/library.h>
#include <crypto/qel/hash_algorithm.h>

namespace crypto::qel {

// A loaded database and a loaded container begin with these tags, and every function refuses a handle without its
// own with qelErrInvalidArgument.
inline constexpr std::uint32_t kQelRevocationDbTag = 0x57514C4E;        // 'WQLN'
inline constexpr std::uint32_t kQelRevocationContainerTag = 0x5956544D; // 'YVTM'

/// Whether `object` is a live handle of its kind.
template <class T>
bool QelIsTagged(const T* object) noexcept
{
    return object != nullptr && object->tag == T::kTag;
}

/// An object that is revoked for one signer.
struct QelRevokedPair
{
    QelHashAlgorithm hashAlgorithm = qelHashAlgorithmInvalid;
    ByteSpan hash;
    ByteSpan serialNumber;
};

QelResult QelRevocationLoadDb(ByteSpan blob, QelHandle<QelRevocationDb>& database) noexcept;
extern "C" QelResult QelRevocationFreeDb(QelRevocationDb* database) noexcept;
/// The hierarchy is the serial number of its root. Reads only the header; the span points into `blob`.
QelResult QelRevocationGetHierarchyId(ByteSpan blob, ByteSpan& hierarchy) noexcept;
QelResult QelRevocationGetDbInfo(const QelRevocationDb* database, ByteSpan& hierarchy,
                                 std::uint64_t& issueDate) noexcept;

// What is not listed, and an index beyond the end, give qelErrNotFound.
QelResult QelRevocationFindKey(const QelRevocationDb* database, ByteSpan serialNumber,
                               std::uint64_t& revokedSince) noexcept;
QelResult QelRevocationFindKeyPair(const QelRevocationDb* database, const QelRevokedPair& pair) noexcept;
QelResult QelRevocationGetKeyCount(const QelRevocationDb* database, std::uint64_t& count) noexcept;
QelResult QelRevocationGetKeyByIndex(const QelRevocationDb* database, std::uint64_t index, ByteSpan& serialNumber,
                                     std::uint64_t& revokedSince) noexcept;
QelResult QelRevocationGetKeyPairCount(const QelRevocationDb* database, std::uint64_t& count) noexcept;
QelResult QelRevocationGetKeyPairByIndex(const QelRevocationDb* database, std::uint64_t index,
                                         QelRevokedPair& pair) noexcept;

QelResult QelRevocationLoadContainer(ByteSpan data, QelHandle<QelRevocationDbContainer>& container) noexcept;
extern "C" QelResult QelRevocationFreeContainer(QelRevocationDbContainer* container) noexcept;
QelResult QelRevocationGetContainerVersion(const QelRevocationDbContainer* container, std::uint32_t& version) noexcept;
QelResult QelRevocationGetDatabaseCount(const QelRevocationDbContainer* container, std::uint32_t& count) noexcept;
/// An index beyond the end gives qelErrInvalidValue.
QelResult QelRevocationGetDatabase(const QelRevocationDbContainer* container, std::uint32_t index,
                                   ByteSpan& blob) noexcept;

// The same in the flat interface, which a caller may declare in C: data comes as a pointer and a 32-bit size, a range
// of bytes by pointer, and every result through a pointer. A null out-parameter gives qelErrInvalidArgument, as does a
// null pointer with a size; nothing is written unless the call succeeds.

/// A range of bytes, {pointer, length}.
struct QelSpan
{
    const std::uint8_t* data;
    std::size_t length;
};

/// An object that is revoked for one signer: the hash first, then the serial number.
struct QelRevokedPairRecord
{
    std::uint32_t hashAlgorithm;
    QelSpan hash;
    QelSpan serialNumber;
};

extern "C" QelResult QelRevocationLoadDb(const std::uint8_t* data, std::uint32_t size,
                                         QelRevocationDb** database) noexcept;
extern "C" QelResult QelRevocationGetHierarchyId(const std::uint8_t* data, std::uint32_t size,
                                                 QelSpan* hierarchy) noexcept;
extern "C" QelResult QelRevocationGetDbInfo(const QelRevocationDb* database, QelSpan* hierarchy,
                                            std::uint64_t* issueDate) noexcept;
extern "C" QelResult QelRevocationFindKey(const QelRevocationDb* database, const QelSpan* serialNumber,
                                          std::uint64_t* revokedSince) noexcept;
extern "C" QelResult QelRevocationFindKeyPair(const QelRevocationDb* database,
                                              const QelRevokedPairRecord* pair) noexcept;
extern "C" QelResult QelRevocationGetKeyCount(const QelRevocationDb* database, std::uint64_t* count) noexcept;
extern "C" QelResult QelRevocationGetKeyByIndex(const QelRevocationDb* database, std::uint64_t index,
                                                QelSpan* serialNumber, std::uint64_t* revokedSince) noexcept;
extern "C" QelResult QelRevocationGetKeyPairCount(const QelRevocationDb* database, std::uint64_t* count) noexcept;
extern "C" QelResult QelRevocationGetKeyPairByIndex(const QelRevocationDb* database, std::uint64_t index,
                                                    QelRevokedPairRecord* pair) noexcept;
extern "C" QelResult QelRevocationLoadContainer(const std::uint8_t* data, std::uint32_t size,
                                                QelRevocationDbContainer** container) noexcept;
extern "C" QelResult QelRevocationGetContainerVersion(const QelRevocationDbContainer* container,
                                                      std::uint32_t* version) noexcept;
extern "C" QelResult QelRevocationGetDatabaseCount(const QelRevocationDbContainer* container,
                                                   std::uint32_t* count) noexcept;
extern "C" QelResult QelRevocationGetDatabase(const QelRevocationDbContainer* container, std::uint32_t index,
                                              const std::uint8_t** blob, std::uint32_t* size) noexcept;

} // namespace crypto::qel
