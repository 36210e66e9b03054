/*
 * Writes a file format to a text stream as its name, or as its number when the value has no name
 * here.
 */
#include <crypto/file_signature_verifier/file_format.h>
#include <vyr/format.h>

namespace filesystem_services::authenticode {
namespace {

const char* GetName(FileFormat format) noexcept
{
    switch (format)
    {
    case FileFormat::PortableExecutable:
        return "PortableExecutable";
    case FileFormat::Cabinet:
        return "Cabinet";
    case FileFormat::MicrosoftInstaller:
        return "MicrosoftInstaller";
    case FileFormat::MachO:
        return "MachO";
    case FileFormat::Zip:
        return "Zip";
    case FileFormat::PortableExecutableDotNet:
        return "PortableExecutableDotNet";
    case FileFormat::P7x:
        return "P7x";
    case FileFormat::JScript:
        return "JScript";
    case FileFormat::VbScript:
        return "VbScript";
    case FileFormat::PowerShellScript:
        return "PowerShellScript";
    case FileFormat::PowerShellXmlScript:
        return "PowerShellXmlScript";
    case FileFormat::WindowsScript:
        return "WindowsScript";
    case FileFormat::Xar:
        return "Xar";
    case FileFormat::Cat:
        return "Cat";
    case FileFormat::Elf:
        return "Elf";
    case FileFormat::Unknown:
        return "Unknown";
    }
    // Reached by a value outside the listed enumerators, such as one cast from an integer. Null
    // tells the stream operator to print the number, so an unknown value still shows up in a
    // trace.
    return nullptr;
}

} // namespace

vyr::TextStream& operator<<(vyr::TextStream& stream, FileFormat format)
{
    const char* const name = GetName(format);
    // The cast is needed: streaming the enumerator itself would call this same operator again
    // without end.
    return name ? stream << name : stream << static_cast<std::uint32_t>(format);
}

} // namespace filesystem_services::authenticode
