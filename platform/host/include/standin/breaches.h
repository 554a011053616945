// Breaches of the platform's rules, as the host's checking gate records them, and what a breach
// does besides. add_breach is for programs built on the host (the player checks its own calls with
// it); the rest is for tests and tools only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

// A breach of the platform's rules: what was broken and where (the call, the thread, the object).
struct breach {
    std::string what;
    std::string where;
    std::string describe() const;
};

enum class breach_policy {
    record,  // tests: keep the breaches for the test's teardown to fail on
    report   // normal use: also post each one as a console error
};
void set_breach_policy(breach_policy policy);
// The record keeps the first kept_breaches breaches with what and where, and counts every one,
// so that a run that breaks a rule on every call holds the same memory as one that breaks it once.
constexpr std::size_t kept_breaches = 100;
// The first kept_breaches breaches since clear_breaches, in the order they came. [any thread]
std::vector<breach> breaches();
// How many breaches came since clear_breaches, kept or only counted. [any thread]
std::size_t breach_count();
void clear_breaches();
// Records a breach that a program built on the host finds in a call of its own (a player checks
// its calls' thread rules with it), as the gate records one; returns false. [any thread]
bool add_breach(std::string_view call, std::string_view what);

}  // namespace standin
