// A walk over DER elements, for the structures that OpenSSL has no types for. Malformed input throws.
#pragma once

#include "openssl_support.h"

namespace system_trust {

class DerReader
{
public:
    explicit DerReader(ByteView elements) : rest_(elements) {}

    bool AtEnd() const { return rest_.empty(); }
    /// Whether there is a next element, and it has this universal tag.
    bool NextIs(int tag) const { return !AtEnd() && Peek().universalTag == tag; }
    void Skip() { Advance(Peek()); }

    /// The content of the next element, which must have this universal tag.
    ByteView Read(int tag)
    {
        const Element element = Peek();
        Require(element.universalTag == tag, kErrorBadEncoding);
        Advance(element);
        return element.content;
    }

    DerReader Enter(int tag) { return DerReader(Read(tag)); }

private:
    struct Element
    {
        int universalTag;
        ByteView content;
    };

    Element Peek() const
    {
        constexpr int kMalformedOrIndefinite = 0x81;
        Require(!AtEnd(), kErrorBadEncoding);

        const uint8_t* content = rest_.data();
        long size = 0;
        int tag = 0;
        int tagClass = 0;
        const int form = ASN1_get_object(&content, &size, &tag, &tagClass, static_cast<long>(rest_.size()));
        Require((form & kMalformedOrIndefinite) == 0, kErrorBadEncoding);
        return {tagClass == V_ASN1_UNIVERSAL ? tag : V_ASN1_UNDEF, {content, static_cast<size_t>(size)}};
    }

    void Advance(const Element& element)
    {
        rest_ = rest_.subspan(static_cast<size_t>(element.content.data() - rest_.data()) + element.content.size());
    }

    ByteView rest_;
};

} // namespace system_trust
