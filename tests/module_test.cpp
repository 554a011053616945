// Externals as loadable modules: what they export and import, and every way loading can fail.
#include "bundle_shape.h"
#include "host_fixture.h"
#include "standin/host.h"
#include "standin/objects.h"
#include "standin/outlets.h"
#include "standin/registration.h"
#include "maxvalidator/module_symbols.h"
#include "test_paths.h"

#include <dlfcn.h>

#include <algorithm>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Tells which of the two folders holds an external: the package's own or the one for test
// externals.
bool in_package(const std::string& name) {
    const auto names = package_externals();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// layerprobe is added by hand because it is a test external and not in the package's list.
std::vector<std::string> every_module_with_the_layer() {
    auto names = package_externals();
    names.push_back("layerprobe");
    return names;
}

// GoogleTest accepts only letters, digits and underscores in a test name, so the externals' names
// must keep to these.
struct name_of_param {
    std::string operator()(const testing::TestParamInfo<std::string>& info) const { return info.param; }
};

// Not based on host_test: the test reads a module's symbol table and makes no objects.
class external_module : public testing::TestWithParam<std::string> {};

TEST_P(external_module, exports_ext_main_only_and_imports_only_the_host_api_or_runtimes) {
    const std::string name = GetParam();
    const std::string folder = in_package(name) ? test_paths::externals_dir : test_paths::test_externals_dir;
    const auto symbols = maxvalidator::read_dynamic_symbols(standin::bundle_module(folder, name));
    ASSERT_TRUE(symbols) << "cannot read " << standin::bundle_module(folder, name);
    // Exactly one exported symbol. Any other would be visible to modules loaded into the same
    // process and could clash with a symbol of theirs.
    EXPECT_THAT(symbols->defined, ElementsAre("ext_main"));
    const auto api = maxvalidator::host_api_names();
    // Without this check an empty list would make every host function the module needs look like a
    // stray import.
    ASSERT_FALSE(api.empty());
    for (const auto& needed : symbols->undefined)
        EXPECT_TRUE(api.count(needed) || maxvalidator::from_a_runtime_library(needed))
            << name << " needs " << needed << ", which is neither host API nor runtime";
    EXPECT_TRUE(symbols->undefined.count("class_new")) << "the host API must be bound at load, not linked in";
}

// GoogleTest builds this list while InitGoogleTest runs, which main calls before it starts the
// host, so the list must not need a running host.
INSTANTIATE_TEST_SUITE_P(externals, external_module, testing::ValuesIn(every_module_with_the_layer()),
                         name_of_param{});

class loading : public host_test {};

struct failure_case : named_case {
    // Part of the expected message, looked for both in the load's result and on the console.
    const char* error;
};

class loading_failure : public loading, public testing::WithParamInterface<failure_case> {};

TEST_P(loading_failure, is_reported_and_registers_nothing) {
    // The case's name is also the name of the external to load.
    const auto result = standin::load_external(GetParam().name);
    EXPECT_FALSE(result.ok);
    EXPECT_THAT(result.error, HasSubstr(GetParam().error));
    // Asks for the object after the failed load. The two attempts together must leave a single
    // console line, as the next check shows.
    EXPECT_EQ(standin::new_object(GetParam().name), nullptr);
    EXPECT_THAT(console(), ElementsAre(HasSubstr(GetParam().error)));
}

INSTANTIATE_TEST_SUITE_P(
    cases, loading_failure,
    testing::Values(failure_case{"nosuchexternal", "no external of that name on the search path"},
                    failure_case{"noentry", "has no ext_main"},
                    failure_case{"unresolved", "undefined symbol: not_a_host_function"},
                    failure_case{"wrongname", "registered no class of that name"}),
    case_name{});

TEST_F(loading, a_second_ext_main_registers_nothing) {
    ASSERT_TRUE(standin::load_external("tallyend").ok);
    // RTLD_NOLOAD opens nothing new: it returns a handle only if the module is already in the
    // process, so the entry point found below belongs to the copy the host loaded.
    void* module = ::dlopen(standin::bundle_module(test_paths::externals_dir, "tallyend").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    auto entry = reinterpret_cast<void (*)(void*)>(::dlsym(module, "ext_main"));
    ASSERT_NE(entry, nullptr);
    const auto before = standin::find_class("tallyend");
    // Calls the entry point a second time, directly and not through the host's loader.
    entry(nullptr);
    const auto after = standin::find_class("tallyend");
    ASSERT_TRUE(before && after);
    // Registering the methods again would show as a longer list.
    EXPECT_EQ(after->methods.size(), before->methods.size());
    ::dlclose(module);  // drops the reference taken above; the module stays loaded
}

TEST_F(loading, two_externals_in_one_process_each_keep_their_own_layer) {
    ASSERT_TRUE(standin::load_external("tallyend").ok);
    ASSERT_TRUE(standin::load_external("layerprobe").ok);
    // The two objects are used in turn below. The counter has to go from 0 to 1 although the probe
    // handles a message between its two bangs.
    t_object* counter = make("tallyend @max 2");
    t_object* probe = make("layerprobe");
    auto steps = standin::capture_outlet(counter, 0);
    auto echoed = standin::capture_outlet(probe, 0);
    standin::send(counter, "bang");
    standin::send_text(probe, "echo 9");
    standin::send(counter, "bang");
    EXPECT_THAT(steps->texts(), ElementsAre("int 0", "int 1"));
    EXPECT_THAT(echoed->texts(), ElementsAre("list 9"));
    EXPECT_TRUE(standin::find_class("tallyend")->registered);
    EXPECT_TRUE(standin::find_class("layerprobe")->registered);
}

// Every ordered pair of the package's externals, loaded into one process: the second load must not
// reach the first one's layer (its class, its registrations, its objects).
std::vector<std::pair<std::string, std::string>> ordered_pairs() {
    // Both orders are listed, because either module could be the one that disturbs the other:
    // three externals give 6 pairs.
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& first : package_externals())
        for (const auto& second : package_externals())
            if (first != second)
                pairs.emplace_back(first, second);
    return pairs;
}

class two_package_externals : public loading,
                              public testing::WithParamInterface<std::pair<std::string, std::string>> {};

TEST_P(two_package_externals, load_in_either_order_and_each_registers_its_own_class) {
    const auto& [first, second] = GetParam();
    ASSERT_TRUE(standin::load_external(first).ok);
    // Looked up before the second load, to compare with the same class afterwards.
    const auto first_alone = standin::find_class(first);
    ASSERT_TRUE(standin::load_external(second).ok);
    const auto first_after = standin::find_class(first);
    const auto second_class = standin::find_class(second);
    ASSERT_TRUE(first_alone && first_after && second_class);
    EXPECT_TRUE(first_after->registered && second_class->registered);
    // Method names in the order of registration, so added, lost or moved methods all make the
    // lists differ.
    const auto names = [](const standin::class_record& c) {
        std::vector<std::string> out;
        for (const auto& m : c.methods)
            out.push_back(m.name);
        return out;
    };
    EXPECT_EQ(names(*first_after), names(*first_alone)) << second << " added to " << first << "'s class";
    // A second class with the first one's methods would mean its registration went wrong. The
    // check also requires that no two externals in the package have the same list of method names.
    EXPECT_NE(names(*second_class), names(*first_after));
    // Both objects exist at once and are freed in the order they were made, so each class is also
    // used with the other module loaded.
    t_object* a = make(first);
    t_object* b = make(second);
    ASSERT_TRUE(a && b);
    standin::free_object(a);
    standin::free_object(b);
}

INSTANTIATE_TEST_SUITE_P(
    externals, two_package_externals, testing::ValuesIn(ordered_pairs()),
    [](const testing::TestParamInfo<std::pair<std::string, std::string>>& pair) {
        // Gives names such as "a_then_b", so a failure shows which external was loaded first.
        return pair.param.first + "_then_" + pair.param.second;
    });

}  // namespace
