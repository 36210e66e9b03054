// The library that carries OpenSSL's 1.1.1 API for the module. libcrypto 3 still has nearly all of it; the
// functions that it renamed, leaving only a macro behind, get their old names back here.
#include <openssl/evp.h>

#undef EVP_PKEY_base_id
#undef EVP_PKEY_bits
#undef EVP_PKEY_id
#undef EVP_PKEY_security_bits

extern "C" int EVP_PKEY_base_id(const EVP_PKEY* key)
{
    return EVP_PKEY_get_base_id(key);
}

extern "C" int EVP_PKEY_bits(const EVP_PKEY* key)
{
    return EVP_PKEY_get_bits(key);
}

extern "C" int EVP_PKEY_id(const EVP_PKEY* key)
{
    return EVP_PKEY_get_id(key);
}

extern "C" int EVP_PKEY_security_bits(const EVP_PKEY* key)
{
    return EVP_PKEY_get_security_bits(key);
}
