// plaincount: tallyend's counting written straight against the host API, so that the benchmark
// can tell what the object layer adds to a bang.
#include "max_api.h"
#include "tallyend/step_counter.h"

#include <cstdint>

namespace {

struct plaincount {
    t_object ob;  // first, as the host requires
    t_outlet* step_out;
    t_outlet* done_out;
    std::int32_t max;
    std::int32_t counter;
};

t_class* plaincount_class = nullptr;

plaincount* self(t_object* x) { return reinterpret_cast<plaincount*>(x); }

t_object* plaincount_new(t_symbol*, long argc, const t_atom* argv) {
    t_object* x = object_alloc(plaincount_class);
    if (!x)
        return nullptr;
    // Each new outlet goes leftmost: the right one is made first.
    self(x)->done_out = outlet_new(x, nullptr);
    self(x)->step_out = outlet_new(x, nullptr);
    attr_args_process(x, argc, argv);
    return x;
}

// The object holds nothing of its own; the host frees its memory and outlets.
void plaincount_free(t_object*) {}

t_atom_long plaincount_bang(t_object* x, t_symbol*, long, const t_atom*) {
    plaincount* p = self(x);
    const auto outcome = tally::take_step(p->counter, p->max);
    if (outcome.warn_no_max)
        object_error(x, "Please set a maximum greater than zero.");
    if (outcome.complete)
        outlet_anything(p->done_out, gensym("bang"), 0, nullptr);
    else
        outlet_int(p->step_out, outcome.step);
    return 0;
}

t_atom_long plaincount_reset(t_object* x, t_symbol*, long, const t_atom*) {
    self(x)->counter = 0;
    return 0;
}

long plaincount_max_get(t_object* x, t_symbol*, t_atom* out, long capacity) {
    if (capacity < 1)
        return 0;
    out->type = ATOM_LONG;
    out->w.l = self(x)->max;
    return 1;
}

t_max_err plaincount_max_set(t_object* x, t_symbol*, long argc, const t_atom* argv) {
    // The low 32 bits, as tallyend's int attribute keeps them.
    if (argc > 0)
        self(x)->max = static_cast<std::int32_t>(static_cast<std::uint32_t>(atom_getlong(argv)));
    return MAX_ERR_NONE;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void ext_main(void*) {
    t_class* c = class_new("plaincount", &plaincount_new, &plaincount_free, sizeof(plaincount));
    if (!c)
        return;
    class_addmethod(c, "bang", &plaincount_bang, ATOM_NOTHING);
    class_addmethod(c, "reset", &plaincount_reset, ATOM_ANY);
    const t_attr_decl max{"max", "long", "max", 0, nullptr, &plaincount_max_get, &plaincount_max_set};
    class_addattr(c, &max);
    plaincount_class = c;
    class_register(gensym("box"), c);
}
