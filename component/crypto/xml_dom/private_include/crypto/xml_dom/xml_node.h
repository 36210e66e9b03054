// A node of the XML tree: navigation and editing. A tree belongs to one thread at a time, also for lookups.
#pragma once

#include <crypto/xml_dom/xml_base.h>

#include <memory>

namespace crypto::xml_dom {

class XmlComment;
class XmlDeclaration;
class XmlElement;
class XmlOtherMarkup;
class XmlText;
class XmlVisitor;
template <class Item>
class NameIndex;

enum class XmlNodeType : uint32_t
{
    Document,
    Element,
    Comment,
    OtherMarkup,
    Text,
    Declaration
};

// A node owns its children. Navigation is shallowly constant, like a pointer; every pointer result may be null.
class XmlNode : public XmlBase
{
public:
    XmlNode(const XmlNode&) = delete;
    XmlNode& operator=(const XmlNode&) = delete;
    ~XmlNode() override;

    [[nodiscard]] XmlNodeType Type() const { return type_; }
    // The tag of an element, the content of a text, comment or other markup, the file name of a document.
    [[nodiscard]] const char* Value() const { return value_.c_str(); }
    // The same with its length: a character reference can put a NUL inside a text.
    [[nodiscard]] const XmlString& ValueString() const { return value_; }
    void SetValue(std::string_view value);

    [[nodiscard]] XmlNode* Parent() const { return parent_; }
    [[nodiscard]] XmlNode* FirstChild() const { return firstChild_; }
    [[nodiscard]] XmlNode* FirstChild(std::string_view value) const;
    [[nodiscard]] XmlNode* LastChild() const { return lastChild_; }
    [[nodiscard]] XmlNode* LastChild(std::string_view value) const;
    [[nodiscard]] XmlNode* NextSibling() const { return next_; }
    [[nodiscard]] XmlNode* NextSibling(std::string_view value) const;
    [[nodiscard]] XmlNode* PreviousSibling() const { return previous_; }
    [[nodiscard]] XmlNode* PreviousSibling(std::string_view value) const;
    [[nodiscard]] XmlElement* FirstChildElement() const;
    [[nodiscard]] XmlElement* FirstChildElement(std::string_view value) const;
    [[nodiscard]] XmlElement* NextSiblingElement() const;
    [[nodiscard]] XmlElement* NextSiblingElement(std::string_view value) const;
    [[nodiscard]] XmlDocument* GetDocument();
    [[nodiscard]] const XmlDocument* GetDocument() const;

    [[nodiscard]] virtual const XmlDocument* ToDocument() const { return nullptr; }
    virtual XmlDocument* ToDocument() { return nullptr; }
    [[nodiscard]] virtual const XmlElement* ToElement() const { return nullptr; }
    virtual XmlElement* ToElement() { return nullptr; }
    [[nodiscard]] virtual const XmlComment* ToComment() const { return nullptr; }
    virtual XmlComment* ToComment() { return nullptr; }
    [[nodiscard]] virtual const XmlOtherMarkup* ToUnknown() const { return nullptr; }
    virtual XmlOtherMarkup* ToUnknown() { return nullptr; }
    [[nodiscard]] virtual const XmlText* ToText() const { return nullptr; }
    virtual XmlText* ToText() { return nullptr; }
    [[nodiscard]] virtual const XmlDeclaration* ToDeclaration() const { return nullptr; }
    virtual XmlDeclaration* ToDeclaration() { return nullptr; }

    // A copy of this node with all its descendants.
    [[nodiscard]] virtual std::unique_ptr<XmlNode> Clone() const = 0;
    virtual bool Accept(XmlVisitor& visitor) const = 0;

    // These return the linked node: the one given for AdoptLastChild, a copy of it for the others. They return null
    // when `child` is not a child of this node, and when `node` is a document, which is also recorded as an error.
    XmlNode* AdoptLastChild(std::unique_ptr<XmlNode> node);
    XmlNode* InsertEndChild(const XmlNode& node);
    XmlNode* InsertBeforeChild(XmlNode* child, const XmlNode& node);
    XmlNode* InsertAfterChild(XmlNode* child, const XmlNode& node);
    XmlNode* ReplaceChild(XmlNode* child, const XmlNode& node);

    bool RemoveChild(XmlNode* child);
    void Clear();

protected:
    explicit XmlNode(XmlNodeType type, std::string_view value = {});

    // Copies the value, the location and the user data, and appends copies of the children.
    void CopyTo(XmlNode& target) const;

    // The value, for a parse to fill.
    XmlString& EditValue();
    // A node of the kind that the markup at `text` begins. It is not linked yet, but finds its document already.
    std::unique_ptr<XmlNode> Identify(const char* text, XmlEncoding encoding);
    template <class Node>
    std::unique_ptr<Node> MakeUnlinkedChild()
    {
        auto node = std::make_unique<Node>();
        node->parent_ = this;
        return node;
    }

    // Offers the children to the visitor until one of them says stop.
    void AcceptChildren(XmlVisitor& visitor) const;

private:
    XmlDocument* ErrorReceiver() override { return GetDocument(); }

    [[nodiscard]] bool IsChild(const XmlNode* node) const { return node && node->parent_ == this; }
    XmlNode* LinkBefore(XmlNode* next, std::unique_ptr<XmlNode> node);

    XmlNode* parent_ = nullptr;
    XmlNodeType type_;
    XmlNode* firstChild_ = nullptr;
    XmlNode* lastChild_ = nullptr;
    XmlString value_;
    XmlNode* previous_ = nullptr;
    XmlNode* next_ = nullptr;
    // The first child of each value. Most nodes are never asked, so it is made on first use.
    mutable std::unique_ptr<NameIndex<XmlNode>> childIndex_;
};

} // namespace crypto::xml_dom
