/* Hashes through the GOST R 34.11-2012 state functions of the installed core library, with the state record and the
 * functions declared here as the interface lays them out, in buffers of any alignment. Exits with 0 when all holds. */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct QelGost3411State QelGost3411State;
struct QelGost3411State
{
    uint8_t h[64];
    uint8_t n[64];
    uint8_t sigma[64];
    uint8_t buffer[64];
    uint32_t buffered;
    uint32_t digestBits;
    uint8_t roundKey[64];
    uint8_t roundState[64];
    uint8_t zero[64];
    uint8_t m[64];
    /* The state carries its own block functions, so replacing this pair switches the
       implementation for that state alone. */
    void (*processBlocks)(QelGost3411State* state, const uint8_t* data, size_t blocks);
    void (*finish)(QelGost3411State* state);
};
/* With 8-byte pointers, four 64-byte fields come to 256, the two counts bring it to 264, four more
   fields to 520 and the two pointers to 536, with no padding. Count and SetPair reach fields by
   these offsets, so a changed field has to match the library's record. */
_Static_assert(sizeof(QelGost3411State) == 536, "the record packs its fields");
_Static_assert(offsetof(QelGost3411State, roundKey) == 264, "the round key follows the two counts");

int32_t QelGost3411Init(void* buffer, uint32_t* size, uint32_t digestBits, QelGost3411State** state);
int32_t QelGost3411Update(QelGost3411State* state, const void* data, uint32_t length);
int32_t QelGost3411Final(QelGost3411State* state, uint8_t* digest, uint32_t length);
int32_t QelGost3411Copy(const QelGost3411State* source, void* buffer, uint32_t* size, QelGost3411State** copy);
void QelGost3411Wipe(QelGost3411State* state);
int32_t QelGost3411GetDigestLength(const QelGost3411State* state, uint32_t* length);
void QelGost3411InitState(QelGost3411State* state, uint32_t digestBits);
uint32_t QelGetCpuFeatures(void);
void QelGost3411ProcessBlocks(QelGost3411State* state, const uint8_t* data, size_t blocks);
void QelGost3411Finish(QelGost3411State* state);
void QelGost3411ProcessBlocksSse2(QelGost3411State* state, const uint8_t* data, size_t blocks);
void QelGost3411FinishSse2(QelGost3411State* state);
int32_t QelGetGostLibraryVersionString(const char** text);
int32_t QelGostGetLibraryVersion(const char** text);
const char* QelGetGostVersion(void);

static int failures = 0;

static void Expect(int holds, const char* what)
{
    if (!holds)
    {
        fprintf(stderr, "gost_state: %s\n", what);
        ++failures;
    }
}

/* sprintf ends each pair with a zero that the next pair overwrites, so text needs 2 * count + 1
   bytes: 129 for a 64-byte digest. With a count of zero nothing is written, not even the
   terminator. */
static void ToHex(const uint8_t* bytes, size_t count, char* text)
{
    for (size_t i = 0; i < count; ++i)
        sprintf(text + 2 * i, "%02x", bytes[i]);
}

/* The standard's first example, whose digests it prints most significant byte first; these are the bytes. */
static const char kM1[] = "012345678901234567890123456789012345678901234567890123456789012";
static const char kM1Digest256[] = "9d151eefd8590b89daa6ba6cb74af9275dd051026bb149a452fd84e5e57b5500";
static const char kM1Digest512[] =
    "1b54d01a4af5b9d5cc3d86d68d285462b19abc2475222f35c085122be4ba1ffa00ad30f8767b3a82384c6574f024c3"
    "11e2a481332b08ef7f41797891c1646f48";

/* A record at an address that its type does not allow is read and written through its bytes. */
static uint32_t Count(const QelGost3411State* state, size_t offset)
{
    uint32_t value = 0;
    memcpy(&value, (const unsigned char*)state + offset, sizeof(value));
    return value;
}

/* Has to run after QelGost3411Init, which sets up the record, and before the first update, so that
   one pair does the whole hash. The pointers go to offsets 520 and 528. */
static void SetPair(QelGost3411State* state, void (*processBlocks)(QelGost3411State*, const uint8_t*, size_t),
                    void (*finish)(QelGost3411State*))
{
    memcpy((unsigned char*)state + offsetof(QelGost3411State, processBlocks), &processBlocks, sizeof(processBlocks));
    memcpy((unsigned char*)state + offsetof(QelGost3411State, finish), &finish, sizeof(finish));
}

/* Hashes M1 with the state at `buffer`, fed in pieces of `piece` bytes, on the given pair when one is given. */
static void HashM1(void* buffer, uint32_t bits, size_t piece, int pair, const char* expected, const char* what)
{
    /* The room the caller must provide from buffer on. The page in main has 4096 + 16 bytes, so
       this holds up to its largest offset, 15. */
    uint32_t size = 4096;
    QelGost3411State* state = NULL;
    Expect(QelGost3411Init(buffer, &size, bits, &state) == 0, what);
    /* The record starts at the buffer's first byte however that is aligned; the wipe check in main
       counts on this. */
    Expect(state == buffer, "the handle is the buffer");
    if (state == NULL)
        return;
    Expect(Count(state, offsetof(QelGost3411State, digestBits)) == bits, "the record holds its digest size");
    if (pair == 1)
        SetPair(state, QelGost3411ProcessBlocks, QelGost3411Finish);
    else if (pair == 2)
        SetPair(state, QelGost3411ProcessBlocksSse2, QelGost3411FinishSse2);
    /* M1 is 63 characters without its terminator. With a piece of 16 the loop feeds 16, 16, 16 and
       15; with 63 it runs once. A piece of 0 would never advance. */
    for (size_t at = 0; at < sizeof(kM1) - 1; at += piece)
    {
        const size_t left = sizeof(kM1) - 1 - at;
        Expect(QelGost3411Update(state, kM1 + at, (uint32_t)(left < piece ? left : piece)) == 0, what);
    }
    /* One byte short of a 64-byte block, so no update has a full block to process and all the
       input is left to the finish. */
    Expect(Count(state, offsetof(QelGost3411State, buffered)) == sizeof(kM1) - 1, "63 bytes wait in the buffer");
    uint8_t digest[64];
    char text[129];
    /* That is 31 bytes for 256 bits and 63 for 512. The refusal must leave the state unfinished,
       because the next call finishes the same state and its digest has to be right. */
    Expect(QelGost3411Final(state, digest, bits / 8 - 1) == -2, "a digest buffer one byte short is refused");
    Expect(QelGost3411Final(state, digest, sizeof(digest)) == 0, what);
    ToHex(digest, bits / 8, text);
    Expect(strcmp(text, expected) == 0, what);
}

int main(void)
{
    uint32_t size = 0;
    QelGost3411State* state = NULL;
    Expect(QelGost3411Init(NULL, NULL, 256, &state) == -1, "a null size is refused");
    /* The size is answered ahead of the check of the digest size, so even 384 bits get -2 and 536
       here. */
    Expect(QelGost3411Init(NULL, &size, 384, &state) == -2 && size == sizeof(QelGost3411State),
           "a null buffer gets the record's size");
    size = sizeof(QelGost3411State) - 1;
    unsigned char* page = malloc(4096 + 16);
    Expect(QelGost3411Init(page, &size, 256, &state) == -2 && size == sizeof(QelGost3411State),
           "a short buffer gets the record's size");
    /* size is now 536 from the refused call, which is room enough, so the -1 comes from the digest
       size. */
    Expect(QelGost3411Init(page, &size, 384, &state) == -1, "384 bits are refused");
    Expect(QelGost3411Init(page, &size, 256, NULL) == -1, "a null handle pointer is refused");

    /* A 4 KiB buffer at every offset of 16 bytes: aligned to 16, to 8 and to nothing. */
    for (size_t offset = 0; offset < 16; ++offset)
    {
        HashM1(page + offset, 256, 63, 0, kM1Digest256, "M1 in 256 bits in a buffer of any alignment");
        HashM1(page + offset, 512, 1, 0, kM1Digest512, "M1 in 512 bits byte by byte in a buffer of any alignment");
    }
    HashM1(page + 8, 256, 7, 1, kM1Digest256, "M1 on the portable pair");
    /* The SSE2 pair runs only when the low feature bit is set; otherwise it is passed over without
       a failure. */
    if (QelGetCpuFeatures() & 1)
        HashM1(page + 8, 512, 16, 2, kM1Digest512, "M1 on the SSE2 pair");

    /* A copy made in the middle goes on alone, at another alignment. */
    size = 4096;
    Expect(QelGost3411Init(page + 8, &size, 256, &state) == 0, "init for the copy");
    Expect(QelGost3411Update(state, kM1, 40) == 0, "the first 40 bytes");
    unsigned char copyBuffer[sizeof(QelGost3411State) + 1];
    QelGost3411State* copy = NULL;
    uint32_t copySize = 0;
    /* The refused call fills copySize with 536, which the real copy then passes as its room. */
    Expect(QelGost3411Copy(state, NULL, &copySize, &copy) == -2 && copySize == sizeof(QelGost3411State),
           "a copy's size is asked like the state's");
    Expect(QelGost3411Copy(state, copyBuffer + 1, &copySize, &copy) == 0 && copy == (void*)(copyBuffer + 1),
           "the copy lies where it is put");
    /* 40 + 23 gives the 63 bytes of M1. The copy is fed and finished first, so storage shared with
       the original would spoil the original's digest. */
    Expect(QelGost3411Update(copy, kM1 + 40, 23) == 0 && QelGost3411Update(state, kM1 + 40, 23) == 0, "the rest");
    uint8_t first[32];
    uint8_t second[32];
    Expect(QelGost3411Final(copy, second, 32) == 0 && QelGost3411Final(state, first, 32) == 0, "both finish");
    Expect(memcmp(first, second, 32) == 0, "the copy gives the same digest");
    uint32_t length = 0;
    /* Asked after the finish, but before the wipe clears the record. */
    Expect(QelGost3411GetDigestLength(state, &length) == 0 && length == 32, "the digest length");
    QelGost3411Wipe(state);
    QelGost3411Wipe(NULL);
    int zeros = 1;
    /* The state was placed at page + 8. One non-zero byte turns zeros to 0 for good. */
    for (size_t i = 0; i < sizeof(QelGost3411State); ++i)
        zeros &= page[8 + i] == 0;
    Expect(zeros, "a wiped state is zeros");

    const char* text = NULL;
    Expect(QelGetGostLibraryVersionString(NULL) == -3 && QelGostGetLibraryVersion(NULL) == -3,
           "a null text pointer is refused");
    Expect(QelGetGostLibraryVersionString(&text) == 0 && text != NULL && strcmp(text, "<gost:ver:1.0.1>") == 0,
           "the version text");
    text = NULL;
    /* Compares addresses, not characters: both functions must hand out the same pointer. */
    Expect(QelGostGetLibraryVersion(&text) == 0 && text == QelGetGostVersion(), "the text comes from one place");
    free(page);
    printf("gost_state: %s\n", failures == 0 ? "passed" : "failed");
    return failures == 0 ? 0 : 1;
}
