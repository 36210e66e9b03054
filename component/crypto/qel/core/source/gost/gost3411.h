// The hash function of GOST R 34.11-2012 (RFC 6986).
#pragma once

#include <crypto/qel/core/library.h>

namespace crypto::qel {

inline constexpr std::size_t kGost3411BlockSize = 64;

/// A little-endian number of 512 bits.
struct alignas(16) QelGost3411Block
{
    static constexpr std::size_t kWords = kGost3411BlockSize / sizeof(std::uint64_t);

    std::uint64_t words[kWords] = {};
};

enum class QelGost3411Path
{
    Portable,
    Sse2, ///< The portable path on processors without SSE2.
};

/// A hash in progress. A copy goes on independently.
class QelGost3411State
{
public:
    /// `digestLength` is 32 or 64.
    explicit QelGost3411State(std::size_t digestLength, QelGost3411Path path = QelGost3411Path::Sse2) noexcept;
    QelGost3411State(const QelGost3411State&) = default;
    QelGost3411State& operator=(const QelGost3411State&) = default;
    /// Wipes what is left of the message.
    ~QelGost3411State();

    std::size_t GetDigestLength() const noexcept { return digestLength_; }
    void Update(ByteSpan data) noexcept;
    /// The state is spent afterwards.
    void Final(std::uint8_t* digest) noexcept;

private:
    void ProcessBlock(const std::uint8_t* bytes, std::size_t messageBytes) noexcept;

    QelGost3411Block h_;
    QelGost3411Block bitCount_; ///< N
    QelGost3411Block sum_;      ///< Σ
    std::uint8_t buffer_[kGost3411BlockSize] = {};
    std::size_t buffered_ = 0;
    std::size_t digestLength_;
    void (*compress_)(QelGost3411Block& h, const QelGost3411Block& n, const QelGost3411Block& m);
};

} // namespace crypto::qel
