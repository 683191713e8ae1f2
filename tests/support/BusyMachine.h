#pragma once

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

// Keeps every core busy several times over while it lives, as on a machine
// loaded with other work: the window manager, the X server and the program
// under test all answer late.
class BusyMachine
{
public:
    explicit BusyMachine (unsigned threadsPerCore)
    {
        const unsigned cores = std::max (1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores * threadsPerCore; ++i)
            threads.emplace_back ([this]
                                  {
                                      volatile unsigned long spins = 0;
                                      while (! stop.load (std::memory_order_relaxed))
                                          spins = spins + 1;
                                  });
    }

    ~BusyMachine()
    {
        stop = true;
        for (auto& thread : threads)
            thread.join();
    }

private:
    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;
};
