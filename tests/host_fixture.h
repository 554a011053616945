// A test that runs against the stand-in host fails in its teardown when any platform rule was
// broken while it ran.
#pragma once

#include "standin/breaches.h"
#include "standin/buffers.h"
#include "standin/console.h"
#include "standin/objects.h"
#include "standin/outlets.h"
#include "standin/threads.h"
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
        standin::clear_console();
        standin::clear_breaches();
        standin::clear_buffer_records();
    }

    void TearDown() override {
        standin::run_until_idle();
        standin::free_all_objects();
        standin::free_all_buffers();
        if (const auto open = standin::open_edit_brackets())
            ADD_FAILURE() << open << " edit bracket(s) left open";
        fail_on_breaches();
    }

public:
    // Every recorded breach of a platform rule fails the running test; those past the kept ones
    // by their count.
    static void fail_on_breaches() {
        const auto kept = standin::breaches();
        for (const auto& b : kept)
            ADD_FAILURE() << "platform rule broken: " << b.describe();
        if (const std::size_t more = standin::breach_count() - kept.size())
            ADD_FAILURE() << "and " << more << " more breaches of the platform's rules";
        standin::clear_breaches();
    }

protected:

    // Creates a box that must exist.
    static t_object* make(const std::string& text) {
        t_object* box = standin::new_object(text);
        EXPECT_NE(box, nullptr) << "could not create \"" << text << "\"";
        return box;
    }

    // The console, one "level class: text" line each.
    static std::vector<std::string> console() {
        std::vector<std::string> out;
        for (const auto& line : standin::console_lines())
            out.push_back(line.describe());
        return out;
    }

    // Takes the breaches a test provoked on purpose, so that teardown does not fail on them.
    static std::vector<std::string> take_breaches() {
        std::vector<std::string> out;
        for (const auto& b : standin::breaches())
            out.push_back(b.what);
        standin::clear_breaches();
        return out;
    }
};

// A test of one layerprobe box, its left outlet captured and the console cleared of what creation posted.
class probe_test : public host_test {
protected:
    void SetUp() override {
        host_test::SetUp();
        box = make("layerprobe");
        out = standin::capture_outlet(box, 0);
        standin::clear_console();
    }

    t_object* box = nullptr;
    std::shared_ptr<standin::capture> out;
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
    t_object* box = standin::new_object(class_name);
    if (!box)
        return 0;
    const auto count = static_cast<int>(standin::outlet_count(box));
    standin::free_object(box);
    return count;
}
