// The hash function of GOST R 34.11-2012 (RFC 6986), over a state record that lives in its caller's buffer.
//
// The state functions answer 0, kQelGost3411BadArgument or kQelGost3411BufferTooSmall; these codes are the hash's own
// and are not QelResult values. The functions are of the library's flat interface, which a caller may declare in C.
#pragma once

#include <crypto/qel/core/library.h>

namespace crypto::qel {

inline constexpr std::size_t kGost3411BlockSize = 64;

inline constexpr std::int32_t kQelGost3411BadArgument = -1;
/// The needed size was written back.
inline constexpr std::int32_t kQelGost3411BufferTooSmall = -2;

/// A little-endian number of 512 bits, as the arithmetic works on it.
struct alignas(16) QelGost3411Block
{
    static constexpr std::size_t kWords = kGost3411BlockSize / sizeof(std::uint64_t);

    std::uint64_t words[kWords] = {};
};

struct QelGost3411State;
/// Compresses whole blocks straight from `data`.
using QelGost3411BlockFunction = void (*)(QelGost3411State* state, const std::uint8_t* data,
                                          std::size_t blocks) noexcept;
/// Pads and compresses the buffered rest, then folds in N and Σ.
using QelGost3411FinalFunction = void (*)(QelGost3411State* state) noexcept;

/// A hash in progress, laid out field by field for callers that declare it themselves: 536 bytes, the numbers
/// little-endian. It holds no pointer into itself, so a copy of its bytes goes on independently. The two functions are
/// those of the implementation chosen when it was initialised. It may lie at any address: every field is read and
/// written as bytes or as a scalar of no alignment, and the arithmetic works on aligned copies.
struct [[gnu::packed]] QelGost3411State
{
    std::uint8_t h[kGost3411BlockSize];
    std::uint8_t n[kGost3411BlockSize];     ///< The bits compressed so far.
    std::uint8_t sigma[kGost3411BlockSize]; ///< Σ, the sum of the compressed blocks.
    std::uint8_t buffer[kGost3411BlockSize];
    std::uint32_t buffered; ///< Below a block between calls.
    std::uint32_t digestBits;
    std::uint8_t roundKey[kGost3411BlockSize]; ///< Working areas of the portable compression.
    std::uint8_t roundState[kGost3411BlockSize];
    std::uint8_t zero[kGost3411BlockSize]; ///< The N of the two last compressions, g_0.
    std::uint8_t m[kGost3411BlockSize];    ///< The block being compressed, also the padded last one.
    QelGost3411BlockFunction processBlocks;
    QelGost3411FinalFunction finish;
};

/// The processor has MMX, FXSR, SSE and SSE2.
inline constexpr std::uint32_t kQelCpuFeatureSse2 = 1;
extern "C" std::uint32_t QelGetCpuFeatures() noexcept;

/// `digestBits` is 256 or 512. The implementation is chosen by the processor, asked anew each time.
extern "C" void QelGost3411InitState(QelGost3411State* state, std::uint32_t digestBits) noexcept;

/// A null `buffer`, or a `*size` below the record, gets the record's size in `*size`. Any address will do.
extern "C" std::int32_t QelGost3411Init(void* buffer, std::uint32_t* size, std::uint32_t digestBits,
                                        QelGost3411State** state) noexcept;
extern "C" std::int32_t QelGost3411Update(QelGost3411State* state, const void* data, std::uint32_t length) noexcept;
/// `length` bytes at `digest` must hold the digest; the state is spent afterwards. A buffer too small leaves the state
/// as it was.
extern "C" std::int32_t QelGost3411Final(QelGost3411State* state, std::uint8_t* digest, std::uint32_t length) noexcept;
/// Copies a valid state into `buffer`, which is sized as for QelGost3411Init.
extern "C" std::int32_t QelGost3411Copy(const QelGost3411State* source, void* buffer, std::uint32_t* size,
                                        QelGost3411State** copy) noexcept;
/// Zeroes the whole record; null is allowed.
extern "C" void QelGost3411Wipe(QelGost3411State* state) noexcept;
/// In bytes.
extern "C" std::int32_t QelGost3411GetDigestLength(const QelGost3411State* state, std::uint32_t* length) noexcept;

// The two implementations, which a state may be given only whole and from its initialisation on.
extern "C" void QelGost3411ProcessBlocks(QelGost3411State* state, const std::uint8_t* data,
                                         std::size_t blocks) noexcept;
extern "C" void QelGost3411Finish(QelGost3411State* state) noexcept;
#ifdef __x86_64__
extern "C" void QelGost3411ProcessBlocksSse2(QelGost3411State* state, const std::uint8_t* data,
                                             std::size_t blocks) noexcept;
extern "C" void QelGost3411FinishSse2(QelGost3411State* state) noexcept;
#endif

} // namespace crypto::qel
