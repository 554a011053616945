// Every test binary: the host starts on the test's main thread before any test runs.
#include "host_fixture.h"
#include "standin/host.h"
#include "test_paths.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    standin::init();
    standin::add_search_path(test_paths::externals_dir);
    standin::add_search_path(test_paths::test_externals_dir);
    return RUN_ALL_TESTS();
}
