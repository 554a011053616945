/* A module without an entry point. */
#include "max_api.h"

MAX_EXT_EXPORT void not_an_entry(void) {}
