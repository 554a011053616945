/* A module without an entry point. */

__attribute__((visibility("default"))) void not_an_entry(void) {}
