/*
 * The host's C API: every function an external binds by name when the host loads it.
 *
 * An external is a loadable module that leaves these functions undefined; the host process
 * defines them and the dynamic linker binds them when the module is opened. Nothing else
 * crosses between host and external: plain C types, opaque handles, function pointers.
 *
 * Thread tags, stated once here and used on every declaration:
 *   [main-thread]        only on the host's main thread (the thread that runs its event loop)
 *   [main or scheduler]  on the main thread or on the host's scheduler (timer) thread
 *   [any thread]         on any thread
 * The host checks every tag. A call that breaks one is recorded as a violation with what was
 * called and from where; the call itself then does nothing.
 */
#ifndef MAX_API_H
#define MAX_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Marks every function of the API, so that build tools can list them. */
#define MAX_API

/* Marks the one function a module exports, ext_main: out of a Windows DLL, or with default
 * visibility where the compiler hides the rest. */
#if defined(_WIN32)
#define MAX_EXT_EXPORT __declspec(dllexport)
#elif defined(__GNUC__)
#define MAX_EXT_EXPORT __attribute__((visibility("default")))
#else
#define MAX_EXT_EXPORT
#endif

/* ---------------------------------------------------------------- basic types */

typedef int64_t t_atom_long;        /* an integer as an atom carries it */
typedef long t_max_err;             /* 0 is success */
#define MAX_ERR_NONE 0
#define MAX_ERR_GENERIC (-1)

typedef struct t_symbol {
    const char* name;               /* interned text; lives until the process ends */
} t_symbol;

/* Opaque handles, owned by the host. */
typedef struct t_class t_class;
typedef struct t_outlet t_outlet;
typedef struct t_qelem t_qelem;

/* The header every object starts with. Its words belong to the host. */
typedef struct t_object {
    uintptr_t host_reserved[4];
} t_object;

/* Atom types. The codes also name the argument kind of a method (class_addmethod). */
typedef enum e_atom_type {
    ATOM_NOTHING = 0,               /* method kind: no arguments */
    ATOM_LONG = 1,
    ATOM_FLOAT = 2,
    ATOM_SYM = 3,
    ATOM_OBJ = 4,                   /* any pointer: an object, or notification data */
    ATOM_SEMI = 5,
    ATOM_COMMA = 6,
    ATOM_ANY = 8,                   /* method kind: any atoms */
    ATOM_INTERNAL = 9               /* method kind: called only by the host, never by a patch */
} e_atom_type;

typedef struct t_atom {
    int32_t type;                   /* an e_atom_type */
    union {
        t_atom_long l;
        double f;
        t_symbol* s;
        void* o;
    } w;
} t_atom;

/* ---------------------------------------------------------------- symbols and atoms */

/* The interned symbol for text; the same text always gives the same pointer. NULL reads as "". [any thread] */
MAX_API t_symbol* gensym(const char* text);

/* The atom as an integer: floats truncate toward zero, anything else is 0. NULL reads as 0. [any thread] */
MAX_API t_atom_long atom_getlong(const t_atom* a);
/* The atom as a float: integers widen, anything else is 0. [any thread] */
MAX_API double atom_getfloat(const t_atom* a);
/* The atom's symbol, or the empty symbol when it holds none. [any thread] */
MAX_API t_symbol* atom_getsym(const t_atom* a);

/* ---------------------------------------------------------------- classes and registration */

/* Creation routine: receives every atom typed after the class name; returns the new object or NULL. */
typedef t_object* (*t_new_routine)(t_symbol* classname, long argc, const t_atom* argv);
/* Free routine: releases what the object holds; the host frees the object's memory afterwards. */
typedef void (*t_free_routine)(t_object* x);
/* A method: selector, then arguments. The result matters only for internal methods such as
 * "notify", where the host returns it to whoever sent the notification. */
typedef t_atom_long (*t_method)(t_object* x, t_symbol* selector, long argc, const t_atom* argv);
/* Writes the assist text of inlet (io 1) or outlet (io 2) number index into text, terminated,
 * in at most capacity bytes. */
typedef void (*t_assist_method)(t_object* x, long io, long index, char* text, size_t capacity);
/* Attribute accessors. The getter writes at most capacity atoms and returns how many it wrote. */
typedef long (*t_attr_getter)(t_object* x, t_symbol* attr, t_atom* out, long capacity);
typedef t_max_err (*t_attr_setter)(t_object* x, t_symbol* attr, long argc, const t_atom* argv);

#define ASSIST_INLET 1
#define ASSIST_OUTLET 2
#define ASSIST_MAX_TEXT 256        /* assist texts hold at most this many bytes; the buffer has one more */

/* What class_addattr receives; the host copies it. */
typedef struct t_attr_decl {
    const char* name;
    const char* type;               /* "long" or "symbol" */
    const char* label;
    long order;
    const char* style;              /* "onoff" or NULL */
    t_attr_getter get;
    t_attr_setter set;
} t_attr_decl;

/* A new class whose objects are size bytes, starting with t_object. NULL on a bad argument. [main-thread] */
MAX_API t_class* class_new(const char* name, t_new_routine create, t_free_routine release, size_t size);
/* Adds a method under name; kind is ATOM_NOTHING, ATOM_LONG, ATOM_FLOAT, ATOM_ANY or ATOM_INTERNAL. A method
 * named "anything" (kind ATOM_ANY) gets every message whose selector has no method or attribute. [main-thread] */
MAX_API t_max_err class_addmethod(t_class* c, const char* name, t_method method, long kind);
/* Adds the "assist" method. [main-thread] */
MAX_API t_max_err class_addassist(t_class* c, t_assist_method method);
/* Adds an attribute as declared. [main-thread] */
MAX_API t_max_err class_addattr(t_class* c, const t_attr_decl* decl);
/* Completes the class and registers it in a namespace ("box" for object boxes); it can then be
 * created. A second registration of the same name in the same namespace fails. [main-thread] */
MAX_API t_max_err class_register(t_symbol* name_space, t_class* c);

/* ---------------------------------------------------------------- objects and attributes */

/* Allocates a zeroed object of its class's size with the header set; the caller constructs the
 * rest. Freed with object_free. [main-thread] */
MAX_API t_object* object_alloc(t_class* c);
/* Calls the class's free routine, then frees the object; pending deferred calls to it are dropped.
 * NULL does nothing. [main-thread] */
MAX_API void object_free(t_object* x);
/* The name of the object's class, or NULL for something that is no live object. [any thread] */
MAX_API t_symbol* object_classname(t_object* x);
/* Makes listener hear the notifications that subject sends (listener's "notify" method). [main-thread] */
MAX_API t_max_err object_listen(t_object* listener, t_object* subject);
/* Gives x count more inlets, right of those it has; every object has inlet 0, the leftmost. [main-thread] */
MAX_API t_max_err object_addinlets(t_object* x, long count);
/* Applies attribute arguments ("@name value..."), from the first atom that starts with '@', through
 * the attribute setters. [main-thread] */
MAX_API t_max_err attr_args_process(t_object* x, long argc, const t_atom* argv);

/* ---------------------------------------------------------------- messages, defer and queues */

typedef void (*t_deferred)(t_object* x, t_symbol* selector, long argc, const t_atom* argv);
typedef void (*t_qelem_routine)(t_object* x);

/* Queues fn(x, selector, argv) to run once on the main thread, after calls queued before it.
 * The atoms are copied. [any thread] */
MAX_API void defer(t_object* x, t_deferred fn, t_symbol* selector, long argc, const t_atom* argv);
/* The inlet (0 at the left) that the message one of x's methods is handling came in at; 0, and a
 * violation, when none is handling one on the calling thread. [main or scheduler] */
MAX_API long object_getinlet(t_object* x);
/* A queue element that runs fn(x) on the main thread when set. [main-thread] */
MAX_API t_qelem* qelem_new(t_object* x, t_qelem_routine fn);
/* Asks for one run; setting it again before it runs still gives one run. [any thread] */
MAX_API void qelem_set(t_qelem* q);
/* Cancels a pending run and frees the element. [main-thread] */
MAX_API void qelem_free(t_qelem* q);

/* ---------------------------------------------------------------- thread queries */

/* Non-zero on the host's main thread. [any thread] */
MAX_API int systhread_ismainthread(void);
/* Non-zero on the host's scheduler thread. [any thread] */
MAX_API int systhread_istimerthread(void);

/* ---------------------------------------------------------------- outlets */

/* The most atoms one send carries: the count is a signed 16-bit number. */
#define MAX_ATOMS_PER_SEND 32767

/* A new outlet, placed left of the object's existing outlets; type NULL for an untyped one. [main-thread] */
MAX_API t_outlet* outlet_new(t_object* x, const char* type);
/* Sends an integer. Returns once everything downstream has run. [main or scheduler] */
MAX_API void outlet_int(t_outlet* o, t_atom_long value);
/* Sends a list of argc atoms (0 to MAX_ATOMS_PER_SEND); selector is NULL or "list". [main or scheduler] */
MAX_API void outlet_list(t_outlet* o, t_symbol* selector, short argc, const t_atom* argv);
/* Sends the message selector with argc atoms (0 to MAX_ATOMS_PER_SEND). [main or scheduler] */
MAX_API void outlet_anything(t_outlet* o, t_symbol* selector, short argc, const t_atom* argv);

/* ---------------------------------------------------------------- console */

/* Posts one line of plain text to the console, attributed to x (NULL: to no object). The text
 * is never read as a format. [any thread] */
MAX_API void object_post(t_object* x, const char* text);
MAX_API void object_warn(t_object* x, const char* text);
MAX_API void object_error(t_object* x, const char* text);

/* ---------------------------------------------------------------- sample buffers */

/* A buffer~: named sample memory, owned by the host. Handles stay valid for the life of the
 * process; a freed buffer~ reports no sample memory. */
typedef struct t_buffer_obj t_buffer_obj;
/* A reference that follows a name to whatever buffer~ carries it. It is an object: freed with
 * object_free. */
typedef t_object t_buffer_ref;

/* What buffer_getinfo reports. */
typedef struct t_buffer_info {
    t_symbol* name;
    float* samples;                 /* interleaved frame by frame: all channels of frame 0, then frame 1...;
                                       NULL when the buffer~ has no sample memory */
    t_atom_long frames;
    t_atom_long channels;
    t_atom_long size;               /* frames * channels */
    double sample_rate;
} t_buffer_info;

/* The notifications a reference's owner hears: a buffer~ came to carry the name, the buffer~
 * lost it, the buffer~'s contents or size changed. */
#define BUFFER_NOTIFY_BINDING "globalsymbol_binding"
#define BUFFER_NOTIFY_UNBINDING "globalsymbol_unbinding"
#define BUFFER_NOTIFY_MODIFIED "buffer_modified"

/* A reference owned by x (NULL: by no object) that follows name. x then hears the BUFFER_NOTIFY_
 * notifications through its "notify" method on the main thread; s is the name and sender the
 * buffer~. Setting a reference to a name that a buffer~ already carries sends nothing. [main-thread] */
MAX_API t_buffer_ref* buffer_ref_new(t_object* x, t_symbol* name);
/* Makes the reference follow name, whether or not a buffer~ carries it yet. [main-thread] */
MAX_API void buffer_ref_set(t_buffer_ref* ref, t_symbol* name);
/* The buffer~ that now carries the reference's name, or NULL. [any thread] */
MAX_API t_buffer_obj* buffer_ref_getobject(t_buffer_ref* ref);
/* Hands a notification that the owner's "notify" received to the reference, unchanged; the
 * result goes back to the host as notify's result. [main-thread] */
MAX_API t_max_err buffer_ref_notify(t_buffer_ref* ref, t_symbol* s, t_symbol* msg, void* sender, void* data);

/* Opens an edit bracket on the calling thread: until the matching buffer_edit_end, the sample
 * memory, frame count and channel count this thread reads stay those of the moment the bracket
 * opened, even when the buffer~ is resized, renamed, rewritten or freed meanwhile. Brackets nest.
 * [any thread] */
MAX_API void buffer_edit_begin(t_buffer_obj* b);
/* Closes the calling thread's latest bracket on b. valid: non-zero when the edit left the contents
 * as they were; 0 marks them modified. [any thread] */
MAX_API void buffer_edit_end(t_buffer_obj* b, long valid);
/* Fills info; the sample pointer is the one of the calling thread's open bracket (reading samples
 * outside a bracket breaks the platform's rules). [any thread] */
MAX_API t_max_err buffer_getinfo(t_buffer_obj* b, t_buffer_info* info);
/* Frame and channel counts, as seen by the calling thread's open bracket (else the current ones). [any thread] */
MAX_API t_atom_long buffer_getframecount(t_buffer_obj* b);
MAX_API t_atom_long buffer_getchannelcount(t_buffer_obj* b);
/* Opens the buffer~'s window. [main-thread] */
MAX_API t_max_err buffer_view(t_buffer_obj* b);

/* ---------------------------------------------------------------- paths */

/* Folders and files on the machine's file system. A path id (a short) names a folder the host
 * knows; ids are never 0 and stay valid for the life of the process. Every text buffer that a
 * call fills holds MAX_PATH_CHARS bytes, the terminator included. Every call returns 0 on
 * success and non-zero on failure. */
#define MAX_PATH_CHARS 2048
#define TYPELIST_SIZE 32            /* room for type codes that typelist_make needs */
#define TYPELIST_EXTERNALS 2        /* typelist_make's selector for externals */
#define PATH_STYLE_MAX 0            /* path_nameconform style: '/' between components */
#define PATH_TYPE_ABSOLUTE 1        /* path_nameconform type: an absolute path */

typedef uint32_t t_fourcc;          /* a file type code of four characters */
typedef uint64_t t_file_date;       /* a modification date; a later date is larger; 0 is none */

#define FOUR_CHAR_CODE(a, b, c, d) \
    (((t_fourcc)(a) << 24) | ((t_fourcc)(b) << 16) | ((t_fourcc)(c) << 8) | (t_fourcc)(d))
#define TYPE_FOLDER FOUR_CHAR_CODE('f', 'o', 'l', 'd')

/* Finds a file or folder whose type is one of the numtypes codes in types (numtypes 0: any type).
 * name is an absolute path, or a name looked for in each folder of the search path in turn; an
 * external is found by its class name. On success name is replaced by the found item's own name,
 * *path is the id of the folder that holds it and *type its type code. [main-thread] */
MAX_API short locatefile_extended(char* name, short* path, t_fourcc* type, const t_fourcc* types, short numtypes);
/* Fills types (TYPELIST_SIZE codes) with the codes of one kind of file and *numtypes with their
 * count; selector TYPELIST_EXTERNALS gives the codes of externals. An unknown selector gives
 * none. [main-thread] */
MAX_API void typelist_make(t_fourcc* types, long selector, short* numtypes);
/* The id of the folder name inside the folder path, in *folder. [main-thread] */
MAX_API short path_getpath(short path, const char* name, short* folder);
/* Writes src conformed to style and type into dst: for PATH_STYLE_MAX and PATH_TYPE_ABSOLUTE an
 * absolute path with one '/' between components and none at its end. [main-thread] */
MAX_API short path_nameconform(const char* src, char* dst, long style, long type);
/* For an absolute path: the folder it names (*path, filename "") or the folder that holds the file
 * it names (*path, filename the file's name). [main-thread] */
MAX_API short path_frompathname(const char* pathname, short* path, char* filename);
/* Creates the folder name inside the folder path; its id in *folder. [main-thread] */
MAX_API short path_createfolder(short path, const char* name, short* folder);
/* The modification date of the file or external filename in the folder path. [main-thread] */
MAX_API short path_getfilemoddate(const char* filename, short path, t_file_date* date);
/* The modification date of the folder path. [main-thread] */
MAX_API short path_getmoddate(short path, t_file_date* date);
/* Writes the absolute system path of filename in the folder path (filename "": of the folder
 * itself) into out, '/' between components; out is "" on failure. [main-thread] */
MAX_API short path_toabsolutesystempath(short path, const char* filename, char* out);

#ifdef __cplusplus
}
#endif

#endif /* MAX_API_H */
