// The Pd half of the back end: the Pd class and boxes, outlets, clocks, arrays, the console and
// Pd's lock, over m_pd.h alone.
#include "pd_atoms.h"
#include "pd_bridge.h"

#include <m_pd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <string>
#include <string_view>

namespace maxpkg::pd {
namespace {

// Pd's object header is larger than the API's, so the API object lives beside this one.
struct pd_box {
    t_object header;
    void* api_object;
};

t_class* box_class = nullptr;
void* box_api_class = nullptr;

// How deep the calling thread, not Pd's own, is in messages it sent holding Pd's lock.
thread_local int entered_with_lock = 0;

bool holds_pd_lock() { return on_main_thread() || entered_with_lock > 0; }

// Converted atoms, one buffer per nesting level, since a list sent on may come back around. Only
// a thread that holds Pd's lock converts atoms (Pd's own, or one that sent a message holding it),
// and another thread takes the lock only between Pd's messages, so one set serves every thread.
class atom_buffers {
public:
    std::vector<bridge_atom>& bridge() { return level(bridge_levels_, depth_); }
    std::vector<t_atom>& pd() { return level(pd_levels_, depth_); }
    void enter() { ++depth_; }
    void leave() { --depth_; }

private:
    template <class Atom>
    static std::vector<Atom>& level(std::vector<std::vector<Atom>>& levels, std::size_t depth) {
        if (levels.size() <= depth)
            levels.resize(depth + 1);
        return levels[depth];
    }
    std::vector<std::vector<bridge_atom>> bridge_levels_;
    std::vector<std::vector<t_atom>> pd_levels_;
    std::size_t depth_ = 0;
};
atom_buffers buffers;  // [lock held]

class nesting {
public:
    nesting() { buffers.enter(); }
    ~nesting() { buffers.leave(); }
    nesting(const nesting&) = delete;
    nesting& operator=(const nesting&) = delete;
};

// Pd cannot tell an int from a float: a whole number becomes an integer atom. One past the 32-bit
// integers the objects take arrives as the nearest one inside them: a 32-bit float cannot hold
// 2147483647, so Pd reads a typed 2147483647 as 2147483648, whose low 32 bits would be the minimum.
bridge_atom from_pd(const t_atom& a) {
    bridge_atom out{};
    switch (a.a_type) {
    case A_FLOAT: {
        const double f = a.a_w.w_float;
        if (std::isfinite(f) && f == std::trunc(f)) {
            out.type = bridge_long;
            out.w.l = static_cast<std::int64_t>(std::clamp(f, double(INT32_MIN), double(INT32_MAX)));
        } else {
            out.type = bridge_float;
            out.w.f = f;
        }
        break;
    }
    case A_SYMBOL:
        out.type = bridge_symbol;
        out.w.s = a.a_w.w_symbol;
        break;
    case A_SEMI: out.type = bridge_semicolon; break;
    case A_COMMA: out.type = bridge_comma; break;
    default:  // pointers and the rest carry nothing the API can hold
        out.type = bridge_symbol;
        out.w.s = &s_;
        break;
    }
    return out;
}

// An atom other than a float, which floats_to_pd converts.
t_atom other_to_pd(const bridge_atom& a) {
    t_atom out{};
    switch (a.type) {
    case bridge_long: SETFLOAT(&out, static_cast<t_float>(a.w.l)); break;
    case bridge_symbol: SETSYMBOL(&out, a.w.s ? static_cast<t_symbol*>(a.w.s) : &s_); break;
    case bridge_semicolon: SETSEMI(&out); break;
    case bridge_comma: SETCOMMA(&out); break;
    default: SETSYMBOL(&out, gensym("?")); break;
    }
    return out;
}

const bridge_atom* converted_from_pd(int argc, const t_atom* argv) {
    auto& out = buffers.bridge();
    out.resize(static_cast<std::size_t>(std::max(argc, 0)));
    std::transform(argv, argv + out.size(), out.begin(), from_pd);
    return out.data();
}

// Floats, nearly all of a list of samples, are converted in bulk by the widest kernel; any other
// atom one at a time.
t_atom* converted_to_pd(int argc, const bridge_atom* argv) {
    auto& out = buffers.pd();
    out.resize(static_cast<std::size_t>(std::max(argc, 0)));
    const simd::isa kernel = simd::chosen();
    for (std::size_t i = 0; i < out.size(); ++i) {
        i += floats_to_pd(kernel, argv + i, out.size() - i, out.data() + i);
        if (i < out.size())
            out[i] = other_to_pd(argv[i]);
    }
    return out.data();
}

void* box_new(t_symbol* classname, int argc, t_atom* argv) {
    auto* box = reinterpret_cast<pd_box*>(pd_new(box_class));
    box->api_object = nullptr;
    const nesting level;
    box->api_object = api_object_create(box_api_class, box, classname, argc, converted_from_pd(argc, argv));
    if (!box->api_object) {
        pd_free(&box->header.te_g.g_pd);
        return nullptr;
    }
    return box;
}

void box_free(pd_box* box) {
    if (box->api_object)
        api_object_destroy(box->api_object);
}

// Runs fn for a message that reached the box. One from another thread came holding Pd's lock, as
// Pd's rules require of it, so what the box does meanwhile must not take the lock again.
template <class Fn>
void enter_box(Fn&& fn) {
    if (on_main_thread()) {
        fn();
        return;
    }
    ++entered_with_lock;
    fn();
    --entered_with_lock;
}

// Pd's own messages have methods of their own, so that Pd never routes one to another (a list of
// one number to the float method, an empty one to bang): each goes where its selector leads.
void box_bang(pd_box* box) {
    enter_box([&] { api_object_pd_message(box->api_object, pd_message::bang, 0, nullptr); });
}

void box_float(pd_box* box, t_float value) {
    t_atom a;
    SETFLOAT(&a, value);
    const bridge_atom converted = from_pd(a);
    enter_box([&] { api_object_pd_message(box->api_object, pd_message::float_number, 1, &converted); });
}

void box_symbol(pd_box* box, t_symbol* value) {
    t_atom a;
    SETSYMBOL(&a, value);
    const bridge_atom converted = from_pd(a);
    enter_box([&] { api_object_pd_message(box->api_object, pd_message::symbol, 1, &converted); });
}

void box_list(pd_box* box, t_symbol*, int argc, t_atom* argv) {
    const nesting level;
    enter_box([&] { api_object_pd_message(box->api_object, pd_message::list, argc, converted_from_pd(argc, argv)); });
}

void box_anything(pd_box* box, t_symbol* selector, int argc, t_atom* argv) {
    const nesting level;
    enter_box([&] { api_object_message(box->api_object, selector, argc, converted_from_pd(argc, argv)); });
}

}  // namespace

pd_access::pd_access() : locked_(!holds_pd_lock()) {
    if (locked_)
        sys_lock();
}

pd_access::~pd_access() {
    if (locked_)
        sys_unlock();
}

bool refuse_call(const char* call, const char* reason) {
    const pd_access access;
    pd_error(nullptr, "%s: %s; nothing done", call, reason);
    return false;
}

void* pd_symbol(const char* text) { return gensym(text ? text : ""); }

bool pd_register_class(const char* name, void* api_class) {
    if (box_class)
        return false;
    // Pd takes every method as a function of no arguments and calls it with the ones it declares.
    box_class = class_new(gensym(name), reinterpret_cast<t_newmethod>(reinterpret_cast<void (*)()>(&box_new)),
                          reinterpret_cast<t_method>(&box_free),
                          sizeof(pd_box), CLASS_DEFAULT, A_GIMME, A_NULL);
    class_addbang(box_class, &box_bang);
    class_addfloat(box_class, &box_float);
    class_addsymbol(box_class, &box_symbol);
    class_addlist(box_class, &box_list);
    class_addanything(box_class, &box_anything);
    // Pd looks for <help>-help.pd from the external's folder. In a package,
    // <package>/externals/<class>.pd_linux, the help patch is in the package's help folder; in a
    // library, <library>/<class>.pd_linux, it sits beside the external (as the pages go, see the
    // layer's page update).
    const char* loaded_from = class_gethelpdir(box_class);
    const std::string_view folder = loaded_from ? loaded_from : "";
    const bool in_package = folder.ends_with("/externals") && folder != "/externals";
    class_sethelpsymbol(box_class, gensym((std::string(in_package ? "../help/" : "") + name).c_str()));
    box_api_class = api_class;
    return true;
}

void* pd_outlet_make(void* box) { return outlet_new(&static_cast<pd_box*>(box)->header, nullptr); }

void pd_send_float(void* outlet, double value) { outlet_float(static_cast<t_outlet*>(outlet), static_cast<t_float>(value)); }

void pd_send_bang(void* outlet) { outlet_bang(static_cast<t_outlet*>(outlet)); }

void pd_send_list(void* outlet, int argc, const bridge_atom* argv) {
    const nesting level;
    outlet_list(static_cast<t_outlet*>(outlet), &s_list, argc, converted_to_pd(argc, argv));
}

void pd_send_message(void* outlet, void* selector, int argc, const bridge_atom* argv) {
    const nesting level;
    outlet_anything(static_cast<t_outlet*>(outlet), static_cast<t_symbol*>(selector), argc, converted_to_pd(argc, argv));
}

void pd_post(const char* text) { post("%s", text); }

void pd_post_error(void* box, const char* text) { pd_error(box, "%s", text); }

void* pd_clock_make(void (*fn)(void*), void* arg) { return clock_new(arg, reinterpret_cast<t_method>(fn)); }

void pd_clock_soon(void* clock) { clock_delay(static_cast<t_clock*>(clock), 0); }

void pd_clock_free(void* clock) { clock_free(static_cast<t_clock*>(clock)); }

void* pd_array_find(void* name) { return pd_findbyclass(static_cast<t_symbol*>(name), garray_class); }

long pd_array_size(void* array) { return garray_npoints(static_cast<t_garray*>(array)); }

void pd_array_copy(void* array, std::vector<float>& samples) {
    int size = 0;
    t_word* words = nullptr;
    if (!garray_getfloatwords(static_cast<t_garray*>(array), &size, &words)) {
        samples.clear();
        return;
    }
    samples.resize(static_cast<std::size_t>(size));
    words_to_samples(simd::chosen(), words, samples.size(), samples.data());
}

double pd_sample_rate() { return sys_getsr(); }

// Pd calls <class>_setup on its own thread, which makes that thread the main thread.
void load_external(void (*ext_main)(void*)) {
    on_pd_thread = true;
    api_load(ext_main);
}

}  // namespace maxpkg::pd
