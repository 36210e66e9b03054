#include <host/xml_storage.h>
#include <vyr/framework.h>
#include <vyr/text/encoding.h>

#include <libxml/parser.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace host {
namespace {

using Document = std::shared_ptr<xmlDoc>;

const xmlChar* ToXml(const char* text) noexcept
{
    return reinterpret_cast<const xmlChar*>(text);
}

std::string_view FromXml(const xmlChar* text) noexcept
{
    return reinterpret_cast<const char*>(text);
}

class XmlStorage : public vyr::Implements<vyr::IXmlStorage>
{
public:
    XmlStorage(Document document, xmlNode* element) : document_(std::move(document)), element_(element)
    {
        for (xmlNode* child = xmlFirstElementChild(element); child; child = xmlNextElementSibling(child))
            children_.push_back(child);
    }

    vyr::result_t GetChild(std::uint32_t position, vyr::IXmlStorage** child) override
    try
    {
        *child = vyr::MakeObject<XmlStorage>(document_, children_.at(position)).detach();
        return vyr::sOK;
    }
    VYR_CATCH_ALL(vyr::TracerHolder())

    /// With its prefix, so that an element of another namespace cannot pass for one of the document's own.
    vyr::result_t GetName(char* name, std::uint32_t* capacity) override
    try
    {
        std::string qualified(FromXml(element_->name));
        if (element_->ns && element_->ns->prefix)
            qualified.insert(0, std::string(FromXml(element_->ns->prefix)) + ':');
        if (qualified.size() >= *capacity)
            return vyr::errBufferTooSmall;
        std::copy_n(qualified.c_str(), qualified.size() + 1, name);
        return vyr::sOK;
    }
    VYR_CATCH_ALL(vyr::TracerHolder())

    vyr::result_t GetChildCount(std::uint32_t* count) override
    {
        *count = static_cast<std::uint32_t>(children_.size());
        return vyr::sOK;
    }

    vyr::result_t GetAttribute(const char* name, vyr::types::variant_t& value, std::uint32_t) override
    try
    {
        const std::unique_ptr<xmlChar, xmlFreeFunc> text(xmlGetNoNsProp(element_, ToXml(name)), xmlFree);
        if (!text)
            return vyr::errNotFound;
        value.assign(vyr::text::Cast(FromXml(text.get())));
        return vyr::sOK;
    }
    VYR_CATCH_ALL(vyr::TracerHolder())

private:
    const Document document_;
    xmlNode* const element_;
    std::vector<xmlNode*> children_;
};

int ReadStream(void* stream, char* buffer, int size) noexcept
{
    std::uint32_t count = 0;
    const vyr::result_t result = static_cast<vyr::IIO*>(stream)->Read(buffer, static_cast<std::uint32_t>(size), &count);
    return vyr::FAILED(result) ? -1 : static_cast<int>(count);
}

vyr::result_t OpenRoot(const Document& document, vyr::IXmlStorage** root)
{
    xmlNode* const element = document ? xmlDocGetRootElement(document.get()) : nullptr;
    if (!element || document->intSubset)
        return vyr::errSyntax;
    *root = vyr::MakeObject<XmlStorage>(document, element).detach();
    return vyr::sOK;
}

class XmlStorageFactory : public vyr::Implements<vyr::IXmlStorageFactory2>
{
public:
    XmlStorageFactory() { xmlInitParser(); }

    vyr::result_t CreateStorage(vyr::IIO*, const char* rootName, vyr::IXmlStorage** root) override
    try
    {
        const Document document(xmlNewDoc(nullptr), xmlFreeDoc);
        if (!document)
            return vyr::errOutOfMemory;
        xmlDocSetRootElement(document.get(), xmlNewDocNode(document.get(), nullptr, ToXml(rootName), nullptr));
        return OpenRoot(document, root);
    }
    VYR_CATCH_ALL(vyr::TracerHolder())

    vyr::result_t LoadStorage(vyr::IIO* io, bool, vyr::IXmlStorage** root) override
    try
    {
        constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS;
        return OpenRoot(Document(xmlReadIO(ReadStream, nullptr, io, nullptr, nullptr, kOptions), xmlFreeDoc), root);
    }
    VYR_CATCH_ALL(vyr::TracerHolder())
};

} // namespace

vyr::intrusive_ptr<vyr::IXmlStorageFactory2> CreateXmlStorageFactory()
{
    return vyr::MakeObject<XmlStorageFactory>();
}

} // namespace host
