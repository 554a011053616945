// buffer~s: named sample memory that any thread may make, change and free, the references that
// follow their names, and the edit brackets that keep a reader's view of them still.
#include "host_internal.h"

#include "handle_slab.h"

#include <algorithm>
#include <deque>

namespace maxhost {
namespace {

constexpr double sample_rate = 44100.0;

// Sample memory as it stood at one moment. The host never writes into a block it has published:
// every change builds a new one, so whoever still holds the old one reads it unchanged.
struct block {
    long channels = 0;
    long frames = 0;
    std::vector<float> samples;  // interleaved; at least one, so that 0 frames still have memory
};

// An open edit bracket: the block its thread saw when it opened.
struct pin {
    const void* thread;  // this_thread() of the thread that opened it
    std::shared_ptr<const block> held;
};

// Tells the calling thread from the others with no call into the thread library, which every
// bracket call would pay: each thread has its own copy of the token, at its own address.
const void* this_thread() {
    static thread_local const char token = 0;
    return &token;
}

// A buffer~ as the host holds it. Every member is guarded by the registry's lock.
struct buffer_record {
    t_symbol* name = nullptr;             // kept once freed, for its info
    std::shared_ptr<const block> current;  // NULL once freed
    std::vector<pin> brackets;             // innermost last
    bool forgotten = false;                // freed long ago: its slot goes when its last bracket closes
};

// A freed buffer~ answers as freed (its name, no samples) until this many more have been freed;
// then its slot is reused, so that memory stays flat, and its handle answers as freed without a name.
constexpr std::size_t freed_buffers_kept = 64;

struct ref_entry {
    t_object* ref = nullptr;
    t_object* owner = nullptr;  // NULL: nobody hears of changes through it
    t_symbol* name = nullptr;
    // The queued "buffer_modified" that later changes join, while it waits with nothing queued to
    // the owner after it; 0: none.
    std::uint64_t joinable_modified = 0;
    // The buffer~ that carries the name, kept as names come and go, so that buffer_ref_getobject,
    // which every bang of a reader calls, looks nothing up.
    t_buffer_obj* carrier = nullptr;
};

struct buffer_registry {
    std::mutex lock;
    // The live buffer~s and those freed lately: a t_buffer_obj* is a handle into it.
    detail::handle_slab<buffer_record> buffers;
    std::deque<t_buffer_obj*> freed;                        // still answering as freed, oldest first
    std::unordered_map<t_symbol*, t_buffer_obj*> by_name;  // live buffer~s only
    std::vector<ref_entry> refs;                           // live references, oldest first
    std::uint64_t notices_queued = 0;
    std::vector<std::string> viewed;
    std::vector<std::string> passed;
};

// Inlined, as record_of is: a bang makes several buffer calls, and each passes both.
[[gnu::always_inline]] inline buffer_registry& reg() {
    static auto* r = new buffer_registry;
    return *r;
}

// The lookups below are called with the lock held.

// The record of a buffer~ the host holds, or NULL.
[[gnu::always_inline]] inline buffer_record* record_of(const t_buffer_obj* b) { return reg().buffers.find(reinterpret_cast<std::uintptr_t>(b)); }

ref_entry* find_ref(const t_object* ref) {
    auto& refs = reg().refs;
    auto it = std::find_if(refs.begin(), refs.end(), [ref](const ref_entry& r) { return r.ref == ref; });
    return it == refs.end() ? nullptr : &*it;
}

t_buffer_obj* carrier_of(t_symbol* name) {
    auto it = reg().by_name.find(name);
    return it == reg().by_name.end() ? nullptr : it->second;
}

// Makes b the carrier of name (NULL: nobody carries it), for the name table and every reference.
void carry(t_symbol* name, t_buffer_obj* b) {
    if (b)
        reg().by_name[name] = b;
    else
        reg().by_name.erase(name);
    for (ref_entry& r : reg().refs)
        if (r.name == name)
            r.carrier = b;
}

// The calling thread's latest open bracket on b, or end().
std::vector<pin>::iterator latest_bracket(buffer_record* b) {
    const void* const here = this_thread();
    auto it = std::find_if(b->brackets.rbegin(), b->brackets.rend(), [here](const pin& p) { return p.thread == here; });
    return it == b->brackets.rend() ? b->brackets.end() : std::next(it).base();
}

// What the calling thread sees of b through bracket, its latest one on b or end(): that bracket's
// block, else the current one. Read in place, not copied: the caller holds the lock, and the
// bracket's pin or the record keeps it.
const block* seen_through(const buffer_record& b, std::vector<pin>::const_iterator bracket) {
    return bracket != b.brackets.end() ? bracket->held.get() : b.current.get();
}

// Hands a notification to the reference's owner, if both are still there; queued is the number of
// a queued notice, 0 for one given at once. [main-thread]
void tell(t_object* ref, t_symbol* name, t_symbol* msg, t_buffer_obj* sender, std::uint64_t queued = 0) {
    t_object* owner = nullptr;
    {
        std::lock_guard<std::mutex> guard(reg().lock);
        if (ref_entry* r = find_ref(ref)) {
            owner = r->owner;
            if (queued != 0 && r->joinable_modified == queued)
                r->joinable_modified = 0;  // it runs now: a later change is news again
        }
    }
    if (owner)
        detail::call_notify(owner, name, msg, sender, nullptr);
}

// The notifications one change owes, gathered under the lock. On the main thread they wait for
// deliver(), after the lock is let go, since an owner's notify may call back into the host.
// Elsewhere each is deferred at once, still under the lock, so that a reference freed meanwhile is
// either not found here or has its deferred call purged with it.
// Rationale: a queued "buffer_modified" that still waits, with nothing queued to the owner after
// it, takes in every later change. The owner reads the buffer~ as it is when the notice runs, so
// it learns all it would have from the rest; and a thread that changes a buffer~ in a loop while
// the main thread is busy cannot fill the main queue.
class notices {
public:
    void add(t_symbol* name, const char* what, t_buffer_obj* sender) {
        t_symbol* const msg = gensym(what);
        for (ref_entry& r : reg().refs) {
            if (r.name != name || !r.owner)
                continue;
            if (on_main_)
                now_.push_back({r.ref, name, msg, sender});
            else
                queue(r, name, msg, sender);
        }
    }

    void deliver() const {
        for (const notice& n : now_)
            tell(n.ref, n.name, n.msg, n.sender);
    }

private:
    struct notice {
        t_object* ref;
        t_symbol* name;
        t_symbol* msg;
        t_buffer_obj* sender;
    };

    static void queue(ref_entry& r, t_symbol* name, t_symbol* msg, t_buffer_obj* sender) {
        static t_symbol* const modified = gensym("buffer_modified");
        if (msg == modified && r.joinable_modified != 0)
            return;
        const std::uint64_t number = ++reg().notices_queued;
        r.joinable_modified = msg == modified ? number : 0;
        t_atom args[3] = {};
        args[0].type = ATOM_SYM;
        args[0].w.s = name;
        args[1].type = ATOM_OBJ;
        args[1].w.o = sender;
        args[2] = make_long(static_cast<t_atom_long>(number));
        defer(r.ref, [](t_object* x, t_symbol* m, long, const t_atom* argv) {
            tell(x, argv[0].w.s, m, static_cast<t_buffer_obj*>(argv[1].w.o), static_cast<std::uint64_t>(argv[2].w.l));
        }, msg, 3, args);
    }

    const bool on_main_ = detail::on_main_thread();
    std::vector<notice> now_;
};

// What a handle to a buffer~ forgotten long ago reads as: freed, with no name. Each thread has its
// own, so that the brackets a thread opens on such a handle still balance.
buffer_record& forgotten_here() {
    thread_local buffer_record record{gensym(""), nullptr, {}, true};
    return record;
}

std::string freed_text(const buffer_record& r) {
    return *r.name->name ? "buffer~ " + std::string(r.name->name) + " has been freed" : "the buffer~ has been freed";
}

// Runs use on b's record, under the lock; a breach when the host never made such a buffer~. A
// reader may hold a handle while other threads free any number of buffer~s; its slot may then be
// reused, and the handle reads as freed.
template <class Use>
bool with_buffer(const t_buffer_obj* b, const char* call, Use use) {
    bool known = false;
    {
        std::lock_guard<std::mutex> guard(reg().lock);
        if (buffer_record* r = record_of(b)) {
            use(*r);
            known = true;
        } else if (reg().buffers.released(reinterpret_cast<std::uintptr_t>(b))) {
            use(forgotten_here());
            known = true;
        }
    }
    return detail::require(known, call, "not a buffer~ made by the host");
}

// Runs use on the live reference, under the lock; a breach when ref is none.
template <class Use>
bool with_ref(const t_object* ref, const char* call, Use use) {
    bool live = false;
    {
        std::lock_guard<std::mutex> guard(reg().lock);
        if (ref_entry* r = find_ref(ref)) {
            use(*r);
            live = true;
        }
    }
    return detail::require(live, call, "not a live buffer reference");
}

// References are host objects, so that object_free releases them; no box makes one.
t_class* ref_class() {
    static t_class* const cls = detail::new_class("buffer_ref", nullptr, [](t_object* ref) {
        std::lock_guard<std::mutex> guard(reg().lock);
        std::erase_if(reg().refs, [ref](const ref_entry& r) { return r.ref == ref; });
    }, sizeof(t_object));
    return cls;
}

// ---- the C++ interface's checks: each gives the console line that refuses the change, or nothing

std::string name_error(const std::string& name) {  // locked
    if (name.empty())
        return "a buffer~ needs a name";
    if (carrier_of(gensym(name.c_str())))
        return "buffer~ " + name + " already exists";
    return {};
}

// The most samples one buffer~ holds (4 GiB of them), so that a mistyped size is refused with a
// reason instead of exhausting memory.
constexpr long max_samples = 1L << 30;

std::string size_error(const std::string& name, long channels, long frames) {
    if (channels < 1)
        return "buffer~ " + name + ": channels must be at least 1, not " + std::to_string(channels);
    if (frames < 0)
        return "buffer~ " + name + ": frames must be at least 0, not " + std::to_string(frames);
    // Checked by division, so that the product itself cannot overflow.
    if (frames > 0 && channels > max_samples / frames)
        return "buffer~ " + name + ": " + std::to_string(channels) + " channels x " + std::to_string(frames) +
               " frames is more than the " + std::to_string(max_samples) + " samples a buffer~ holds";
    return {};
}

std::string fit_error(const std::string& name, long channels, long frames, std::size_t samples) {
    if (samples == static_cast<std::size_t>(channels) * static_cast<std::size_t>(frames))
        return {};
    return "buffer~ " + name + ": " + std::to_string(samples) + " samples do not fill " + std::to_string(channels) +
           " channels x " + std::to_string(frames) + " frames";
}

// A block of channels x frames: the samples given, or all 0 when none are.
std::shared_ptr<const block> make_block(long channels, long frames, std::vector<float> samples) {
    // Built writable, so that what an edit bracket writes through its sample pointer lands in a
    // block that is not a const object; the host itself never writes into it again.
    auto made = std::make_shared<block>(block{channels, frames, std::move(samples)});
    made->samples.resize(std::max<std::size_t>(1, static_cast<std::size_t>(channels) * static_cast<std::size_t>(frames)));
    return made;
}

// Posts the change's refusal, or delivers what it owes; true when it was made.
bool finish(const std::string& error, const notices& sent) {
    if (!error.empty()) {
        detail::post_line(level::error, nullptr, error.c_str());
        return false;
    }
    sent.deliver();
    return true;
}

// Runs edit on a live b's record under the lock; edit returns its refusal or nothing.
template <class Edit>
bool change(t_buffer_obj* b, const char* call, Edit edit) {
    notices sent;
    std::string error;
    if (!with_buffer(b, call, [&](buffer_record& r) {
            error = r.current ? edit(r, sent) : freed_text(r);
        }))
        return false;
    return finish(error, sent);
}

// Lets go of the slot of a freed buffer~ once nothing reads through it. Locked.
void release_when_unread(t_buffer_obj* b, buffer_record& r) {
    if (r.forgotten && r.brackets.empty())
        reg().buffers.release(reinterpret_cast<std::uintptr_t>(b));
}

// The buffer~ loses its name and its block; brackets still open keep theirs. The oldest freed
// buffer~ past those kept is forgotten. Locked.
void unbind(t_buffer_obj* b, buffer_record& r, notices& sent) {
    carry(r.name, nullptr);
    r.current.reset();
    sent.add(r.name, "globalsymbol_unbinding", b);
    reg().freed.push_back(b);
    if (reg().freed.size() > freed_buffers_kept) {
        t_buffer_obj* oldest = reg().freed.front();
        reg().freed.pop_front();
        buffer_record* forgotten = record_of(oldest);
        forgotten->forgotten = true;
        release_when_unread(oldest, *forgotten);
    }
}

// Frame or channel count as the calling thread sees it; 0 once freed.
t_atom_long count_of(t_buffer_obj* b, detail::api_call call, long block::*count) {
    t_atom_long n = 0;
    if (detail::enter(call))
        with_buffer(b, detail::name_of(call), [&](buffer_record& r) {
            const block* seen = seen_through(r, latest_bracket(&r));
            n = seen ? seen->*count : 0;
        });
    return n;
}

}  // namespace

t_buffer_obj* buffer_new(const std::string& name, long channels, long frames, std::vector<float> samples) {
    notices sent;
    t_buffer_obj* made = nullptr;
    std::string error;
    {
        std::lock_guard<std::mutex> guard(reg().lock);
        error = name_error(name);
        if (error.empty())
            error = size_error(name, channels, frames);
        if (error.empty() && !samples.empty())
            error = fit_error(name, channels, frames, samples.size());
        const auto handle = error.empty() ? reg().buffers.make() : 0;
        if (error.empty() && !handle)
            error = "buffer~ " + name + ": no room for another buffer~";
        if (handle) {
            made = reinterpret_cast<t_buffer_obj*>(handle);
            buffer_record& r = *record_of(made);
            r.name = gensym(name.c_str());
            r.current = make_block(channels, frames, std::move(samples));
            carry(r.name, made);
            sent.add(r.name, "globalsymbol_binding", made);
        }
    }
    return finish(error, sent) ? made : nullptr;
}

bool buffer_rename(t_buffer_obj* b, const std::string& name) {
    return change(b, "buffer_rename", [&](buffer_record& r, notices& sent) -> std::string {
        if (std::string error = name_error(name); !error.empty())
            return error;
        t_symbol* const old = r.name;
        carry(old, nullptr);
        r.name = gensym(name.c_str());
        carry(r.name, b);
        sent.add(old, "globalsymbol_unbinding", b);
        sent.add(r.name, "globalsymbol_binding", b);
        return {};
    });
}

bool buffer_resize(t_buffer_obj* b, long channels, long frames, std::vector<float> samples) {
    return change(b, "buffer_resize", [&](buffer_record& r, notices& sent) -> std::string {
        if (std::string error = size_error(r.name->name, channels, frames); !error.empty())
            return error;
        if (!samples.empty())
            if (std::string error = fit_error(r.name->name, channels, frames, samples.size()); !error.empty())
                return error;
        r.current = make_block(channels, frames, std::move(samples));
        sent.add(r.name, "buffer_modified", b);
        return {};
    });
}

bool buffer_write(t_buffer_obj* b, std::vector<float> samples) {
    return change(b, "buffer_write", [&](buffer_record& r, notices& sent) -> std::string {
        const long channels = r.current->channels;
        const long frames = r.current->frames;
        if (std::string error = fit_error(r.name->name, channels, frames, samples.size()); !error.empty())
            return error;
        r.current = make_block(channels, frames, std::move(samples));
        sent.add(r.name, "buffer_modified", b);
        return {};
    });
}

void buffer_free(t_buffer_obj* b) {
    change(b, "buffer_free", [&](buffer_record& r, notices& sent) -> std::string {
        unbind(b, r, sent);
        return {};
    });
}

void free_all_buffers() {
    notices sent;
    {
        std::lock_guard<std::mutex> guard(reg().lock);
        std::vector<t_buffer_obj*> live;
        reg().buffers.for_each([&live](std::uintptr_t handle, const buffer_record& r) {
            if (r.current)
                live.push_back(reinterpret_cast<t_buffer_obj*>(handle));
        });
        for (t_buffer_obj* b : live)
            unbind(b, *record_of(b), sent);
    }
    sent.deliver();
}

std::vector<std::string> viewed_buffers() {
    std::lock_guard<std::mutex> guard(reg().lock);
    return reg().viewed;
}

std::vector<std::string> passed_notifications() {
    std::lock_guard<std::mutex> guard(reg().lock);
    return reg().passed;
}

void clear_buffer_records() {
    std::lock_guard<std::mutex> guard(reg().lock);
    reg().viewed.clear();
    reg().passed.clear();
}

std::size_t open_edit_brackets() {
    std::lock_guard<std::mutex> guard(reg().lock);
    std::size_t open = 0;
    reg().buffers.for_each([&open](std::uintptr_t, const buffer_record& r) { open += r.brackets.size(); });
    return open;
}

namespace detail {

std::size_t buffer_slots() {
    std::lock_guard<std::mutex> guard(reg().lock);
    return reg().buffers.slots();
}

std::size_t buffer_ref_count() {
    std::lock_guard<std::mutex> guard(reg().lock);
    return reg().refs.size();
}

}  // namespace detail
}  // namespace maxhost

using namespace maxhost;

extern "C" {

t_buffer_ref* buffer_ref_new(t_object* x, t_symbol* name) {
    if (!detail::enter(detail::api_call::buffer_ref_new) ||
        !detail::require(x == nullptr || detail::object_is_live(x), "buffer_ref_new", "owner is not a live object") ||
        !detail::require(name != nullptr, "buffer_ref_new", "no name to follow"))
        return nullptr;
    t_object* ref = object_alloc(ref_class());
    std::lock_guard<std::mutex> guard(reg().lock);
    reg().refs.push_back({ref, x, name, 0, carrier_of(name)});
    return ref;
}

void buffer_ref_set(t_buffer_ref* ref, t_symbol* name) {
    if (detail::enter(detail::api_call::buffer_ref_set) &&
        detail::require(name != nullptr, "buffer_ref_set", "no name to follow"))
        with_ref(ref, "buffer_ref_set", [name](ref_entry& r) {
            r.name = name;
            r.carrier = carrier_of(name);
            r.joinable_modified = 0;  // the notice that waits is about the old name
        });
}

t_buffer_obj* buffer_ref_getobject(t_buffer_ref* ref) {
    t_buffer_obj* found = nullptr;
    if (detail::enter(detail::api_call::buffer_ref_getobject))
        with_ref(ref, "buffer_ref_getobject", [&found](const ref_entry& r) { found = r.carrier; });
    return found;
}

t_max_err buffer_ref_notify(t_buffer_ref* ref, t_symbol*, t_symbol* msg, void*, void*) {
    const bool passed = detail::enter(detail::api_call::buffer_ref_notify) &&
                        with_ref(ref, "buffer_ref_notify", [msg](const ref_entry&) {
                            reg().passed.push_back(msg ? msg->name : "");
                        });
    return passed ? MAX_ERR_NONE : MAX_ERR_GENERIC;
}

void buffer_edit_begin(t_buffer_obj* b) {
    if (detail::enter(detail::api_call::buffer_edit_begin))
        with_buffer(b, "buffer_edit_begin",
                    [](buffer_record& r) { r.brackets.push_back({this_thread(), r.current}); });
}

void buffer_edit_end(t_buffer_obj* b, long valid) {
    if (!detail::enter(detail::api_call::buffer_edit_end))
        return;
    notices sent;
    bool open = false;
    const bool known = with_buffer(b, "buffer_edit_end", [&](buffer_record& r) {
        if (auto it = latest_bracket(&r); it != r.brackets.end()) {
            open = true;
            r.brackets.erase(it);
            if (!valid && r.current)
                sent.add(r.name, "buffer_modified", b);
            release_when_unread(b, r);
        }
    });
    if (known && detail::require(open, "buffer_edit_end", "buffer_edit_end without an open edit bracket"))
        sent.deliver();
}

t_max_err buffer_getinfo(t_buffer_obj* b, t_buffer_info* info) {
    if (info)
        *info = {};
    bool bracketed = false;
    if (!detail::enter(detail::api_call::buffer_getinfo) ||
        !detail::require(info != nullptr, "buffer_getinfo", "no info to fill") ||
        !with_buffer(b, "buffer_getinfo", [&](buffer_record& r) {
            const auto bracket = latest_bracket(&r);
            bracketed = bracket != r.brackets.end();
            info->name = r.name;
            info->sample_rate = sample_rate;
            if (const block* seen = seen_through(r, bracket)) {
                info->frames = seen->frames;
                info->channels = seen->channels;
                info->size = seen->frames * seen->channels;
                // The bracket's pin keeps this memory alive until buffer_edit_end.
                if (bracketed)
                    info->samples = const_cast<float*>(seen->samples.data());
            }
        }))
        return MAX_ERR_GENERIC;
    return detail::require(bracketed, "buffer_getinfo", "sample memory read outside an edit bracket") ? MAX_ERR_NONE
                                                                                                         : MAX_ERR_GENERIC;
}

t_atom_long buffer_getframecount(t_buffer_obj* b) { return count_of(b, detail::api_call::buffer_getframecount, &block::frames); }

t_atom_long buffer_getchannelcount(t_buffer_obj* b) { return count_of(b, detail::api_call::buffer_getchannelcount, &block::channels); }

t_max_err buffer_view(t_buffer_obj* b) {
    const bool viewed = detail::enter(detail::api_call::buffer_view) &&
                        with_buffer(b, "buffer_view", [](const buffer_record& r) { reg().viewed.push_back(r.name->name); });
    return viewed ? MAX_ERR_NONE : MAX_ERR_GENERIC;
}

}  // extern "C"
