/*
 * Checks the GOST R 34.11-2012 hash at three levels: the state functions, which work in a buffer
 * of the caller, the hasher object with its one-shot helpers, and the digest of an image read
 * through a callback. The state tests set the two function pointers of a state by hand, so the
 * portable and the SSE2 code see the same input. Messages are mostly cut up by FeedInPieces, so
 * that block borders fall at different places in the pieces. Digests are compared as hex text with
 * a fixture, printed examples or the one-shot hash. Two plain tests run without the fixture class,
 * and so without its initialisation.
 */
#include "core_test.h"

#include <crypto/qel/core/verification.h>

#include "gost_hasher.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace crypto::qel {
namespace {

using QelHashTest = QelCoreTest;

// Sizes the output from the hasher itself, because finalising refuses a buffer of another length
// than the digest. The hasher takes no more updates afterwards until it is reset.
std::string Finalize(QelHasher* hasher)
{
    test::Bytes digest(QelGetHasherDigestLength(hasher));
    EXPECT_EQ(QelFinalizeHasher(hasher, digest), qelOk);
    return test::ToHex(digest);
}

// The pieces count as one message, joined in order without separators; an empty list gives the
// digest of the empty message.
std::string Hash256(std::initializer_list<ByteSpan> pieces)
{
    return test::ToHex(QelHashBytes(qelGost3411_2012_256, pieces));
}

// Cuts the message from the front: 70 bytes in pieces of 32 arrive as 32, 32 and 6. The span is
// taken by value, so the caller's view stays whole. An empty message makes no call to `feed`, and
// `pieceSize` must not be zero, or the loop would not end.
template <class Feed>
void FeedInPieces(ByteSpan message, std::size_t pieceSize, Feed feed)
{
    while (!message.empty())
        feed(message.take(std::min(pieceSize, message.size())));
}

/// The two implementations, each as a state is given it.
struct Gost3411Path
{
    const char* name;
    QelGost3411BlockFunction processBlocks;
    QelGost3411FinalFunction finish;
};

// Outside x86-64 the table has one row, and the tests that walk it cover the portable code alone.
const Gost3411Path kGost3411Paths[] = {
    {"portable", QelGost3411ProcessBlocks, QelGost3411Finish},
#ifdef __x86_64__
    {"SSE2", QelGost3411ProcessBlocksSse2, QelGost3411FinishSse2},
#endif
};

TEST_F(QelHashTest, BothSizesOnBothPathsEqualNettle)
{
    // A line holds a byte value, a repeat count, then the 256-bit and the 512-bit digest of that
    // byte repeated that often.
    std::ifstream lines(FixturePath("digests.txt"));
    int byte = 0;
    std::size_t count = 0;
    int cases = 0;
    // The loop ends at the first line that does not parse. A missing or damaged file therefore
    // just gives fewer cases, which the count after the loop catches.
    for (std::string short256, long512; lines >> byte >> count >> short256 >> long512; ++cases)
    {
        const test::Bytes message(count, static_cast<std::uint8_t>(byte));
        for (const std::string& expected : {short256, long512})
        {
            for (const Gost3411Path& path : kGost3411Paths)
            {
                // For blocks of 64 bytes, 32 fills a block in two steps, 65 leaves one byte more
                // behind each time, and 4096 hands over 64 blocks at once.
                for (const std::size_t pieceSize : {1, 32, 65, 4096})
                {
                    // The length of the expected text selects the variant: 64 hex digits are 32
                    // bytes and so 256 bits, 128 digits are 512 bits.
                    test::Bytes digest(expected.size() / 2);
                    QelGost3411State state;
                    QelGost3411InitState(&state, static_cast<std::uint32_t>(digest.size() * 8));
                    state.processBlocks = path.processBlocks;
                    state.finish = path.finish;
                    FeedInPieces(message, pieceSize, [&](ByteSpan piece) {
                        EXPECT_EQ(QelGost3411Update(&state, piece.data(), static_cast<std::uint32_t>(piece.size())), 0);
                    });
                    EXPECT_EQ(QelGost3411Final(&state, digest.data(), static_cast<std::uint32_t>(digest.size())), 0);
                    EXPECT_EQ(test::ToHex(digest), expected)
                        << count << " bytes in pieces of " << pieceSize << " on the " << path.name << " path";
                }
            }
        }
    }
    // Guards against a pass without work: an unreadable fixture would leave the loop body unused
    // and the other checks silent.
    EXPECT_EQ(cases, 8);
}

/// Hashes `message` through the state functions, on one path, fed in pieces of `pieceSize`; the finished state is
/// left in `buffer`.
std::string HashOnPath(const Gost3411Path& path, std::uint32_t bits, ByteSpan message, std::size_t pieceSize,
                       void* buffer)
{
    // Goes in as the capacity of `buffer`; a call that finds it too small writes the needed size
    // back.
    std::uint32_t size = sizeof(QelGost3411State);
    QelGost3411State* state = nullptr;
    EXPECT_EQ(QelGost3411Init(buffer, &size, bits, &state), 0);
    // Initialisation picks the block function from the features of the processor, so the path is
    // forced after it and before the first byte is fed. Both pointers come from the same row of
    // the table.
    state->processBlocks = path.processBlocks;
    state->finish = path.finish;
    FeedInPieces(message, pieceSize, [&](ByteSpan piece) {
        EXPECT_EQ(QelGost3411Update(state, piece.data(), static_cast<std::uint32_t>(piece.size())), 0);
    });
    test::Bytes digest(bits / 8);
    EXPECT_EQ(QelGost3411Final(state, digest.data(), static_cast<std::uint32_t>(digest.size())), 0);
    return test::ToHex(digest);
}

TEST_F(QelHashTest, TheStandardsExamplesOnBothPathsGiveItsDigestsByteReversed)
{
    // The standard prints its messages and digests most significant byte first; the message is fed and the digest
    // read the other way round.
    const ByteSpan text = vyr::AsBytes("012345678901234567890123456789012345678901234567890123456789012");
    // M1 has 63 bytes, one short of a block, so it ends in a single padded block. It is plain text
    // already in feeding order and is not reversed. M2 has 72 bytes, a full block and 8 more, and
    // is reversed below.
    const test::Bytes m1(text.begin(), text.end());
    test::Bytes m2 = test::FromHex("fbe2e5f0eee3c820fbeafaebef20fffbf0e1e0f0f520e0ed20e8ece0ebe5f0f2f120fff0eeec20f120"
                                   "faf2fee5e2202ce8f6f3ede220e8e6eee1e8f0f2d1202ce8f0f2e5e220e5d1");
    std::reverse(m2.begin(), m2.end());
    // Turns the order of bytes, not of hex digits: "1234" becomes "3412".
    const auto reversed = [](std::string printed) {
        test::Bytes bytes = test::FromHex(printed);
        std::reverse(bytes.begin(), bytes.end());
        return test::ToHex(bytes);
    };
    const struct
    {
        const char* what;
        // A reference, so m1 and m2 have to outlive the table of cases.
        const test::Bytes& message;
        std::uint32_t bits;
        std::string printed;
    } cases[] = {
        {"M1", m1, 512,
         "486f64c1917879417fef082b3381a4e211c324f074654c38823a7b76f830ad00fa1fbae42b1285c0352f227524bc9ab16254288dd"
         "6863dccd5b9f54a1ad0541b"},
        {"M1", m1, 256, "00557be5e584fd52a449b16b0251d05d27f94ab76cbaa6da890b59d8ef1e159d"},
        {"M2", m2, 512,
         "28fbc9bada033b1460642bdcddb90c3fb3e56c497ccd0f62b8a2ad4935e85f037613966de4ee00531ae60f3b5a47f8dae06915d5f2f"
         "194996fcabf2622e6881e"},
        {"M2", m2, 256, "508f7e553c06501d749a66fc28c6cac0b005746d97537fa85d9e40904efed29d"},
    };
    // One buffer serves all runs, since each call of HashOnPath initialises the state in it anew.
    alignas(QelGost3411State) std::uint8_t buffer[sizeof(QelGost3411State)];
    for (const auto& [what, message, bits, printed] : cases)
    {
        for (const Gost3411Path& path : kGost3411Paths)
        {
            // Whole, byte by byte, and in pieces of which one fills the buffer to a block exactly.
            for (const std::size_t pieceSize : {message.size(), std::size_t{1}, std::size_t{16}})
            {
                EXPECT_EQ(HashOnPath(path, bits, message, pieceSize, buffer), reversed(printed))
                    << what << " of " << bits << " bits on the " << path.name << " path in pieces of " << pieceSize;
            }
        }
    }
}

TEST_F(QelHashTest, AStateAtAnyAddressHashesAlikeOnBothPaths)
{
    // 3 * 64 + 5 = 197 bytes make three full blocks and a rest. Pieces of 7 do not divide 64, so
    // blocks are completed in the middle of a piece.
    const test::Bytes message(3 * kGost3411BlockSize + 5, 0xA5);
    const std::string expected = test::ToHex(QelHashBytes(qelGost3411_2012_512, {message}));
    // The base is aligned to 16 and has 16 spare bytes, so offsets 0 to 15 give each misalignment
    // against an SSE2 register while the state still fits. An aligned load or store on a field of
    // the state would fault at some of these offsets.
    alignas(16) std::uint8_t buffer[sizeof(QelGost3411State) + 16];
    for (const Gost3411Path& path : kGost3411Paths)
    {
        for (std::size_t offset = 0; offset < 16; ++offset)
        {
            EXPECT_EQ(HashOnPath(path, 512, message, 7, buffer + offset), expected)
                << "at offset " << offset << " on the " << path.name << " path";
        }
    }
}

// Looks into the finished state rather than at the digest. With a message of exactly one block,
// finalising must still process a second block that consists of padding alone, and that block must
// not raise the count of message bits.
TEST_F(QelHashTest, AWholeBlockIsFollowedByAPaddedBlockThatAddsNoBits)
{
    const test::Bytes message(kGost3411BlockSize, 0x5A);
    alignas(QelGost3411State) std::uint8_t buffer[sizeof(QelGost3411State)];
    for (const Gost3411Path& path : kGost3411Paths)
    {
        SCOPED_TRACE(path.name);
        // The digest is ignored here; the call is made for the state that it leaves in `buffer`.
        HashOnPath(path, 256, message, message.size(), buffer);
        const auto& state = *reinterpret_cast<const QelGost3411State*>(buffer);
        // The counter is in bits, 64 * 8 = 512, held in the first word with the others zero.
        const QelGost3411Block oneBlock{{512}};
        EXPECT_EQ(std::memcmp(&state.n, &oneBlock, sizeof(oneBlock)), 0);
        // The padding is a single 1 at the start of the block and zeros after it, as no message
        // bytes are left over.
        const QelGost3411Block padded{{1}};
        EXPECT_EQ(std::memcmp(&state.m, &padded, sizeof(padded)), 0);
    }
}

// Walks one state through its whole life, from the size query to the wipe. The order matters: each
// refused call is followed by one that succeeds on the same state, which shows that the refusal
// changed nothing that counts.
TEST_F(QelHashTest, TheStateLivesInTheCallersBufferAfterASizeQuery)
{
    const ByteSpan message = vyr::AsBytes("012345678901234567890123456789012345678901234567890123456789012");
    const std::string expected256 = "9d151eefd8590b89daa6ba6cb74af9275dd051026bb149a452fd84e5e57b5500";
    constexpr std::uint32_t kStateSize = sizeof(QelGost3411State);

    QelGost3411State* state = nullptr;
    // Without a size pointer there is nowhere to report the needed size, so this is a bad argument
    // and not a size query.
    EXPECT_EQ(QelGost3411Init(nullptr, nullptr, 256, &state), kQelGost3411BadArgument);
    // The size is looked at before the digest length: 384 bits is no valid variant, yet the query
    // answers it like the others. The same 384 is refused below once the buffer is large enough.
    for (const std::uint32_t bits : {256u, 384u, 512u})
    {
        std::uint32_t size = 0;
        EXPECT_EQ(QelGost3411Init(nullptr, &size, bits, &state), kQelGost3411BufferTooSmall);
        EXPECT_EQ(size, kStateSize);
    }
    alignas(QelGost3411State) std::uint8_t buffer[2 * kStateSize];
    // One byte short. The refused call raises `size` to the full state size, and the calls after
    // it rely on that value.
    std::uint32_t size = kStateSize - 1;
    EXPECT_EQ(QelGost3411Init(buffer, &size, 256, &state), kQelGost3411BufferTooSmall);
    EXPECT_EQ(size, kStateSize);
    EXPECT_EQ(QelGost3411Init(buffer, &size, 384, &state), kQelGost3411BadArgument);
    EXPECT_EQ(QelGost3411Init(buffer, &size, 256, nullptr), kQelGost3411BadArgument);
    // None of the refused calls above may have written the out pointer.
    EXPECT_EQ(state, nullptr);
    ASSERT_EQ(QelGost3411Init(buffer, &size, 256, &state), 0);
    EXPECT_EQ(static_cast<void*>(state), buffer);
    // The choice of initialisation has to follow the detected features; here the pointers are left
    // as it set them.
    const std::uint32_t features = QelGetCpuFeatures();
    EXPECT_EQ(state->processBlocks,
              (features & kQelCpuFeatureSse2) != 0 ? QelGost3411ProcessBlocksSse2 : QelGost3411ProcessBlocks);

    std::uint32_t length = 0;
    EXPECT_EQ(QelGost3411GetDigestLength(nullptr, &length), kQelGost3411BadArgument);
    EXPECT_EQ(QelGost3411GetDigestLength(state, nullptr), kQelGost3411BadArgument);
    EXPECT_EQ(QelGost3411GetDigestLength(state, &length), 0);
    EXPECT_EQ(length, 32u);

    EXPECT_EQ(QelGost3411Update(nullptr, message.data(), 1), kQelGost3411BadArgument);
    // A null pointer is refused only together with a length; with length 0 it is a valid update
    // that adds nothing.
    EXPECT_EQ(QelGost3411Update(state, nullptr, 1), kQelGost3411BadArgument);
    EXPECT_EQ(QelGost3411Update(state, nullptr, 0), 0);
    EXPECT_EQ(QelGost3411Update(state, message.data(), 40), 0);

    // A copy made in the middle goes on alone; its buffer is sized as the original's.
    QelGost3411State* copy = nullptr;
    // Zero capacity and no buffer make this a size query, as with initialisation.
    std::uint32_t copySize = 0;
    EXPECT_EQ(QelGost3411Copy(state, nullptr, &copySize, &copy), kQelGost3411BufferTooSmall);
    EXPECT_EQ(copySize, kStateSize);
    EXPECT_EQ(QelGost3411Copy(state, buffer + kStateSize, nullptr, &copy), kQelGost3411BadArgument);
    EXPECT_EQ(QelGost3411Copy(state, buffer + kStateSize, &copySize, nullptr), kQelGost3411BadArgument);
    ASSERT_EQ(QelGost3411Copy(state, buffer + kStateSize, &copySize, &copy), 0);
    EXPECT_EQ(static_cast<void*>(copy), buffer + kStateSize);
    // 40 and 24 bytes fill the buffer to a block, which is compressed at once.
    test::Bytes block(message.begin(), message.end());
    // 63 characters and this one make exactly 64 bytes, so the copy gets a different message from
    // the original.
    block.push_back('3');
    EXPECT_EQ(QelGost3411Update(copy, block.data() + 40, 24), 0);
    EXPECT_EQ(copy->buffered, 0u);
    // 40 + 23 = 63 bytes complete the original message. Its digest comes out right only if the
    // update of the copy left this state alone.
    EXPECT_EQ(QelGost3411Update(state, message.subspan(40).data(), 23), 0);

    test::Bytes digest(64);
    EXPECT_EQ(QelGost3411Final(nullptr, digest.data(), 32), kQelGost3411BadArgument);
    EXPECT_EQ(QelGost3411Final(state, nullptr, 32), kQelGost3411BadArgument);
    // A length of 31 is refused before anything is finalised, so the next call with 32 still gives
    // the right digest.
    EXPECT_EQ(QelGost3411Final(state, digest.data(), 31), kQelGost3411BufferTooSmall);
    ASSERT_EQ(QelGost3411Final(state, digest.data(), 32), 0);
    // The buffer was made for 64 bytes and only 32 were asked for, so the rest is cut off before
    // comparing.
    digest.resize(32);
    EXPECT_EQ(test::ToHex(digest), expected256);

    test::Bytes copied(32);
    ASSERT_EQ(QelGost3411Final(copy, copied.data(), 32), 0);
    EXPECT_EQ(test::ToHex(copied), Hash256({block}));

    QelGost3411Wipe(nullptr);
    QelGost3411Wipe(state);
    // The state lies in the first half of the buffer and must be zero there to the last byte. The
    // copy in the second half was not wiped and is left out of the range.
    EXPECT_TRUE(std::all_of(buffer, buffer + kStateSize, [](std::uint8_t value) { return value == 0; }));
}

// A plain TEST, so no fixture has initialised the library.
TEST(QelGostVersion, IsAConstantTextThatNeedsNoInitialisation)
{
    const char* text = nullptr;
    EXPECT_EQ(QelGetGostLibraryVersionString(nullptr), qelErrInvalidArgument);
    EXPECT_EQ(QelGostGetLibraryVersion(nullptr), qelErrInvalidArgument);
    ASSERT_EQ(QelGetGostLibraryVersionString(&text), qelOk);
    EXPECT_STREQ(text, "<gost:ver:1.0.1>");
    // Compares pointers, not text: both calls hand out the same string, which the caller must not
    // free.
    EXPECT_EQ(text, QelGetGostVersion());
}

// The same message and digest as M1 with 256 bits above, with the digest already in output order,
// but through the one-shot function.
TEST_F(QelHashTest, GivesTheFirstExampleOfRfc6986)
{
    EXPECT_EQ(Hash256({vyr::AsBytes("012345678901234567890123456789012345678901234567890123456789012")}),
              "9d151eefd8590b89daa6ba6cb74af9275dd051026bb149a452fd84e5e57b5500");
}

TEST_F(QelHashTest, AHasherIsClonedFinalisedOnceAndReset)
{
    const ByteSpan first = vyr::AsBytes("first");
    const ByteSpan second = vyr::AsBytes("second");
    QelHasherPtr hasher;
    QelHasherPtr clone;
    EXPECT_EQ(QelCreateHasher(static_cast<QelHashAlgorithm>(3), hasher), qelErrInvalidArgument);
    ASSERT_EQ(QelCreateHasher(qelGost3411_2012_256, hasher), qelOk);
    EXPECT_EQ(QelUpdateHasher(hasher.get(), first), qelOk);
    // The clone is taken between the two updates, so it has seen "first" and nothing of "second".
    ASSERT_EQ(QelCloneHasher(hasher.get(), clone), qelOk);
    EXPECT_EQ(QelUpdateHasher(hasher.get(), second), qelOk);

    test::Bytes tooLong(64);
    // 64 bytes is wrong for a 256-bit hasher. The refusal must not finalise it, since the next
    // line still takes the digest from it.
    EXPECT_EQ(QelFinalizeHasher(hasher.get(), tooLong), qelErrInvalidArgument);
    EXPECT_EQ(Finalize(hasher.get()), Hash256({first, second}));
    EXPECT_EQ(QelUpdateHasher(hasher.get(), first), qelErrInvalidState);
    EXPECT_EQ(QelResetHasher(hasher.get()), qelOk);
    EXPECT_EQ(Finalize(hasher.get()), Hash256({}));

    test::Bytes digest(32);
    EXPECT_EQ(QelFinalizeHasherWithAdditionalContent(clone.get(), second, digest), qelOk);
    // The digest is nested: the content so far is hashed first, then that digest followed by the
    // additional content. It therefore differs from the hash of "first" and "second" in a row.
    EXPECT_EQ(test::ToHex(digest), Hash256({test::FromHex(Hash256({first})), second}));
    // Both the state and the length are wrong here, and the state is reported, so it is checked
    // first.
    EXPECT_EQ(QelFinalizeHasherWithAdditionalContent(clone.get(), second, tooLong), qelErrInvalidState);
}

TEST_F(QelHashTest, NothingWorksAfterTheLastUninitialisation)
{
    QelHasherPtr hasher;
    ASSERT_EQ(QelCreateHasher(qelGost3411_2012_512, hasher), qelOk);
    // The constructor of the fixture made the only initialisation, so this drops the count to zero
    // and the next call has nothing left to undo.
    EXPECT_EQ(QelUninitializeLibrary(), qelOk);
    EXPECT_EQ(QelUninitializeLibrary(), qelErrInvalidState);
    EXPECT_EQ(QelUpdateHasher(hasher.get(), {}), qelErrNotInitialized);
    EXPECT_EQ(QelGetHasherDigestLength(hasher.get()), 0U);
    // The hasher object outlives the gap and works again. This call also restores the
    // initialisation that the destructor of the fixture gives back.
    EXPECT_EQ(QelInitializeLibrary(), qelOk);
    EXPECT_EQ(QelGetHasherDigestLength(hasher.get()), 64U);
    EXPECT_EQ(QelDestroyHasher(hasher), qelOk);
}

// The counters return the new value, and going below zero is no error: a signed one reaches -1, an
// unsigned one its maximum, from which an increment leads back to 0.
TEST(QelFrame, CountersWrapAsTheirTypeAndTheHeapRefusesNoBytes)
{
    std::int32_t initializations = 0;
    EXPECT_EQ(QelAtomicIncrement(&initializations), 1);
    EXPECT_EQ(QelAtomicLoad(&initializations), 1);
    EXPECT_EQ(QelAtomicDecrement(&initializations), 0);
    EXPECT_EQ(QelAtomicDecrement(&initializations), -1);

    std::uint32_t references = 0;
    EXPECT_EQ(QelAtomicDecrement(&references), UINT32_MAX);
    EXPECT_EQ(QelAtomicIncrement(&references), 0U);

    EXPECT_EQ(QelMalloc(0), nullptr);
    void* block = QelMalloc(16);
    EXPECT_NE(block, nullptr);
    QelFree(block);
    QelFree(nullptr);
}

TEST_F(QelHashTest, TheTwoChangingFieldsOfAnImageAreHashedAsZeros)
{
    // The offsets fit a PE signature at 0x80. The optional header then starts at 0x98 and its
    // checksum at 0x98 + 0x40 = 0xD8. The certificate entry is the fifth of the data directory, 8
    // bytes each: 0xF8 + 32 = 0x118 in PE32 and 0x108 + 32 = 0x128 in PE32+.
    constexpr std::size_t kOptionalHeaderSize = 0x94;
    constexpr std::size_t kChecksum = 0xD8;
    constexpr std::size_t kEntryCount32 = 0xF4;
    constexpr std::size_t kCertificateEntry32 = 0x118;
    constexpr std::size_t kCertificateEntry64 = 0x128;
    using Edits = std::vector<std::pair<std::size_t, std::uint8_t>>;
    // The hasher sees the image once, in order, while the reader can go back by offset. They agree
    // except where the entry count and the header size contradict each other: there the hasher
    // zeroes nothing and the reader still zeroes the checksum. In the consistent case of four
    // entries the PE32 header is 96 + 4 * 8 = 128 bytes. The cut at 0x187 is one byte before the
    // end of a 240-byte PE32+ header.
    const struct
    {
        const char* what;
        const char* file;
        Edits edits;
        std::size_t size;
        std::vector<std::size_t> zeroedByHasher;
        std::vector<std::size_t> zeroedByReader;
    } cases[] = {
        {"PE32", "signed32.exe", {}, 1024, {kChecksum, kCertificateEntry32}, {kChecksum, kCertificateEntry32}},
        {"PE32+", "signed64.exe", {}, 1024, {kChecksum, kCertificateEntry64}, {kChecksum, kCertificateEntry64}},
        {"four entries",
         "signed32.exe",
         {{kEntryCount32, 4}, {kOptionalHeaderSize, 128}},
         1024,
         {kChecksum},
         {kChecksum}},
        {"a directory shorter than its header", "signed32.exe", {{kEntryCount32, 4}}, 1024, {}, {kChecksum}},
        {"cut inside the optional header", "signed64.exe", {}, 0x187, {}, {}},
        {"misplaced headers", "signed32.exe", {{0x3C, 0x3E}}, 1024, {}, {}},
    };
    for (const auto& [what, file, edits, size, zeroedByHasher, zeroedByReader] : cases)
    {
        SCOPED_TRACE(what);
        test::Bytes image = Fixture(file);
        image.resize(size);
        // Marks the fields, so that one hashed as it stands changes the digest. Both certificate
        // offsets are marked in either format; the one that does not apply must be hashed
        // unchanged, which exposes a mix-up of the two layouts.
        image[kChecksum] = image[kCertificateEntry32] = image[kCertificateEntry64] = 0xEE;
        for (const auto& [offset, value] : edits)
            image[offset] = value;
        // Clears just the marked byte at each offset, so the expected message relies on the
        // fixture for the rest of those fields.
        const auto expected = [&image](const std::vector<std::size_t>& zeroed) {
            test::Bytes copy = image;
            for (const std::size_t offset : zeroed)
                copy[offset] = 0;
            return Hash256({copy});
        };

        QelHasherPtr hasher;
        ASSERT_EQ(QelCreateHashObject(qelGost3411_2012_256, hasher), qelOk);
        // Pieces of 1 and 7 bytes split the header fields between updates; 4096 exceeds the image
        // and passes it whole.
        for (const std::size_t pieceSize : {1, 7, 4096})
        {
            FeedInPieces(image, pieceSize, [&](ByteSpan piece) { QelUpdateHasher(hasher.get(), piece); });
            EXPECT_EQ(Finalize(hasher.get()), expected(zeroedByHasher));
            // A finalised hasher refuses updates, and the next round has to begin again at the
            // start of the image.
            QelResetHasher(hasher.get());

            Stream stream{image, pieceSize};
            test::Bytes digest(32);
            EXPECT_EQ(QelCalculateObjectDigestByCallback(Stream::Read, &stream, qelGost3411_2012_256, digest), qelOk);
            EXPECT_EQ(test::ToHex(digest), expected(zeroedByReader));
        }
    }
}

} // namespace
} // namespace crypto::qel
