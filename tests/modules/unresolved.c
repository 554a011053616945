/* A module that needs a function the host does not have. */
void not_a_host_function(void);

__attribute__((visibility("default"))) void ext_main(void* resources) {
    (void)resources;
    not_a_host_function();
}
