/*
 * Maps a file format to the row that tells how to make its processor and how that processor turns
 * a file away. The table is constant, so lookups share no changing state and the row returned
 * stays valid for the life of the program.
 */
#include "format_processors/processor_table.h"

namespace filesystem_services::authenticode {
namespace {

// The five script formats share one maker, which can tell them apart by the format in its context.
constexpr ProcessorRow kProcessors[] = {
    {FileFormat::PortableExecutable, "PE", &MakePeProcessor, Refusal::None},
    {FileFormat::Cabinet, "CAB", &MakeCabProcessor, Refusal::None},
    {FileFormat::MicrosoftInstaller, "MSI", &MakeMsiProcessor, Refusal::FormatNotMatched},
    {FileFormat::JScript, "WSH script of type JScript", &MakeWshProcessor, Refusal::NotSupported},
    {FileFormat::VbScript, "WSH script of type VbScript", &MakeWshProcessor, Refusal::NotSupported},
    {FileFormat::PowerShellScript, "WSH script of type PowerShellScript", &MakeWshProcessor, Refusal::NotSupported},
    {FileFormat::PowerShellXmlScript, "WSH script of type PowerShellXmlScript", &MakeWshProcessor,
     Refusal::NotSupported},
    {FileFormat::WindowsScript, "WSH script of type WindowsScript", &MakeWshProcessor, Refusal::NotSupported},
    {FileFormat::P7x, "P7x", &MakeP7xProcessor, Refusal::FormatNotMatched},
    {FileFormat::Zip, "JAR/APPX", &MakeZipProcessor, Refusal::None},
    {FileFormat::MachO, "Mach-O", &MakeMachOProcessor, Refusal::None},
    {FileFormat::Xar, "XAR archive", &MakeXarProcessor, Refusal::NotSupported},
    {FileFormat::Elf, "ELF", &MakeElfProcessor, Refusal::NotSupported},
    {FileFormat::Cat, "CAT", &MakeCatProcessor, Refusal::NotSupported},
};

} // namespace

const ProcessorRow* FindProcessor(FileFormat format) noexcept
{
    // The first match wins, so a second row for the same format would never be reached.
    for (const ProcessorRow& row : kProcessors)
    {
        if (row.format == format)
            return &row;
    }
    return nullptr;
}

} // namespace filesystem_services::authenticode
