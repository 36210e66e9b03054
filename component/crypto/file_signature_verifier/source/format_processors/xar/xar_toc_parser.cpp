#include "format_processors/xar/xar_toc_parser.h"

#include <crypto/asn1/der/base64.h>
#include <crypto/xml_dom/xml_document.h>
#include <crypto/xml_dom/xml_element.h>
#include <crypto/xml_dom/xml_text.h>
#include <vyr/framework.h>
#include <vyr/text/ascii.h>
#include <vyr/text/hex.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <set>
#include <stdexcept>

namespace filesystem_services::authenticode::xar {
namespace {

using namespace crypto::xml_dom;

bool HasTooMuchMarkup(std::string_view text, std::uint64_t maxMarkup)
{
    const auto markup = std::count_if(text.begin(), text.end(), [](char c) { return c == '<' || c == '='; });
    return static_cast<std::uint64_t>(markup) > maxMarkup;
}

/// Calls `vyr::result_t handler(const XmlElement& child, std::string_view name)` until it fails.
template <class Handler>
vyr::result_t ForEachChild(const XmlElement& parent, const Handler& handler)
{
    for (const XmlElement* child = parent.FirstChildElement(); child; child = child->NextSiblingElement())
        VYR_PASS_IF_FAILED(handler(*child, std::string_view(child->Value())));
    return vyr::sOK;
}

/// Whether an element below `element` bears one of `names`. 7z and unar take an item wherever it stands in the table,
/// also in another field of the table or of an item, and unar an item's name in another of its fields, where this
/// reader takes only the items of the table and of their folders, and their own names: so no other field may hold
/// those.
bool Holds(const XmlElement& element, std::initializer_list<std::string_view> names)
{
    vyr::vector_t<const XmlElement*> pending;
    for (const XmlElement* child = element.FirstChildElement(); child; child = child->NextSiblingElement())
        pending.push_back(child);
    while (!pending.empty())
    {
        const XmlElement* next = pending.back();
        pending.pop_back();
        if (std::find(names.begin(), names.end(), std::string_view(next->Value())) != names.end())
            return true;
        for (const XmlElement* child = next->FirstChildElement(); child; child = child->NextSiblingElement())
            pending.push_back(child);
    }
    return false;
}

const XmlElement* AsElement(const XmlNode* node, std::string_view name)
{
    return node && node->Value() == name ? node->ToElement() : nullptr;
}

/// XML 1.0 §2.11: a parser reads a carriage return, alone or in front of a line feed, as a line feed. bsdtar and unar
/// do, so that for them a name that holds one is a sibling's that holds a line feed; the parser here does not.
vyr::string_t NormalizeLineEnds(std::string_view text)
{
    vyr::string_t normalized;
    for (std::size_t index = 0; index < text.size(); ++index)
    {
        if (text[index] != '\r')
            normalized.push_back(text[index]);
        else if (index + 1 == text.size() || text[index + 1] != '\n')
            normalized.push_back('\n');
    }
    return normalized;
}

vyr::Bytes DecodeBase64Text(std::string_view text)
{
    vyr::string_t joined(text);
    joined.resize(static_cast<std::size_t>(
        std::remove_if(joined.begin(), joined.end(), [](char c) { return c == '\r' || c == '\n'; }) - joined.begin()));
    return crypto::asn1::der::Base64Decode(joined.c_str());
}

/// The two numbers that place something in the heap, each of which may be given once.
struct RangeFields
{
    /// What the range belongs to, for the trace.
    std::string_view owner;
    std::string_view sizeElement;
    std::optional<std::uint64_t> offset;
    std::optional<std::uint64_t> size;
};

class Collector
{
public:
    explicit Collector(vyr::ITracer* tracer) : tracer_(tracer) {}

    vyr::result_t Parse(const char* text, std::uint64_t maxMarkup)
    {
        if (HasTooMuchMarkup(text, maxMarkup))
            VYR_RETURN(tracer_, vyr::errInvalidSize, "toc has too many elements");

        vyr::string_t normalized;
        if (std::strchr(text, '\r') != nullptr)
        {
            normalized = NormalizeLineEnds(text);
            text = normalized.c_str();
        }
        XmlDocument document;
        document.Parse(text);
        if (document.Error())
            VYR_RETURN(tracer_, vyr::errUnspecified,
                       "error parsing xml document. Invalid TOC at "
                           << document.ErrorRow() << ":" << document.ErrorCol() << ". " << document.ErrorDesc());

        const XmlNode* declaration = document.FirstChild();
        if (!declaration)
            VYR_RETURN(tracer_, vyr::errUnspecified, "toc does not contain declaration");
        if (declaration->Type() != XmlNodeType::Declaration)
            VYR_RETURN(tracer_, vyr::errUnspecified, "first toc child should be declaration");
        const XmlElement* root = AsElement(declaration->NextSibling(), "xar");
        if (!root)
            VYR_RETURN(tracer_, vyr::errUnspecified, "not a xar document");
        const XmlElement* toc = AsElement(root->FirstChild(), "toc");
        if (!toc)
            VYR_RETURN(tracer_, vyr::errUnspecified, "toc is missing");
        // Other readers list the items of every table, and this reader checks those of one.
        if (toc->NextSiblingElement("toc") != nullptr)
            VYR_RETURN(tracer_, vyr::errUnspecified, "more than one toc");

        VYR_RETURN_IF_FAILED(tracer_, HandleToc(*toc));
        return vyr::sOK;
    }

    XarToc TakeToc() noexcept { return std::move(toc_); }

private:
    vyr::result_t HandleToc(const XmlElement& toc)
    {
        bool hasChecksum = false;
        SiblingNames itemNames;
        const auto handleChild = [&](const XmlElement& child, std::string_view name) {
            if (name == "checksum" && std::exchange(hasChecksum, true))
                VYR_RETURN(tracer_, vyr::errUnexpected, "Multiple checksum fields in file");

            if (name == "checksum")
                VYR_RETURN_IF_FAILED(tracer_, HandleChecksum(child), "Error processing checksum");
            else if (name == "signature")
                VYR_RETURN_IF_FAILED(tracer_, HandleSignature(child, toc_.rsaSignatures.emplace_back()),
                                     "Error processing RSA signature");
            else if (name == "x-signature")
                VYR_RETURN_IF_FAILED(tracer_, HandleSignature(child, toc_.cmsSignatures.emplace_back()),
                                     "Error processing CMS signature");
            else if (name == "file")
                VYR_RETURN_IF_FAILED(tracer_, HandleFile(child, 0, itemNames), "Error processing file");
            if (name != "file" && Holds(child, {"file"}))
                VYR_RETURN(tracer_, kMisreadItems, "An item in the field " << name << " of the toc");
            return vyr::sOK;
        };
        VYR_PASS_IF_FAILED(ForEachChild(toc, handleChild));

        if (!hasChecksum)
            VYR_RETURN(tracer_, vyr::errUnexpected, "Checksum not found");
        return vyr::sOK;
    }

    vyr::result_t HandleChecksum(const XmlElement& element)
    {
        const char* style = element.Attribute("style");
        if (!style)
            VYR_RETURN(tracer_, vyr::errUnexpected, "Element 'checksum' does not contain attribute 'style'");

        RangeFields range{"checksum", "size"};
        VYR_PASS_IF_FAILED(ForEachChild(
            element, [&](const XmlElement& child, std::string_view name) { return HandleRange(child, name, range); }));
        if (!range.offset || !range.size)
            VYR_RETURN(tracer_, vyr::errUnspecified, "Checksum incomplete");

        toc_.checksum = {{*range.offset, *range.size}, style};
        return vyr::sOK;
    }

    vyr::result_t HandleSignature(const XmlElement& element, XarTocSignature& signature)
    {
        const char* style = element.Attribute("style");
        if (!style)
            throw std::runtime_error("Element does not contain attribute 'style'");

        RangeFields range{"signature", "size"};
        const auto handleChild = [&](const XmlElement& child, std::string_view name) {
            if (name == "KeyInfo")
                VYR_RETURN_IF_FAILED(tracer_, HandleKeyInfo(child, signature), "Error processing key info");
            return HandleRange(child, name, range);
        };
        VYR_PASS_IF_FAILED(ForEachChild(element, handleChild));

        if (!range.offset || !range.size || (std::string_view(style) == "signature" && signature.certificates.empty()))
        {
            VYR_TRACE_ERROR(tracer_, "HandleSignature(): hasSignatureOffset: "
                                         << range.offset.has_value() << " hasSignatureSize: " << range.size.has_value()
                                         << "algorithm: " << style
                                         << "has no certificate: " << signature.certificates.empty());
            return vyr::errUnexpected;
        }
        signature.range = {*range.offset, *range.size};
        return vyr::sOK;
    }

    vyr::result_t HandleKeyInfo(const XmlElement& element, XarTocSignature& signature)
    {
        return ForEachChild(element, [&](const XmlElement& child, std::string_view name) {
            if (name == "X509Data")
                VYR_RETURN_IF_FAILED(tracer_, HandleX509Data(child, signature), "Error processing X509 data");
            return vyr::sOK;
        });
    }

    vyr::result_t HandleX509Data(const XmlElement& element, XarTocSignature& signature)
    {
        return ForEachChild(element, [&](const XmlElement& child, std::string_view name) {
            if (name != "X509Certificate")
                return vyr::sOK;
            std::string_view text;
            VYR_RETURN_IF_FAILED(tracer_, GetText(child, "HandleElementBase64Value", text),
                                 "Error processing X509 certificate value");
            signature.certificates.push_back(DecodeBase64Text(text));
            return vyr::sOK;
        });
    }

    struct Item
    {
        XarTocFile file;
        bool hasData = false;
        /// Whether other items stand in it.
        bool holdsItems = false;
        /// Whether an extended attribute holds its resource fork, which unar writes as a file of its own.
        bool hasResourceFork = false;
        std::optional<std::string_view> type;
        std::string_view name;
        /// The name as bsdtar takes it: a name in Base64 decoded, any other as it stands.
        vyr::string_t decodedName;
        std::optional<std::string_view> linkTarget;
        /// Stored like data, and restored onto whatever the item is.
        vyr::vector_t<XarTocFile> attributes;
    };

    /// The names of the items of one folder as readers take them: 7z and unar the text, bsdtar a name in Base64
    /// decoded; unar writes a resource fork beside its item as NAME.rsrc, or as ._NAME where it is told to hide it.
    /// Two alike either way stand in one place.
    struct SiblingNames
    {
        bool Add(const Item& item)
        {
            const vyr::string_t text(item.name);
            return texts.insert(text).second && decoded.insert(item.decodedName).second &&
                   (!item.hasResourceFork || (texts.insert(text + ".rsrc").second && texts.insert("._" + text).second));
        }

        std::set<vyr::string_t> texts;
        std::set<vyr::string_t> decoded;
    };

    /// Recurses as deep as the XML parser lets elements nest, so the other fields are left to a frame of their own.
    /// `depth` counts the folders that the item stands in, and `siblingNames` holds the names of the items before it
    /// there.
    vyr::result_t HandleFile(const XmlElement& element, std::size_t depth, SiblingNames& siblingNames)
    {
        Item item;
        SiblingNames childNames;
        const auto handleChild = [&](const XmlElement& child, std::string_view name) {
            // An extended attribute has a name of its own.
            if (name != "file" && (name == "ea" ? Holds(child, {"file"}) : Holds(child, {"file", "name"})))
                VYR_RETURN(tracer_, kMisreadItems, "An item or a name in the field " << name << " of an item");
            if (name != "file")
                return HandleFileField(child, name, item);
            item.holdsItems = true;
            VYR_RETURN_IF_FAILED(tracer_, HandleFile(child, depth + 1, childNames),
                                 "Error processing nested file element");
            return vyr::sOK;
        };
        VYR_PASS_IF_FAILED(ForEachChild(element, handleChild));
        VYR_PASS_IF_FAILED(CheckPlace(item, depth, siblingNames));

        // Readers extract an item's data whatever its type says, a hard link's or a folder's alike.
        if (item.type == "file" || item.hasData)
        {
            item.file.name = item.name;
            toc_.files.push_back(std::move(item.file));
        }
        for (XarTocFile& attribute : item.attributes)
        {
            attribute.name = item.name;
            toc_.files.push_back(std::move(attribute));
        }
        return vyr::sOK;
    }

    /// Readers write an item where the names of its folders and its own lead, and as the kind that its type names.
    /// Where they would leave the folder that they extract to, or part ways over the path or the kind, the table
    /// cannot say what a signature of it covers, and is malformed.
    vyr::result_t CheckPlace(const Item& item, std::size_t depth, SiblingNames& siblingNames) const
    {
        VYR_PASS_IF_FAILED(CheckName(item.name));
        if (!siblingNames.Add(item))
            VYR_RETURN(tracer_, kMisreadItems, "Two items of one folder are named " << item.name);
        // bsdtar and unar make a folder of an item that holds others, and 7z a file or a link as its type says,
        // without them.
        if (item.holdsItems && item.type != "directory")
            VYR_RETURN(tracer_, kMisreadItems, "Items stand in an item that is no folder: " << item.name);
        // bsdtar makes device nodes, pipes and sockets, where 7z and unar write files.
        constexpr std::string_view kSpecialKinds[] = {"fifo", "character special", "block special", "socket"};
        if (item.type &&
            std::find(std::begin(kSpecialKinds), std::end(kSpecialKinds), *item.type) != std::end(kSpecialKinds))
            VYR_RETURN(tracer_, kMisreadItems, "An item of the kind " << *item.type << ": " << item.name);
        // bsdtar makes a link of any item with a target, where 7z and unar write a file.
        if (item.linkTarget && item.type != "symlink")
            VYR_RETURN(tracer_, kMisreadItems, "A link's target in an item of another kind: " << item.name);
        // bsdtar and unar make such a link, and 7z writes a file in its place.
        if (item.linkTarget && LeavesTree(*item.linkTarget, depth))
            VYR_RETURN(tracer_, kMisreadItems, "A link out of the archive: " << item.name);
        return vyr::sOK;
    }

    /// unar takes a backslash for the end of a folder's name, even of "..", and writes above its target; bsdtar and
    /// 7z make folders of the names that a slash separates, and 7z drops "..". bsdtar ends a decoded name at a NUL.
    /// Of an item without a name, bsdtar writes what it holds in the folder around it and unar leaves it out, where 7z
    /// names it by its place in the table.
    vyr::result_t CheckName(std::string_view name) const
    {
        constexpr std::string_view kNotInAName("/\\\0", 3);
        if (name.empty() || name == "." || name == ".." || name.find_first_of(kNotInAName) != std::string_view::npos)
            VYR_RETURN(tracer_, kMisreadItems, "An item's name is no name of a file: " << name);
        return vyr::sOK;
    }

    /// Whether a link from an item `depth` folders deep may lead above the archive's root. Readers that follow it on
    /// extraction write there. A name in front of ".." may be another link: bsdtar and unar make "a/.." lead above
    /// the root where "a" links to ".". Where every link climbs before it descends, each ends in the tree, since items
    /// stand only in folders.
    static bool LeavesTree(std::string_view target, std::size_t depth)
    {
        if (target.empty() || target.front() == '/' || target.front() == '\\')
            return true;
        std::ptrdiff_t level = static_cast<std::ptrdiff_t>(depth);
        bool descended = false;
        while (!target.empty())
        {
            const std::size_t end = std::min(target.find_first_of("/\\"), target.size());
            const std::string_view part = target.substr(0, end);
            target.remove_prefix(std::min(end + 1, target.size()));
            if (part == ".." && descended)
                return true;
            if (part == "..")
                --level;
            else if (!part.empty() && part != ".")
                descended = true;
            if (level < 0)
                return true;
        }
        return false;
    }

    [[gnu::noinline]] vyr::result_t HandleFileField(const XmlElement& element, std::string_view name, Item& item)
    {
        if (name == "data")
        {
            if (std::exchange(item.hasData, true))
                VYR_RETURN(tracer_, vyr::errUnexpected, "Multiple data fields in file");
            VYR_RETURN_IF_FAILED(tracer_, HandleFileData(element, item.file), "Error processing file data");
        }
        else if (name == "ea")
        {
            VYR_RETURN_IF_FAILED(tracer_, HandleFileData(element, item.attributes.emplace_back()),
                                 "Error processing extended attribute");
            std::string_view attributeName;
            if (const XmlElement* nameElement = element.FirstChildElement("name"))
                VYR_RETURN_IF_FAILED(tracer_, HandleElementTextValue(*nameElement, attributeName),
                                     "Error processing extended attribute's name");
            item.hasResourceFork = item.hasResourceFork || attributeName == "com.apple.ResourceFork";
        }
        else if (name == "type")
        {
            if (item.type)
                VYR_RETURN(tracer_, vyr::errUnexpected, "Multiple type fields in file");
            VYR_RETURN_IF_FAILED(tracer_, HandleElementTextValue(element, item.type.emplace()),
                                 "Error processing type element");
        }
        else if (name == "link")
        {
            if (item.linkTarget)
                VYR_RETURN(tracer_, vyr::errUnexpected, "Multiple link fields in file");
            // An empty element has no text.
            std::string_view target;
            if (element.FirstChild())
                VYR_RETURN_IF_FAILED(tracer_, HandleElementTextValue(element, target), "Error processing link element");
            item.linkTarget = target;
        }
        else if (name == "name")
        {
            const std::string_view earlier = item.name;
            VYR_RETURN_IF_FAILED(tracer_, HandleElementTextValue(element, item.name), "Error processing name element");
            // xar writes a name that is no UTF-8 so, and bsdtar decodes it where 7z and unar take the text: each form
            // must be a name.
            item.decodedName = item.name;
            if (const char* encoding = element.Attribute("enctype"))
            {
                if (std::string_view(encoding) != "base64")
                    VYR_RETURN(tracer_, vyr::errUnexpected, "A name in the encoding " << encoding);
                item.decodedName = vyr::AsText(DecodeBase64Text(item.name));
                VYR_PASS_IF_FAILED(CheckName(item.decodedName));
            }
            if (!earlier.empty() && earlier != item.name)
                VYR_RETURN(tracer_, vyr::errUnexpected, "Multiple name fields in file");
        }
        return vyr::sOK;
    }

    vyr::result_t HandleFileData(const XmlElement& element, XarTocFile& file)
    {
        RangeFields range{"file", "length"};
        bool hasExtractedChecksum = false;
        const auto handleChild = [&](const XmlElement& child, std::string_view name) {
            if ((name == "extracted-checksum" || name == "unarchived-checksum") &&
                std::exchange(hasExtractedChecksum, true))
                VYR_RETURN(tracer_, vyr::errUnexpected, "Multiple extracted checksum");
            if (name != "archived-checksum")
                return HandleRange(child, name, range);

            if (file.archivedChecksum)
                VYR_RETURN(tracer_, vyr::errUnexpected, "Multiple archived checksum");
            VYR_RETURN_IF_FAILED(tracer_, HandleFileHash(child, file.archivedChecksum.emplace()),
                                 "Error processing file archived-checksum");
            return vyr::sOK;
        };
        VYR_PASS_IF_FAILED(ForEachChild(element, handleChild));

        const bool checksumsPaired = hasExtractedChecksum == file.archivedChecksum.has_value();
        if (!checksumsPaired || !range.offset || !range.size)
        {
            VYR_TRACE_ERROR(tracer_, "HandleFileData(): checksums: " << checksumsPaired
                                                                     << " hasOffset: " << range.offset.has_value()
                                                                     << " hasLength: " << range.size.has_value());
            return vyr::errUnexpected;
        }
        file.range = {*range.offset, *range.size};
        return vyr::sOK;
    }

    vyr::result_t HandleFileHash(const XmlElement& element, crypto::HashValue& value)
    {
        const char* style = element.Attribute("style");
        if (!style)
            VYR_RETURN(tracer_, vyr::errUnexpected, "No file hash algorithm");

        std::string_view text;
        VYR_PASS_IF_FAILED(HandleElementTextValue(element, text));

        // Some writers spell a file's style in capitals, and a style that is not known fails the archive.
        vyr::string_t lowerCase(style);
        std::transform(lowerCase.begin(), lowerCase.end(), lowerCase.begin(), vyr::text::to_lower_ascii<char>);
        value = {static_cast<std::uint32_t>(HashTypeFromChecksumStyle(lowerCase)),
                 vyr::text::HexTextToBytes(text, vyr::text::InvalidDigitName::SignedCode)};
        return vyr::sOK;
    }

    /// Passes over an element that is neither of the two.
    vyr::result_t HandleRange(const XmlElement& element, std::string_view name, RangeFields& range)
    {
        if (name != "offset" && name != range.sizeElement)
            return vyr::sOK;

        std::optional<std::uint64_t>& field = name == "offset" ? range.offset : range.size;
        if (field)
            VYR_RETURN(tracer_, vyr::errUnexpected, "Multiple " << range.owner << " " << name);
        VYR_RETURN_IF_FAILED(tracer_, HandleElementNumberValue(element, field.emplace()),
                             "Error processing " << range.owner << " " << name);
        return vyr::sOK;
    }

    vyr::result_t HandleElementNumberValue(const XmlElement& element, std::uint64_t& number)
    {
        std::string_view text;
        VYR_PASS_IF_FAILED(GetText(element, "HandleElementNumberValue", text));

        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (error == std::errc::invalid_argument || end != text.data() + text.size())
            VYR_TRACE_ERROR(tracer_, "ConvertFromString(): invalid argument " << text);
        else if (error != std::errc())
            VYR_TRACE_ERROR(tracer_, "ConvertFromString(): failed to convert " << text);
        else
            return vyr::sOK;
        VYR_RETURN(tracer_, vyr::errUnexpected);
    }

    vyr::result_t HandleElementTextValue(const XmlElement& element, std::string_view& text)
    {
        return GetText(element, "HandleElementTextValue", text);
    }

    /// The view points into the document. Readers join the text around a comment or a CDATA section, so a value
    /// holds one text and nothing else.
    vyr::result_t GetText(const XmlElement& element, const char* handler, std::string_view& text)
    {
        const XmlText* value = element.SoleText();
        if (!value)
            VYR_RETURN(tracer_, vyr::errUnexpected, handler << "(): unexpected");
        text = value->Value();
        return vyr::sOK;
    }

    vyr::ITracer* tracer_;
    XarToc toc_;
};

} // namespace

XarToc ParseToc(vyr::ITracer* tracer, const char* text, std::uint64_t maxMarkup)
{
    Collector collector(tracer);
    VYR_CHECK_RESULT(collector.Parse(text, maxMarkup), "Error parsing TOC");
    return collector.TakeToc();
}

HashType HashTypeFromChecksumStyle(std::string_view style) noexcept
{
    constexpr std::pair<std::string_view, HashType> kStyles[] = {
        {"sha1", HashType::Sha1}, {"md5", HashType::Md5}, {"sha256", HashType::Sha256}, {"sha512", HashType::Sha512}};
    for (const auto& [name, type] : kStyles)
    {
        if (name == style)
            return type;
    }
    return HashType::None;
}

} // namespace filesystem_services::authenticode::xar
