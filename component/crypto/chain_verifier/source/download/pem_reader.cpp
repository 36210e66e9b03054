#include "download/pem_reader.h"

#include <crypto/asn1/der/base64.h>
#include <vyr/text/ascii.h>
#include <vyr/text/scan.h>

#include <algorithm>

namespace crypto::chain_verifier {
namespace {

using vyr::text::take_until;

constexpr std::string_view kBeginPrefix = "-----BEGIN ";
constexpr std::string_view kEndPrefix = "-----END ";
constexpr std::string_view kMarkerSuffix = "-----";
constexpr std::string_view kWhiteSpace = "\t\n\v\f\r ";
constexpr std::string_view kLineBreaks = "\r\n";

/// Joins the lines; white space inside a line becomes one blank.
vyr::string_t DropLineBreaks(std::string_view text)
{
    vyr::string_t joined;
    joined.reserve(text.size());
    while (!text.empty())
    {
        const std::string_view space = take_until(text, text.find_first_not_of(kWhiteSpace));
        if (!joined.empty() && !text.empty() && space.find_first_of(kLineBreaks) == space.npos)
            joined.push_back(' ');
        joined.append(take_until(text, text.find_first_of(kWhiteSpace)));
    }
    return joined;
}

} // namespace

PemReader::PemReader(std::string_view text, std::initializer_list<std::string_view> labels) : rest_(text)
{
    for (const std::string_view label : labels)
    {
        markers_.push_back({label, vyr::text::concat(kBeginPrefix, label, kMarkerSuffix),
                            vyr::text::concat(kEndPrefix, label, kMarkerSuffix)});
    }
}

bool PemReader::Next()
{
    while (true)
    {
        take_until(rest_, rest_.find(kBeginPrefix));
        if (rest_.empty())
            return false;

        const auto found = std::find_if(markers_.begin(), markers_.end(), [&](const Markers& markers) {
            return rest_.starts_with(markers.begin.view());
        });
        if (found != markers_.end())
            return ReadBlock(*found);

        // Another label has at least one character.
        take_until(rest_, kBeginPrefix.size() + 1);
    }
}

bool PemReader::ReadBlock(const Markers& markers)
{
    // The begin marker goes first, since its closing dashes could pass for the start of the end marker.
    rest_.remove_prefix(markers.begin.size());
    const std::string_view body = take_until(rest_, rest_.find(markers.end.view()));
    if (rest_.empty())
        return false;
    rest_.remove_prefix(markers.end.size());

    const vyr::string_t base64 = DropLineBreaks(body);
    data_.resize(asn1::der::Base64DecodedSize(base64.c_str()));
    data_.resize(asn1::der::Base64Decode(data_.data(), base64.c_str()));
    label_ = markers.label;
    return true;
}

} // namespace crypto::chain_verifier
