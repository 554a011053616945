/* A module that needs a function the host does not have. */
#include "max_api.h"

void not_a_host_function(void);

MAX_EXT_EXPORT void ext_main(void* resources) {
    (void)resources;
    not_a_host_function();
}
