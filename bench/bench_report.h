// The benchmarks' console report on the stand-in host, and the exit status of a run there.
#pragma once

#include "collecting_reporter.h"
#include "standin/breaches.h"
#include "standin/buffers.h"
#include "standin/objects.h"

#include <cstdio>

// The exit status of a benchmark run: failure when a benchmark failed or a platform rule was
// broken while they ran (each breach is printed).
inline int exit_status(const collecting_reporter& reporter) {
    standin::free_all_objects();
    standin::free_all_buffers();
    const auto broken = standin::breaches();
    for (const auto& b : broken)
        std::fprintf(stderr, "platform rule broken: %s\n", b.describe().c_str());
    const std::size_t count = standin::breach_count();
    if (count > broken.size())
        std::fprintf(stderr, "and %zu more breaches of the platform's rules\n", count - broken.size());
    return count == 0 && !reporter.failed ? 0 : 1;
}
