#pragma once

// Counts heap allocations (malloc and its relatives, so also operator new and
// C libraries' own aligned allocations) made on one thread while counting is
// switched on for that thread. Linking AllocationCounter.cpp replaces the C
// library's allocation entry points of the whole program, so it goes only into
// programs built without a sanitizer (which replace them too).
namespace AllocationCounter
{
// Switches counting on or off for the calling thread.
void countOnThisThread (bool on) noexcept;

// The allocations counted since the last call, on every counting thread.
long take() noexcept;
} // namespace AllocationCounter
