/* Registers its class in the platform's steps (the class made, its message, its attribute, its
 * reference page, "assist", the class registered) in the order the build gives it: CLASS_NAME is
 * the class, STEPS the steps' names, comma-separated, as they are taken. On the C API alone. */
#include "max_api.h"

#include <stdio.h>
#include <string.h>

/* Builds one class from a list of named steps. ext_main cuts STEPS at its commas and hands each
   piece to outoforder_step, which makes one registration call or writes the page. The steps share
   outoforder_class, null until "class" has run, so what the later steps pass on depends on their
   place in the list. */
typedef struct outoforder {
    /* Must stay first: the getter and setter cast a t_object* straight to outoforder*. */
    t_object header;
    t_atom_long level;
} outoforder;

static t_class* outoforder_class;

static t_object* outoforder_new(t_symbol* classname, long argc, const t_atom* argv) {
    (void)classname;
    t_object* x = object_alloc(outoforder_class);
    if (x)
        attr_args_process(x, argc, argv);
    return x;
}

static void outoforder_free(t_object* x) { (void)x; }

static void outoforder_bang_on_main(t_object* x, t_symbol* selector, long argc, const t_atom* argv) {
    (void)x;
    (void)selector;
    (void)argc;
    (void)argv;
}

/* Kept to the main thread, as the platform's objects are. */
static t_atom_long outoforder_bang(t_object* x, t_symbol* selector, long argc, const t_atom* argv) {
    /* Off the main thread the bang is queued for outoforder_bang_on_main, and this call returns 0
       without waiting for it. */
    if (!systhread_ismainthread())
        defer(x, &outoforder_bang_on_main, selector, argc, argv);
    return 0;
}

static long level_get(t_object* x, t_symbol* attr, t_atom* out, long capacity) {
    (void)attr;
    /* With no room for an atom, nothing is written and the count returned is 0. */
    if (capacity < 1)
        return 0;
    out->type = ATOM_LONG;
    out->w.l = ((outoforder*)x)->level;
    return 1;
}

/* Setting with no arguments stores 0. */
static t_max_err level_set(t_object* x, t_symbol* attr, long argc, const t_atom* argv) {
    (void)attr;
    ((outoforder*)x)->level = argc > 0 ? atom_getlong(argv) : 0;
    return MAX_ERR_NONE;
}

static void outoforder_assist(t_object* x, long io, long index, char* text, size_t capacity) {
    (void)x;
    if (io == ASSIST_INLET && index == 0)
        snprintf(text, capacity, "(bang) Does nothing.");
}

/* Writes its reference page into <package>/docs when none is there, <package> being the folder
 * two above its bundle <package>/externals/<class>.mxo. */
static void outoforder_write_page(void) {
    char name[MAX_PATH_CHARS] = CLASS_NAME;
    char package[MAX_PATH_CHARS] = "";
    t_fourcc types[TYPELIST_SIZE];
    short numtypes = 0;
    short folder = 0;
    t_fourcc type = 0;
    typelist_make(types, TYPELIST_EXTERNALS, &numtypes);
    if (locatefile_extended(name, &folder, &type, types, numtypes) != 0 ||
        path_toabsolutesystempath(folder, name, package) != 0)
        return;
    /* Each pass cuts the last path component: /p/externals/x.mxo becomes /p/externals, then /p. A
       path that runs out of slashes writes no page. */
    for (int level = 0; level < 2; ++level) {
        char* slash = strrchr(package, '/');
        if (!slash)
            return;
        *slash = '\0';
    }
    char page[MAX_PATH_CHARS + 64];
    snprintf(page, sizeof page, "%s/docs/%s.maxref.xml", package, CLASS_NAME);
    /* Opening for reading tests whether the page exists, since opening with "w" would empty it. */
    FILE* existing = fopen(page, "r");
    if (existing) {
        fclose(existing);
        return;
    }
    FILE* out = fopen(page, "w");
    if (!out)
        return;
    fprintf(out,
            "<c74object name='%s'>\n"
            "<method name='bang'><digest>Does nothing</digest></method>\n"
            "<attribute name='level'><digest>A number it keeps</digest></attribute>\n"
            "</c74object>\n",
            CLASS_NAME);
    fclose(out);
}

/* The step is not terminated at its comma, so its length is compared too: in "page,class" the
   first step is 4 characters long, and a mere prefix of a name does not match. */
static int is_step(const char* step, size_t length, const char* name) {
    return strlen(name) == length && strncmp(step, name, length) == 0;
}

static void outoforder_step(const char* step, size_t length) {
    static const t_attr_decl level = {"level", "long", "level", 0, NULL, &level_get, &level_set};
    if (is_step(step, length, "class"))
        outoforder_class = class_new(CLASS_NAME, &outoforder_new, &outoforder_free, sizeof(outoforder));
    else if (is_step(step, length, "message"))
        class_addmethod(outoforder_class, "bang", &outoforder_bang, ATOM_NOTHING);
    else if (is_step(step, length, "attribute"))
        class_addattr(outoforder_class, &level);
    else if (is_step(step, length, "page"))
        outoforder_write_page();
    else if (is_step(step, length, "assist"))
        class_addassist(outoforder_class, &outoforder_assist);
    else if (is_step(step, length, "register"))
        class_register(gensym("box"), outoforder_class);
}

MAX_EXT_EXPORT void ext_main(void* resources) {
    (void)resources;
    static int loaded = 0;
    /* Later calls return here, so the steps run once per load. */
    if (loaded)
        return;
    loaded = 1;
    for (const char* step = STEPS; *step;) {
        const size_t length = strcspn(step, ",");
        outoforder_step(step, length);
        /* Skips the comma but not the terminator: in "class,page" the first step moves on 5 + 1 to
           "page", the second 4 + 0 to the end, where the loop stops. */
        step += length + (step[length] == ',');
    }
}
