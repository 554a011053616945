// A test that runs against the stand-in host fails in its teardown when any platform rule was
// broken while it ran.
#pragma once

#include "maxhost/breaches.h"
#include "maxhost/buffers.h"
#include "maxhost/console.h"
#include "maxhost/objects.h"
#include "maxhost/outlets.h"
#include "maxhost/threads.h"
#include "package_externals.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

class host_test : public testing::Test {
protected:
    void SetUp() override {
        maxhost::clear_console();
        maxhost::clear_breaches();
        maxhost::clear_buffer_records();
    }

    void TearDown() override {
        maxhost::run_until_idle();
        maxhost::free_all_objects();
        maxhost::free_all_buffers();
        if (const auto open = maxhost::open_edit_brackets())
            ADD_FAILURE() << open << " edit bracket(s) left open";
        fail_on_breaches();
    }

public:
    // Every recorded breach of a platform rule fails the running test; those past the kept ones
    // by their count.
    static void fail_on_breaches() {
        const auto kept = maxhost::breaches();
        for (const auto& b : kept)
            ADD_FAILURE() << "platform rule broken: " << b.describe();
        if (const std::size_t more = maxhost::breach_count() - kept.size())
            ADD_FAILURE() << "and " << more << " more breaches of the platform's rules";
        maxhost::clear_breaches();
    }

protected:

    // Creates a box that must exist.
    static t_object* make(const std::string& text) {
        t_object* box = maxhost::new_object(text);
        EXPECT_NE(box, nullptr) << "could not create \"" << text << "\"";
        return box;
    }

    // The console, one "level class: text" line each.
    static std::vector<std::string> console() {
        std::vector<std::string> out;
        for (const auto& line : maxhost::console_lines())
            out.push_back(line.describe());
        return out;
    }

    // Takes the breaches a test provoked on purpose, so that teardown does not fail on them.
    static std::vector<std::string> take_breaches() {
        std::vector<std::string> out;
        for (const auto& b : maxhost::breaches())
            out.push_back(b.what);
        maxhost::clear_breaches();
        return out;
    }
};

// A test of one layerprobe box, its left outlet captured and the console cleared of what creation posted.
class probe_test : public host_test {
protected:
    void SetUp() override {
        host_test::SetUp();
        box = make("layerprobe");
        out = maxhost::capture_outlet(box, 0);
        maxhost::clear_console();
    }

    t_object* box = nullptr;
    std::shared_ptr<maxhost::capture> out;
};

// The first part of every table's case: its name, which also names the case in test output.
struct named_case {
    std::string name;
    friend std::ostream& operator<<(std::ostream& os, const named_case& c) { return os << c.name; }
};

// Names parameterised cases after their `name` field.
struct case_name {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& param) const {
        return param.param.name;
    }
};

// The package's externals, as the build lists them.
inline std::vector<std::string> package_externals() {
    return {std::begin(maxpkg::externals), std::end(maxpkg::externals)};
}

// The outlets of a box of the class as the stand-in host makes it, for the tests that wire a box up
// in another host; 0 when the host makes none. [main-thread]
inline int outlets_of(const std::string& class_name) {
    t_object* box = maxhost::new_object(class_name);
    if (!box)
        return 0;
    const auto count = static_cast<int>(maxhost::outlet_count(box));
    maxhost::free_object(box);
    return count;
}
