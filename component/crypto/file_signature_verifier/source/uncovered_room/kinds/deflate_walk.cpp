// A deflate stream's walk over covered bytes: its blocks and codes decoded as zlib decodes them, what they write
// counted, not written, so that a stream that writes a thousand bytes for each that it reads costs what it reads.
#include "uncovered_room/kinds/deflate_walk.h"

#include <array>
#include <optional>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// RFC 1951 §3.2.3 to §3.2.7: a block's final bit and type, stored blocks' lengths, the fixed codes, and a dynamic
// block's counts of codes, its code length code in the order below and the repeats of lengths.
constexpr unsigned kStoredBlock = 0;
constexpr unsigned kFixedBlock = 1;
constexpr unsigned kDynamicBlock = 2;
constexpr std::size_t kLongestCode = 15;
constexpr std::size_t kLiteralLengthSymbols = 288;
constexpr std::size_t kDistanceSymbols = 32;
constexpr std::size_t kCodeLengthSymbols = 19;
constexpr std::uint16_t kEndOfBlock = 256;
constexpr std::uint16_t kFirstLength = 257;
/// Past the alphabets' ends: the fixed codes give codes to literal/length symbols 286 and 287 and to distance symbols
/// 30 and 31, which mean nothing; a dynamic block may state no more.
constexpr std::uint16_t kLiteralLengthsEnd = 286;
constexpr std::uint16_t kDistancesEnd = 30;
constexpr std::uint16_t kCopyPrevious = 16;
/// The extra bits and the least count of each repeat: 16, 17 and 18.
constexpr std::uint8_t kRepeatExtra[] = {2, 3, 7};
constexpr std::uint8_t kRepeatLeast[] = {3, 3, 11};
constexpr std::uint8_t kCodeLengthOrder[kCodeLengthSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                               11, 4,  12, 3, 13, 2, 14, 1, 15};
constexpr std::uint16_t kLengthBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                         31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                         2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t kDistanceBase[] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                           33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                           1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistanceExtra[] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                           6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
/// What a block's header costs beyond its bytes, as a candidate's check costs the search: a dynamic one's codes are
/// built from up to 316 lengths.
constexpr std::uint64_t kBlockCost = 64;
/// How many symbols that a block decodes count as one byte looked at. A byte holds at most eight, and zlib's best
/// compression of zeros about that many: so one walk of such a stream costs about three times its bytes, against the
/// two that the pass adds to the budget for them, and one of a megabyte or two (gzip -9 of a GiB or two of zeros) fits
/// within the budget's allowance, while one of tens of MiB, which would take the walk seconds, runs it out.
constexpr std::uint64_t kSymbolsPerCheck = 4;

/// The covered bytes from a position on, read a window at a time (CoveredFrom) and bit by bit, the least significant
/// first; each byte read or passed over is charged to the budget as a window is left and at the end.
class CoveredBits
{
public:
    CoveredBits(const CarriedHeader& header, std::uint64_t at) : header_(header), at_(at) {}

    /// The next `count` bits (at most 16): none where the covered bytes end in front of them, or where the budget ran
    /// out (Spent).
    std::optional<std::uint32_t> Read(unsigned count)
    {
        if (count == 0)
            return 0;
        if (Fill(count) < count)
            return std::nullopt;
        return Take(count);
    }

    /// Holds at least `count` bits (at most 16) where the covered bytes do: how many it holds.
    unsigned Fill(unsigned count) { return held_ >= count ? held_ : Refill(count); }

    /// The bits held, the next first.
    std::uint64_t Held() const noexcept { return bits_; }

    /// The next `count` of the bits held, dropped.
    std::uint32_t Take(unsigned count) noexcept
    {
        const auto value = static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << count) - 1));
        Drop(count);
        return value;
    }

    void Drop(unsigned count) noexcept
    {
        bits_ >>= count;
        held_ -= count;
    }

    /// Drops the bits left of the byte read last, as a stored block's lengths start at a byte.
    void ToByte() noexcept { Drop(held_ % 8); }

    /// Passes over `count` bytes from the next, as a stored block's data: false where they run on past the covered
    /// bytes.
    bool Pass(std::uint64_t count) noexcept
    {
        // The whole bytes held come first.
        const auto held = static_cast<unsigned>(std::min<std::uint64_t>(count, held_ / 8));
        Drop(8 * held);
        count -= held;
        unspent_ += count;
        at_ += count;
        if (count < window_.size() - used_)
            used_ += static_cast<std::size_t>(count);
        else
        {
            window_ = {};
            used_ = 0;
        }
        return At() <= header_.toRoom;
    }

    /// Adds `count` to what is left to charge.
    void Cost(std::uint64_t count) noexcept { unspent_ += count; }

    /// Charges what is left to charge: false where the budget runs out.
    bool Charge()
    {
        spent_ = spent_ || !Spend(header_, unspent_);
        unspent_ = 0;
        return !spent_;
    }

    bool Spent() const noexcept { return spent_; }

    /// The byte behind the last one whose bits were read.
    std::uint64_t At() const noexcept { return at_ - held_ / 8; }

private:
    unsigned Refill(unsigned count)
    {
        // As many whole bytes as the bits take at once, where the window holds a word more.
        if (window_.size() - used_ >= sizeof(std::uint64_t))
        {
            const unsigned bytes = (63 - held_) / 8;
            bits_ |= vyr::LoadLe<std::uint64_t>(window_, used_) << held_;
            held_ += 8 * bytes;
            bits_ &= (std::uint64_t{1} << held_) - 1;
            used_ += bytes;
            at_ += bytes;
            unspent_ += bytes;
            return held_;
        }
        while (held_ < count)
        {
            const std::optional<std::uint8_t> byte = Next();
            if (!byte)
                break;
            bits_ |= std::uint64_t{*byte} << held_;
            held_ += 8;
        }
        return held_;
    }

    std::optional<std::uint8_t> Next()
    {
        if (used_ == window_.size())
        {
            if (!Charge())
                return std::nullopt;
            window_ = CoveredFrom(header_, at_, kCarriedWindow);
            used_ = 0;
            if (window_.empty())
                return std::nullopt;
        }
        ++unspent_;
        ++at_;
        return window_[used_++];
    }

    const CarriedHeader& header_;
    std::uint64_t at_;
    vyr::ByteRange window_;
    std::size_t used_ = 0;
    std::uint64_t unspent_ = 0;
    bool spent_ = false;
    std::uint64_t bits_ = 0;
    unsigned held_ = 0;
};

/// A canonical Huffman code (RFC 1951 §3.2.2): how many codes each length has, and the symbols in code order.
/// So that a symbol is mostly decoded at one look, the codes of up to this many bits are looked up by their bits.
constexpr unsigned kLookupBits = 9;
constexpr unsigned kLookupLengthBits = 4;

struct HuffmanCode
{
    std::array<std::uint16_t, kLongestCode + 1> counts = {};
    std::array<std::uint16_t, kLiteralLengthSymbols> symbols = {};
    std::size_t longest = 0;
    /// For the next kLookupBits bits, the symbol whose code they start with and its code's length (in the low
    /// kLookupLengthBits bits), or 0 where the code is longer or unused.
    std::array<std::uint16_t, std::size_t{1} << kLookupBits> lookup = {};
};

enum class CodeKind : std::uint8_t
{
    CodeLengths,
    LiteralLengths,
    Distances,
};

/// Whether the `lengths` give more codes than their lengths hold, so that no prefix code has them.
bool Oversubscribed(const std::uint16_t* lengths, std::size_t count)
{
    std::array<std::uint16_t, kLongestCode + 1> counts = {};
    for (std::size_t symbol = 0; symbol < count; ++symbol)
        ++counts[lengths[symbol]];
    std::int32_t left = 1;
    for (std::size_t length = 1; length <= kLongestCode; ++length)
    {
        left = 2 * left - counts[length];
        if (left < 0)
            return true;
    }
    return false;
}

/// The code of the `lengths`, or none where zlib refuses them: a set that gives more codes than its lengths hold, or
/// one that leaves codes unused, but for a single code of one bit among literal/length or distance codes, and none
/// at all among distance codes (each of which zlib takes, and then refuses each unused code as it comes).
std::optional<HuffmanCode> BuildCode(const std::uint16_t* lengths, std::size_t count, CodeKind kind)
{
    HuffmanCode code;
    for (std::size_t symbol = 0; symbol < count; ++symbol)
    {
        ++code.counts[lengths[symbol]];
        code.longest = std::max<std::size_t>(code.longest, lengths[symbol]);
    }
    code.counts[0] = 0;
    if (code.longest == 0)
        return kind == CodeKind::Distances ? std::optional(code) : std::nullopt;
    std::int32_t left = 1;
    for (std::size_t length = 1; length <= kLongestCode; ++length)
    {
        left = 2 * left - code.counts[length];
        if (left < 0)
            return std::nullopt;
    }
    if (left > 0 && (kind == CodeKind::CodeLengths || code.longest != 1))
        return std::nullopt;
    std::array<std::uint16_t, kLongestCode + 2> offsets = {};
    for (std::size_t length = 1; length <= kLongestCode; ++length)
        offsets[length + 1] = static_cast<std::uint16_t>(offsets[length] + code.counts[length]);
    for (std::size_t symbol = 0; symbol < count; ++symbol)
        if (lengths[symbol] != 0)
            code.symbols[offsets[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);
    // Each length's codes count up from where the shorter ones end (RFC 1951 §3.2.2); they come first in the stream's
    // bits as they do in the code, so that the lookup takes them reversed.
    std::array<std::uint32_t, kLongestCode + 1> next = {};
    for (std::size_t length = 1, first = 0; length <= kLongestCode; ++length)
    {
        first = (first + code.counts[length - 1]) << 1;
        next[length] = static_cast<std::uint32_t>(first);
    }
    for (std::size_t symbol = 0; symbol < count; ++symbol)
    {
        const std::size_t length = lengths[symbol];
        if (length == 0)
            continue;
        const std::uint32_t value = next[length]++;
        if (length > kLookupBits)
            continue;
        std::uint32_t reversed = 0;
        for (std::size_t bit = 0; bit < length; ++bit)
            reversed |= ((value >> bit) & 1) << (length - 1 - bit);
        for (std::size_t entry = reversed; entry < code.lookup.size(); entry += std::size_t{1} << length)
            code.lookup[entry] = static_cast<std::uint16_t>(symbol << kLookupLengthBits | length);
    }
    return code;
}

/// What decoding a symbol gives where the bits are a code that the set leaves unused, or where they run out.
constexpr std::uint32_t kNoSymbol = UINT32_MAX;
constexpr std::uint32_t kNoBits = UINT32_MAX - 1;

std::uint32_t DecodeBitwise(CoveredBits& bits, const HuffmanCode& code);

/// The next symbol of `code`, looked up by its bits or read a bit at a time.
std::uint32_t DecodeSymbol(CoveredBits& bits, const HuffmanCode& code)
{
    const unsigned held = bits.Fill(kLookupBits);
    const std::uint16_t entry = code.lookup[bits.Held() & ((std::uint64_t{1} << kLookupBits) - 1)];
    const unsigned looked = entry & ((1U << kLookupLengthBits) - 1);
    if (looked != 0 && looked <= held)
    {
        bits.Drop(looked);
        return entry >> kLookupLengthBits;
    }
    return DecodeBitwise(bits, code);
}

/// A longer code, a code that the set leaves unused, or bits that run out: read a bit at a time.
std::uint32_t DecodeBitwise(CoveredBits& bits, const HuffmanCode& code)
{
    std::uint32_t value = 0;
    std::uint32_t first = 0;
    std::uint32_t index = 0;
    for (std::size_t length = 1; length <= std::max<std::size_t>(code.longest, 1); ++length)
    {
        if (bits.Fill(1) == 0)
            return kNoBits;
        value |= bits.Take(1);
        const std::uint32_t count = code.counts[length];
        if (value - first < count)
            return code.symbols[index + value - first];
        index += count;
        first = (first + count) << 1;
        value <<= 1;
    }
    return kNoSymbol;
}

HuffmanCode FixedCode(bool distances)
{
    std::array<std::uint16_t, kLiteralLengthSymbols> lengths = {};
    if (distances)
        lengths.fill(5);
    else
        for (std::size_t symbol = 0; symbol < kLiteralLengthSymbols; ++symbol)
            lengths[symbol] = symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
    return *BuildCode(lengths.data(), distances ? kDistanceSymbols : kLiteralLengthSymbols,
                      distances ? CodeKind::Distances : CodeKind::LiteralLengths);
}

/// How reading a block went on: on to the next block, or ended as the walk does.
using BlockEnd = std::optional<DeflateEnd>;

/// The walk of one stream: what it has written so far, which a distance may not reach past.
class Walk
{
public:
    Walk(const CarriedHeader& header, std::uint64_t at) : header_(header), bits_(header, at) {}

    /// A walk on from a stored block's lengths, as unar reads them (WalkDeflateLengthsAlone).
    Walk(const CarriedHeader& header, const DeflateStoredBlock& from)
        : header_(header), bits_(header, from.at), lengthsAlone_(true), written_(from.written)
    {}

    DeflateWalk Run(bool inStored = false, bool final = false)
    {
        BlockEnd end;
        if (inStored)
            end = Ended(Stored(), final);
        while (!end)
            end = Block();
        if (!bits_.Charge() || *end == DeflateEnd::Spent)
            return {DeflateEnd::Spent, 0, std::nullopt};
        return {*end, *end == DeflateEnd::Ends ? bits_.At() : 0, stored_};
    }

private:
    /// The next symbol of `code`, kNoSymbol for an unused code: none where the bits run out.
    std::optional<std::uint32_t> Decoded(const HuffmanCode& code)
    {
        const std::uint32_t symbol = DecodeSymbol(bits_, code);
        return symbol == kNoBits ? std::nullopt : std::optional(symbol);
    }

    /// Where the bits run out: in front of the room, or where the budget did.
    BlockEnd Short() const { return bits_.Spent() ? DeflateEnd::Spent : DeflateEnd::RunsOn; }

    /// An error of zlib's at which 7z was not seen to stop: running on as 7z reads the stream; a stop as unar reads it,
    /// its stored blocks' lengths alone, whose walk stands beside zlib's (StoredLengths::Alone).
    BlockEnd Unfollowed() const { return lengthsAlone_ ? DeflateEnd::Stops : DeflateEnd::RunsOn; }

    /// What a block's end means: the stream's where it was the final one, none where it goes on.
    static BlockEnd Ended(BlockEnd end, bool final) { return end || !final ? end : BlockEnd(DeflateEnd::Ends); }

    /// The next block: none where the stream goes on behind it.
    BlockEnd Block()
    {
        const std::optional<std::uint32_t> head = bits_.Read(3);
        if (!head)
            return Short();
        if (!Spend(header_, kBlockCost))
            return DeflateEnd::Spent;
        const unsigned type = *head >> 1;
        const bool final = (*head & 1) != 0;
        BlockEnd end;
        if (type == kStoredBlock)
        {
            bits_.ToByte();
            if (!stored_)
                stored_ = DeflateStoredBlock{bits_.At(), written_, final};
            end = Stored();
        }
        else if (type == kFixedBlock)
            end = Coded(fixedLiterals_, fixedDistances_);
        else if (type == kDynamicBlock)
            end = Dynamic();
        else
            end = DeflateEnd::Stops;
        return Ended(end, final);
    }

    /// A stored block from its lengths on, at a byte.
    BlockEnd Stored()
    {
        const std::optional<std::uint32_t> length = bits_.Read(16);
        if (!length)
            return Short();
        if (lengthsAlone_)
        {
            if (*length == 0)
                return DeflateEnd::Stops;
        }
        else
        {
            const std::optional<std::uint32_t> complement = bits_.Read(16);
            if (!complement)
                return Short();
            if (*length != (*complement ^ 0xFFFF))
                return DeflateEnd::Stops;
        }
        if (!bits_.Pass(*length))
            return DeflateEnd::RunsOn;
        written_ += *length;
        return std::nullopt;
    }

    BlockEnd Dynamic()
    {
        const std::optional<std::uint32_t> literals = bits_.Read(5);
        const std::optional<std::uint32_t> distances = literals ? bits_.Read(5) : std::nullopt;
        const std::optional<std::uint32_t> codeLengths = distances ? bits_.Read(4) : std::nullopt;
        if (!codeLengths)
            return Short();
        const std::size_t literalCount = *literals + kFirstLength;
        const std::size_t distanceCount = *distances + 1;
        if (literalCount > kLiteralLengthsEnd || distanceCount > kDistancesEnd)
            return Unfollowed();
        std::array<std::uint16_t, kCodeLengthSymbols> lengthsOfLengths = {};
        for (std::size_t index = 0; index < *codeLengths + 4; ++index)
        {
            const std::optional<std::uint32_t> length = bits_.Read(3);
            if (!length)
                return Short();
            lengthsOfLengths[kCodeLengthOrder[index]] = static_cast<std::uint16_t>(*length);
        }
        const std::optional<HuffmanCode> lengthCode =
            BuildCode(lengthsOfLengths.data(), kCodeLengthSymbols, CodeKind::CodeLengths);
        // 7z stops at a code lengths' code of more codes than its lengths hold, even where the codes that the block
        // uses stay whole, and reads on through one that leaves codes unused, which zlib refuses too.
        if (!lengthCode)
            return Oversubscribed(lengthsOfLengths.data(), kCodeLengthSymbols) ? DeflateEnd::Stops : Unfollowed();
        std::array<std::uint16_t, kLiteralLengthsEnd + kDistancesEnd> lengths = {};
        for (std::size_t have = 0; have < literalCount + distanceCount;)
        {
            const std::optional<std::uint32_t> symbol = Decoded(*lengthCode);
            if (!symbol)
                return Short();
            if (*symbol < kCopyPrevious)
            {
                lengths[have++] = static_cast<std::uint16_t>(*symbol);
                continue;
            }
            // A repeat of the length in front (16), or of zeros (17, 18), as many times as its extra bits and its
            // least say.
            if (*symbol == kCopyPrevious && have == 0)
                return Unfollowed();
            const std::uint16_t repeated = *symbol == kCopyPrevious ? lengths[have - 1] : 0;
            const std::size_t repeat = *symbol - kCopyPrevious;
            std::optional<std::uint32_t> times = bits_.Read(kRepeatExtra[repeat]);
            if (times)
                *times += kRepeatLeast[repeat];
            if (!times)
                return Short();
            if (have + *times > literalCount + distanceCount)
                return Unfollowed();
            for (std::uint32_t copy = 0; copy < *times; ++copy)
                lengths[have++] = repeated;
        }
        if (lengths[kEndOfBlock] == 0)
            return Unfollowed();
        const std::optional<HuffmanCode> literalCode =
            BuildCode(lengths.data(), literalCount, CodeKind::LiteralLengths);
        const std::optional<HuffmanCode> distanceCode =
            literalCode ? BuildCode(lengths.data() + literalCount, distanceCount, CodeKind::Distances) : std::nullopt;
        if (!distanceCode)
            return Unfollowed();
        return Coded(*literalCode, *distanceCode);
    }

    /// A Huffman-coded block's symbols up to its end.
    BlockEnd Coded(const HuffmanCode& literals, const HuffmanCode& distances)
    {
        for (;;)
        {
            const std::uint32_t symbol = DecodeSymbol(bits_, literals);
            if (symbol == kNoBits)
                return Short();
            if (++symbols_ % kSymbolsPerCheck == 0)
                bits_.Cost(1);
            // A code that names no symbol (kNoSymbol) lies past the last one too.
            if (symbol >= kLiteralLengthsEnd)
                return DeflateEnd::Stops;
            if (symbol < kEndOfBlock)
            {
                ++written_;
                continue;
            }
            if (symbol == kEndOfBlock)
                return std::nullopt;
            const std::size_t lengthIndex = symbol - kFirstLength;
            const unsigned lengthBits = kLengthExtra[lengthIndex];
            if (bits_.Fill(lengthBits) < lengthBits)
                return Short();
            const std::uint32_t length = kLengthBase[lengthIndex] + bits_.Take(lengthBits);
            const std::uint32_t distanceSymbol = DecodeSymbol(bits_, distances);
            if (distanceSymbol == kNoBits)
                return Short();
            if (distanceSymbol >= kDistancesEnd)
                return DeflateEnd::Stops;
            const unsigned distanceBits = kDistanceExtra[distanceSymbol];
            if (bits_.Fill(distanceBits) < distanceBits)
                return Short();
            if (kDistanceBase[distanceSymbol] + bits_.Take(distanceBits) > written_)
                return DeflateEnd::Stops;
            written_ += length;
        }
    }

    const CarriedHeader& header_;
    CoveredBits bits_;
    const bool lengthsAlone_ = false;
    std::uint64_t written_ = 0;
    std::optional<DeflateStoredBlock> stored_;
    std::uint64_t symbols_ = 0;
    const HuffmanCode fixedLiterals_ = FixedCode(false);
    const HuffmanCode fixedDistances_ = FixedCode(true);
};

} // namespace

DeflateWalk WalkDeflate(const CarriedHeader& header, std::uint64_t at)
{
    return Walk(header, at).Run();
}

DeflateWalk WalkDeflateLengthsAlone(const CarriedHeader& header, const DeflateStoredBlock& from)
{
    return Walk(header, from).Run(true, from.final);
}

} // namespace filesystem_services::file_signature_verifier::detail
