// Ownership of OpenSSL's objects.
#pragma once

#include <vyr/range.h>

#include <memory>

namespace host {

template <auto Free>
struct FreeWith
{
    template <class T>
    void operator()(T* object) const noexcept
    {
        Free(object);
    }
};

template <class T, auto Free>
using OpenSslPtr = std::unique_ptr<T, FreeWith<Free>>;

/// Decodes the front of `der` with one of the d2i functions; null when it is no such object.
template <auto Decode, auto Free>
auto DecodeDer(vyr::ByteRange der)
{
    const unsigned char* cursor = der.data();
    auto* const object = Decode(nullptr, &cursor, static_cast<long>(der.size()));
    return OpenSslPtr<std::remove_pointer_t<decltype(object)>, Free>(object);
}

} // namespace host
