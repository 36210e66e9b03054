// Finds the PEM blocks (RFC 7468) with certain labels in a text, and skips all else.
#pragma once

#include <vyr/string.h>
#include <vyr/vector.h>

#include <initializer_list>

namespace crypto::chain_verifier {

class PemReader
{
public:
    /// The text must outlive the reader. Labels are compared exactly.
    PemReader(std::string_view text, std::initializer_list<std::string_view> labels);

    /// False when no block is left, and from a block without an end marker on.
    bool Next();

    // Of the block found last. Decoding stops at the first character that is neither base64 nor a line break.
    const vyr::string_t& Label() const noexcept { return label_; }
    const vyr::Bytes& Data() const noexcept { return data_; }

private:
    struct Markers
    {
        vyr::string_t label;
        vyr::string_t begin;
        vyr::string_t end;
    };

    bool ReadBlock(const Markers& markers);

    std::string_view rest_;
    vyr::vector_t<Markers> markers_;
    vyr::string_t label_;
    vyr::Bytes data_;
};

} // namespace crypto::chain_verifier
