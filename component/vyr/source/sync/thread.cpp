/*
 * Starts threads and yields through the `os` layer, translating start errors into a `result_t`.
 */
#include <vyr/thread.h>

#include <vyr/native_file.h>

namespace vyr {

result_t Thread::Start(std::function<void()> task)
{
    return ResultFromOsError(thread_.Start(std::move(task)));
}

void this_thread::yield() noexcept
{
    os::Yield();
}

} // namespace vyr
