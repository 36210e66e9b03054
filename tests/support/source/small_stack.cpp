/*
 * Runs a routine on a new thread with a limited stack and waits for it. A thread that cannot be
 * set up fails the test, and the routine does not run.
 */
#include <support/small_stack.h>

#include <gtest/gtest.h>

#include <pthread.h>

namespace test {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Turns the default 256 KiB into 1 MiB.
constexpr std::size_t kFrameGrowth = 4;
#else
constexpr std::size_t kFrameGrowth = 1;
#endif

// Has the signature that pthread_create wants. An exception that leaves the routine ends the
// process, as nothing on this thread catches it.
void* Run(void* routine)
{
    (*static_cast<const std::function<void()>*>(routine))();
    return nullptr;
}

} // namespace

void RunOnSmallStack(const std::function<void()>& routine, std::size_t stackSize)
{
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackSize * kFrameGrowth), 0);
    pthread_t thread;
    // The thread gets only a pointer to the caller's routine, which stays alive because of the
    // join below.
    const int started = pthread_create(&thread, &attributes, Run, const_cast<std::function<void()>*>(&routine));
    // Comes before the check so that the attributes are released even when no thread started.
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(started, 0);
    pthread_join(thread, nullptr);
}

} // namespace test
