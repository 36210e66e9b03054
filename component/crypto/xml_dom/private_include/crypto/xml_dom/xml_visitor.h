// What XmlNode::Accept calls on its way through a tree.
#pragma once

namespace crypto::xml_dom {

class XmlAttribute;
class XmlComment;
class XmlDeclaration;
class XmlDocument;
class XmlElement;
class XmlOtherMarkup;
class XmlText;

// False from VisitEnter skips the node's children; from any other call, the node's remaining siblings.
class XmlVisitor
{
public:
    virtual ~XmlVisitor() = default;

    virtual bool VisitEnter(const XmlElement& element, const XmlAttribute* firstAttribute) = 0;
    virtual bool VisitEnter(const XmlDocument& document) = 0;
    virtual bool VisitExit(const XmlElement& element) = 0;
    virtual bool VisitExit(const XmlDocument& document) = 0;
    virtual bool Visit(const XmlOtherMarkup& markup) = 0;
    virtual bool Visit(const XmlComment& comment) = 0;
    virtual bool Visit(const XmlText& text) = 0;
    virtual bool Visit(const XmlDeclaration& declaration) = 0;
};

} // namespace crypto::xml_dom
