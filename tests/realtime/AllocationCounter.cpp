/*
 * Wraps the C library's allocation entry points so that each call adds one to a process-wide
 * counter, but only on threads whose own flag is on, and then hands the call to glibc's functions.
 * Callers take once to clear the counter, switch counting on, run the code, switch it off, and
 * take the total.
 */
#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace
{
// Thread-local, so allocations on any thread that never switched counting on are not counted.
thread_local bool counting = false;
std::atomic<long> allocations { 0 };

inline void noteAllocation() noexcept
{
    if (counting)
        allocations.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

namespace AllocationCounter
{
void countOnThisThread (bool on) noexcept
{
    counting = on;
}

long take() noexcept
{
    return allocations.exchange (0);
}
} // namespace AllocationCounter

// glibc's own entry points stay reachable under these names; operator new
// ends in malloc, so it is counted too.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);

void* malloc (size_t size) { noteAllocation(); return __libc_malloc (size); }
void* calloc (size_t count, size_t size) { noteAllocation(); return __libc_calloc (count, size); }
void* realloc (void* p, size_t size) { noteAllocation(); return __libc_realloc (p, size); }
void* memalign (size_t alignment, size_t size) { noteAllocation(); return __libc_memalign (alignment, size); }
void* aligned_alloc (size_t alignment, size_t size) { noteAllocation(); return __libc_memalign (alignment, size); }

int posix_memalign (void** result, size_t alignment, size_t size)
{
    noteAllocation();
    *result = __libc_memalign (alignment, size);
    // Zero on success and ENOMEM when glibc returns null, as posix_memalign reports.
    return *result != nullptr ? 0 : ENOMEM;
}
}
