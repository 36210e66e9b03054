// The guard's detectors over a file that is room from its first byte to its last, as a catalogue's verdict and the
// file's own, in a part that readers hand out as a file (its spans out of order, as a stream's sectors may lie), and
// as a file that is only a signature, which is searched for more kinds.
#include "uncovered_room/uncovered_room.h"
#include "stream_readers.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace filesystem_services;

    detail::MemoryStreamReader file({data, size});
    UncoveredRoom room;
    room.AddRange(0, size);
    room.AddCatalogueRange(size / 2, size);
    room.AddPadding(size - size / 4, size);
    const auto check = [&](bool byCatalogue) {
        UncoveredFinding finding;
        if (vyr::FAILED(room.Find(file, byCatalogue, finding)) ||
            (finding.archive != UncoveredArchive::None && finding.offset >= size))
            std::abort();
    };
    check(false);
    check(true);
    room.AddFilePart({{size / 3, size}, {0, size / 3}});
    check(false);
    check(true);
    room.AddFilePart(0, size);
    check(false);
    return 0;
}
