#include "name_index.h"
#include "text_reading.h"

#include <crypto/xml_dom/xml_declaration.h>
#include <crypto/xml_dom/xml_element.h>
#include <crypto/xml_dom/xml_markup.h>
#include <crypto/xml_dom/xml_text.h>

#include <utility>

namespace crypto::xml_dom {
namespace {

XmlNode* FindForward(XmlNode* node, std::string_view value)
{
    while (node && node->Value() != value)
        node = node->NextSibling();
    return node;
}

XmlNode* FindBackward(XmlNode* node, std::string_view value)
{
    while (node && node->Value() != value)
        node = node->PreviousSibling();
    return node;
}

XmlElement* FindElement(XmlNode* node)
{
    while (node && !node->ToElement())
        node = node->NextSibling();
    return node ? node->ToElement() : nullptr;
}

// `node` has the value already.
XmlElement* FindElement(XmlNode* node, std::string_view value)
{
    while (node && !node->ToElement())
        node = node->NextSibling(value);
    return node ? node->ToElement() : nullptr;
}

} // namespace

XmlNode::XmlNode(XmlNodeType type, std::string_view value) : type_(type), value_(value) {}

XmlNode::~XmlNode()
{
    Clear();
}

void XmlNode::SetValue(std::string_view value)
{
    EditValue() = value;
}

XmlString& XmlNode::EditValue()
{
    if (parent_)
        parent_->childIndex_.reset();
    return value_;
}

XmlNode* XmlNode::FirstChild(std::string_view value) const
{
    if (!childIndex_)
    {
        auto index = std::make_unique<NameIndex<XmlNode>>();
        for (XmlNode* child = firstChild_; child; child = child->next_)
            index->Add(child->Value(), child);
        childIndex_ = std::move(index);
    }
    return childIndex_->Find(value);
}

XmlNode* XmlNode::LastChild(std::string_view value) const
{
    return FindBackward(lastChild_, value);
}

XmlNode* XmlNode::NextSibling(std::string_view value) const
{
    return FindForward(next_, value);
}

XmlNode* XmlNode::PreviousSibling(std::string_view value) const
{
    return FindBackward(previous_, value);
}

XmlElement* XmlNode::FirstChildElement() const
{
    return FindElement(firstChild_);
}

XmlElement* XmlNode::FirstChildElement(std::string_view value) const
{
    return FindElement(FirstChild(value), value);
}

XmlElement* XmlNode::NextSiblingElement() const
{
    return FindElement(next_);
}

XmlElement* XmlNode::NextSiblingElement(std::string_view value) const
{
    return FindElement(NextSibling(value), value);
}

XmlDocument* XmlNode::GetDocument()
{
    return const_cast<XmlDocument*>(std::as_const(*this).GetDocument());
}

const XmlDocument* XmlNode::GetDocument() const
{
    const XmlNode* root = this;
    while (root->parent_)
        root = root->parent_;
    return root->ToDocument();
}

XmlNode* XmlNode::AdoptLastChild(std::unique_ptr<XmlNode> node)
{
    return LinkBefore(nullptr, std::move(node));
}

XmlNode* XmlNode::InsertEndChild(const XmlNode& node)
{
    return LinkBefore(nullptr, node.Clone());
}

XmlNode* XmlNode::InsertBeforeChild(XmlNode* child, const XmlNode& node)
{
    return IsChild(child) ? LinkBefore(child, node.Clone()) : nullptr;
}

XmlNode* XmlNode::InsertAfterChild(XmlNode* child, const XmlNode& node)
{
    return IsChild(child) ? LinkBefore(child->next_, node.Clone()) : nullptr;
}

XmlNode* XmlNode::ReplaceChild(XmlNode* child, const XmlNode& node)
{
    XmlNode* const replacement = InsertBeforeChild(child, node);
    if (replacement)
        RemoveChild(child);
    return replacement;
}

bool XmlNode::RemoveChild(XmlNode* child)
{
    if (!IsChild(child))
        return false;

    childIndex_.reset();
    (child->previous_ ? child->previous_->next_ : firstChild_) = child->next_;
    (child->next_ ? child->next_->previous_ : lastChild_) = child->previous_;
    delete child;
    return true;
}

void XmlNode::Clear()
{
    while (firstChild_)
        RemoveChild(firstChild_);
}

// A null `next` links at the end.
XmlNode* XmlNode::LinkBefore(XmlNode* next, std::unique_ptr<XmlNode> node)
{
    if (!node)
        return nullptr;
    if (node->type_ == XmlNodeType::Document)
    {
        Fail(XmlError::DocumentNotAtRoot);
        return nullptr;
    }

    // Only a last child is certain not to take a value away from the child that holds it in the index.
    if (next)
        childIndex_.reset();
    else if (childIndex_)
        childIndex_->Add(node->Value(), node.get());

    XmlNode* const child = node.release();
    child->parent_ = this;
    child->next_ = next;
    child->previous_ = std::exchange(next ? next->previous_ : lastChild_, child);
    (child->previous_ ? child->previous_->next_ : firstChild_) = child;
    return child;
}

void XmlNode::CopyTo(XmlNode& target) const
{
    target.SetValue(value_);
    target.SetUserData(UserData());
    target.SetLocation(Location());
    for (const XmlNode* child = firstChild_; child; child = child->next_)
        target.InsertEndChild(*child);
}

std::unique_ptr<XmlNode> XmlNode::Identify(const char* text, XmlEncoding encoding)
{
    text = SkipWhiteSpace(text, encoding);
    if (!StringEqual(text, "<"))
        return nullptr;

    if (StringEqual(text, kDeclarationStart, LetterCase::Ignored))
        return MakeUnlinkedChild<XmlDeclaration>();
    if (StringEqual(text, kCommentStart))
        return MakeUnlinkedChild<XmlComment>();
    if (StringEqual(text, kCdataStart))
    {
        auto section = MakeUnlinkedChild<XmlText>();
        section->SetCDATA(true);
        return section;
    }
    if (!IsNameStart(text[1]))
        return MakeUnlinkedChild<XmlOtherMarkup>();
    return MakeUnlinkedChild<XmlElement>();
}

void XmlNode::AcceptChildren(XmlVisitor& visitor) const
{
    const XmlNode* child = firstChild_;
    while (child && child->Accept(visitor))
        child = child->next_;
}

} // namespace crypto::xml_dom
