/* A module whose entry point registers no class of its own name. */
__attribute__((visibility("default"))) void ext_main(void* resources) { (void)resources; }
