// One stub for each bound function, under the function's own name and prototype.
#include "quenta_loader.h"

#include <cryptolib_binding/cryptolib.h>
#include <cryptolib_binding/quenta.h>

#include <openssl/des.h>
#include <openssl/dh.h>
#include <openssl/dsa.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <tuple>

namespace crypto::cryptolib {

namespace {

template <class Function>
struct Prototype;

template <class Returned, class... Parameters>
struct Prototype<Returned(Parameters...)>
{
    using Result = Returned;
    template <size_t Index>
    using Parameter = std::tuple_element_t<Index, std::tuple<Parameters...>>;
};

void* Bind(const char* name, QuentaSlot& slot)
{
    void* const address = LoadQuentaSlot(slot);
    return address ? address : ResolveQuentaSymbol(name, slot);
}

} // namespace

// Defined in this file so that the module always links the stubs, even where a libcrypto that xmlsec brings along
// could have answered for their names.
void PreloadQuenta()
{
    QuentaLoader::Instance().EnsureLoaded();
}

} // namespace crypto::cryptolib

// Parameters such as va_list carry attributes that a template argument drops, harmlessly.
#pragma GCC diagnostic ignored "-Wignored-attributes"

#define QUENTA_LIST_0(item, name)
#define QUENTA_LIST_1(item, name) item(name, 0)
#define QUENTA_LIST_2(item, name) QUENTA_LIST_1(item, name), item(name, 1)
#define QUENTA_LIST_3(item, name) QUENTA_LIST_2(item, name), item(name, 2)
#define QUENTA_LIST_4(item, name) QUENTA_LIST_3(item, name), item(name, 3)
#define QUENTA_LIST_5(item, name) QUENTA_LIST_4(item, name), item(name, 4)
#define QUENTA_LIST_6(item, name) QUENTA_LIST_5(item, name), item(name, 5)
#define QUENTA_LIST_7(item, name) QUENTA_LIST_6(item, name), item(name, 6)
#define QUENTA_LIST_8(item, name) QUENTA_LIST_7(item, name), item(name, 7)
#define QUENTA_LIST_9(item, name) QUENTA_LIST_8(item, name), item(name, 8)
#define QUENTA_LIST_10(item, name) QUENTA_LIST_9(item, name), item(name, 9)

#define QUENTA_PROTOTYPE(name) crypto::cryptolib::Prototype<decltype(name)>
#define QUENTA_PARAMETER(name, index) QUENTA_PROTOTYPE(name)::Parameter<index> argument##index
#define QUENTA_ARGUMENT(name, index) argument##index

// Like everything in the module the stubs are hidden, so they never stand in for libcrypto in another library.
#define QUENTA_FUNCTION(name, count)                                                                                   \
    extern "C" QUENTA_PROTOTYPE(name)::Result name(QUENTA_LIST_##count(QUENTA_PARAMETER, name))                        \
    {                                                                                                                  \
        static constinit crypto::cryptolib::QuentaSlot slot;                                                           \
        const auto function = reinterpret_cast<decltype(&name)>(crypto::cryptolib::Bind(#name, slot));                 \
        return function(QUENTA_LIST_##count(QUENTA_ARGUMENT, name));                                                   \
    }

#include "bound_functions.h"
