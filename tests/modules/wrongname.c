/* A module whose entry point registers no class of its own name. */
#include "max_api.h"

MAX_EXT_EXPORT void ext_main(void* resources) { (void)resources; }
