// Every test binary: the host starts on the test's main thread before any test runs.
#include "host_fixture.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    maxhost::init();
    maxhost::add_search_path(MAXPKG_EXTERNALS_DIR);
    maxhost::add_search_path(MAXPKG_TEST_EXTERNALS_DIR);
    return RUN_ALL_TESTS();
}
