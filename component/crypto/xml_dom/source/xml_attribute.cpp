/*
 * Reads, writes and converts single attributes, and keeps them in a doubly linked list that owns
 * them. Values are stored as text, and numbers are converted on each access. Lookups by name go
 * through a hash index that Find builds on first use and Add extends. The index holds views of the
 * attributes' names, so SetName and Remove drop it before a name changes or leaves the set, and
 * the next Find builds it anew.
 */
#include "name_index.h"
#include "text_reading.h"
#include "text_writing.h"

#include <crypto/xml_dom/xml_attribute.h>
#include <crypto/xml_dom/xml_node.h>

#include <charconv>
#include <utility>

namespace crypto::xml_dom {
namespace {

/// The longest 64-bit integer has 20 characters, a double with six significant digits 13.
constexpr size_t kMaxNumberLength = 32;
constexpr int kSignificantDigits = 6;

bool IsQuote(char character)
{
    return character == '"' || character == '\'';
}

template <class Number>
XmlQueryResult ReadLeadingNumber(std::string_view text, Number& value)
{
    // std::from_chars skips neither whitespace nor a plus sign, so both are removed here. "+-5"
    // keeps its plus and fails instead of being read as -5.
    while (!text.empty() && IsWhiteSpace(text.front()))
        text.remove_prefix(1);
    if (text.starts_with('+') && !text.starts_with("+-"))
        text.remove_prefix(1);

    // Characters behind the number are ignored: "12px" gives 12. On failure, which includes a
    // number out of range, `value` keeps what it held.
    const bool converted = std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc();
    return converted ? XmlQueryResult::Success : XmlQueryResult::WrongType;
}

template <class... Arguments>
void WriteNumber(XmlString& output, Arguments... arguments)
{
    std::array<char, kMaxNumberLength> digits{};
    // std::to_chars writes no NUL, so the returned end pointer sets the length.
    output = std::string_view(digits.data(), std::to_chars(digits.begin(), digits.end(), arguments...).ptr);
}

} // namespace

void XmlAttribute::SetName(std::string_view name)
{
    // Must come before the assignment, which may free or overwrite the characters that the index
    // keys refer to.
    if (set_)
        set_->index_.reset();
    name_ = name;
}

int XmlAttribute::IntValue() const
{
    // Stays 0 when the text is no number, because a failed read leaves it alone.
    int value = 0;
    ReadIntValue(value);
    return value;
}

double XmlAttribute::DoubleValue() const
{
    double value = 0;
    ReadDoubleValue(value);
    return value;
}

XmlQueryResult XmlAttribute::ReadIntValue(int& value) const
{
    return ReadLeadingNumber(value_, value);
}

XmlQueryResult XmlAttribute::ReadDoubleValue(double& value) const
{
    return ReadLeadingNumber(value_, value);
}

void XmlAttribute::SetIntValue(int value)
{
    WriteNumber(value_, value);
}

void XmlAttribute::SetDoubleValue(double value)
{
    // Six significant digits can lose precision: 1234567.0 is stored as "1.23457e+06".
    WriteNumber(value_, value, std::chars_format::general, kSignificantDigits);
}

void XmlAttribute::Print(std::FILE* file, int /*depth*/, XmlString* output) const
{
    // A value that holds a double quote is put in single quotes, as in 'say "hi"'.
    const char quote = value_.find('"') == XmlString::npos ? '"' : '\'';

    XmlString text;
    EncodeString(name_, text, false);
    text += '=';
    text += quote;
    // Written plainly, runs of spaces would be condensed when the value is read again.
    EncodeString(value_, text, true);
    text += quote;

    if (file)
        Write(file, text);
    if (output)
        *output += text;
}

const char* XmlAttribute::Parse(const char* text, XmlParsePosition* position, XmlEncoding encoding, uint16_t depth)
{
    if (!Descend(depth))
        return nullptr;
    const char* const start = SkipWhiteSpace(text, encoding);
    if (AtEnd(start))
        return nullptr;
    Locate(start, position, encoding);

    XmlString name;
    text = ReadName(start, name);
    // Goes through SetName and not straight to the field, so that an attribute already in a set
    // drops the set's index.
    SetName(name);
    if (AtEnd(text))
        return Fail(XmlError::ReadingAttributes, start, position, encoding);

    // Whitespace is allowed on both sides of the equals sign, and the null that SkipWhiteSpace
    // gives at the end of the text fails the comparison.
    text = SkipWhiteSpace(text, encoding);
    if (!StringEqual(text, "="))
        return Fail(XmlError::ReadingAttributes, text, position, encoding);
    text = SkipWhiteSpace(text + 1, encoding);
    if (AtEnd(text))
        return Fail(XmlError::ReadingAttributes, text, position, encoding);

    // The opening quote is also the end marker, so a value in single quotes may contain double
    // ones.
    if (IsQuote(*text))
        return ReadText(text + 1, value_, *text, InnerSpace::Condensed, encoding);
    return ReadUnquotedValue(text, position, encoding);
}

XmlDocument* XmlAttribute::ErrorReceiver()
{
    return nodeOfDocument_ ? nodeOfDocument_->GetDocument() : nullptr;
}

const char* XmlAttribute::ReadUnquotedValue(const char* text, XmlParsePosition* position, XmlEncoding encoding)
{
    value_.clear();
    // Stopping at "/" and ">" leaves the end of the tag to the caller: for "b=1/>" the value is
    // "1" and the result points at "/". Entities are not decoded in this form.
    for (; !AtEnd(text) && !IsWhiteSpace(*text) && *text != '/' && *text != '>'; ++text)
    {
        if (IsQuote(*text))
            return Fail(XmlError::ReadingAttributes, text, position, encoding);
        value_ += *text;
    }
    return text;
}

// Constructor and destructor are defined here because destroying the index needs the complete
// NameIndex type.
XmlAttributeSet::XmlAttributeSet() = default;

XmlAttributeSet::~XmlAttributeSet()
{
    Clear();
}

XmlAttribute& XmlAttributeSet::Add(std::unique_ptr<XmlAttribute> attribute)
{
    // Indexing comes first because it can throw; the list is then untouched and `attribute` still
    // owns the object. From the release on, the list owns it.
    if (index_)
        index_->Add(attribute->Name(), attribute.get());

    XmlAttribute* const added = attribute.release();
    added->set_ = this;
    // The former last attribute becomes the predecessor. It is null in an empty set, and then
    // `first_` is set instead.
    added->previous_ = std::exchange(last_, added);
    (added->previous_ ? added->previous_->next_ : first_) = added;
    return *added;
}

std::unique_ptr<XmlAttribute> XmlAttributeSet::Remove(XmlAttribute* attribute)
{
    // An attribute of another set is left untouched, and the caller gets no ownership of it.
    if (!attribute || attribute->set_ != this)
        return nullptr;

    // Dropping the whole index also lets a later attribute of the same name be found once the
    // first is gone.
    index_.reset();
    (attribute->previous_ ? attribute->previous_->next_ : first_) = attribute->next_;
    (attribute->next_ ? attribute->next_->previous_ : last_) = attribute->previous_;
    attribute->set_ = nullptr;
    attribute->previous_ = nullptr;
    attribute->next_ = nullptr;
    return std::unique_ptr<XmlAttribute>(attribute);
}

void XmlAttributeSet::Clear()
{
    // Each call moves `first_` on and returns the owner, which is discarded at once and so deletes
    // the attribute.
    while (first_)
        Remove(first_);
}

XmlAttribute* XmlAttributeSet::Find(std::string_view name) const
{
    if (!first_)
        return nullptr;
    if (!index_)
    {
        // Filled as a local and stored only when complete, so an exception midway leaves no
        // partial index behind. Going from the first attribute on makes the earliest of equal
        // names win.
        auto index = std::make_unique<NameIndex<XmlAttribute>>();
        for (XmlAttribute* attribute = first_; attribute; attribute = attribute->next_)
            index->Add(attribute->Name(), attribute);
        index_ = std::move(index);
    }
    return index_->Find(name);
}

XmlAttribute& XmlAttributeSet::FindOrCreate(std::string_view name)
{
    if (XmlAttribute* found = Find(name))
        return *found;

    auto attribute = std::make_unique<XmlAttribute>();
    // Named before it joins the set: Add then enters it under its final name, and SetName has no
    // index to drop.
    attribute->SetName(name);
    return Add(std::move(attribute));
}

} // namespace crypto::xml_dom
