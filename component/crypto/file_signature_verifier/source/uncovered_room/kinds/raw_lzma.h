// A raw LZMA or LZMA2 stream, as 7z's encoded headers, NSIS installers and zip's LZMA members hold one behind its
// properties, set up for liblzma's decoder, and what decoding one over covered bytes costs.
#pragma once

#include <lzma.h>
#include <vyr/range.h>

#include <cstddef>
#include <cstdint>

namespace filesystem_services::file_signature_verifier::detail {

/// What setting up a stream's decoder costs against the checks' budget, and how many decoded bytes cost one check:
/// the decoder's work grows with what it writes, which a few bytes of a stream can make large. It writes this many
/// bytes at a time.
inline constexpr std::uint64_t kDecoderCost = 64;
inline constexpr std::uint64_t kDecodedBytesPerCheck = 64;
inline constexpr std::size_t kDecodedChunk = 16 << 10;

/// How much of an LZMA stream's dictionary a walk of the stream sets aside, however large its properties state it:
/// eight times the 8 MiB of Python's zipfile. A stream that reaches back further fails there, which each kind judges.
inline constexpr std::uint64_t kLongestLzmaDictionary = std::uint64_t{64} << 20;

enum class LzmaStart : std::uint8_t
{
    Started,
    /// liblzma refuses the properties as options that it does not take: literal bits that with the position bits
    /// come to more than 4, or a byte past those of any decoder's.
    PropertiesRefused,
    /// The properties are not properties, or the decoder could not be set up.
    Failed,
};

/// Sets `decoder` up for a raw stream of `filter` (LZMA_FILTER_LZMA1 or LZMA_FILTER_LZMA2) behind `properties`, with a
/// dictionary of no more than `reach` bytes, at least liblzma's least: a stream that is read no further than `reach`
/// bytes from its start reaches no further back, so a larger dictionary, which the decoder would set aside whole, is
/// cut to it. A started decoder is the caller's to end (lzma_end).
LzmaStart StartRawLzma(lzma_stream& decoder, lzma_vli filter, vyr::ByteRange properties, std::uint64_t reach);

} // namespace filesystem_services::file_signature_verifier::detail
