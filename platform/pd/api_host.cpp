// The API half of the back end: the host API of max_api.h, except paths, over the Pd half.
// Compiled with the API's names renamed (maxapi_<name>), so that they stay apart from Pd's own.
#include "api_gate.h"
#include "atom_rules.h"
#include "max_api.h"
#include "message_rules.h"
#include "pd_bridge.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

using namespace maxpkg::pd;

static_assert(sizeof(bridge_atom) == sizeof(t_atom) && offsetof(bridge_atom, w) == offsetof(t_atom, w),
              "bridge atoms are the API's atoms");
static_assert(bridge_long == ATOM_LONG && bridge_float == ATOM_FLOAT && bridge_symbol == ATOM_SYM &&
                  bridge_semicolon == ATOM_SEMI && bridge_comma == ATOM_COMMA,
              "bridge atoms use the API's type codes");

// Where a message goes in a class: a method (found under name), else an attribute, else nowhere.
struct message_route {
    t_symbol* name = nullptr;
    t_method method = nullptr;
    long kind = ATOM_NOTHING;
    t_attr_setter attribute = nullptr;
};

struct t_class {
    std::string name;
    t_new_routine create;
    t_free_routine release;
    std::size_t size;
    struct method_entry {
        t_method fn;
        long kind;
    };
    std::unordered_map<t_symbol*, method_entry> methods;
    std::unordered_map<t_symbol*, t_attr_setter> attributes;
    // The routes of Pd's own messages, kept current as methods and attributes are added, so that
    // a bang finds its method without a lookup.
    std::array<message_route, pd_message_count> pd_routes;
};

struct t_outlet {
    void* pd_outlet = nullptr;  // made once the object is complete
};

struct t_qelem {
    t_object* owner;
    t_qelem_routine fn;
    void* clock;
    bool pending;  // under Pd's lock
};

namespace {

const t_atom* api_atoms(const bridge_atom* argv) { return reinterpret_cast<const t_atom*>(argv); }
const bridge_atom* bridge_atoms(const t_atom* argv) { return reinterpret_cast<const bridge_atom*>(argv); }
t_symbol* api_symbol(void* pd_symbol) { return static_cast<t_symbol*>(pd_symbol); }

// What the host keeps for an object, in the first word of its header.
struct object_record {
    t_class* cls;              // NULL for a buffer~ reference
    void* box;                 // the Pd object beside it
    std::vector<t_outlet*> outlets;  // left to right
};

object_record* record_of(t_object* x) { return x ? reinterpret_cast<object_record*>(x->host_reserved[0]) : nullptr; }
void* box_of(t_object* x) {
    const object_record* r = record_of(x);
    return r ? r->box : nullptr;
}

thread_local void* creating_box = nullptr;  // the Pd object of the API object being created

// The API objects not freed yet, buffer~ references among them, so that a call naming another
// address is refused instead of reading whatever the address holds now. Posts come from any thread.
struct live_objects {
    std::mutex lock;
    std::unordered_set<const t_object*> objects;
};
live_objects& live() {
    static auto* objects = new live_objects;  // lives as long as Pd, which never unloads an external
    return *objects;
}

void mark_live(const t_object* x) {
    std::lock_guard<std::mutex> guard(live().lock);
    live().objects.insert(x);
}

void mark_freed(const t_object* x) {
    std::lock_guard<std::mutex> guard(live().lock);
    live().objects.erase(x);
}

// True when x is a live object, with its box in *box when asked while x cannot be freed;
// otherwise posts that call was refused.
bool live_or_refused(api_call call, t_object* x, void** box = nullptr) {
    {
        std::lock_guard<std::mutex> guard(live().lock);
        if (live().objects.count(x)) {
            if (box)
                *box = box_of(x);
            return true;
        }
    }
    return refuse_call(maxapi::info_of(call).name, "not a live object");
}

// ---- defer: one queue, emptied on Pd's thread by a clock set to 0 ms.
// Rationale: a clock is set only when it is not set already, since setting it again moves it behind
// the clocks set meanwhile: a call would run after a queue element set after it.
struct deferred_call {
    t_object* x;
    t_deferred fn;
    t_symbol* selector;
    std::vector<t_atom> args;
};

struct defer_queue {
    std::mutex lock;
    std::deque<deferred_call> calls;
    void* clock = nullptr;
    bool clock_set = false;  // under Pd's lock
};
defer_queue& deferred() {
    static auto* queue = new defer_queue;  // lives as long as Pd, which never unloads an external
    return *queue;
}

void run_deferred(void*) {
    auto& q = deferred();
    q.clock_set = false;
    std::size_t due = 0;
    {
        std::lock_guard<std::mutex> guard(q.lock);
        due = q.calls.size();  // calls deferred while these run wait for the next tick
    }
    for (; due > 0; --due) {
        deferred_call call;
        {
            std::lock_guard<std::mutex> guard(q.lock);
            if (q.calls.empty())
                return;
            call = std::move(q.calls.front());
            q.calls.pop_front();
        }
        call.fn(call.x, call.selector, static_cast<long>(call.args.size()), call.args.data());
    }
}

void drop_deferred(t_object* x) {
    auto& q = deferred();
    std::lock_guard<std::mutex> guard(q.lock);
    q.calls.erase(std::remove_if(q.calls.begin(), q.calls.end(), [x](const deferred_call& c) { return c.x == x; }),
                  q.calls.end());
}

void run_qelem(void* q) {
    auto* element = static_cast<t_qelem*>(q);
    element->pending = false;
    element->fn(element->owner);
}

// ---- buffer~s: a Pd array stands for a one-channel buffer~ of its name.
struct t_buffer_obj_record {
    t_symbol* name;
};

// A reference, an object whose record has no class, and what it saw of its name's array when it
// last looked: Pd announces nothing, so binding, unbinding and size changes are noticed on looks.
struct buffer_ref_object {
    t_object header;
    object_record record;
    t_object* owner;
    t_symbol* name;
    void* seen_array;
    long seen_size;
};

t_buffer_obj* handle_for(t_symbol* name) {
    static std::mutex lock;
    static auto* handles = new std::unordered_map<t_symbol*, std::unique_ptr<t_buffer_obj_record>>;
    std::lock_guard<std::mutex> guard(lock);
    auto& h = (*handles)[name];
    if (!h)
        h = std::make_unique<t_buffer_obj_record>(t_buffer_obj_record{name});
    return reinterpret_cast<t_buffer_obj*>(h.get());
}
t_symbol* name_of(t_buffer_obj* b) { return reinterpret_cast<t_buffer_obj_record*>(b)->name; }

buffer_ref_object* as_ref(t_buffer_ref* ref) {
    const object_record* r = record_of(ref);
    return r && !r->cls ? reinterpret_cast<buffer_ref_object*>(ref) : nullptr;
}

void notify_owner(buffer_ref_object& ref, const char* message) {
    const object_record* owner = record_of(ref.owner);
    if (!owner || !owner->cls)
        return;
    static t_symbol* const notify = gensym("notify");
    const auto m = owner->cls->methods.find(notify);
    if (m == owner->cls->methods.end())
        return;
    const auto args = maxapi::notification_atoms(ref.name, gensym(message), handle_for(ref.name), nullptr);
    m->second.fn(ref.owner, notify, static_cast<long>(args.size()), args.data());
}

// Looks at the name's array again; on the main thread the owner hears what changed since the last look.
void look_again(buffer_ref_object& ref, bool announce) {
    void* array = nullptr;
    long size = 0;
    {
        const pd_access access;
        array = pd_array_find(ref.name);
        size = array ? pd_array_size(array) : 0;
    }
    const void* was = ref.seen_array;
    const long was_size = ref.seen_size;
    ref.seen_array = array;
    ref.seen_size = size;
    if (!announce)
        return;
    if (was && was != array)
        notify_owner(ref, BUFFER_NOTIFY_UNBINDING);
    if (array && was != array)
        notify_owner(ref, BUFFER_NOTIFY_BINDING);
    else if (array && size != was_size)
        notify_owner(ref, BUFFER_NOTIFY_MODIFIED);
}

// The samples an edit bracket holds: a copy of the array as it was when the bracket opened.
struct edit_bracket {
    t_buffer_obj* buffer;
    bool present;
    std::vector<float> samples;
};
thread_local std::vector<edit_bracket> brackets;
thread_local std::vector<std::vector<float>> spare_samples;  // storage of closed brackets, reused

const edit_bracket* latest_bracket(t_buffer_obj* b) {
    for (auto it = brackets.rbegin(); it != brackets.rend(); ++it)
        if (it->buffer == b)
            return &*it;
    return nullptr;
}

long current_size(t_buffer_obj* b) {
    const pd_access access;
    void* array = pd_array_find(name_of(b));
    return array ? pd_array_size(array) : -1;
}

void post_error(t_object* x, const std::string& text) {
    const pd_access access;
    pd_post_error(box_of(x), text.c_str());
}

// A console line attributed to x may go out: it names no object or a live one. Naming a freed
// one is the external's use after free, refused.
bool post_allowed(api_call call, t_object* x, void** box = nullptr) {
    return enter(call) && (!x || live_or_refused(call, x, box));
}

// A send through o may go ahead; a wrapped count is refused with a console error.
bool send_allowed(api_call call, t_outlet* o, short argc) {
    if (!enter(call) || !o)
        return false;
    if (argc < 0)
        post_error(nullptr, std::string(maxapi::info_of(call).name) + ": " + maxapi::negative_count_text(argc));
    return argc >= 0;
}

// The selectors of Pd's own messages, in the order of pd_message.
const std::array<t_symbol*, pd_message_count>& pd_message_selectors() {
    static const std::array<t_symbol*, pd_message_count> selectors = {gensym("bang"), gensym("float"),
                                                                      gensym("symbol"), gensym("list")};
    return selectors;
}

message_route route_of(const t_class& cls, t_symbol* selector) {
    static t_symbol* const float_selector = gensym("float");
    static t_symbol* const int_selector = gensym("int");
    auto m = cls.methods.find(selector);
    if (m == cls.methods.end() && selector == float_selector)
        m = cls.methods.find(int_selector);  // Pd sends every number as a float
    if (m != cls.methods.end() && m->second.kind != ATOM_INTERNAL)
        return {m->first, m->second.fn, m->second.kind, nullptr};
    if (const auto a = cls.attributes.find(selector); a != cls.attributes.end())
        return {nullptr, nullptr, ATOM_NOTHING, a->second};
    return {};
}

void update_pd_routes(t_class& cls) {
    for (std::size_t i = 0; i < cls.pd_routes.size(); ++i)
        cls.pd_routes[i] = route_of(cls, pd_message_selectors()[i]);
}

void deliver(t_object* x, const message_route& route, t_symbol* selector, int argc, const t_atom* argv) {
    if (route.method) {
        maxapi::call_method(route.method, route.kind, x, route.name, selector, argc, argv);  // route_of leaves internal ones out
        return;
    }
    if (route.attribute) {
        route.attribute(x, selector, argc, argv);
        return;
    }
    post_error(x, record_of(x)->cls->name + ": no method for '" + selector->name + "'");
}

}  // namespace

namespace maxpkg::pd {

void api_load(void (*ext_main)(void*)) {
    deferred().clock = pd_clock_make(&run_deferred, nullptr);
    ext_main(nullptr);
}

void* api_object_create(void* api_class, void* box, void* classname, int argc, const bridge_atom* argv) {
    auto* cls = static_cast<t_class*>(api_class);
    creating_box = box;
    t_object* x = cls->create(api_symbol(classname), argc, api_atoms(argv));
    creating_box = nullptr;
    if (!x)
        return nullptr;
    // The layer made the outlets right to left; Pd only appends, so they are made here, left first.
    for (t_outlet* o : record_of(x)->outlets)
        o->pd_outlet = pd_outlet_make(box);
    return x;
}

void api_object_destroy(void* object) { object_free(static_cast<t_object*>(object)); }

void api_object_message(void* object, void* selector, int argc, const bridge_atom* argv) {
    auto* x = static_cast<t_object*>(object);
    t_symbol* const name = api_symbol(selector);
    deliver(x, route_of(*record_of(x)->cls, name), name, argc, api_atoms(argv));
}

void api_object_pd_message(void* object, pd_message which, int argc, const bridge_atom* argv) {
    auto* x = static_cast<t_object*>(object);
    const message_route& route = record_of(x)->cls->pd_routes[static_cast<std::size_t>(which)];
    deliver(x, route, pd_message_selectors()[static_cast<std::size_t>(which)], argc, api_atoms(argv));
}

}  // namespace maxpkg::pd

extern "C" {

// ---- symbols and atoms

t_symbol* gensym(const char* text) {
    if (!enter(api_call::gensym))
        return nullptr;
    const pd_access access;
    return api_symbol(pd_symbol(text));
}

t_atom_long atom_getlong(const t_atom* a) { return a && enter(api_call::atom_getlong) ? maxapi::long_of_atom(*a) : 0; }

double atom_getfloat(const t_atom* a) { return a && enter(api_call::atom_getfloat) ? maxapi::float_of_atom(*a) : 0; }

t_symbol* atom_getsym(const t_atom* a) {
    if (!enter(api_call::atom_getsym))
        return nullptr;
    return a && a->type == ATOM_SYM && a->w.s ? a->w.s : gensym("");
}

// ---- classes and registration

t_class* class_new(const char* name, t_new_routine create, t_free_routine release, size_t size) {
    if (!enter(api_call::class_new))
        return nullptr;
    if (!name || !*name || !create || size < sizeof(t_object))
        return nullptr;
    return new t_class{name, create, release, size, {}, {}, {}};
}

t_max_err class_addmethod(t_class* c, const char* name, t_method method, long kind) {
    if (!enter(api_call::class_addmethod))
        return MAX_ERR_GENERIC;
    if (!c || !name || !method)
        return MAX_ERR_GENERIC;
    c->methods[gensym(name)] = {method, kind};
    update_pd_routes(*c);
    return MAX_ERR_NONE;
}

t_max_err class_addassist(t_class*, t_assist_method) {  // Pd shows no assist texts
    return enter(api_call::class_addassist) ? MAX_ERR_NONE : MAX_ERR_GENERIC;
}

t_max_err class_addattr(t_class* c, const t_attr_decl* decl) {
    if (!enter(api_call::class_addattr))
        return MAX_ERR_GENERIC;
    if (!c || !decl || !decl->name || !decl->set)
        return MAX_ERR_GENERIC;
    c->attributes[gensym(decl->name)] = decl->set;
    update_pd_routes(*c);
    return MAX_ERR_NONE;
}

t_max_err class_register(t_symbol*, t_class* c) {
    if (!enter(api_call::class_register))
        return MAX_ERR_GENERIC;
    if (!c || !pd_register_class(c->name.c_str(), c))
        return MAX_ERR_GENERIC;
    return MAX_ERR_NONE;
}

// ---- objects and attributes

t_object* object_alloc(t_class* c) {
    if (!enter(api_call::object_alloc))
        return nullptr;
    if (!c)
        return nullptr;
    auto* x = static_cast<t_object*>(std::calloc(1, c->size));
    if (!x)
        return nullptr;
    x->host_reserved[0] = reinterpret_cast<uintptr_t>(new object_record{c, creating_box, {}});
    mark_live(x);
    return x;
}

void object_free(t_object* x) {
    if (!enter(api_call::object_free) || !x || !live_or_refused(api_call::object_free, x))
        return;
    object_record* record = record_of(x);
    if (!record->cls) {  // a buffer~ reference
        mark_freed(x);
        delete reinterpret_cast<buffer_ref_object*>(x);
        return;
    }
    if (record->cls->release)
        record->cls->release(x);  // still live: its free routine may post
    mark_freed(x);
    drop_deferred(x);
    for (t_outlet* o : record->outlets)
        delete o;  // Pd frees its own outlets with the box
    delete record;
    std::free(x);
}

t_symbol* object_classname(t_object* x) {
    if (!enter(api_call::object_classname))
        return nullptr;
    const object_record* r = record_of(x);
    return r ? gensym(r->cls ? r->cls->name.c_str() : "buffer_ref") : nullptr;
}

t_max_err object_listen(t_object*, t_object*) {  // Pd has no listeners
    enter(api_call::object_listen);
    return MAX_ERR_GENERIC;
}

// The package's externals have one inlet; this back end gives an object no more.
t_max_err object_addinlets(t_object* x, long count) {
    if (!enter(api_call::object_addinlets))
        return MAX_ERR_GENERIC;
    if (count == 0)
        return MAX_ERR_NONE;
    post_error(x, "this host gives an object one inlet: cannot add " + std::to_string(count));
    return MAX_ERR_GENERIC;
}

long object_getinlet(t_object*) {
    enter(api_call::object_getinlet);
    return 0;
}

t_max_err attr_args_process(t_object* x, long argc, const t_atom* argv) {
    if (!enter(api_call::attr_args_process))
        return MAX_ERR_GENERIC;
    const object_record* record = record_of(x);
    if (!record || !record->cls || argc < 0 || (argc > 0 && !argv))
        return MAX_ERR_GENERIC;
    maxapi::for_each_attribute_argument(argc, argv, [&](const char* text, long count, const t_atom* values) {
        t_symbol* name = gensym(text);
        if (const auto a = record->cls->attributes.find(name); a != record->cls->attributes.end())
            a->second(x, name, count, values);
        else {
            std::vector<std::string> names;
            for (const auto& attribute : record->cls->attributes)
                names.push_back(attribute.first->name);
            post_error(x, maxapi::no_attribute_text(name->name, record->cls->name, names));
        }
    });
    return MAX_ERR_NONE;
}

// ---- messages, defer and queues

void defer(t_object* x, t_deferred fn, t_symbol* selector, long argc, const t_atom* argv) {
    if (!enter(api_call::defer) || !fn || argc < 0 || (argc > 0 && !argv))
        return;
    auto& q = deferred();
    {
        std::lock_guard<std::mutex> guard(q.lock);
        q.calls.push_back({x, fn, selector, std::vector<t_atom>(argv, argv + argc)});
    }
    const pd_access access;
    if (!std::exchange(q.clock_set, true))
        pd_clock_soon(q.clock);
}

t_qelem* qelem_new(t_object* x, t_qelem_routine fn) {
    if (!enter(api_call::qelem_new))
        return nullptr;
    if (!fn)
        return nullptr;
    auto* q = new t_qelem{x, fn, nullptr, false};
    q->clock = pd_clock_make(&run_qelem, q);
    return q;
}

void qelem_set(t_qelem* q) {
    if (!enter(api_call::qelem_set) || !q)
        return;
    const pd_access access;
    if (!std::exchange(q->pending, true))
        pd_clock_soon(q->clock);
}

void qelem_free(t_qelem* q) {
    if (!enter(api_call::qelem_free))
        return;
    if (!q)
        return;
    pd_clock_free(q->clock);
    delete q;
}

// ---- thread queries: Pd runs messages and clocks on one thread and has no scheduler thread.

int systhread_ismainthread(void) { return enter(api_call::systhread_ismainthread) && on_main_thread(); }
int systhread_istimerthread(void) {
    enter(api_call::systhread_istimerthread);
    return 0;
}

// ---- outlets

t_outlet* outlet_new(t_object* x, const char*) {
    if (!enter(api_call::outlet_new))
        return nullptr;
    object_record* record = record_of(x);
    if (!record || !record->cls)
        return nullptr;
    auto* o = new t_outlet;
    record->outlets.insert(record->outlets.begin(), o);
    return o;
}

void outlet_int(t_outlet* o, t_atom_long value) {
    if (send_allowed(api_call::outlet_int, o, 0) && o->pd_outlet)
        pd_send_float(o->pd_outlet, static_cast<double>(value));
}

void outlet_list(t_outlet* o, t_symbol*, short argc, const t_atom* argv) {
    if (send_allowed(api_call::outlet_list, o, argc) && o->pd_outlet && (argc == 0 || argv))
        pd_send_list(o->pd_outlet, argc, bridge_atoms(argv));
}

void outlet_anything(t_outlet* o, t_symbol* selector, short argc, const t_atom* argv) {
    if (!send_allowed(api_call::outlet_anything, o, argc) || !o->pd_outlet || !selector || (argc > 0 && !argv))
        return;
    static t_symbol* const bang = gensym("bang");
    if (selector == bang && argc == 0)
        pd_send_bang(o->pd_outlet);
    else
        pd_send_message(o->pd_outlet, selector, argc, bridge_atoms(argv));
}

// ---- console: messages through post, errors through pd_error attributed to the object.

void object_post(t_object* x, const char* text) {
    if (!post_allowed(api_call::object_post, x))
        return;
    const pd_access access;
    pd_post(text ? text : "");
}

void object_warn(t_object* x, const char* text) {
    if (!post_allowed(api_call::object_warn, x))
        return;
    const pd_access access;
    pd_post((std::string("warning: ") + (text ? text : "")).c_str());
}

void object_error(t_object* x, const char* text) {
    void* box = nullptr;  // taken with the check: another thread may free x right after it
    if (!post_allowed(api_call::object_error, x, &box))
        return;
    const pd_access access;
    pd_post_error(box, text ? text : "");
}

// ---- sample buffers

t_buffer_ref* buffer_ref_new(t_object* x, t_symbol* name) {
    if (!enter(api_call::buffer_ref_new))
        return nullptr;
    auto* ref = new buffer_ref_object{{}, {nullptr, nullptr, {}}, x, name ? name : gensym(""), nullptr, 0};
    ref->header.host_reserved[0] = reinterpret_cast<uintptr_t>(&ref->record);
    mark_live(&ref->header);
    look_again(*ref, false);
    return &ref->header;
}

void buffer_ref_set(t_buffer_ref* ref, t_symbol* name) {
    if (!enter(api_call::buffer_ref_set))
        return;
    if (buffer_ref_object* r = as_ref(ref); r && name) {
        r->name = name;
        look_again(*r, false);  // following a name sends nothing
    }
}

t_buffer_obj* buffer_ref_getobject(t_buffer_ref* ref) {
    if (!enter(api_call::buffer_ref_getobject))
        return nullptr;
    buffer_ref_object* r = as_ref(ref);
    if (!r)
        return nullptr;
    look_again(*r, on_main_thread());
    return r->seen_array ? handle_for(r->name) : nullptr;
}

t_max_err buffer_ref_notify(t_buffer_ref* ref, t_symbol*, t_symbol*, void*, void*) {
    return enter(api_call::buffer_ref_notify) && as_ref(ref) ? MAX_ERR_NONE : MAX_ERR_GENERIC;
}

void buffer_edit_begin(t_buffer_obj* b) {
    if (!enter(api_call::buffer_edit_begin) || !b)
        return;
    edit_bracket bracket{b, false, {}};
    if (!spare_samples.empty()) {
        bracket.samples = std::move(spare_samples.back());
        spare_samples.pop_back();
    }
    {
        const pd_access access;
        if (void* array = pd_array_find(name_of(b))) {
            pd_array_copy(array, bracket.samples);
            bracket.present = true;
        }
    }
    brackets.push_back(std::move(bracket));
}

void buffer_edit_end(t_buffer_obj* b, long) {
    if (!enter(api_call::buffer_edit_end))
        return;
    for (auto it = brackets.rbegin(); it != brackets.rend(); ++it) {
        if (it->buffer == b) {
            spare_samples.push_back(std::move(it->samples));
            brackets.erase(std::next(it).base());
            return;
        }
    }
}

t_max_err buffer_getinfo(t_buffer_obj* b, t_buffer_info* info) {
    if (!enter(api_call::buffer_getinfo) || !b || !info)
        return MAX_ERR_GENERIC;
    const edit_bracket* bracket = latest_bracket(b);
    const long frames = bracket ? (bracket->present ? static_cast<long>(bracket->samples.size()) : -1) : current_size(b);
    *info = {};
    info->name = name_of(b);
    info->samples = bracket && bracket->present ? const_cast<float*>(bracket->samples.data()) : nullptr;
    info->frames = std::max(frames, 0L);
    info->channels = frames >= 0 ? 1 : 0;
    info->size = info->frames;
    info->sample_rate = pd_sample_rate();
    return MAX_ERR_NONE;
}

t_atom_long buffer_getframecount(t_buffer_obj* b) {
    if (!enter(api_call::buffer_getframecount))
        return 0;
    t_buffer_info info{};
    buffer_getinfo(b, &info);
    return info.frames;
}

t_atom_long buffer_getchannelcount(t_buffer_obj* b) {
    if (!enter(api_call::buffer_getchannelcount))
        return 0;
    t_buffer_info info{};
    buffer_getinfo(b, &info);
    return info.channels;
}

t_max_err buffer_view(t_buffer_obj*) {  // Pd opens an array's window itself
    enter(api_call::buffer_view);
    return MAX_ERR_GENERIC;
}

}  // extern "C"
