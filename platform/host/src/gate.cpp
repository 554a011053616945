// The checking gate: the platform's rules, checked on every API call instead of trusted.
#include "host_internal.h"
#include "standin/breaches.h"

#include <mutex>

namespace standin {
namespace {

// Counts every broken rule and keeps the first ones, which callers read back as copies. Failed
// checks and add_breach alike end in record_breach, which adds the calling thread's role and,
// under the report policy, posts a console error. One mutex keeps list and count in step.
std::mutex breach_lock;
std::vector<breach> recorded;  // the first kept_breaches
std::size_t recorded_count = 0;
std::atomic<breach_policy> policy{breach_policy::record};

void record_breach(const char* call, const std::string& what) {
    breach b{what, std::string(call) + " on the " + std::string(role_name(current_thread_role())) + " thread"};
    {
        std::lock_guard<std::mutex> guard(breach_lock);
        ++recorded_count;
        // Past the cap only the count grows, so breach_count() can exceed breaches().size().
        if (recorded.size() < kept_breaches)
            recorded.push_back(b);
    }
    // Posted with breach_lock released: post_line runs the console hook, and a hook that calls
    // breaches() would otherwise deadlock.
    if (policy.load() == breach_policy::report)
        detail::post_line(level::error, nullptr, ("platform rule broken: " + b.describe()).c_str());
}

}  // namespace

std::string breach::describe() const { return what + " (" + where + ")"; }

void set_breach_policy(breach_policy p) { policy.store(p); }

std::vector<breach> breaches() {
    std::lock_guard<std::mutex> guard(breach_lock);
    return recorded;
}

std::size_t breach_count() {
    std::lock_guard<std::mutex> guard(breach_lock);
    return recorded_count;
}

void clear_breaches() {
    std::lock_guard<std::mutex> guard(breach_lock);
    recorded.clear();
    recorded_count = 0;
}

namespace detail {

bool wrong_thread(const char* call, thread_rule rule) {
    return breach(call, rule == thread_rule::main ? "called off the main thread"
                                                  : "called from a thread other than the main and scheduler threads");
}

// The constant false lets a check read `cond || breach(...)`.
bool breach(const char* call, const std::string& what) {
    record_breach(call, what);
    return false;
}

}  // namespace detail

bool add_breach(std::string_view call, std::string_view what) {
    // Copied because a string_view need not be null-terminated.
    return detail::breach(std::string(call).c_str(), std::string(what));
}

}  // namespace standin
