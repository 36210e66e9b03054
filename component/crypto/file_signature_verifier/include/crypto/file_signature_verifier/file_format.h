// The formats that the file verifier tells apart.
#pragma once

#include <cstdint>

namespace vyr {
class TextStream;
}

namespace filesystem_services::authenticode {

enum class FileFormat : std::uint32_t
{
    PortableExecutable = 1,
    Cabinet = 2,
    MicrosoftInstaller = 3,
    MachO = 4,
    Zip = 5,
    /// Never detected: the strong-name check reports it.
    PortableExecutableDotNet = 6,
    P7x = 7,
    JScript = 8,
    VbScript = 9,
    PowerShellScript = 10,
    PowerShellXmlScript = 11,
    WindowsScript = 12,
    Xar = 13,
    Cat = 14,
    Elf = 15,
    Unknown = 0xFFFFFFFF,
};

/// The enumerator's name, or the number when it has none.
vyr::TextStream& operator<<(vyr::TextStream& stream, FileFormat format);

} // namespace filesystem_services::authenticode
