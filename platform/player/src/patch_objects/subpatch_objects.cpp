// Patchers: a subpatcher's "p name" box and the inlet and outlet boxes inside it that are its
// ports, and pcontrol, which opens patch files as patchers of their own.
#include "patch_object.h"

#include "standin/atoms.h"
#include "standin/console.h"
#include "maxplayer/patch.h"

using namespace standin;

namespace maxplayer::patch_objects {
namespace {

// inlet: what reaches the subpatcher box's inlet leaves here; it takes no messages itself.
class inlet_object final : public patch_object {
public:
    inlet_object(t_object* self, const atom_list&) : patch_object(self) { make_ports(1, 1); }
    void receive(long, t_symbol*, long, const t_atom*) override {
        post(level::error, "takes no messages: what reaches the subpatcher box's inlet leaves here");
    }
};

// outlet: what reaches it leaves the subpatcher box's outlet.
class outlet_object final : public patch_object {
public:
    outlet_object(t_object* self, const atom_list&) : patch_object(self) { make_ports(1, 0); }

    void receive(long, t_symbol* selector, long argc, const t_atom* argv) override {
        // The box is looked up on every message, so that a box freed first is not sent through.
        if (auto* box = patch_object_of(box_))
            box->send(index_, selector, argc, argv);
    }

    void attach(t_object* box, long index) {
        box_ = box;
        index_ = index;
    }

private:
    t_object* box_ = nullptr;
    long index_ = 0;
};

// p name: a patcher inside a box; its ports are the inlet and outlet boxes inside, given once.
class subpatcher final : public patch_object {
public:
    subpatcher(t_object* self, const atom_list&) : patch_object(self) {}

    void receive(long inlet, t_symbol* selector, long argc, const t_atom* argv) override {
        if (static_cast<std::size_t>(inlet) >= inlets_.size()) {
            post(level::error, "no inlet box inside takes what comes in at inlet " + std::to_string(inlet + 1));
            return;
        }
        if (auto* port = patch_object_of(inlets_[static_cast<std::size_t>(inlet)]))
            port->send(0, selector, argc, argv);
    }

    bool linked() const { return linked_; }

    void attach(const std::vector<t_object*>& inlets, long outlets) {
        inlets_ = inlets;
        make_ports(static_cast<long>(inlets.size()), outlets);
        linked_ = true;
    }

private:
    std::vector<t_object*> inlets_;
    bool linked_ = false;
};

// pcontrol: "load NAME" opens the patch file NAME as a further top-level patcher of the run (see
// maxplayer::session).
class pcontrol final : public patch_object {
public:
    pcontrol(t_object* self, const atom_list&) : patch_object(self) { make_ports(1, 0); }

    void receive(long, t_symbol* selector, long argc, const t_atom* argv) override {
        static t_symbol* const load_sym = gensym("load");
        if (selector != load_sym || argc != 1 || argv[0].type != ATOM_SYM || !argv[0].w.s) {
            refuse(*this, "\"load\" and the name of a patch file", selector, argc, argv);
            return;
        }
        // The patch opens from the main thread's queue, once the message that asked for it is
        // done: patches that load others as they load open one after another, never one inside
        // another's loading, and a load sent on the scheduler thread opens on the main thread.
        defer(self(), [](t_object* x, t_symbol*, long, const t_atom* name) {
            if (auto* box = dynamic_cast<pcontrol*>(patch_object_of(x)))
                if (const auto loaded = load_patch(name[0].w.s->name); const auto* report = why_not(loaded))
                    box->post(report->lvl, report->text);
        }, selector, argc, argv);
    }
};

}  // namespace

void define_subpatch_objects() {
    define({"p", "patcher"}, make<subpatcher>());
    define({"inlet"}, make<inlet_object>());
    define({"outlet"}, make<outlet_object>());
    define({"pcontrol"}, make<pcontrol>());
}

}  // namespace maxplayer::patch_objects

namespace maxplayer {

outcome<done> link_subpatcher(t_object* box, const std::vector<t_object*>& inlets, const std::vector<t_object*>& outlets) {
    using namespace patch_objects;
    if (!main_thread_call("link_subpatcher"))
        return "called off the main thread";
    auto* sub = dynamic_cast<subpatcher*>(patch_object_of(box));
    if (!sub)
        return "not a subpatcher box";
    if (sub->linked())
        return "the subpatcher box has its ports already";
    std::vector<outlet_object*> ports;
    for (t_object* o : outlets) {
        ports.push_back(dynamic_cast<outlet_object*>(patch_object_of(o)));
        if (!ports.back())
            return "an outlet of the subpatcher is not an outlet box";
    }
    for (t_object* i : inlets)
        if (!dynamic_cast<inlet_object*>(patch_object_of(i)))
            return "an inlet of the subpatcher is not an inlet box";
    sub->attach(inlets, static_cast<long>(outlets.size()));
    for (std::size_t n = 0; n < ports.size(); ++n)
        ports[n]->attach(box, static_cast<long>(n));
    return done{};
}

}  // namespace maxplayer
