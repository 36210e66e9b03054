#include "uncovered_room/kinds/tar_checksum_search.h"

#include "uncovered_room/kinds/tar_header.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace filesystem_services::file_signature_verifier::detail {
namespace {

constexpr std::size_t kSumBlock = 64;
#if !defined(__SSE2__)
constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHighBits = kOnes * kTarSignedFrom;

/// The top bit of each byte of a word set where the byte lies in [low, high]: its low seven bits compared by adding,
/// which carries into no other byte, and bytes from 0x80 up left out.
constexpr std::uint64_t Within(std::uint64_t word, std::uint8_t low, std::uint8_t high) noexcept
{
    constexpr std::uint64_t kLowBits = kOnes * (kTarSignedFrom - 1);
    const std::uint64_t bits = word & kLowBits;
    const std::uint64_t fromLow = bits + kOnes * (kTarSignedFrom - low);
    const std::uint64_t aboveHigh = bits + kOnes * (kTarSignedFrom - 1 - high);
    return fromLow & ~aboveHigh & ~word & kHighBits;
}
#endif

/// One bit for each of the kSumBlock bytes from `bytes`, in their order, set where the byte is a hexadecimal digit of
/// either case: setting the bit that tells the cases apart makes letters of either case the lower one, and only them.
/// With SSE2 sixteen bytes are compared at a time; else each word's top bits are gathered into its byte of the answer
/// by one multiplication, whose partial products fall on distinct bits.
std::uint64_t HexDigitBits(const std::uint8_t* bytes) noexcept
{
    constexpr std::uint8_t kLowerCase = ' ';
    std::uint64_t bits = 0;
#if defined(__SSE2__)
    constexpr std::size_t kLanes = 16;
    // A byte lies in [low, low + count) where the byte less `low` is at most count - 1, unsigned.
    const auto within = [](__m128i lanes, char low, char count) {
        const __m128i offset = _mm_sub_epi8(lanes, _mm_set1_epi8(low));
        return _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(static_cast<char>(count - 1))), offset);
    };
    for (std::size_t lane = 0; lane < kSumBlock; lane += kLanes)
    {
        const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + lane));
        const __m128i digits =
            _mm_or_si128(within(lanes, '0', 10), within(_mm_or_si128(lanes, _mm_set1_epi8(kLowerCase)), 'a', 6));
        bits |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(digits))) << lane;
    }
#else
    constexpr std::uint64_t kGather = 0x0102040810204080;
    constexpr unsigned kGathered = 56;
    constexpr unsigned kHighBitShift = 7;
    for (std::size_t word = 0; word < kSumBlock / sizeof(std::uint64_t); ++word)
    {
        std::uint64_t value = 0;
        std::memcpy(&value, bytes + word * sizeof value, sizeof value);
        const std::uint64_t digits = Within(value, '0', '9') | Within(value | (kOnes * kLowerCase), 'a', 'f');
        bits |= (((digits >> kHighBitShift) * kGather) >> kGathered) << (word * CHAR_BIT);
    }
#endif
    return bits;
}

/// The bits from `low` up to `high` (at most 64) of a word.
constexpr std::uint64_t BitsBetween(std::size_t low, std::size_t high) noexcept
{
    constexpr std::size_t kBits = 64;
    if (low >= high)
        return 0;
    const std::uint64_t below = high >= kBits ? ~std::uint64_t{0} : (std::uint64_t{1} << high) - 1;
    return below & ~((std::uint64_t{1} << low) - 1);
}

/// Where runs of `length` digits start among the 64 bytes of `digits` (HexDigitBits), those of `following` the 64
/// behind them.
constexpr std::uint64_t RunStarts(std::uint64_t digits, std::uint64_t following, std::size_t length) noexcept
{
    constexpr std::size_t kBits = 64;
    std::uint64_t runs = digits;
    for (std::size_t behind = 1; behind < length; ++behind)
        runs &= (digits >> behind) | (following << (kBits - behind));
    return runs;
}

/// One bit for each of the kSumBlock bytes from `bytes`, in their order, set where the byte is `value`.
std::uint64_t EqualBits(const std::uint8_t* bytes, std::uint8_t value) noexcept
{
    std::uint64_t bits = 0;
#if defined(__SSE2__)
    constexpr std::size_t kLanes = 16;
    const __m128i values = _mm_set1_epi8(static_cast<char>(value));
    for (std::size_t lane = 0; lane < kSumBlock; lane += kLanes)
    {
        const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + lane));
        const __m128i equal = _mm_cmpeq_epi8(lanes, values);
        bits |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(equal))) << lane;
    }
#else
    for (std::size_t at = 0; at < kSumBlock; ++at)
        bits |= static_cast<std::uint64_t>(bytes[at] == value) << at;
#endif
    return bits;
}

/// One bit for each of the kSumBlock bytes from `bytes`, in their order, set where the byte is the digit '0'.
std::uint64_t ZeroDigitBits(const std::uint8_t* bytes) noexcept
{
    return EqualBits(bytes, '0');
}

/// One bit for each of the kSumBlock bytes from `bytes`, in their order, set where the byte is an octal digit.
std::uint64_t OctalDigitBits(const std::uint8_t* bytes) noexcept
{
    std::uint64_t bits = 0;
#if defined(__SSE2__)
    constexpr std::size_t kLanes = 16;
    constexpr char kLargestOctal = 7;
    for (std::size_t lane = 0; lane < kSumBlock; lane += kLanes)
    {
        const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + lane));
        const __m128i offset = _mm_sub_epi8(lanes, _mm_set1_epi8('0'));
        const __m128i octal = _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(kLargestOctal)), offset);
        bits |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(octal))) << lane;
    }
#else
    for (std::size_t at = 0; at < kSumBlock; ++at)
        bits |= static_cast<std::uint64_t>(bytes[at] >= '0' && bytes[at] <= '7') << at;
#endif
    return bits;
}

/// Where among 64 bytes and the 64 behind them a checksum field may start behind its spaces and hold `length`
/// significant digits, from its first digit other than '0': a run of `length` digits (`digitRuns`, RunStarts) that
/// starts with such a digit (`zeros` and `followingZeros`, ZeroDigitBits), or '0's in front of one as far as a field
/// still holds the run. Leading '0's add nothing to the value, so a field with fewer significant digits reads as less
/// than the bound that asks for `length` (DigitsForChecksum). The first word holds those among the 64 bytes, the second
/// those among the 64 behind them, as far as the runs lie in them.
std::array<std::uint64_t, 2> SignificantRunStarts(std::array<std::uint64_t, 2> digitRuns, std::uint64_t zeros,
                                                  std::uint64_t followingZeros, std::size_t length) noexcept
{
    constexpr unsigned kLastBit = 63;
    std::uint64_t runs = digitRuns[0] & ~zeros;
    std::uint64_t followingRuns = digitRuns[1] & ~followingZeros;
    // Each step takes in one '0' more in front, up to where none is left to take in.
    for (std::size_t step = length; step < kTarChecksumSize; ++step)
    {
        const std::uint64_t grown = runs | (((runs >> 1) | (followingRuns << kLastBit)) & zeros);
        const std::uint64_t followingGrown = followingRuns | ((followingRuns >> 1) & followingZeros);
        if (grown == runs && followingGrown == followingRuns)
            break;
        runs = grown;
        followingRuns = followingGrown;
    }
    return {runs, followingRuns};
}

/// The digits of its value that a checksum field must hold behind its spaces to read as more than `most` as GNU cpio
/// reads it (ReadCpioNumber), however they start: each digit but one that a NUL or the field's end follows moves the
/// value read so far up by three bits.
std::size_t DigitsPastChecksum(unsigned most) noexcept
{
    std::size_t count = 1;
    while (count < kTarChecksumSize && (std::uint64_t{1} << (kOctalBits * count)) <= most)
        ++count;
    return count;
}

/// The bits of a word that lie `by` places further on in it and in `following`, which the bits behind it continue;
/// those past `following` are taken as `beyond`.
constexpr std::array<std::uint64_t, 2> Behind(std::uint64_t word, std::uint64_t following, std::size_t by,
                                              bool beyond) noexcept
{
    constexpr std::size_t kBits = 64;
    const std::uint64_t past = beyond ? ~BitsBetween(0, kBits - by) : 0;
    return {(word >> by) | (following << (kBits - by)), (following >> by) | past};
}

/// Of the places among 64 bytes and the 64 behind them where a field's first digit other than '0' stands behind a byte
/// that is no space, and so where the field of only one header starts, those where the field reads as more than `most`
/// (DigitsPastChecksum): `count` digits in a row there and no NUL behind them, as the field holds 8 bytes, or a digit
/// of 8 or more and one digit fewer. The field is then read no further, as its value only grows. `digits` and `octal`
/// are HexDigitBits and OctalDigitBits of the bytes, `zeros`, `nuls` and `spacesInFront` EqualBits of '0', of NUL and
/// of a space of the bytes and of those one in front.
std::array<std::uint64_t, 2>
ChecksumsPastMost(const std::array<std::uint64_t, 2>& digits, const std::array<std::uint64_t, 2>& octal,
                  const std::array<std::uint64_t, 2>& zeros, const std::array<std::uint64_t, 2>& nuls,
                  const std::array<std::uint64_t, 2>& spacesInFront, std::size_t count) noexcept
{
    // A field holds 8 bytes, so the digits and the byte behind them lie in it wherever it starts behind no space.
    static_assert(kTarChecksumSize == CHAR_BIT);
    std::array<std::uint64_t, 2> past{};
    if (count < 2 || count >= kTarChecksumSize)
        return past;
    const auto notNulBehind = [&nuls](std::size_t by) {
        const std::array<std::uint64_t, 2> behind = Behind(nuls[0], nuls[1], by, true);
        return std::array<std::uint64_t, 2>{~behind[0], ~behind[1]};
    };
    const std::array<std::uint64_t, 2> longRuns = {RunStarts(digits[0], digits[1], count),
                                                   RunStarts(digits[1], 0, count)};
    const std::array<std::uint64_t, 2> shorterRuns = {RunStarts(digits[0], digits[1], count - 1),
                                                      RunStarts(digits[1], 0, count - 1)};
    const std::array<std::uint64_t, 2> endLong = notNulBehind(count);
    const std::array<std::uint64_t, 2> endShorter = notNulBehind(count - 1);
    for (std::size_t word = 0; word < past.size(); ++word)
    {
        const std::uint64_t large = digits[word] & ~octal[word];
        past[word] = ~zeros[word] & ~spacesInFront[word] &
                     ((longRuns[word] & endLong[word]) | (large & shorterRuns[word] & endShorter[word]));
    }
    return past;
}

/// The fewest digits that a checksum field must hold behind its spaces to read as `least` or more as GNU cpio reads it
/// (ReadCpioNumber): `count` digits read at most 15 for the last, and each digit in front of it moved up by three bits,
/// and all of them once more where another byte ends them.
std::size_t DigitsForChecksum(unsigned least) noexcept
{
    constexpr std::uint64_t kLargestDigit = 0xF;
    std::size_t count = 1;
    for (std::uint64_t most = kLargestDigit; count < kTarChecksumSize && (most << kOctalBits) < least; ++count)
        most = (most << kOctalBits) + kLargestDigit;
    return count;
}

constexpr unsigned kLargestHexDigit = 0xF;

/// The value of each byte as a hexadecimal digit of either case, and more than kLargestHexDigit for other bytes.
constexpr std::array<std::uint8_t, UINT8_MAX + 1> kHexDigitValues = [] {
    constexpr std::uint8_t kNotDigit = UINT8_MAX;
    constexpr std::uint8_t kLetterValues = 10;
    std::array<std::uint8_t, UINT8_MAX + 1> values{};
    values.fill(kNotDigit);
    for (std::uint8_t digit = 0; digit < kLetterValues; ++digit)
        values['0' + digit] = digit;
    for (std::uint8_t letter = 0; letter <= kLargestHexDigit - kLetterValues; ++letter)
        values['a' + letter] = values['A' + letter] = static_cast<std::uint8_t>(kLetterValues + letter);
    return values;
}();

/// The value of a checksum field as GNU cpio reads it (ReadCpioNumber), from `digit`, the first byte behind its spaces,
/// to `end`: none where it is more than `most`. Each digit only moves the value up, so the reading ends where it passes
/// `most`, after two or three digits in most of the places that the search looks at.
std::optional<unsigned> ReadChecksumUpTo(const std::uint8_t* digit, const std::uint8_t* end, unsigned most) noexcept
{
    unsigned value = 0;
    for (; digit != end; ++digit)
    {
        // A NUL or another byte ends the number; the digits in front of another byte have been moved up already, as
        // though one more followed.
        const unsigned number = kHexDigitValues[*digit];
        if (number > kLargestHexDigit)
            break;
        value += number;
        if (digit + 1 == end || digit[1] == 0)
            break;
        value <<= kOctalBits;
        if (value > most)
            return std::nullopt;
    }
    if (value > most)
        return std::nullopt;
    return value;
}

/// The sum of the bytes of [from, to), kSumBlock or fewer: with SSE2 sixteen at a time, each lane's bytes summed by
/// the instruction that sums absolute differences against zeros.
unsigned SumBlock(const std::uint8_t* from, const std::uint8_t* to) noexcept
{
    unsigned sum = 0;
#if defined(__SSE2__)
    constexpr std::size_t kLanes = 16;
    constexpr int kUpperHalf = 8;
    if (to - from == static_cast<std::ptrdiff_t>(kSumBlock))
    {
        __m128i sums = _mm_setzero_si128();
        for (std::size_t lane = 0; lane < kSumBlock; lane += kLanes)
        {
            const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + lane));
            sums = _mm_add_epi64(sums, _mm_sad_epu8(lanes, _mm_setzero_si128()));
        }
        return static_cast<unsigned>(_mm_cvtsi128_si32(sums)) +
               static_cast<unsigned>(_mm_cvtsi128_si32(_mm_srli_si128(sums, kUpperHalf)));
    }
#endif
    unsigned high = 0;
    SumBytes(from, to, sum, high);
    return sum;
}

/// The sums of the blocks of kSumBlock bytes from a group of headers on, as far as the headers of the group reach:
/// summed only for a group whose fields hold digits, each block once as the groups move forward, in a ring.
class BlockSums
{
public:
    /// Eight blocks hold the first header of a group, and a ninth the rest of its last.
    static constexpr std::size_t kBlocks = kTarHeaderSize / kSumBlock + 1;

    explicit BlockSums(vyr::ByteRange bytes) : bytes_(bytes) {}

    /// Sums the blocks of the group that starts at `group`, which never moves back; the last block as far as the bytes
    /// go, which a later group never takes for a whole one, as its headers lie whole in the bytes.
    void MoveTo(std::size_t group) noexcept
    {
        first_ = group / kSumBlock;
        end_ = std::max(end_, first_);
        for (; end_ < first_ + kBlocks; ++end_)
        {
            const std::size_t begin = std::min(bytes_.size(), end_ * kSumBlock);
            ring_[end_ % kRing] =
                SumBlock(bytes_.begin() + begin, bytes_.begin() + std::min(bytes_.size(), begin + kSumBlock));
        }
    }

    /// The sum of the group's block `block`, from 0 to kBlocks - 1.
    [[nodiscard]] unsigned operator[](std::size_t block) const noexcept { return ring_[(first_ + block) % kRing]; }

private:
    static constexpr std::size_t kRing = 16;
    static_assert(kRing >= kBlocks);
    vyr::ByteRange bytes_;
    std::array<unsigned, kRing> ring_{};
    std::size_t first_ = 0;
    std::size_t end_ = 0;
};

/// The sum of the block of a group, of the 3rd and the 4th, that the checksum field of a header `into` bytes into the
/// group does not reach into, or none where it reaches into both: that block lies whole in the header, which holds the
/// 2nd to the 8th whole, and outside its field, whose bytes the header's sum leaves out, so that its sum adds to the
/// least that the header's checksum can be.
unsigned FieldlessBlocksSum(const BlockSums& blocks, std::size_t into) noexcept
{
    constexpr std::size_t kFieldBlock = 2;
    constexpr std::size_t kFieldEnd = kTarChecksumField + kTarChecksumSize;
    static_assert(kFieldEnd <= (kFieldBlock + 1) * kSumBlock && kTarChecksumField >= kFieldBlock * kSumBlock);
    if (into + kFieldEnd <= (kFieldBlock + 1) * kSumBlock)
        return blocks[kFieldBlock + 1];
    if (into + kTarChecksumField >= (kFieldBlock + 1) * kSumBlock)
        return blocks[kFieldBlock];
    return 0;
}

/// The first tar header that starts in [from, to) and lies whole in the bytes, whose checksum holds as GNU cpio reads
/// it (ReadCpioNumber, the bytes summed as unsigned, the field taken as spaces). The headers are taken 64 at a time.
/// The places where their checksum fields hold digits are found first, a bit for each byte, and a group whose fields
/// hold no two in a row (the fewest that a sum of 256 or more needs) is passed over. Of the others, the bytes that all
/// of their sums hold, less those that any of their checksum fields may take, bound the checksums from below, and so
/// how many digits each field must hold where its spaces end (DigitsForChecksum), four or five in room of text or other
/// bytes than zeros; the bytes that any of their sums may hold bound them from above. Only the headers whose field
/// holds such a run are read, each once, and summed, with the sums of the header moved forward through the bytes,
/// only where the field reads as no less than that bound and the block that it leaves whole (FieldlessBlocksSum).
std::optional<std::uint64_t> FindCpioTarHeader(vyr::ByteRange bytes, std::uint64_t offset, std::uint64_t from,
                                               std::uint64_t to)
{
    if (bytes.size() < kTarHeaderSize || from < offset || from >= to)
        return std::nullopt;
    // Headers start in [next, last) and lie whole in the bytes.
    const auto next = static_cast<std::size_t>(from - offset);
    const std::size_t last =
        static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size() - kTarHeaderSize + 1, to - offset));
    // The digits of a first group read from a start that no header lies whole behind would run past the bytes.
    if (next >= last)
        return std::nullopt;
    // Of the blocks of 64 bytes from a group's first header on, the header of each of its 64 holds the 2nd and the 5th
    // to the 8th whole, and its checksum field lies in the 3rd and the 4th; it reaches into the 1st and the 9th.
    constexpr std::size_t kFewestDigits = 2;
    constexpr int kFewFields = 6;
    static_assert(kTarChecksumField >= 2 * kSumBlock &&
                  kTarChecksumField + kTarChecksumSize + kSumBlock <= 4 * kSumBlock && 8 * kSumBlock == kTarHeaderSize);
    RunningByteSum sums(bytes);
    BlockSums blocks(bytes);
    // The digits of the bytes from the group's first field on, and of the 64 behind them, which the fields of its last
    // headers reach into; those lie in the bytes, as a header that starts behind the group does.
    const std::size_t firstGroup = next - next % kSumBlock;
    std::uint64_t following = HexDigitBits(bytes.begin() + firstGroup + kTarChecksumField);
    for (std::size_t group = firstGroup; group < last; group += kSumBlock)
    {
        const std::uint64_t digits =
            std::exchange(following, HexDigitBits(bytes.begin() + group + kSumBlock + kTarChecksumField));
        // The group's headers, and the places relative to its first field where a field of one of them may hold the
        // digits behind its spaces: runs that start behind the last field's first byte and lie in it.
        const std::size_t first = std::max(group, next);
        const std::size_t end = std::min(group + kSumBlock, last);
        const auto inFields = [&](std::array<std::uint64_t, 2> runs, std::size_t length) {
            const std::size_t high = end - group + kTarChecksumSize - length;
            runs[0] &= BitsBetween(first - group, high);
            runs[1] &= BitsBetween(0, high - std::min(high, kSumBlock));
            return runs;
        };
        const std::array<std::uint64_t, 2> pairs = inFields(
            {RunStarts(digits, following, kFewestDigits), RunStarts(following, 0, kFewestDigits)}, kFewestDigits);
        if ((pairs[0] | pairs[1]) == 0)
            continue;
        blocks.MoveTo(group);
        const unsigned least = kTarChecksumFieldSum + blocks[1] + blocks[4] + blocks[5] + blocks[6] + blocks[7];
        const unsigned most = least + blocks[0] + blocks[2] + blocks[3] + blocks[BlockSums::kBlocks - 1];
        const std::size_t length = DigitsForChecksum(least);
        const std::array<std::uint64_t, 2> digitRuns = {RunStarts(digits, following, length),
                                                        RunStarts(following, 0, length)};
        if ((digitRuns[0] | digitRuns[1]) == 0)
            continue;
        const std::uint8_t* const fields = bytes.begin() + group + kTarChecksumField;
        const std::array<std::uint64_t, 2> zeros = {ZeroDigitBits(fields), ZeroDigitBits(fields + kSumBlock)};
        std::array<std::uint64_t, 2> runs =
            inFields(SignificantRunStarts(digitRuns, zeros[0], zeros[1], length), length);
        // Where many fields hold digits, as in text of letters and digits, those whose digits run on past what the
        // sums allow are not read: finding them costs what reading a few fields does.
        if (std::popcount(runs[0]) + std::popcount(runs[1]) > kFewFields)
        {
            const std::array<std::uint64_t, 2> past = ChecksumsPastMost(
                {digits, following}, {OctalDigitBits(fields), OctalDigitBits(fields + kSumBlock)}, zeros,
                {EqualBits(fields, 0), EqualBits(fields + kSumBlock, 0)},
                {EqualBits(fields - 1, ' '), EqualBits(fields + kSumBlock - 1, ' ')}, DigitsPastChecksum(most));
            runs[0] &= ~past[0];
            runs[1] &= ~past[1];
        }
        for (std::size_t word = 0; word < runs.size(); ++word)
        {
            for (std::uint64_t left = runs[word]; left != 0; left &= left - 1)
            {
                // The headers whose checksum field holds this run where the field's spaces end: the field starts there
                // or behind spaces in front of it, as far as the digits still lie in it.
                const std::size_t at =
                    group + kTarChecksumField + word * kSumBlock + static_cast<std::size_t>(std::countr_zero(left));
                std::size_t spaced = at;
                while (spaced > at + length - kTarChecksumSize && bytes[spaced - 1] == ' ')
                    --spaced;
                const std::size_t headersEnd = std::min(end, at - kTarChecksumField + 1);
                for (std::size_t header = std::max(first + kTarChecksumField, spaced) - kTarChecksumField;
                     header < headersEnd; ++header)
                {
                    const vyr::ByteRange candidate = bytes.subspan(header, kTarHeaderSize);
                    const vyr::ByteRange field = candidate.subspan(kTarChecksumField, kTarChecksumSize);
                    const std::optional<unsigned> checksum =
                        ReadChecksumUpTo(field.begin() + (at - header - kTarChecksumField), field.end(), most);
                    if (!checksum || *checksum < least + FieldlessBlocksSum(blocks, header - group))
                        continue;
                    sums.MoveTo(header, kTarHeaderSize);
                    unsigned sum = sums.Sum() + kTarChecksumFieldSum;
                    for (const std::uint8_t byte : field)
                        sum -= byte;
                    if (sum == *checksum)
                        return offset + header;
                }
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::uint64_t> FindTarChecksum(const RoomWindow& window, std::uint64_t from)
{
    return FindCpioTarHeader(window.bytes, window.offset, from, window.positions.end);
}

std::optional<std::uint64_t> TarHeadersByChecksum::Find(const RoomWindow& window, std::uint64_t origin,
                                                        std::uint64_t from, std::uint64_t to, bool member)
{
    const vyr::ByteRange bytes = window.bytes;
    if (bytes.size() < kTarHeaderSize || from < window.offset || from >= to)
        return std::nullopt;
    // Headers start in [from, end) and lie whole in the bytes.
    const std::uint64_t end = std::min(to, window.offset + (bytes.size() - kTarHeaderSize + 1));
    for (std::uint64_t at = from; at < end;)
    {
        // The stretch known that holds `at`, or else the next one behind it.
        const auto* const stretch =
            std::upper_bound(known_.begin(), known_.end(), origin + at,
                             [](std::uint64_t offset, StreamSpan span) { return offset < span.end; });
        if (stretch != known_.end() && stretch->begin <= origin + at)
        {
            const std::uint64_t stretchEnd = std::min(end, stretch->end - origin);
            if (const std::optional<std::uint64_t> header = FindKnown(origin + at, origin + stretchEnd, member))
                return *header - origin;
            at = stretchEnd;
            continue;
        }
        const std::uint64_t unknownEnd = stretch == known_.end() ? end : std::min(end, stretch->begin - origin);
        const std::optional<std::uint64_t> header = FindCpioTarHeader(bytes, window.offset, at, unknownEnd);
        if (!header)
        {
            Learn(origin + at, origin + unknownEnd, std::nullopt);
            at = unknownEnd;
            continue;
        }
        const bool writesMember =
            CpioWritesTarMember(bytes.subspan(static_cast<std::size_t>(*header - window.offset), kTarHeaderSize));
        Learn(origin + at, origin + *header + 1, Header{origin + *header, writesMember});
        if (!member || writesMember)
            return header;
        at = *header + 1;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> TarHeadersByChecksum::FindKnown(std::uint64_t from, std::uint64_t to, bool member) const
{
    const auto* header = std::lower_bound(headers_.begin(), headers_.end(), from,
                                          [](const Header& known, std::uint64_t offset) { return known.at < offset; });
    for (; header != headers_.end() && header->at < to; ++header)
    {
        if (!member || header->writesMember)
            return header->at;
    }
    return std::nullopt;
}

void TarHeadersByChecksum::Learn(std::uint64_t begin, std::uint64_t end, std::optional<Header> header)
{
    if (full_)
        return;
    if (header)
    {
        if (headers_.size() >= kMostKept)
        {
            full_ = true;
            return;
        }
        headers_.insert(std::lower_bound(headers_.begin(), headers_.end(), header->at,
                                         [](const Header& known, std::uint64_t offset) { return known.at < offset; }),
                        *header);
    }
    // The stretch lies where none is known, so it joins those that end where it begins and begin where it ends.
    auto* next = std::lower_bound(known_.begin(), known_.end(), begin,
                                  [](StreamSpan span, std::uint64_t offset) { return span.begin < offset; });
    if (next != known_.begin() && std::prev(next)->end == begin)
    {
        std::prev(next)->end = end;
        if (next != known_.end() && next->begin == end)
        {
            std::prev(next)->end = next->end;
            known_.erase(next);
        }
        return;
    }
    if (next != known_.end() && next->begin == end)
    {
        next->begin = begin;
        return;
    }
    known_.insert(next, StreamSpan{begin, end});
}

} // namespace filesystem_services::file_signature_verifier::detail
