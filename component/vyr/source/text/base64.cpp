/*
 * Decodes Base64 one byte at a time. The cursor keeps one symbol of look-ahead, gathers four
 * symbols into a group and holds up to three decoded bytes in `pending_`, from which `next`
 * serves. Two flags decide whether padding may be missing and whether foreign characters are
 * skipped; `base64_decode` turns both on.
 */
#include <vyr/text/base64.h>

#include <array>
#include <stdexcept>

namespace vyr::text {

namespace {

// The index of '=' in the alphabet below, one past the 64 values that carry data.
constexpr uint8_t kPadding = 64;
constexpr uint8_t kInvalid = 65;
constexpr size_t kGroupSymbols = 4;
constexpr size_t kGroupBytes = 3;
constexpr unsigned kSymbolBits = 6;

constexpr auto kSymbols = [] {
    constexpr string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
    std::array<uint8_t, 256> symbols{};
    symbols.fill(kInvalid);
    // The loop includes `kPadding`, so '=' gets its own value and is not taken for an invalid
    // character.
    for (uint8_t symbol = 0; symbol <= kPadding; ++symbol)
        symbols[static_cast<uint8_t>(kAlphabet[symbol])] = symbol;
    return symbols;
}();

} // namespace

namespace detail {

base64_decode_cursor::base64_decode_cursor(string_view input, bool allowMissingPadding, bool skipInvalid) noexcept
    : input_(input), allowMissingPadding_(allowMissingPadding), skipInvalid_(skipInvalid)
{
    Fetch();
}

uint8_t base64_decode_cursor::next()
{
    if (pendingCount_ == 0)
        DecodeGroup();
    --pendingCount_;
    // Hands out the lowest byte and shifts the next one into its place.
    return static_cast<uint8_t>(std::exchange(pending_, pending_ >> 8));
}

size_t base64_decode_cursor::size_estimate() const noexcept
{
    // An upper bound, since padding and skipped characters count as symbols: "TWE=" is estimated
    // at 3 bytes and decodes to 2.
    return pendingCount_ + DivideRoundingUp(input_.size() + (lookAhead_ ? 1 : 0), kGroupSymbols) * kGroupBytes;
}

void base64_decode_cursor::Fetch() noexcept
{
    lookAhead_.reset();
    while (!lookAhead_ && !input_.empty())
    {
        const uint8_t symbol = kSymbols[static_cast<uint8_t>(input_.front())];
        input_.remove_prefix(1);
        // When padding may be missing it is dropped here, so "TQ==" reaches `DecodeGroup` just
        // like "TQ".
        if (!(symbol == kPadding && allowMissingPadding_) && !(symbol == kInvalid && skipInvalid_))
            lookAhead_ = symbol;
    }
}

uint8_t base64_decode_cursor::TakeSymbol(bool mayBePadding)
{
    const uint8_t symbol = lookAhead_.value();
    if (symbol == kInvalid || (symbol == kPadding && !mayBePadding))
        throw bad_base64_character_exception(VYR_HERE);
    Fetch();
    return symbol;
}

void base64_decode_cursor::DecodeGroup()
{
    // One byte takes two symbols, so a group can neither end nor be padded before its third.
    constexpr size_t kLeastSymbols = 2;

    uint8_t symbols[kGroupSymbols] = {};
    for (size_t i = 0; i < kGroupSymbols; ++i)
    {
        // `i` symbols hold `i` - 1 whole bytes: two give one, three give two. A single left-over
        // symbol holds none and fails below.
        if (!lookAhead_ && allowMissingPadding_ && i >= kLeastSymbols)
            return Produce(symbols, i - 1);
        if (!lookAhead_)
            throw std::out_of_range(Format("Base64 encoded sequence unexpectedly ended after byte ", i - 1).c_str());
        symbols[i] = TakeSymbol(i >= kLeastSymbols);
    }

    // Padding runs to the end of the group, so "TQ=A" is refused.
    if (symbols[2] == kPadding && symbols[3] != kPadding)
        throw bad_base64_character_exception(VYR_HERE);
    if (symbols[3] == kPadding && lookAhead_)
        throw std::out_of_range("Base64 encoded sequence unexpectedly continues after padding characters!");
    // Each padding symbol stands for one byte less: "TWE=" gives 2 and "TQ==" gives 1.
    Produce(symbols, kGroupBytes - static_cast<size_t>(std::count(symbols, std::end(symbols), kPadding)));
}

void base64_decode_cursor::Produce(const uint8_t (&symbols)[kGroupSymbols], size_t count) noexcept
{
    uint32_t bits = 0;
    // The remainder turns padding into zero bits and leaves the values 0 to 63 as they are.
    for (const uint8_t symbol : symbols)
        bits = bits << kSymbolBits | symbol % kPadding;
    // Puts the first byte lowest, where `next` takes it: "TWFu" gives the bits 0x4D616E and
    // `pending_` 0x6E614D, so 0x4D comes out first.
    pending_ = ByteSwap(bits) >> 8;
    pendingCount_ = count;
}

} // namespace detail

Bytes base64_decode(string_view text)
{
    detail::base64_decode_cursor cursor(text, true, true);
    Bytes bytes;
    bytes.reserve(cursor.size_estimate());
    while (!cursor.at_end())
        bytes.push_back(cursor.next());
    return bytes;
}

} // namespace vyr::text
