/* Calls the frame and the revocation functions of the installed core library as the interface gives them, declared
 * here: pointers and 32-bit lengths in, byte ranges by pointer, every result through a pointer, -3 for a null
 * out-parameter and nothing written on failure. The revocation database and container are written here field by field.
 * Exits with 0 when all holds. */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

typedef struct
{
    const uint8_t* data;
    size_t length;
} ByteSpan;

/* Passed to the library by address, so the order and width of the fields are part of the
   interface. With 8-byte pointers, four bytes of padding follow hashAlgorithm and the record takes
   40 bytes. */
typedef struct
{
    uint32_t hashAlgorithm;
    ByteSpan hash;
    ByteSpan serialNumber;
} RevokedPair;

typedef struct QelRevocationDb QelRevocationDb;
typedef struct QelRevocationDbContainer QelRevocationDbContainer;

int32_t QelInitializeLibrary(void);
int32_t QelUninitializeLibrary(void);
int32_t QelIsLibraryInitialized(void);
void* QelMalloc(uint32_t size);
void QelFree(void* block);
int32_t QelAtomicLoad(int32_t* counter);
int32_t QelAtomicIncrement(int32_t* counter);
int32_t QelAtomicDecrement(int32_t* counter);

int32_t QelRevocationLoadDb(const uint8_t* data, uint32_t size, QelRevocationDb** database);
int32_t QelRevocationFreeDb(QelRevocationDb* database);
int32_t QelRevocationGetHierarchyId(const uint8_t* data, uint32_t size, ByteSpan* hierarchy);
int32_t QelRevocationGetDbInfo(const QelRevocationDb* database, ByteSpan* hierarchy, uint64_t* issueDate);
int32_t QelRevocationFindKey(const QelRevocationDb* database, const ByteSpan* serialNumber, uint64_t* revokedSince);
int32_t QelRevocationFindKeyPair(const QelRevocationDb* database, const RevokedPair* pair);
int32_t QelRevocationGetKeyCount(const QelRevocationDb* database, uint64_t* count);
int32_t QelRevocationGetKeyByIndex(const QelRevocationDb* database, uint64_t index, ByteSpan* serialNumber,
                                   uint64_t* revokedSince);
int32_t QelRevocationGetKeyPairCount(const QelRevocationDb* database, uint64_t* count);
int32_t QelRevocationGetKeyPairByIndex(const QelRevocationDb* database, uint64_t index, RevokedPair* pair);
int32_t QelRevocationLoadContainer(const uint8_t* data, uint32_t size, QelRevocationDbContainer** container);
int32_t QelRevocationFreeContainer(QelRevocationDbContainer* container);
int32_t QelRevocationGetContainerVersion(const QelRevocationDbContainer* container, uint32_t* version);
int32_t QelRevocationGetDatabaseCount(const QelRevocationDbContainer* container, uint32_t* count);
int32_t QelRevocationGetDatabase(const QelRevocationDbContainer* container, uint32_t index, const uint8_t** blob,
                                 uint32_t* size);

/* Counts failed checks for the exit code. Its address also serves Database as a recognisable
   non-null pointer. */
static int failures = 0;

/* A failed check is printed and counted but does not stop the run, so a caller that needs the
   result afterwards, such as a loaded handle, has to test it and return by itself. */
static void Expect(int holds, const char* what)
{
    if (!holds)
    {
        fprintf(stderr, "core_frame: %s\n", what);
        ++failures;
    }
}

/* Stores the low byte first whatever the host's byte order, and at any alignment: kDatabase, 148
   or 0x94, becomes 94 00 00 00. The multiplication binds before the shift, so byte i takes bits 8i
   to 8i + 7. */
static void Put32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = (uint8_t)(value >> 8 * i);
}

static void Put64(uint8_t* at, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        at[i] = (uint8_t)(value >> 8 * i);
}

/* Sizes in bytes, also used as offsets. kTable is 16, a count and one 12-byte entry. kSection is
   40, of which the last 20 are two records of a 2-byte key and an 8-byte time. So kDatabase is 92
   + 16 + 40 = 148 and kContainer is 28 + 148 = 176. */
enum
{
    kHeader = 92,
    kTable = 4 + 12,
    kSection = 8 + 12 + 2 * (2 + 8),
    kDatabase = kHeader + kTable + kSection,
    kContainer = 16 + 4 + 8 + kDatabase,
};
static const uint8_t kIdentifier[] = {0x0a, 0x0b, 0x0c};
static const uint8_t kFirstKey[] = {0x01, 0x02};
/* Shares its first byte with kFirstKey, so a lookup has to compare past that byte to tell the two
   apart. */
static const uint8_t kSecondKey[] = {0x01, 0x07};
static const uint64_t kIssued = 133000000000000000ULL;
static const uint64_t kRevokedSince = 132000000000000000ULL;

/* A database of one hierarchy with a section of revoked certificates: one group of two 2-byte serial numbers. */
static void WriteDatabase(uint8_t* blob)
{
    memset(blob, 0, kDatabase);
    memcpy(blob, "NLQW", 4);
    Put32(blob + 4, 0x00010000);
    Put32(blob + 8, kDatabase);
    Put32(blob + 12, sizeof(kIdentifier));
    /* The identifier is set against the end of its 64-byte field: 16 + 64 - 3 puts it at 77, and
       the bytes before it stay zero from the memset. */
    memcpy(blob + 16 + 64 - sizeof(kIdentifier), kIdentifier, sizeof(kIdentifier));
    Put64(blob + 80, kIssued);
    Put32(blob + 88, kHeader);
    Put32(blob + kHeader, 1);
    Put32(blob + kHeader + 4, 1);
    Put32(blob + kHeader + 8, kSection);
    /* The section's offset counts from the start of the database: 92 + 16 = 108. */
    Put32(blob + kHeader + 12, kHeader + kTable);
    uint8_t* section = blob + kHeader + kTable;
    Put32(section, 1);
    Put32(section + 4, 1);
    Put32(section + 8, sizeof(kFirstKey));
    Put32(section + 12, 2);
    /* This offset counts from the section's start instead. The records begin at 20 and take 2 + 8
       bytes each, so the second lies at 30 and ends at 40, which is kSection. */
    Put32(section + 16, 20);
    memcpy(section + 20, kFirstKey, 2);
    Put64(section + 22, kRevokedSince);
    memcpy(section + 30, kSecondKey, 2);
    Put64(section + 32, kRevokedSince + 1);
}

/* Has to run before anything else initialises the library, since the first check relies on a count
   of zero. It leaves the count at zero again, so the database and container checks run without an
   initialisation in force. */
static void Frame(void)
{
    Expect(QelUninitializeLibrary() == -2, "an uninitialisation without initialisation is refused");
    Expect(QelIsLibraryInitialized() == 0, "not initialised at first");
    /* Initialisations are counted: two here, so the first uninitialisation below leaves the
       library initialised and only the second ends it. */
    Expect(QelInitializeLibrary() == 0 && QelInitializeLibrary() == 0, "two initialisations");
    Expect(QelUninitializeLibrary() == 0 && QelIsLibraryInitialized() == 1, "one initialisation is left");
    Expect(QelUninitializeLibrary() == 0 && QelIsLibraryInitialized() == 0, "none is left");

    int32_t counter = 0;
    Expect(QelAtomicIncrement(&counter) == 1 && QelAtomicLoad(&counter) == 1, "the count after an increment");
    Expect(QelAtomicDecrement(&counter) == 0 && QelAtomicDecrement(&counter) == -1, "the count after decrements");

    Expect(QelMalloc(0) == NULL, "no memory for no bytes");
    void* block = QelMalloc(16);
    Expect(block != NULL, "16 bytes");
    QelFree(block);
    QelFree(NULL);
}

static void Database(const uint8_t* blob)
{
    /* The starting value is only compared, never followed. A null start could not show whether a
       failed load had written null. */
    QelRevocationDb* database = (QelRevocationDb*)&failures;
    QelRevocationDb* const untouched = database;
    Expect(QelRevocationLoadDb(blob, kDatabase, NULL) == -3, "a null database pointer is refused");
    Expect(QelRevocationLoadDb(NULL, kDatabase, &database) == -3, "a size without data is refused");
    Expect(QelRevocationLoadDb(blob, 0, &database) == -3, "no data is refused");
    /* The header still states 148 bytes while only 92 are offered. */
    Expect(QelRevocationLoadDb(blob, kHeader, &database) == -3, "a database longer than its data is refused");
    Expect(database == untouched, "a failed load writes no database");

    ByteSpan hierarchy = {NULL, 0};
    Expect(QelRevocationGetHierarchyId(blob, kDatabase, NULL) == -3, "a null identifier pointer is refused");
    /* The null check holds only while no call has filled hierarchy, so it must stay ahead of the
       successful call. */
    Expect(QelRevocationGetHierarchyId(blob, 0, &hierarchy) == -3 && hierarchy.data == NULL, "no data is refused");
    Expect(QelRevocationGetHierarchyId(NULL, kDatabase, &hierarchy) == -3, "a size without data is refused");
    /* Expected at blob + 77: no copy is made, so the span is good only as long as the caller's
       data. */
    Expect(QelRevocationGetHierarchyId(blob, kDatabase, &hierarchy) == 0 &&
               hierarchy.data == blob + 16 + 64 - sizeof(kIdentifier) && hierarchy.length == sizeof(kIdentifier),
           "the identifier lies in the caller's data");

    /* Everything below needs a real handle, so a failed load ends the function instead of passing
       the marker address on. */
    if (QelRevocationLoadDb(blob, kDatabase, &database) != 0 || database == untouched)
    {
        Expect(0, "the database loads");
        return;
    }
    uint64_t issued = 0;
    Expect(QelRevocationGetDbInfo(database, NULL, &issued) == -3, "a null identifier is refused");
    Expect(QelRevocationGetDbInfo(database, &hierarchy, NULL) == -3, "a null issue date is refused");
    Expect(QelRevocationGetDbInfo(NULL, &hierarchy, &issued) == -3, "a null database is refused");
    /* Unlike QelRevocationGetHierarchyId, this must not give blob + 77: the bytes are equal but
       lie in the database's own memory. */
    Expect(QelRevocationGetDbInfo(database, &hierarchy, &issued) == 0 && issued == kIssued &&
               hierarchy.length == sizeof(kIdentifier) && memcmp(hierarchy.data, kIdentifier, 3) == 0 &&
               hierarchy.data != blob + 16 + 64 - sizeof(kIdentifier),
           "the database holds a copy of its identifier and its issue date");

    /* A marker that neither listed key has as its time. The failed lookup must leave it at 7, so
       that check comes before the successful ones. */
    uint64_t since = 7;
    const ByteSpan first = {kFirstKey, sizeof(kFirstKey)};
    const ByteSpan second = {kSecondKey, sizeof(kSecondKey)};
    /* Two bytes long like the listed keys, so its content and not its length decides. */
    const ByteSpan unlisted = {kIdentifier, 2};
    const ByteSpan dataless = {NULL, 2};
    Expect(QelRevocationFindKey(database, &first, NULL) == -3, "a null time is refused");
    Expect(QelRevocationFindKey(database, NULL, &since) == -3, "a null key is refused");
    Expect(QelRevocationFindKey(database, &dataless, &since) == -3, "a key length without data is refused");
    Expect(QelRevocationFindKey(database, &unlisted, &since) == -11 && since == 7, "an unlisted key is not found");
    Expect(QelRevocationFindKey(database, &first, &since) == 0 && since == kRevokedSince, "the first key");
    Expect(QelRevocationFindKey(database, &second, &since) == 0 && since == kRevokedSince + 1, "the second key");

    uint64_t count = 0;
    ByteSpan key = {NULL, 0};
    Expect(QelRevocationGetKeyCount(database, NULL) == -3, "a null count is refused");
    Expect(QelRevocationGetKeyCount(database, &count) == 0 && count == 2, "two keys");
    Expect(QelRevocationGetKeyByIndex(database, 1, NULL, &since) == -3, "a null key is refused");
    Expect(QelRevocationGetKeyByIndex(database, 1, &key, &since) == 0 && key.length == 2 &&
               memcmp(key.data, kSecondKey, 2) == 0 && since == kRevokedSince + 1,
           "the key at index 1");
    Expect(QelRevocationGetKeyByIndex(database, 2, &key, &since) == -11, "no key at index 2");

    const RevokedPair pair = {1, first, second};
    RevokedPair found = {0, {NULL, 0}, {NULL, 0}};
    Expect(QelRevocationFindKeyPair(database, NULL) == -3, "a null pair is refused");
    Expect(QelRevocationFindKeyPair(database, &pair) == -11, "no pair without a section of pairs");
    Expect(QelRevocationGetKeyPairCount(database, NULL) == -3, "a null pair count is refused");
    /* count still holds 2 from the keys, so reading 0 shows that the call wrote it. */
    Expect(QelRevocationGetKeyPairCount(database, &count) == 0 && count == 0, "no pairs");
    Expect(QelRevocationGetKeyPairByIndex(database, 0, NULL) == -3, "a null pair record is refused");
    Expect(QelRevocationGetKeyPairByIndex(database, 0, &found) == -11 && found.hash.data == NULL, "no pair at 0");

    /* The kind of handle is checked at run time, and the refused call must leave the database
       intact, because the next line frees it. */
    Expect(QelRevocationFreeContainer((QelRevocationDbContainer*)database) == -3, "a database is no container");
    Expect(QelRevocationFreeDb(database) == 0, "the database is freed");
    Expect(QelRevocationFreeDb(NULL) == -3, "a null database is not freed");
}

/* Wraps the finished database without changing it. The database's inner offsets count from its own
   start, so they stay right when it is placed at 16 + 4 + 8 = 28. */
static void Container(const uint8_t* blob)
{
    uint8_t data[kContainer];
    memset(data, 0, sizeof(data));
    memcpy(data, "MTVY", 4);
    Put32(data + 4, 0x00010000);
    Put32(data + 8, kContainer);
    Put32(data + 12, 16);
    Put32(data + 16, 1);
    Put32(data + 20, kDatabase);
    Put32(data + 24, 28);
    memcpy(data + 28, blob, kDatabase);

    QelRevocationDbContainer* container = NULL;
    Expect(QelRevocationLoadContainer(data, kContainer, NULL) == -3, "a null container pointer is refused");
    if (QelRevocationLoadContainer(data, kContainer, &container) != 0 || container == NULL)
    {
        Expect(0, "the container loads");
        return;
    }
    uint32_t value = 9;
    Expect(QelRevocationGetContainerVersion(container, NULL) == -3, "a null version is refused");
    Expect(QelRevocationGetContainerVersion(container, &value) == 0 && value == 0x00010000, "the version");
    Expect(QelRevocationGetDatabaseCount(container, NULL) == -3, "a null count is refused");
    Expect(QelRevocationGetDatabaseCount(container, &value) == 0 && value == 1, "one database");
    const uint8_t* database = NULL;
    uint32_t size = 0;
    Expect(QelRevocationGetDatabase(container, 0, NULL, &size) == -3, "a null blob pointer is refused");
    Expect(QelRevocationGetDatabase(container, 0, &database, NULL) == -3, "a null size is refused");
    /* The code is -6 here, where a key index past the end gives -11. The null check needs this
       call to come before the successful one. */
    Expect(QelRevocationGetDatabase(container, 1, &database, &size) == -6 && database == NULL,
           "no database at index 1");
    /* The blob must not be data + 28, the caller's bytes. It is compared while the container still
       lives and is not freed separately. */
    Expect(QelRevocationGetDatabase(container, 0, &database, &size) == 0 && size == kDatabase &&
               memcmp(database, blob, kDatabase) == 0 && database != data + 28,
           "the container holds a copy of the database");
    Expect(QelRevocationFreeDb((QelRevocationDb*)container) == -3, "a container is no database");
    Expect(QelRevocationFreeContainer(container) == 0, "the container is freed");
}

int main(void)
{
    Frame();
    uint8_t blob[kDatabase];
    WriteDatabase(blob);
    Database(blob);
    Container(blob);
    printf("core_frame: %s\n", failures == 0 ? "passed" : "failed");
    return failures == 0 ? 0 : 1;
}
