// Ownership of OpenSSL's objects, and conversions between its values and ours.
#pragma once

#include "call.h"

#include <openssl/x509v3.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace system_trust {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

// Carries the release function in its type, so an owner stores no function pointer.
template <auto Free>
struct Deleter
{
    template <class T>
    void operator()(T* object) const noexcept
    {
        Free(object);
    }
};

// A unique_ptr does not call its deleter for null, so a failed OpenSSL call can be wrapped first
// and tested afterwards.
template <class T, auto Free>
using Owned = std::unique_ptr<T, Deleter<Free>>;

void FreeOpenSslMemory(void* memory) noexcept;

// For plain buffers that OpenSSL allocates, as opposed to its structured objects, which have
// release functions of their own.
template <class T>
using OwnedMemory = Owned<T, FreeOpenSslMemory>;

/// Null unless `der` is exactly one object.
template <class T, auto Free, class Decoder>
Owned<T, Free> DecodeExactly(Decoder decoder, ByteView der)
{
    // The decoder moves this pointer past what it consumed. If an object takes 8 of 10 bytes, the
    // pointer stops 2 short of the end, and the object is freed and null returned. Empty input
    // gives null without calling the decoder.
    const uint8_t* next = der.data();
    Owned<T, Free> object(der.empty() ? nullptr : decoder(nullptr, &next, static_cast<long>(der.size())));
    return next == der.data() + der.size() ? std::move(object) : nullptr;
}

template <class Encoder, class T>
Bytes Encode(Encoder encoder, const T* object)
{
    // A null pointer asks the encoder to allocate the buffer itself. The owner takes it before the
    // size is checked, so it is released on every way out.
    uint8_t* der = nullptr;
    const int size = encoder(object, &der);
    const OwnedMemory<uint8_t> owner(der);
    Require(size > 0, kErrorBadEncoding);
    return Bytes(der, der + size);
}

// Copies no bytes: the blob is valid while the viewed memory stays in place, so a temporary must
// not be passed if the blob is kept.
inline Blob ToBlob(ByteView bytes)
{
    return {bytes.data(), bytes.size()};
}

inline ByteView View(Blob blob)
{
    return {blob.data, blob.size};
}

ByteView View(const ASN1_STRING* string);
bool SameBytes(ByteView first, ByteView second);
Bytes Digest(const EVP_MD* algorithm, ByteView data);
std::string OidText(const ASN1_OBJECT* oid);
/// Times before 1601 give 0.
FileTime ToFileTime(const ASN1_TIME* time);
FileTime FileTimeFromUnixSeconds(int64_t seconds);
int64_t UnixSecondsFromFileTime(FileTime time);

std::u16string ToUtf16(std::string_view text);
std::string ToUtf8(std::u16string_view text);

} // namespace system_trust
