/*
 * Sorts a file into a FileFormat by its leading bytes, by the structure of its DOS header and by
 * its name. DetectFileType asks the bytes first and turns to the name when they leave the matter
 * open. The tables map byte prefixes and lower-case extensions to formats, and the first row that
 * matches decides. No state is kept between calls, and a file that nothing matches is Unknown,
 * which is no error.
 */
#include "signatures/authenticode/file_type_detection.h"

#include "format_processors/pe_format.h"

#include <vyr/framework.h>
#include <vyr/text/ascii.h>

namespace filesystem_services::authenticode {
namespace {

using namespace std::string_view_literals;

struct Magic
{
    std::string_view bytes;
    FileFormat format;
};

// The views are built from C strings, whose length ends at the first zero byte, so a pattern that
// contains one would be cut short there. The ELF entry uses an octal escape because a hexadecimal
// one would swallow the E that follows as another digit.
constexpr Magic kMagics[] = {
    {"MSCF", FileFormat::Cabinet},
    // Only little-endian, single-architecture images.
    {"\xCE\xFA\xED\xFE", FileFormat::MachO},
    {"\xCF\xFA\xED\xFE", FileFormat::MachO},
    {"PK\x03\x04", FileFormat::Zip},
    {"PK\x05\x06", FileFormat::Zip},
    {"PKCX", FileFormat::P7x},
    {"xar!", FileFormat::Xar},
    {"\177ELF", FileFormat::Elf},
    {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", FileFormat::MicrosoftInstaller},
};

struct Extension
{
    std::u16string_view text;
    FileFormat format;
};

constexpr Extension kExtensions[] = {
    {u"js", FileFormat::JScript},
    {u"jse", FileFormat::JScript},
    {u"ps1", FileFormat::PowerShellScript},
    {u"psd1", FileFormat::PowerShellScript},
    {u"psm1", FileFormat::PowerShellScript},
    {u"ps1xml", FileFormat::PowerShellXmlScript},
    {u"vbs", FileFormat::VbScript},
    {u"vbe", FileFormat::VbScript},
    {u"wsf", FileFormat::WindowsScript},
    {u"cat", FileFormat::Cat},
};

bool IsPeImage(vyr::ByteRange head)
{
    if (head.size() < pe::kDosHeaderSize)
        return false;
    // A plain DOS program keeps its relocations inside the header, where a PE image has the offset of its own headers.
    const pe::DosHeader dos = pe::ParseDosHeader(head);
    // The signed cast refuses offsets from 0x80000000 up as negative, and zero is refused too. The
    // offset must also be a multiple of 4: 0x80 passes, 0x82 does not.
    return dos.magic == pe::kDosMagic &&
           (dos.relocationTableOffset == 0 || dos.relocationTableOffset >= pe::kDosHeaderSize) &&
           static_cast<std::int32_t>(dos.ntHeadersOffset) > 0 && dos.ntHeadersOffset % sizeof(std::uint32_t) == 0;
}

} // namespace

FileFormat DetectFileType(vyr::ITracer* tracer, IStreamReader* reader, std::u16string_view fileName)
{
    const FileFormat byMagic = DetectFileTypeByMagic(reader);
    if (byMagic != FileFormat::Unknown && byMagic != FileFormat::P7x)
        return byMagic;
    const FileFormat byExtension = DetectFileTypeByExtension(tracer, fileName);
    // A P7x file whose extension is not in the table stays P7x, while one named "a.cat" becomes
    // Cat.
    return byExtension == FileFormat::Unknown ? byMagic : byExtension;
}

FileFormat DetectFileTypeByMagic(IStreamReader* reader)
{
    std::uint8_t buffer[pe::kDosHeaderSize];
    // The range covers just the bytes that were read, so a file shorter than a DOS header can
    // still match a short prefix.
    const vyr::ByteRange head(buffer, reader->Read(0, buffer, sizeof buffer));
    for (const Magic& magic : kMagics)
    {
        if (head.starts_with(vyr::AsBytes(magic.bytes)))
            return magic.format;
    }
    return IsPeImage(head) ? FileFormat::PortableExecutable : FileFormat::Unknown;
}

FileFormat DetectFileTypeByExtension(vyr::ITracer* tracer, std::u16string_view fileName)
{
    if (fileName.empty())
        return FileFormat::Unknown;

    vyr::u16string_t extension(GetFileExtension(fileName));
    for (char16_t& unit : extension)
        unit = vyr::text::to_lower_ascii(unit);
    for (const Extension& known : kExtensions)
    {
        if (extension == known.text)
            return known.format;
    }
    VYR_TRACE_DEBUG(tracer, "Unsupported file extension: '" << extension << "'");
    return FileFormat::Unknown;
}

std::u16string_view GetFileExtension(std::u16string_view fileName) noexcept
{
    // The path separators are searched for along with the dot, so a dot in a directory name does
    // not count: "dir.v1\file" stops at the backslash and gives nothing, while "a.tar.js" gives
    // "js".
    const std::size_t last = fileName.find_last_of(u"./\\"sv);
    return last != fileName.npos && fileName[last] == u'.' ? fileName.substr(last + 1) : std::u16string_view();
}

} // namespace filesystem_services::authenticode
