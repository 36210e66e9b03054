// An attribute, and the ordered set in which an element keeps its attributes.
#pragma once

#include <crypto/xml_dom/xml_base.h>

#include <memory>

namespace crypto::xml_dom {

class XmlAttributeSet;
class XmlNode;
template <class Item>
class NameIndex;

enum class XmlQueryResult
{
    Success,
    NoAttribute,
    WrongType
};

// Numbers are read from the start of the value, and both read and written the same way in every locale.
class XmlAttribute final : public XmlBase
{
public:
    XmlAttribute() = default;
    XmlAttribute(const XmlAttribute&) = delete;
    XmlAttribute& operator=(const XmlAttribute&) = delete;

    [[nodiscard]] const char* Name() const { return name_.c_str(); }
    [[nodiscard]] const char* Value() const { return value_.c_str(); }
    [[nodiscard]] const XmlString& ValueString() const { return value_; }
    void SetName(std::string_view name);
    void SetValue(std::string_view value) { value_ = value; }
    // Parse errors go to the document of this node. Finding it is a walk to the root, which only an error pays for.
    void SetDocument(XmlNode* nodeOfDocument) { nodeOfDocument_ = nodeOfDocument; }

    // Zero when the value holds no number.
    [[nodiscard]] int IntValue() const;
    [[nodiscard]] double DoubleValue() const;
    XmlQueryResult ReadIntValue(int& value) const;
    XmlQueryResult ReadDoubleValue(double& value) const;
    void SetIntValue(int value);
    void SetDoubleValue(double value);

    [[nodiscard]] XmlAttribute* Next() const { return next_; }
    [[nodiscard]] XmlAttribute* Previous() const { return previous_; }

    void Print(std::FILE* file, int depth) const override { Print(file, depth, nullptr); }
    // Writes to whichever of `file` and `output` is given.
    void Print(std::FILE* file, int depth, XmlString* output) const;
    const char* Parse(const char* text, XmlParsePosition* position, XmlEncoding encoding, uint16_t depth) override;

private:
    friend class XmlAttributeSet;

    XmlDocument* ErrorReceiver() override;
    const char* ReadUnquotedValue(const char* text, XmlParsePosition* position, XmlEncoding encoding);

    XmlNode* nodeOfDocument_ = nullptr;
    XmlString name_;
    XmlString value_;
    XmlAttributeSet* set_ = nullptr;
    XmlAttribute* previous_ = nullptr;
    XmlAttribute* next_ = nullptr;
};

class XmlAttributeSet
{
public:
    XmlAttributeSet();
    XmlAttributeSet(const XmlAttributeSet&) = delete;
    XmlAttributeSet& operator=(const XmlAttributeSet&) = delete;
    ~XmlAttributeSet();

    // Appends without looking for an attribute of the same name.
    XmlAttribute& Add(std::unique_ptr<XmlAttribute> attribute);
    // Hands the attribute back; null when it is not in this set.
    std::unique_ptr<XmlAttribute> Remove(XmlAttribute* attribute);
    void Clear();

    [[nodiscard]] XmlAttribute* First() const { return first_; }
    [[nodiscard]] XmlAttribute* Find(std::string_view name) const;
    XmlAttribute& FindOrCreate(std::string_view name);

private:
    friend class XmlAttribute;

    XmlAttribute* first_ = nullptr;
    XmlAttribute* last_ = nullptr;
    // Made on first use. It keeps the parser's search for repeated names linear.
    mutable std::unique_ptr<NameIndex<XmlAttribute>> index_;
};

} // namespace crypto::xml_dom
