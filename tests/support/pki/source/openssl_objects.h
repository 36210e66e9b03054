// Ownership and encoding of the library's objects.
#pragma once

#include <support/files.h>

#include <openssl/err.h>

#include <memory>
#include <stdexcept>

namespace test {

// `what` completes the sentence "OpenSSL cannot ...". The reason is the oldest error in the queue,
// which may have none.
inline void Require(bool condition, const std::string& what)
{
    if (condition)
        return;
    const char* reason = ERR_reason_error_string(ERR_get_error());
    throw std::runtime_error("OpenSSL cannot " + what + ": " + (reason ? reason : "no reason given"));
}

// Checks for null before taking ownership, so callers can use the result at once.
template <class T>
std::unique_ptr<T, void (*)(T*)> Own(T* object, void (*free)(T*), const std::string& what)
{
    Require(object != nullptr, what);
    return {object, free};
}

// The first call only measures. The second writes and moves its pointer, hence the separate
// cursor.
template <class T>
Bytes Encode(const T* object, int (*encode)(const T*, unsigned char**))
{
    const int size = encode(object, nullptr);
    Require(size > 0, "encode an object");
    Bytes bytes(static_cast<size_t>(size));
    unsigned char* cursor = bytes.data();
    encode(object, &cursor);
    return bytes;
}

} // namespace test
