#include "uncovered_room/probe_reading.h"

#include "format_processors/pe_format.h"

#include <vyr/framework.h>

#include <libdeflate.h>

namespace filesystem_services::file_signature_verifier::detail {

/// Whether the CRC-32 of `size` bytes at `position`, kept to `mask`, is `expected`, as far as a check from `start`
/// reaches.
vyr::result_t HasCrc32(const ArchiveProbe& probe, std::uint64_t start, std::uint64_t position, std::uint64_t size,
                       std::uint32_t mask, std::uint32_t expected)
{
    return WithSummedBytes(probe, start, position, size, [mask, expected](vyr::ByteRange bytes) {
        const auto crc = static_cast<std::uint32_t>(libdeflate_crc32(0, bytes.data(), bytes.size()));
        return (crc & mask) == expected ? vyr::sOK : vyr::sFalse;
    });
}

/// The `size` bytes at the probe's position, which the view holds wherever they lie in the file (a check reaches no
/// further than kCheckReach), counted as looked at; none when they run past the end of the file.
std::optional<vyr::ByteRange> Front(const ArchiveProbe& probe, std::size_t size)
{
    const std::uint64_t at = probe.position - probe.viewOffset;
    if (!vyr::RangeFits(at, size, probe.view.size()))
        return std::nullopt;
    if (probe.spent)
        *probe.spent += size;
    return probe.view.subspan(static_cast<std::size_t>(at), size);
}

vyr::result_t Found(bool found)
{
    return found ? vyr::sOK : vyr::sFalse;
}

/// The `buffer.size()` bytes at `start`, which the view may not hold: from the view when it does, else read into
/// `buffer`, counted as looked at, a read outside the view as a page more. sFalse when they do not lie whole in the
/// file.
vyr::result_t At(const ArchiveProbe& probe, std::uint64_t start, vyr::MutableByteRange buffer, vyr::ByteRange& bytes)
{
    if (!vyr::RangeFits(start, buffer.size(), probe.fileSize))
        return vyr::sFalse;
    std::uint64_t cost = buffer.size();
    if (start >= probe.viewOffset && vyr::RangeFits(start - probe.viewOffset, buffer.size(), probe.view.size()))
    {
        bytes = probe.view.subspan(static_cast<std::size_t>(start - probe.viewOffset), buffer.size());
    }
    else
    {
        cost += kOutOfViewCost;
        VYR_PASS_IF_FAILED(ReadExact(probe.file, start, buffer));
        bytes = buffer;
    }
    if (probe.spent)
        *probe.spent += cost;
    return vyr::sOK;
}

/// The `buffer.size()` bytes from `back` bytes in front of the probe's position, as At reads them.
vyr::result_t Around(const ArchiveProbe& probe, std::uint64_t back, vyr::MutableByteRange buffer, vyr::ByteRange& bytes)
{
    if (probe.position < back)
        return vyr::sFalse;
    return At(probe, probe.position - back, buffer, bytes);
}

vyr::result_t StartsAsExecutable(IStreamReader& file, bool& executable)
{
    const ArchiveProbe probe{file, file.GetSize(), 0};
    const vyr::result_t read = MatchRecord<sizeof pe::kDosMagic>(
        probe, 0, [](vyr::ByteRange start) { return vyr::LoadLe<std::uint16_t>(start) == pe::kDosMagic; });
    executable = read == vyr::sOK;
    return vyr::FAILED(read) ? read : vyr::sOK;
}

} // namespace filesystem_services::file_signature_verifier::detail
