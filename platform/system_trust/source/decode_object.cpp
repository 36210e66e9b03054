// Decoding of signer records and signing times into a buffer of the caller's.
#include "openssl_support.h"

#include <openssl/pkcs7.h>
#include <system_trust/certificate.h>

#include <algorithm>
#include <cstring>

namespace system_trust {

namespace {

/// Lays records out one after another. Without a buffer it only measures.
class RecordWriter
{
public:
    // Alignment is worked out from the offset, not from the address, so the caller's buffer must
    // itself be aligned for the strictest record type.
    explicit RecordWriter(void* buffer) : buffer_(static_cast<uint8_t*>(buffer)) {}

    size_t Size() const { return size_; }

    // Returns the place of the copy, or null while measuring. Callers just store that pointer in
    // further records, so one code path serves both passes.
    template <class T>
    const T* Append(const T* items, size_t count)
    {
        // Rounds the offset up to a multiple of T's alignment: 13 with an alignment of 8 becomes
        // (13 + 7) / 8 * 8 = 16. Both passes come through here, so the measured size equals the
        // written one.
        size_ = (size_ + alignof(T) - 1) / alignof(T) * alignof(T);
        T* place = buffer_ ? reinterpret_cast<T*>(buffer_ + size_) : nullptr;
        if (place)
            std::uninitialized_copy_n(items, count, place);
        size_ += count * sizeof(T);
        return place;
    }

private:
    uint8_t* buffer_;
    size_t size_ = 0;
};

Attribute WriteAttribute(X509_ATTRIBUTE* attribute, RecordWriter& writer)
{
    std::vector<Blob> values;
    for (int i = 0; i < X509_ATTRIBUTE_count(attribute); ++i)
    {
        const Bytes value = Encode(i2d_ASN1_TYPE, X509_ATTRIBUTE_get0_type(attribute, i));
        // The encoded value dies at the end of this iteration, so the Blob has to point at the
        // writer's copy.
        values.push_back({writer.Append(value.data(), value.size()), value.size()});
    }
    const std::string type = OidText(X509_ATTRIBUTE_get0_object(attribute));
    // Braces evaluate from left to right, which fixes the layout: the type text with its
    // terminating zero first, then the array of values.
    return {writer.Append(type.c_str(), type.size() + 1), static_cast<uint32_t>(values.size()),
            writer.Append(values.data(), values.size())};
}

Attributes WriteAttributes(const STACK_OF(X509_ATTRIBUTE) * attributes, RecordWriter& writer)
{
    const int count = std::max(sk_X509_ATTRIBUTE_num(attributes), 0); // an absent list counts as -1
    std::vector<Attribute> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i)
        items.push_back(WriteAttribute(sk_X509_ATTRIBUTE_value(attributes, i), writer));
    return {static_cast<uint32_t>(items.size()), writer.Append(items.data(), items.size())};
}

// Lays out the head record, then the attributes to which it points. With a null buffer it returns
// the size needed and writes nothing.
size_t WriteSignerInfo(const PKCS7_SIGNER_INFO& signer, void* buffer)
{
    RecordWriter writer(buffer);
    SignerInfo info;
    // Claims offset 0 for the head. Its pointers are known after the attributes have been laid
    // out, so the finished record is copied over this place at the end.
    writer.Append(&info, 1);
    info.authenticated = WriteAttributes(signer.auth_attr, writer);
    info.unauthenticated = WriteAttributes(signer.unauth_attr, writer);
    if (buffer)
        *static_cast<SignerInfo*>(buffer) = info;
    return writer.Size();
}

void DecodeSignerInfo(ByteView der, void* decoded, uint32_t* decodedSize)
{
    const auto signer = DecodeExactly<PKCS7_SIGNER_INFO, PKCS7_SIGNER_INFO_free>(d2i_PKCS7_SIGNER_INFO, der);
    Require(signer != nullptr, kErrorBadEncoding);
    // The first pass measures; the second writes the same layout, if ReserveOutput returns true.
    if (ReserveOutput(decoded, decodedSize, WriteSignerInfo(*signer, nullptr)))
        WriteSignerInfo(*signer, decoded);
}

void DecodeTime(ByteView der, void* decoded, uint32_t* decodedSize)
{
    // Input that is not exactly one time arrives as null, which ToFileTime rejects by throwing.
    const FileTime time = ToFileTime(DecodeExactly<ASN1_TIME, ASN1_TIME_free>(d2i_ASN1_TIME, der).get());
    if (ReserveOutput(decoded, decodedSize, sizeof(time)))
        std::memcpy(decoded, &time, sizeof(time));
}

} // namespace

bool CryptDecodeObject(uint32_t, const char* structType, const uint8_t* encoded, size_t size, uint32_t, void* decoded,
                       uint32_t* decodedSize)
{
    return Call([&] {
        // Must come before the comparisons, since a string_view cannot be built from a null
        // pointer.
        Require(structType && encoded);
        if (std::string_view(structType) == kStructSignerInfo)
            DecodeSignerInfo({encoded, size}, decoded, decodedSize);
        else if (std::string_view(structType) == kStructSigningTime)
            DecodeTime({encoded, size}, decoded, decodedSize);
        else
            throw Failure(kErrorInvalidArgument);
        return true;
    });
}

} // namespace system_trust
