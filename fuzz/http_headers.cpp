// Reads the input as lines of "name: value", then works out when such a response expires.
#include "http_cache/expiration_time.h"

#include <vyr/text/scan.h>

#include <cstdlib>

using namespace crypto::chain_verifier;
using namespace vyr::text;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HttpHeaders headers;
    for (std::string_view text = vyr::AsText({data, size}); !text.empty(); skip_prefix(text, "\n"))
    {
        std::string_view line = take_until(text, text.find('\n'));
        const std::string_view name = take_until(line, line.find(": "));
        skip_prefix(line, ": ");
        headers.push_back({name, line});
    }

    const HttpResponseHeadersParser parsed(nullptr, headers);
    parsed.ToString();

    // Only an Expires header can name a time in the past; any other such result has wrapped.
    const vyr::datetime::TimeValue now =
        vyr::datetime::kUnixEpoch + vyr::datetime::TimeSpan(20000, vyr::datetime::kTicksPerDay);
    if (CalculateExpirationTime(now, now, parsed) < now && !parsed.GetExpires())
        std::abort();
    return 0;
}
