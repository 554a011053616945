// What a host program shows the modules it opens: the functions of the host API, and nothing else
// of its own.
#include "host_fixture.h"
#include "maxvalidator/module_symbols.h"
#include "test_paths.h"

namespace {

struct program_case : named_case {
    std::string path;
};

class host_program : public testing::TestWithParam<program_case> {};

TEST_P(host_program, exports_exactly_the_host_api) {
    const auto symbols = maxvalidator::read_dynamic_symbols(GetParam().path);
    ASSERT_TRUE(symbols) << "cannot read " << GetParam().path;
    EXPECT_EQ(symbols->defined, maxvalidator::host_api_names());
}

INSTANTIATE_TEST_SUITE_P(programs, host_program,
                         testing::Values(program_case{{"this_test"}, "/proc/self/exe"},
                                         program_case{{"the_runner"}, test_paths::runner}),
                         case_name{});

}  // namespace
