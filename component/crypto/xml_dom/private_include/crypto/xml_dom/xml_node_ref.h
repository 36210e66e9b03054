// A handle for walks that need no test between their steps: a step from a missing node gives a missing node.
#pragma once

#include <crypto/xml_dom/xml_node.h>

namespace crypto::xml_dom {

class XmlNodeRef
{
public:
    explicit XmlNodeRef(XmlNode* node) : node_(node) {}

    [[nodiscard]] XmlNode* ToNode() const { return node_; }

    [[nodiscard]] XmlNodeRef FirstChild() const { return Child(0); }
    [[nodiscard]] XmlNodeRef FirstChild(std::string_view value) const { return Child(value, 0); }
    [[nodiscard]] XmlNodeRef FirstChildElement() const { return ChildElement(0); }
    [[nodiscard]] XmlNodeRef FirstChildElement(std::string_view value) const { return ChildElement(value, 0); }

    // The index counts, from 0, the children that qualify.
    [[nodiscard]] XmlNodeRef Child(int index) const;
    [[nodiscard]] XmlNodeRef Child(std::string_view value, int index) const;
    [[nodiscard]] XmlNodeRef ChildElement(int index) const;
    [[nodiscard]] XmlNodeRef ChildElement(std::string_view value, int index) const;

private:
    XmlNode* node_;
};

} // namespace crypto::xml_dom
