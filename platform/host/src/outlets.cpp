// Outlets and where their sends go.
#include "host_internal.h"
#include "standin/atoms.h"
#include "standin/objects.h"
#include "standin/outlets.h"

#include "handle_slab.h"
#include "message_rules.h"

namespace standin {
namespace {

// Where an outlet's sends go.
struct connection {
    // deliver tests these in the order target, recorder, sink and uses the first that is set, so
    // whoever adds a connection fills one and leaves those before it null.
    t_object* target = nullptr;  // an object's inlet, or
    long inlet = 0;
    std::shared_ptr<capture> recorder;  // a capture, or
    raw_sink sink;                      // a raw callback
};

struct outlet_record {
    std::vector<connection> connections;
};

// Every outlet, live or freed: a t_outlet* is a handle into it, so that a send through the outlet
// of a freed object is caught, not followed. Made and released on the main thread only.
[[gnu::always_inline]] inline detail::handle_slab<outlet_record>& outlets() {
    // Allocated once and never deleted, so handles can still be looked up while other static
    // objects are being destroyed at exit.
    static auto* slab = new detail::handle_slab<outlet_record>;
    return *slab;
}

// The pointer's value is the handle itself and is never dereferenced; a null result means that no
// live outlet has it.
[[gnu::always_inline]] inline outlet_record* outlet_record_of(const t_outlet* o) {
    return outlets().find(reinterpret_cast<std::uintptr_t>(o));
}

// The outlet's record when a send through it may go ahead. Inlined, as deliver is, so that each
// send's thread rule is the constant of its call and a send makes no call of the host's own.
[[gnu::always_inline]] inline outlet_record* send_allowed(const t_outlet* o, detail::api_call call) {
    // The gate comes first: a call it refuses returns before the slab is looked at.
    if (!detail::enter(call))
        return nullptr;
    outlet_record* record = outlet_record_of(o);
    // The result of require can be ignored here, because the null record returned below already
    // stops the caller.
    detail::require(record != nullptr, detail::name_of(call), "not a live outlet");
    return record;
}

// Out of the way of every send that keeps the limit.
[[gnu::cold]] bool negative_count(short argc, const char* call) {
    return detail::breach(call, maxapi::negative_count_text(argc));
}

// The count is judged before the pointer, so a call breaks one rule at a time: argc -1 is reported
// as a negative count whatever argv is, argc 2 with null argv as missing atoms, and argc 0 with
// null argv passes.
bool list_allowed(short argc, const t_atom* argv, const char* call) {
    return (argc >= 0 || negative_count(argc, call)) && detail::require(argc == 0 || argv != nullptr, call, "atoms missing");
}

// Runs on the sender's thread and serves connections in the order they were made. With argc 0 a
// null argv is fine: the atom range is then empty.
[[gnu::always_inline]] inline void deliver(const outlet_record& o, t_symbol* selector, long argc, const t_atom* argv) {
    for (const auto& c : o.connections) {
        if (c.target)
            detail::dispatch(c.target, selector, argc, argv, c.inlet);
        else if (c.recorder)
            c.recorder->record(message{selector->name, atom_list(argv, argv + argc), current_thread_role()});
        else
            c.sink(selector, argc, argv);
    }
}

// Null when the object, the index or the outlet's handle does not hold up, so callers test the
// result before adding a connection. Indexes follow record->outlets, where the outlet made last is
// number 0.
outlet_record* outlet_at(t_object* from, long index, const char* call) {
    auto* record = detail::record_of(from);
    if (!detail::require(record != nullptr, call, "not a live object") ||
        !detail::require(index >= 0 && static_cast<std::size_t>(index) < record->outlets.size(), call,
                         [index] { return "no outlet " + std::to_string(index); }))
        return nullptr;
    return outlet_record_of(record->outlets[static_cast<std::size_t>(index)]);
}

}  // namespace

std::string message::text() const {
    if (atoms.empty())
        return selector;
    // The space is added only when atoms follow, so a bare selector "bang" gives "bang" with
    // nothing after it.
    return selector + " " + atoms_text(atoms);
}

void capture::record(message m) {
    std::lock_guard<std::mutex> guard(lock_);
    messages_.push_back(std::move(m));
}

std::vector<message> capture::messages() const {
    std::lock_guard<std::mutex> guard(lock_);
    // The copy is made while the guard is held, so the caller can walk it while further sends are
    // recorded.
    return messages_;
}

std::vector<std::string> capture::texts() const {
    std::vector<std::string> out;
    // Works on the copy from messages() and takes no lock of its own; holding lock_ here would
    // deadlock, as std::mutex cannot be locked twice by one thread.
    for (const auto& m : messages())
        out.push_back(m.text());
    return out;
}

void capture::clear() {
    std::lock_guard<std::mutex> guard(lock_);
    messages_.clear();
}

void connect(t_object* from, long outlet, t_object* to, long inlet) {
    // Each check runs only if the one before it held. An object with 2 inlets accepts inlet 0 or
    // 1.
    if (!detail::enter("connect", detail::thread_rule::main) ||
        !detail::require(detail::object_is_live(to), "connect", "target is not a live object") ||
        !detail::require(inlet >= 0 && static_cast<std::size_t>(inlet) < inlet_count(to), "connect",
                         [inlet] { return "no inlet " + std::to_string(inlet); }))
        return;
    if (auto* o = outlet_at(from, outlet, "connect"))
        o->connections.push_back(connection{to, inlet, nullptr, {}});
}

std::shared_ptr<capture> capture_outlet(t_object* from, long outlet) {
    // Made before any check, so the caller gets a usable capture even when the connection is
    // refused; that one simply stays empty. Once connected, the caller and the connection share
    // ownership.
    auto recorder = std::make_shared<capture>();
    if (!detail::enter("capture_outlet", detail::thread_rule::main))
        return recorder;
    if (auto* o = outlet_at(from, outlet, "capture_outlet"))
        o->connections.push_back(connection{nullptr, 0, recorder, {}});
    return recorder;
}

void connect_raw(t_object* from, long outlet, raw_sink sink) {
    if (!detail::enter("connect_raw", detail::thread_rule::main))
        return;
    if (auto* o = outlet_at(from, outlet, "connect_raw"))
        o->connections.push_back(connection{nullptr, 0, nullptr, std::move(sink)});
}

std::size_t outlet_count(t_object* box) {
    auto* record = detail::record_of(box);
    return record ? record->outlets.size() : 0;
}

std::size_t inlet_count(t_object* box) {
    auto* record = detail::record_of(box);
    // A dead object counts as having no inlets, so no inlet number can be valid for it.
    return record ? static_cast<std::size_t>(record->inlets) : 0;
}

namespace detail {

void release_outlets(object_record& record) {
    for (t_outlet* o : record.outlets)
        outlets().release(reinterpret_cast<std::uintptr_t>(o));
    // Emptied so that a second call finds no handles to release again.
    record.outlets.clear();
}

std::size_t outlet_slots() { return outlets().slots(); }

}  // namespace detail
}  // namespace standin

using namespace standin;

extern "C" {

t_outlet* outlet_new(t_object* x, const char* type) {
    if (!detail::enter(detail::api_call::outlet_new))
        return nullptr;
    auto* record = detail::record_of(x);
    if (!detail::require(record != nullptr, "outlet_new", "not a live object"))
        return nullptr;
    (void)type;  // outlets of this host carry any message
    const auto made = outlets().make();
    // Handle 0 stands for failure, which keeps a null t_outlet* from ever naming a live outlet.
    if (!detail::require(made != 0, "outlet_new", "no room for another outlet"))
        return nullptr;
    auto* o = reinterpret_cast<t_outlet*>(made);
    // Each new outlet goes to the front: making A and then B leaves B as outlet 0 and A as outlet
    // 1, so outlets are created from right to left.
    record->outlets.insert(record->outlets.begin(), o);
    return o;
}

void outlet_int(t_outlet* o, t_atom_long value) {
    outlet_record* record = send_allowed(o, detail::api_call::outlet_int);
    if (!record)
        return;
    static t_symbol* const int_sym = gensym("int");
    const t_atom a = make_long(value);
    deliver(*record, int_sym, 1, &a);
}

void outlet_list(t_outlet* o, t_symbol* selector, short argc, const t_atom* argv) {
    // Set before the checks because the selector is compared with it. Comparing pointers is
    // enough, as gensym returns the same symbol for the same name.
    static t_symbol* const list_sym = gensym("list");
    outlet_record* record = send_allowed(o, detail::api_call::outlet_list);
    if (!record || !list_allowed(argc, argv, "outlet_list") ||
        !detail::require(selector == nullptr || selector == list_sym, "outlet_list", "selector other than \"list\""))
        return;
    // Sends list_sym and not the argument, which may be null.
    deliver(*record, list_sym, argc, argv);
}

void outlet_anything(t_outlet* o, t_symbol* selector, short argc, const t_atom* argv) {
    outlet_record* record = send_allowed(o, detail::api_call::outlet_anything);
    if (!record || !list_allowed(argc, argv, "outlet_anything") ||
        !detail::require(selector != nullptr, "outlet_anything", "no selector"))
        return;
    deliver(*record, selector, argc, argv);
}

}  // extern "C"
