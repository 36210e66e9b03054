// Timing a piece of work.
#pragma once

#include <chrono>

template <class Work>
double SecondsOf(const Work& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
