// Parses the input as XML, then copies the tree, looks into it and prints it.
#include <crypto/xml_dom/xml_document.h>
#include <crypto/xml_dom/xml_printer.h>

#include <cstdlib>
#include <string>

using namespace crypto::xml_dom;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    XmlDocument document;
    document.Parse(std::string(data, data + size).c_str());

    const XmlDocument copy(document);
    if (const XmlNode* last = copy.LastChild(); last && !copy.FirstChild(last->Value()))
        std::abort();

    XmlPrinter printed("");
    XmlPrinter printedCopy("");
    document.Accept(printed);
    copy.Accept(printedCopy);
    if (std::string_view(printed.Text()) != std::string_view(printedCopy.Text()))
        std::abort();
    return 0;
}
