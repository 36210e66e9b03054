// A bzip2 stream's walk over covered bytes: each block's map of the bytes in use, its tables and selectors, and its
// symbols decoded by those tables up to the one that ends the block, then the next block's magic or the end's.
#include "uncovered_room/kinds/bzip2_walk.h"

#include <algorithm>
#include <array>
#include <bit>
#include <span>
#include <vector>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// A block behind its magic: its CRC, the bit that says whether it is randomised (neither in NSIS's form) and the 24
// bits of the pointer, then the map of the bytes in use (a bit for each range of 16, then 16 bits for each range
// marked), the count of tables and of selectors, each selector as the count of 1 bits in front of a 0 (its move to the
// front), each table's code lengths (a start of 5 bits, then for each symbol "10" or "11" to raise or lower it, and
// "0" to take it), then the symbols, each fifty by the table that the next selector names. Of the symbols, the first
// two code runs, the last ends the block, the rest each add one byte.
constexpr unsigned kPointerBits = 24;
constexpr unsigned kRanges = 16;
constexpr unsigned kTableCountBits = 3;
constexpr unsigned kLeastTables = 2;
constexpr unsigned kMostTables = 6;
constexpr unsigned kSelectorCountBits = 15;
/// 7z takes no more than a block of 900,000 symbols needs, at fifty a selector, and two more.
constexpr unsigned kMostSelectors = 18002;
constexpr unsigned kLengthStartBits = 5;
constexpr unsigned kLongestCode = 20;
constexpr unsigned kSymbolsPerSelector = 50;
constexpr unsigned kRunSymbols = 2;
constexpr std::size_t kMostSymbols = 256 + kRunSymbols;
/// A run that its symbols code longer than this is one at which the decoders part.
constexpr std::uint64_t kLongestRun = std::uint64_t{1} << 21;

/// How a stream's blocks and its end start: bzip2's own form, or NSIS's.
struct Bzip2Form
{
    std::uint64_t blockMagic;
    std::uint64_t endMagic;
    unsigned magicBits;
    /// The bits of each block's CRC, and of the end's, and of a block's flag that says it is randomised.
    unsigned crcBits;
    unsigned randomisedBits;
    /// Whether bits behind a block that start neither a block nor the end end the stream there, as its readers stop.
    bool strayEnds;
};

constexpr Bzip2Form kStandardForm = {0x314159265359, 0x177245385090, 48, 32, 1, false};
/// NSIS's own: a byte for each magic, neither CRC nor the randomised flag, and no stream header in front; 7z and unar
/// stop at any byte behind a block but a block's or the end's (measured at each of the 256 values). makensis writes
/// blocks of up to 900,000 symbols, as bzip2 does at its ninth level; a longer one is not followed.
constexpr Bzip2Form kNsisForm = {0x31, 0x17, 8, 0, 0, true};
constexpr std::uint32_t kNsisMostSymbols = 900000;

/// The covered bytes from a position on, bit by bit, the most significant of each byte first, as bzip2 writes them;
/// each window's bytes are charged to the budget as it is left, and those read of the last at the end.
class CoveredBitsHighFirst
{
public:
    CoveredBitsHighFirst(const CarriedHeader& header, std::uint64_t at) : header_(header), at_(at) {}

    /// The next `count` bits (at most 32): none where the covered bytes end in front of them, or where the budget ran
    /// out (spent).
    std::optional<std::uint32_t> Read(unsigned count)
    {
        while (held_ < count)
        {
            if (used_ == window_.size())
            {
                spent = spent || !Spend(header_, window_.size());
                if (spent)
                    return std::nullopt;
                window_ = CoveredFrom(header_, at_, kCarriedWindow);
                used_ = 0;
                if (window_.empty())
                    return std::nullopt;
            }
            bits_ = (bits_ << 8) | window_[used_++];
            ++at_;
            held_ += 8;
        }
        held_ -= count;
        return static_cast<std::uint32_t>((bits_ >> held_) & ((std::uint64_t{1} << count) - 1));
    }

    /// The next `count` bits (at most 64), as a magic.
    std::optional<std::uint64_t> ReadMagic(unsigned count)
    {
        const std::optional<std::uint32_t> high = Read(count / 2);
        const std::optional<std::uint32_t> low = high ? Read(count - count / 2) : std::nullopt;
        if (!low)
            return std::nullopt;
        return (std::uint64_t{*high} << (count - count / 2)) | *low;
    }

    /// Charges the bytes read of the window held, once the walk ends: false where the budget runs out.
    bool ChargeLast()
    {
        spent = spent || !Spend(header_, used_);
        used_ = 0;
        window_ = {};
        return !spent;
    }

    /// Where the bits read end, the bits that fill their last byte with them.
    std::uint64_t ByteEnd() const noexcept { return at_ - held_ / 8; }

    /// Whether the budget ran out.
    bool spent = false;

private:
    const CarriedHeader& header_;
    std::uint64_t at_;
    vyr::ByteRange window_;
    std::size_t used_ = 0;
    std::uint64_t bits_ = 0;
    unsigned held_ = 0;
};

/// A table's canonical prefix code: the symbols by their codes' lengths, and for each length its count and first code.
struct Code
{
    std::array<std::uint16_t, kMostSymbols> symbols{};
    std::array<std::uint32_t, kLongestCode + 1> counts{};
};

/// The code that `lengths` give, where they give a whole prefix code, every string of bits the start of one code: the
/// decoders agree on no other (bzip2 -dc takes bits that such a code leaves unused as an error, or as a symbol).
std::optional<Code> MakeCode(std::span<const std::uint8_t> lengths)
{
    Code code;
    for (const std::uint8_t length : lengths)
        ++code.counts[length];
    std::uint64_t room = std::uint64_t{1} << kLongestCode;
    for (unsigned length = 1; length <= kLongestCode; ++length)
    {
        const std::uint64_t taken = std::uint64_t{code.counts[length]} << (kLongestCode - length);
        if (taken > room)
            return std::nullopt;
        room -= taken;
    }
    if (room != 0)
        return std::nullopt;
    std::size_t next = 0;
    for (unsigned length = 1; length <= kLongestCode; ++length)
        for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol)
            if (lengths[symbol] == length)
                code.symbols[next++] = static_cast<std::uint16_t>(symbol);
    return code;
}

/// The next symbol by `code`, read a bit at a time.
std::optional<std::uint16_t> Decode(CoveredBitsHighFirst& bits, const Code& code)
{
    std::uint32_t value = 0;
    std::uint32_t first = 0;
    std::uint32_t index = 0;
    for (unsigned length = 1; length <= kLongestCode; ++length)
    {
        const std::optional<std::uint32_t> bit = bits.Read(1);
        if (!bit)
            return std::nullopt;
        value = (value << 1) | *bit;
        const std::uint32_t count = code.counts[length];
        if (value - first < count)
            return code.symbols[index + value - first];
        index += count;
        first = (first + count) << 1;
    }
    return std::nullopt;
}

/// Walks one block of `form` behind its magic up to the symbol that ends it: false where it runs on or is one that the
/// walk does not follow.
bool WalkBlock(CoveredBitsHighFirst& bits, std::uint32_t most, const Bzip2Form& form)
{
    if (!bits.Read(form.crcBits) || !bits.Read(form.randomisedBits))
        return false;
    const std::optional<std::uint32_t> pointer = bits.Read(kPointerBits);
    const std::optional<std::uint32_t> ranges = pointer ? bits.Read(kRanges) : std::nullopt;
    if (!ranges)
        return false;
    unsigned inUse = 0;
    for (unsigned range = 0; range < kRanges; ++range)
    {
        if ((*ranges & (0x8000U >> range)) == 0)
            continue;
        const std::optional<std::uint32_t> used = bits.Read(kRanges);
        if (!used)
            return false;
        inUse += static_cast<unsigned>(std::popcount(*used));
    }
    const std::optional<std::uint32_t> tables = bits.Read(kTableCountBits);
    const std::optional<std::uint32_t> selectorCount = tables ? bits.Read(kSelectorCountBits) : std::nullopt;
    if (inUse == 0 || !selectorCount || *tables < kLeastTables || *tables > kMostTables || *selectorCount == 0 ||
        *selectorCount > kMostSelectors)
        return false;
    // The selectors, undone from their moves to the front.
    std::array<std::uint8_t, kMostTables> order{0, 1, 2, 3, 4, 5};
    std::vector<std::uint8_t> selectors(*selectorCount);
    for (std::uint8_t& selector : selectors)
    {
        unsigned moved = 0;
        for (;;)
        {
            const std::optional<std::uint32_t> bit = bits.Read(1);
            if (!bit)
                return false;
            if (*bit == 0)
                break;
            if (++moved == *tables)
                return false;
        }
        const std::uint8_t table = order[moved];
        std::copy_backward(order.begin(), order.begin() + moved, order.begin() + moved + 1);
        order[0] = table;
        selector = table;
    }
    const std::size_t symbolCount = inUse + kRunSymbols;
    std::vector<Code> codes;
    for (unsigned table = 0; table < *tables; ++table)
    {
        std::array<std::uint8_t, kMostSymbols> lengths{};
        const std::optional<std::uint32_t> start = bits.Read(kLengthStartBits);
        if (!start)
            return false;
        unsigned length = *start;
        for (std::size_t symbol = 0; symbol < symbolCount; ++symbol)
        {
            for (;;)
            {
                if (length < 1 || length > kLongestCode)
                    return false;
                const std::optional<std::uint32_t> change = bits.Read(1);
                if (!change)
                    return false;
                if (*change == 0)
                    break;
                const std::optional<std::uint32_t> down = bits.Read(1);
                if (!down)
                    return false;
                length = *down ? length - 1 : length + 1;
            }
            lengths[symbol] = static_cast<std::uint8_t>(length);
        }
        std::optional<Code> code = MakeCode(std::span(lengths).first(symbolCount));
        if (!code)
            return false;
        codes.push_back(*code);
    }
    // The symbols, up to the one that ends the block; runs coded as digits of base two, from 1 and 2.
    const auto endOfBlock = static_cast<std::uint16_t>(symbolCount - 1);
    std::uint64_t symbols = 0;
    std::uint64_t run = 0;
    std::uint64_t digit = 1;
    for (std::size_t group = 0;; ++group)
    {
        if (group == selectors.size())
            return false;
        const Code& code = codes[selectors[group]];
        for (unsigned taken = 0; taken < kSymbolsPerSelector; ++taken)
        {
            const std::optional<std::uint16_t> symbol = Decode(bits, code);
            if (!symbol)
                return false;
            if (*symbol < kRunSymbols)
            {
                run += digit << *symbol;
                digit <<= 1;
                if (run > kLongestRun)
                    return false;
                continue;
            }
            symbols += run + (*symbol == endOfBlock ? 0 : 1);
            run = 0;
            digit = 1;
            if (symbols > most)
                return false;
            if (*symbol == endOfBlock)
                return *pointer < symbols;
        }
    }
}

MemberWalk WalkStream(const CarriedHeader& header, std::uint64_t at, std::uint32_t most, const Bzip2Form& form)
{
    CoveredBitsHighFirst bits(header, at);
    for (;;)
    {
        const std::optional<std::uint64_t> magic = bits.ReadMagic(form.magicBits);
        if (magic == form.blockMagic && WalkBlock(bits, most, form))
            continue;
        const bool ends = (magic == form.endMagic && bits.Read(form.crcBits)) ||
                          (form.strayEnds && magic && *magic != form.blockMagic && *magic != form.endMagic);
        if (!bits.ChargeLast())
            return {};
        return ends ? MemberWalk{false, bits.ByteEnd()} : MemberWalk{true};
    }
}

} // namespace

MemberWalk WalkBzip2(const CarriedHeader& header, std::uint64_t at, std::uint32_t most)
{
    return WalkStream(header, at, most, kStandardForm);
}

MemberWalk WalkNsisBzip2(const CarriedHeader& header, std::uint64_t at)
{
    return WalkStream(header, at, kNsisMostSymbols, kNsisForm);
}

} // namespace filesystem_services::file_signature_verifier::detail
