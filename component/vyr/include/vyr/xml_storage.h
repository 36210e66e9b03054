// The host's XML documents, of which the module reads element names, children and attributes.
#pragma once

#include <vyr/io.h>
#include <vyr/variant.h>

namespace vyr {

/// An element; a document is its root element. Only elements count as children.
/// The reserved operations keep the others in their slots. The module never calls them.
struct IXmlStorage : IObject
{
    virtual result_t Reserved3() { return errNotImplemented; }
    virtual result_t Reserved4() { return errNotImplemented; }
    virtual result_t GetChild(std::uint32_t position, IXmlStorage** child) = 0;
    virtual result_t Reserved6() { return errNotImplemented; }
    /// Writes the terminated name into `*capacity` characters; errBufferTooSmall when it does not fit.
    virtual result_t GetName(char* name, std::uint32_t* capacity) = 0;
    virtual result_t GetChildCount(std::uint32_t* count) = 0;
    virtual result_t Reserved9() { return errNotImplemented; }
    virtual result_t Reserved10() { return errNotImplemented; }
    virtual result_t Reserved11() { return errNotImplemented; }
    virtual result_t Reserved12() { return errNotImplemented; }
    virtual result_t Reserved13() { return errNotImplemented; }
    /// The value is UTF-16 text. The module passes no options.
    virtual result_t GetAttribute(const char* name, types::variant_t& value, std::uint32_t options) = 0;
};

struct IXmlStorageFactory2 : IObject
{
    static constexpr iid_t kIid = 0x47EAA67D;

    /// A new document that holds nothing but its root element.
    virtual result_t CreateStorage(IIO* io, const char* rootName, IXmlStorage** root) = 0;
    /// Reads a document from the stream's position on.
    virtual result_t LoadStorage(IIO* io, bool readOnly, IXmlStorage** root) = 0;
};

} // namespace vyr
