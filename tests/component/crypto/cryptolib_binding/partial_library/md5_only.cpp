// A cryptographic library that can hash an empty message with MD5 and do nothing else. Linking libcrypto would make all
// of it visible.
#include <dlfcn.h>

namespace {

template <class... Arguments>
int Forward(const char* name, Arguments... arguments)
{
    static void* const libcrypto = dlopen("libcrypto.so.3", RTLD_NOW);
    return reinterpret_cast<int (*)(Arguments...)>(dlsym(libcrypto, name))(arguments...);
}

} // namespace

extern "C" int MD5_Init(void* context)
{
    return Forward(__func__, context);
}

extern "C" int MD5_Final(unsigned char* digest, void* context)
{
    return Forward(__func__, digest, context);
}
