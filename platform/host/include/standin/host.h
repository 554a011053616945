// The stand-in host's life: starting it, the folders it searches and loading externals, and the
// handles it holds. Tests, benchmarks, the runner and the validator start a host through it; the
// rest of the host's C++ interface has a header per subject beside it (threads, atoms, objects,
// outlets, buffers, console, breaches, paths, registration).
//
// The host is one per process, as the real one is: the C API in max_api.h has no context
// argument. The thread that calls init() becomes the main thread.
//
// held_handles is for tests and tools only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace standin {

// Starts the host once: the calling thread becomes the main thread and the scheduler thread
// starts. Later calls do nothing.
void init();

// Folders searched, in order, for an external's bundle (bundle_shape.h), and by
// locatefile_extended for a relative name.
void add_search_path(const std::string& folder);
// The folders add_search_path was given, in order.
std::vector<std::string> search_path();

struct load_result {
    bool ok = false;
    std::string error;  // empty when ok
};

// Finds the external on the search path, opens it and calls its ext_main once. Loading a name
// that is already loaded returns its earlier result. [main-thread]
load_result load_external(const std::string& name);

// What the host keeps for the handles it gives out, each counted whether live or kept to catch a
// late use: a count grows while more is alive at once, never with how many were made and freed.
struct handle_counts {
    std::size_t objects = 0;         // live objects, buffer references among them
    std::size_t boxes = 0;           // live boxes made by new_object
    std::size_t outlets = 0;         // outlet slots: live, or kept for reuse
    std::size_t buffers = 0;         // buffer~ slots: live, freed lately, or kept for reuse
    std::size_t buffer_refs = 0;     // live buffer references
    std::size_t queue_elements = 0;  // live queue elements
    bool operator==(const handle_counts&) const = default;
};
handle_counts held_handles();  // [main-thread]

}  // namespace standin
