/*
 * Hashes a message in 64-byte blocks, over a record that its caller holds. Init fills the record
 * and picks a pair of functions, Update gathers bytes and hands whole blocks to the first, and
 * Final runs the second and copies the digest out of h. Both pairs come from the same two
 * templates, which differ only in the compression they are given. The templates load the record's
 * numbers into a Working, compress there and store them back, so the record is current again
 * between calls.
 */
#include "gost3411.h"

#include "bignum.h"
#include "gost3411_compress.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

#ifdef __x86_64__
#include <cpuid.h>
#endif

namespace crypto::qel {
namespace {

/// Ends the message; it is also every byte of the initial value of the short digest.
constexpr std::uint8_t kOne = 0x01;
constexpr std::uint32_t kShortDigestBits = 256;
constexpr std::uint32_t kLongDigestBits = 512;
constexpr std::uint32_t kStateSize = sizeof(QelGost3411State);

// The record as its callers lay it out.
static_assert(offsetof(QelGost3411State, buffered) == 256);
static_assert(offsetof(QelGost3411State, roundKey) == 264);
static_assert(offsetof(QelGost3411State, m) == 456);
static_assert(offsetof(QelGost3411State, processBlocks) == 520);
static_assert(kStateSize == 536);

// Adds modulo 2^512: the carry runs from word 0, the least significant, up to word 7, and what
// leaves the top is dropped, as N and Σ both need.
void Add(QelGost3411Block& sum, const QelGost3411Block& addend)
{
    Limb carry = 0;
    for (std::size_t i = 0; i < QelGost3411Block::kWords; ++i)
        sum.words[i] = AddLimbs(sum.words[i], addend.words[i], carry);
}

/// The numbers of a state while it compresses, in aligned memory of their own: the record may lie at any address.
struct Working
{
    QelGost3411Block h;
    QelGost3411Block n;
    QelGost3411Block sigma;
    QelGost3411Block m;
    QelGost3411Block key;
    QelGost3411Block round;

    explicit Working(const QelGost3411State& state)
    {
        std::memcpy(h.words, state.h, kGost3411BlockSize);
        std::memcpy(n.words, state.n, kGost3411BlockSize);
        std::memcpy(sigma.words, state.sigma, kGost3411BlockSize);
    }
    Working(const Working&) = delete;
    Working& operator=(const Working&) = delete;
    /// Nothing of the message stays behind on the stack.
    ~Working() { explicit_bzero(this, sizeof(*this)); }

    void Compress(QelGost3411Compress compress, const QelGost3411Block& chaining, const QelGost3411Block& block)
    {
        compress(h, chaining, block, key, round);
    }

    /// N = N + bits, Σ = Σ + m.
    void CountBlock(std::uint64_t bits)
    {
        // The braces put the count into the lowest word and leave the other seven zero, so a full
        // block adds 512 to N.
        Add(n, {{bits}});
        Add(sigma, m);
    }

    /// Back into the record, with the working areas when the implementation keeps its round values there.
    void Store(QelGost3411State& state, QelGost3411Compress compress) const
    {
        std::memcpy(state.h, h.words, kGost3411BlockSize);
        std::memcpy(state.n, n.words, kGost3411BlockSize);
        std::memcpy(state.sigma, sigma.words, kGost3411BlockSize);
        std::memcpy(state.m, m.words, kGost3411BlockSize);
        if (compress == QelGost3411CompressPortable)
        {
            std::memcpy(state.roundKey, key.words, kGost3411BlockSize);
            std::memcpy(state.roundState, round.words, kGost3411BlockSize);
        }
    }
};

template <QelGost3411Compress Compress>
void ProcessBlocks(QelGost3411State* state, const std::uint8_t* data, std::size_t blocks) noexcept
{
    // Update passes no blocks when fewer than 64 bytes are left; the record, its m included, then
    // stays untouched.
    if (blocks == 0)
        return;
    Working working(*state);
    for (; blocks > 0; --blocks, data += kGost3411BlockSize)
    {
        std::memcpy(working.m.words, data, kGost3411BlockSize);
        // N must still be the count before this block, 0 for the first and 512 for the second, so
        // counting comes after compressing.
        working.Compress(Compress, working.n, working.m);
        working.CountBlock(kGost3411BlockSize * CHAR_BIT);
    }
    working.Store(*state, Compress);
}

template <QelGost3411Compress Compress>
void Finish(QelGost3411State* state) noexcept
{
    const std::uint32_t rest = state->buffered;
    // The rest is at most 63 bytes, since Update never leaves a full buffer, so the ending byte
    // fits. With 3 bytes buffered it goes to index 3, and 4 to 63 become zero; an empty rest still
    // gives a block of its own.
    state->buffer[rest] = kOne;
    std::fill(state->buffer + rest + 1, std::end(state->buffer), 0);

    Working working(*state);
    std::memcpy(working.m.words, state->buffer, kGost3411BlockSize);
    working.Compress(Compress, working.n, working.m);
    // N grows by message bits alone, 24 for a rest of 3 bytes, while Σ takes the whole padded
    // block.
    working.CountBlock(std::uint64_t{rest} * CHAR_BIT);

    const QelGost3411Block zero;
    // N and Σ must be complete by now, and N goes in before Σ; the other order would give another
    // digest.
    working.Compress(Compress, zero, working.n);
    working.Compress(Compress, zero, working.sigma);
    std::memset(state->zero, 0, sizeof(state->zero));
    working.Store(*state, Compress);
}

/// Whether `buffer` can hold a record; if not, the needed size goes back to the caller.
std::int32_t CheckBuffer(const void* buffer, std::uint32_t* size)
{
    if (size == nullptr)
        return kQelGost3411BadArgument;
    if (buffer == nullptr || *size < kStateSize)
    {
        *size = kStateSize;
        return kQelGost3411BufferTooSmall;
    }
    return 0;
}

} // namespace

std::uint32_t QelGetCpuFeatures() noexcept
{
#ifdef __x86_64__
    // Every processor of this family has CPUID, which the ID flag test of older ones would only confirm.
    constexpr unsigned int kSse2Bits = bit_MMX | bit_FXSAVE | bit_SSE | bit_SSE2;
    unsigned int eax = 0;
    unsigned int ebx = 0;
    unsigned int ecx = 0;
    unsigned int edx = 0;
    // Leaf 1 holds the feature bits, so it must exist before it is read; if it does not, the
    // answer is 0 and the portable functions stay chosen.
    if (__get_cpuid_max(0, nullptr) < 1 || !__get_cpuid_count(1, 0, &eax, &ebx, &ecx, &edx))
        return 0;
    return (edx & kSse2Bits) == kSse2Bits ? kQelCpuFeatureSse2 : 0;
#else
    return 0;
#endif
}

void QelGost3411ProcessBlocks(QelGost3411State* state, const std::uint8_t* data, std::size_t blocks) noexcept
{
    ProcessBlocks<QelGost3411CompressPortable>(state, data, blocks);
}

void QelGost3411Finish(QelGost3411State* state) noexcept
{
    Finish<QelGost3411CompressPortable>(state);
}

#ifdef __x86_64__

void QelGost3411ProcessBlocksSse2(QelGost3411State* state, const std::uint8_t* data, std::size_t blocks) noexcept
{
    ProcessBlocks<QelGost3411CompressSse2>(state, data, blocks);
}

void QelGost3411FinishSse2(QelGost3411State* state) noexcept
{
    Finish<QelGost3411CompressSse2>(state);
}

#endif

void QelGost3411InitState(QelGost3411State* state, std::uint32_t digestBits) noexcept
{
    // Clearing comes first, as it gives N, Σ and buffered their start values of zero, and h that
    // of the long digest.
    std::memset(static_cast<void*>(state), 0, sizeof(*state));
    state->digestBits = digestBits;
    if (digestBits == kShortDigestBits)
        std::memset(state->h, kOne, sizeof(state->h));
    state->processBlocks = QelGost3411ProcessBlocks;
    state->finish = QelGost3411Finish;
#ifdef __x86_64__
    if ((QelGetCpuFeatures() & kQelCpuFeatureSse2) != 0)
    {
        state->processBlocks = QelGost3411ProcessBlocksSse2;
        state->finish = QelGost3411FinishSse2;
    }
#endif
}

std::int32_t QelGost3411Init(void* buffer, std::uint32_t* size, std::uint32_t digestBits,
                             QelGost3411State** state) noexcept
{
    // The buffer is checked before the other arguments, so a size query gets its answer whatever
    // digestBits and state are.
    if (const std::int32_t result = CheckBuffer(buffer, size); result != 0)
        return result;
    if ((digestBits != kShortDigestBits && digestBits != kLongDigestBits) || state == nullptr)
        return kQelGost3411BadArgument;
    auto* const initialised = static_cast<QelGost3411State*>(buffer);
    QelGost3411InitState(initialised, digestBits);
    *state = initialised;
    return 0;
}

std::int32_t QelGost3411Update(QelGost3411State* state, const void* data, std::uint32_t length) noexcept
{
    if (state == nullptr || (data == nullptr && length != 0))
        return kQelGost3411BadArgument;
    if (length == 0)
        return 0;

    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Widened from 32 bits so that adding buffered cannot wrap, even for a length close to 2^32.
    std::size_t left = length;
    // Strictly below a block: a buffer that becomes exactly full is compressed at once, which
    // keeps buffered at 63 or less for Finish.
    if (state->buffered + left < kGost3411BlockSize)
    {
        std::memcpy(state->buffer + state->buffered, bytes, left);
        state->buffered += static_cast<std::uint32_t>(left);
        return 0;
    }
    if (state->buffered > 0)
    {
        const std::size_t fill = kGost3411BlockSize - state->buffered;
        std::memcpy(state->buffer + state->buffered, bytes, fill);
        state->processBlocks(state, state->buffer, 1);
        bytes += fill;
        left -= fill;
        state->buffered = 0;
    }
    // With 10 bytes buffered and 200 new ones, 54 fill the buffer, two blocks of the other 146 go
    // straight from the caller's memory, and the last 18 are kept.
    state->processBlocks(state, bytes, left / kGost3411BlockSize);
    state->buffered = static_cast<std::uint32_t>(left % kGost3411BlockSize);
    std::memcpy(state->buffer, bytes + left - state->buffered, state->buffered);
    return 0;
}

std::int32_t QelGost3411Final(QelGost3411State* state, std::uint8_t* digest, std::uint32_t length) noexcept
{
    if (state == nullptr || digest == nullptr)
        return kQelGost3411BadArgument;
    const std::uint32_t digestLength = state->digestBits / CHAR_BIT;
    if (length < digestLength)
        return kQelGost3411BufferTooSmall;
    // Folds N and Σ into h, so a second call on the same state would fold them in again and give
    // something else.
    state->finish(state);
    // The short digest is the more significant half.
    std::memcpy(digest, state->h + sizeof(state->h) - digestLength, digestLength);
    return 0;
}

std::int32_t QelGost3411Copy(const QelGost3411State* source, void* buffer, std::uint32_t* size,
                             QelGost3411State** copy) noexcept
{
    if (const std::int32_t result = CheckBuffer(buffer, size); result != 0)
        return result;
    if (source == nullptr || copy == nullptr)
        return kQelGost3411BadArgument;
    // The function pointers travel along, so the copy goes on with the same implementation. The
    // two records must not overlap, as memcpy requires.
    std::memcpy(buffer, static_cast<const void*>(source), sizeof(*source));
    *copy = static_cast<QelGost3411State*>(buffer);
    return 0;
}

void QelGost3411Wipe(QelGost3411State* state) noexcept
{
    // Unlike a plain memset, explicit_bzero is not optimised away. The function pointers are
    // cleared too, so the record must be initialised again before use.
    if (state != nullptr)
        explicit_bzero(state, sizeof(*state));
}

std::int32_t QelGost3411GetDigestLength(const QelGost3411State* state, std::uint32_t* length) noexcept
{
    if (state == nullptr || length == nullptr)
        return kQelGost3411BadArgument;
    *length = state->digestBits / CHAR_BIT;
    return 0;
}

} // namespace crypto::qel
