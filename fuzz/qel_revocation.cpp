// Loads the input as a container of qel revocation databases, and looks up what each database lists.
#include <crypto/qel/core/revocation_database.h>

using namespace crypto::qel;

namespace {

/// A group of empty records can claim billions of them.
constexpr uint64_t kMaxLookups = 64;

void LookInto(ByteSpan blob)
{
    QelHandle<QelRevocationDb> database;
    if (QelRevocationLoadDb(blob, database) != qelOk)
        return;

    for (uint64_t index = 0; index < kMaxLookups; ++index)
    {
        ByteSpan serialNumber;
        uint64_t revokedSince = 0;
        QelRevokedPair pair;
        if (QelRevocationGetKeyByIndex(database.get(), index, serialNumber, revokedSince) == qelOk)
            QelRevocationFindKey(database.get(), serialNumber, revokedSince);
        if (QelRevocationGetKeyPairByIndex(database.get(), index, pair) == qelOk)
            QelRevocationFindKeyPair(database.get(), pair);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QelHandle<QelRevocationDbContainer> container;
    QelRevocationLoadContainer({data, size}, container);
    ByteSpan blob;
    for (uint32_t index = 0; QelRevocationGetDatabase(container.get(), index, blob) == qelOk; ++index)
        LookInto(blob);
    return 0;
}
