// A XAR archive. An input that starts with '<' is the text of a table of contents, which zlib would otherwise hide.
#include "format_processors/xar/xar_archive.h"
#include "stream_readers.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
try
{
    using namespace filesystem_services::authenticode::xar;
    filesystem_services::detail::MemoryStreamReader reader({data, size});
    std::uint64_t end = 0;
    if (size != 0 && data[0] == '<')
        XarLoader(nullptr, reader, 0)
            .CheckHeapIntegrity(ParseToc(nullptr, std::string(data, data + size).c_str(), size), end);
    else
        XarArchive(nullptr, &reader).ValidateFiles();
    return 0;
}
catch (const std::exception&)
{
    return 0;
}
