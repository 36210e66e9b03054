// The names of a certificate as text.
#include "context.h"

#include <algorithm>

namespace system_trust {

namespace {

// A negative index is how OpenSSL's lookups report a missing attribute; it gives an empty text
// instead of an error.
std::string AttributeAt(const X509_NAME* name, int index)
{
    if (index < 0)
        return {};
    uint8_t* text = nullptr;
    const int size = ASN1_STRING_to_UTF8(&text, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
    // Takes ownership before the check, so the text is released even if a later step throws.
    const OwnedMemory<uint8_t> owner(text);
    Require(size >= 0, kErrorBadEncoding);
    return std::string(text, text + size);
}

// Throws for a null or malformed OID, but returns an empty text if the name lacks the attribute.
// The search starts at -1, which finds the first match.
std::string AttributeByOid(const X509_NAME* name, const char* dottedOid)
{
    Require(dottedOid != nullptr);
    const Owned<ASN1_OBJECT, ASN1_OBJECT_free> oid(OBJ_txt2obj(dottedOid, 1));
    Require(oid != nullptr);
    return AttributeAt(name, X509_NAME_get_index_by_OBJ(name, oid.get(), -1));
}

// Takes the first non-empty value in the order of the list, then falls back to the first entry. A
// name of C=XX, O=Example gives "Example"; one of C=XX alone gives "XX".
std::string DisplayName(const X509_NAME* name)
{
    for (const int nid : {NID_commonName, NID_organizationalUnitName, NID_organizationName, NID_pkcs9_emailAddress})
    {
        if (std::string value = AttributeAt(name, X509_NAME_get_index_by_NID(name, nid, -1)); !value.empty())
            return value;
    }
    return X509_NAME_entry_count(name) > 0 ? AttributeAt(name, 0) : std::string();
}

// A null stringType means no options. Characters beyond ASCII stay as UTF-8, because the flags do
// not ask for them to be escaped.
std::string WholeName(const X509_NAME* name, const uint32_t* stringType)
{
    unsigned long style = XN_FLAG_SEP_CPLUS_SPC | ASN1_STRFLGS_UTF8_CONVERT | ASN1_STRFLGS_ESC_2253 |
                          ASN1_STRFLGS_ESC_QUOTE | ASN1_STRFLGS_ESC_CTRL;
    if (stringType && (*stringType & kNameStringReversed))
        style |= XN_FLAG_DN_REV;

    const Owned<BIO, BIO_free> output(BIO_new(BIO_s_mem()));
    Require(output && X509_NAME_print_ex(output.get(), name, 0, style) >= 0, kErrorBadEncoding);
    char* text = nullptr;
    const long size = BIO_get_mem_data(output.get(), &text);
    // The memory belongs to the BIO and has no terminating zero, so it is copied by length before
    // the BIO goes.
    return std::string(text, text + size);
}

// The type decides what the untyped parameter points to: option bits for the whole name, a dotted
// OID for one attribute. The display name ignores it.
std::string NameText(const X509_NAME* name, uint32_t type, const void* parameter)
{
    switch (type)
    {
    case kNameRdn:
        return WholeName(name, static_cast<const uint32_t*>(parameter));
    case kNameAttribute:
        return AttributeByOid(name, static_cast<const char*>(parameter));
    case kNameSimpleDisplay:
        return DisplayName(name);
    default:
        throw Failure(kErrorInvalidArgument);
    }
}

} // namespace

// The result counts the terminating zero. For a text of 11 units, a null buffer gives 12, while a
// buffer of 8 receives 7 units and a zero and gives 8.
uint32_t CertGetNameStringW(const CertContext* context, uint32_t type, uint32_t flags, const void* typeParameter,
                            char16_t* buffer, uint32_t capacity)
{
    return Call([&] {
        const Certificate& certificate = *CertificateOf(context);
        const X509_NAME* name = (flags & kNameOfIssuer) ? certificate.Issuer() : certificate.Subject();
        std::u16string text = ToUtf16(NameText(name, type, typeParameter));
        if (buffer && capacity > 0)
        {
            // The capacity is above zero here, so the subtraction cannot wrap; the unit left over
            // is for the terminating zero.
            text.resize(std::min<size_t>(text.size(), capacity - 1));
            std::copy_n(text.c_str(), text.size() + 1, buffer);
        }
        return static_cast<uint32_t>(text.size() + 1);
    });
}

} // namespace system_trust
