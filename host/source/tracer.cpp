#include <host/tracer.h>
#include <os/heap.h>
#include <vyr/holders.h>
#include <vyr/manage_exception.h>

namespace host {

void Tracer::SetSink(std::uint32_t level, Sink sink)
{
    const std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
    level_ = level;
}

vyr::result_t Tracer::BeginRecord(vyr::TraceLevel level, char** record, std::uint32_t size)
{
    const bool isOpen = record && *record;
    if (!isOpen && static_cast<std::uint32_t>(level) > level_)
        return vyr::errTraceLevelProhibited;
    if (!record)
        return vyr::errTraceLevelOk;

    void* const buffer = os::HeapReallocate(*record, size);
    if (!buffer)
        return vyr::errOutOfMemory;
    *record = static_cast<char*>(buffer);
    return vyr::sOK;
}

vyr::result_t Tracer::CommitRecord(char* buffer, std::uint32_t length)
try
{
    const vyr::scope_guard release([buffer] { os::HeapFree(buffer); });
    const std::lock_guard lock(mutex_);
    if (sink_)
        sink_({buffer, length});
    return vyr::sOK;
}
VYR_CATCH_ALL(vyr::TracerHolder())

} // namespace host
