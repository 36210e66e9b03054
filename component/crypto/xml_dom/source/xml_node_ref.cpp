#include <crypto/xml_dom/xml_element.h>
#include <crypto/xml_dom/xml_node_ref.h>

namespace crypto::xml_dom {
namespace {

template <class Step>
XmlNodeRef Walk(XmlNode* node, int steps, Step step)
{
    for (; node && steps > 0; --steps)
        node = step(*node);
    return XmlNodeRef(node);
}

} // namespace

XmlNodeRef XmlNodeRef::Child(int index) const
{
    return Walk(node_ ? node_->FirstChild() : nullptr, index, [](const XmlNode& node) { return node.NextSibling(); });
}

XmlNodeRef XmlNodeRef::Child(std::string_view value, int index) const
{
    return Walk(node_ ? node_->FirstChild(value) : nullptr, index,
                [&](const XmlNode& node) { return node.NextSibling(value); });
}

XmlNodeRef XmlNodeRef::ChildElement(int index) const
{
    return Walk(node_ ? node_->FirstChildElement() : nullptr, index,
                [](const XmlNode& node) { return node.NextSiblingElement(); });
}

XmlNodeRef XmlNodeRef::ChildElement(std::string_view value, int index) const
{
    return Walk(node_ ? node_->FirstChildElement(value) : nullptr, index,
                [&](const XmlNode& node) { return node.NextSiblingElement(value); });
}

} // namespace crypto::xml_dom
