// Every test binary: the host starts on the test's main thread before any test runs.
#include "host_fixture.h"
#include "maxhost/host.h"
#include "test_paths.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    maxhost::init();
    maxhost::add_search_path(test_paths::externals_dir);
    maxhost::add_search_path(test_paths::test_externals_dir);
    return RUN_ALL_TESTS();
}
