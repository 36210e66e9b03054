// Reads the PEM blocks of the input, and takes it for a URL too: both come from a server's certificates.
#include "download/pem_reader.h"

#include <vyr/network/url.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text = vyr::AsText({data, size});
    size_t decoded = 0;
    for (crypto::chain_verifier::PemReader reader(text, {"CERTIFICATE", "A"}); reader.Next();)
        decoded += reader.Data().size();
    if (decoded > size)
        std::abort();

    try
    {
        vyr::network::ParseUrl(text);
    }
    catch (const vyr::network::UrlSyntaxError&)
    {}
    return 0;
}
