// Turns positions in the text into rows and columns. It only moves forward, so locating every node is linear work.
#pragma once

#include <crypto/xml_dom/xml_base.h>

namespace crypto::xml_dom {

class XmlParsePosition
{
public:
    // A tab size below 1 switches the tracking off.
    XmlParsePosition(const char* start, int32_t tabSize, int32_t row, int32_t column)
        : cursor_{row, column}, stamp_(start), tabSize_(tabSize)
    {}

    void Advance(const char* target, XmlEncoding encoding);
    [[nodiscard]] XmlRowColumn Cursor() const { return cursor_; }

private:
    XmlRowColumn cursor_;
    const char* stamp_; // the position that the cursor describes
    int32_t tabSize_;
};

} // namespace crypto::xml_dom
