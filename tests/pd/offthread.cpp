// offthread: an external of the tests, on the host API alone and built on the Pd back end. "call
// <name>" makes the API call <name> from a thread of its own, not one Pd knows of; once the thread
// is done the object sends "done" on Pd's thread. A call only Pd's thread may make is refused; a
// call any thread may make reports what it did through the console or the outlet. On Pd's thread,
// "wrapped" sends a list with a negative atom count and "freed" names an object it has freed, each
// then "done".
#include "max_api.h"

#include <cstring>
#include <string>
#include <thread>

namespace {

// Runs a host API call, chosen by name, on a worker thread and signals its end through the outlet.
// A "call" message starts the worker, which goes through make_call and then sets the done qelem;
// send_done answers that by joining the worker and sending "done". One call runs at a time,
// because a worker that is still joinable makes a new "call" return at once. The object's outlet,
// qelems and buffer reference are shared with the worker, so the object joins it before freeing
// them.
struct offthread {
    // Must stay the first member: the methods receive a t_object pointer and cast it to offthread.
    t_object header;
    t_outlet* out;
    t_qelem* done;
    t_qelem* spare;          // set or freed from the thread
    t_buffer_ref* samples;   // follows offthread-array
    // Held by pointer because object_alloc hands back memory in which no C++ constructor has run.
    std::thread* worker;
};

// Set in ext_main before any object can be made; offthread_new allocates from it and make_call
// passes it on.
t_class* offthread_class = nullptr;

void send_done(t_object* x) {
    auto* self = reinterpret_cast<offthread*>(x);
    // The join comes before the output, so a "call" sent in response to "done" finds the worker
    // free. The wait is short, since setting the qelem is the thread's last act.
    self->worker->join();
    outlet_anything(self->out, gensym("done"), 0, nullptr);
}

void send_qelem_ran(t_object* x) { outlet_anything(reinterpret_cast<offthread*>(x)->out, gensym("qelem_ran"), 0, nullptr); }

// Passes a deferred message on to the outlet: make_call defers the selector "deferred" with the
// atom 7, which leaves as "deferred 7".
void send_deferred(t_object* x, t_symbol* selector, long argc, const t_atom* argv) {
    outlet_anything(reinterpret_cast<offthread*>(x)->out, selector, static_cast<short>(argc), argv);
}

t_atom_long no_method(t_object*, t_symbol*, long, const t_atom*) { return 0; }

// Reads the array through an edit bracket and posts its frame count and the sum of its samples.
void post_samples(offthread* x) {
    t_buffer_obj* b = buffer_ref_getobject(x->samples);
    buffer_edit_begin(b);
    // Zeroed first, so if buffer_getinfo fills nothing in, the null samples pointer skips the loop
    // and the post reads "frames 0 sum 0".
    t_buffer_info info{};
    buffer_getinfo(b, &info);
    double sum = 0;
    for (t_atom_long i = 0; info.samples && i < info.size; ++i)
        sum += info.samples[i];
    buffer_edit_end(b, 1);
    // The cast drops the fraction, so samples 0.5, 0.75 and 1.5 sum to 2.75 and post as 2.
    object_post(&x->header, ("frames " + std::to_string(info.frames) + " sum " + std::to_string(static_cast<int>(sum))).c_str());
}

void make_call(offthread* x, const std::string& name) {
    t_atom seven{};
    seven.type = ATOM_LONG;
    seven.w.l = 7;
    char text[MAX_PATH_CHARS] = "offthread";
    short path = 0;
    t_fourcc type = 0;
    t_file_date date = 0;
    t_attr_decl attr{"late", "long", "late", 0, nullptr, nullptr, nullptr};
    // Any thread may make these.
    if (name == "defer") defer(&x->header, &send_deferred, gensym("deferred"), 1, &seven);
    else if (name == "qelem_set") { qelem_set(x->spare); qelem_set(x->spare); }
    else if (name == "object_post") object_post(&x->header, "posted from a thread");
    else if (name == "object_error") object_error(&x->header, "an error from a thread");
    else if (name == "object_classname") object_post(&x->header, object_classname(&x->header)->name);
    else if (name == "buffer_getinfo") post_samples(x);
    // Only Pd's thread may make these.
    else if (name == "class_new") class_new("latecomer", nullptr, nullptr, sizeof(t_object));
    else if (name == "class_addmethod") class_addmethod(offthread_class, "late", &no_method, ATOM_NOTHING);
    else if (name == "class_addassist") class_addassist(offthread_class, nullptr);
    else if (name == "class_addattr") class_addattr(offthread_class, &attr);
    else if (name == "class_register") class_register(gensym("box"), offthread_class);
    else if (name == "object_alloc") object_alloc(offthread_class);
    else if (name == "object_free") object_free(x->samples);
    else if (name == "object_listen") object_listen(&x->header, &x->header);
    else if (name == "object_addinlets") object_addinlets(&x->header, 1);
    else if (name == "object_getinlet") object_getinlet(&x->header);
    else if (name == "attr_args_process") attr_args_process(&x->header, 0, nullptr);
    else if (name == "qelem_new") qelem_new(&x->header, &send_qelem_ran);
    else if (name == "qelem_free") qelem_free(x->spare);
    else if (name == "outlet_new") outlet_new(&x->header, nullptr);
    else if (name == "outlet_int") outlet_int(x->out, 1);
    else if (name == "outlet_list") outlet_list(x->out, nullptr, 1, &seven);
    else if (name == "outlet_anything") outlet_anything(x->out, gensym("bang"), 0, nullptr);
    else if (name == "buffer_ref_new") buffer_ref_new(&x->header, gensym("elsewhere"));
    else if (name == "buffer_ref_set") buffer_ref_set(x->samples, gensym("elsewhere"));
    else if (name == "buffer_ref_notify") buffer_ref_notify(x->samples, nullptr, nullptr, nullptr, nullptr);
    else if (name == "buffer_view") buffer_view(buffer_ref_getobject(x->samples));
    else if (name == "locatefile_extended") locatefile_extended(text, &path, &type, nullptr, 0);
    else if (name == "typelist_make") { t_fourcc types[TYPELIST_SIZE]; typelist_make(types, TYPELIST_EXTERNALS, &path); }
    else if (name == "path_getpath") path_getpath(1, "", &path);
    else if (name == "path_nameconform") path_nameconform("/tmp", text, PATH_STYLE_MAX, PATH_TYPE_ABSOLUTE);
    else if (name == "path_frompathname") path_frompathname("/tmp", &path, text);
    else if (name == "path_createfolder") path_createfolder(1, "made-from-a-thread", &path);
    else if (name == "path_getfilemoddate") path_getfilemoddate("offthread.pd", 1, &date);
    else if (name == "path_getmoddate") path_getmoddate(1, &date);
    else if (name == "path_toabsolutesystempath") path_toabsolutesystempath(1, "", text);
    else object_error(&x->header, ("no call " + name).c_str());
}

t_atom_long call(t_object* x, t_symbol*, long argc, const t_atom* argv) {
    auto* self = reinterpret_cast<offthread*>(x);
    // Assigning to a std::thread that is still joinable would terminate the process, so a call
    // made before send_done has joined the last one is dropped silently.
    if (argc < 1 || self->worker->joinable())
        return 0;
    *self->worker = std::thread([self, name = std::string(atom_getsym(argv)->name)] {
        make_call(self, name);
        // Has to come last, as send_done joins this thread in answer to it.
        qelem_set(self->done);
    });
    return 0;
}

// "wrapped": sends a list whose count wrapped around the short, on Pd's thread, then "done".
t_atom_long wrapped(t_object* x, t_symbol*, long, const t_atom*) {
    auto* self = reinterpret_cast<offthread*>(x);
    t_atom seven{};
    seven.type = ATOM_LONG;
    seven.w.l = 7;
    outlet_list(self->out, nullptr, static_cast<short>(-32768), &seven);
    outlet_anything(self->out, gensym("done"), 0, nullptr);
    return 0;
}

// "freed": frees a buffer~ reference, an object of its own, then posts, warns, errs and frees it
// again naming it, posts naming itself, and sends "done".
t_atom_long freed(t_object* x, t_symbol*, long, const t_atom*) {
    t_buffer_ref* gone = buffer_ref_new(x, gensym("gone"));
    object_free(gone);
    object_post(gone, "a post for a freed object");
    object_warn(gone, "a warning for a freed object");
    object_error(gone, "an error for a freed object");
    object_free(gone);
    object_post(x, "a post for a live object");
    outlet_anything(reinterpret_cast<offthread*>(x)->out, gensym("done"), 0, nullptr);
    return 0;
}

t_object* offthread_new(t_symbol*, long, const t_atom*) {
    auto* x = reinterpret_cast<offthread*>(object_alloc(offthread_class));
    if (!x)
        return nullptr;
    x->out = outlet_new(&x->header, nullptr);
    x->done = qelem_new(&x->header, &send_done);
    x->spare = qelem_new(&x->header, &send_qelem_ran);
    x->samples = buffer_ref_new(&x->header, gensym("offthread-array"));
    // An empty thread is not joinable, so the first call gets through and an object that made no
    // call is freed without a join.
    x->worker = new std::thread;
    return &x->header;
}

void offthread_free(t_object* x) {
    auto* self = reinterpret_cast<offthread*>(x);
    // Deleting a joinable thread would terminate the process, and the worker may still be using
    // the members freed below.
    if (self->worker->joinable())
        self->worker->join();
    delete self->worker;
    object_free(self->samples);
    qelem_free(self->spare);
    qelem_free(self->done);
}

}  // namespace

extern "C" void ext_main(void*) {
    offthread_class = class_new("offthread", &offthread_new, &offthread_free, sizeof(offthread));
    class_addmethod(offthread_class, "call", &call, ATOM_ANY);
    class_addmethod(offthread_class, "wrapped", &wrapped, ATOM_NOTHING);
    class_addmethod(offthread_class, "freed", &freed, ATOM_NOTHING);
    class_register(gensym("box"), offthread_class);
}
