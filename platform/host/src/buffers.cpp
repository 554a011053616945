// buffer~s: named sample memory that any thread may make, change and free, the references that
// follow their names, and the edit brackets that keep a reader's view of them still.
#include "host_internal.h"
#include "standin/atoms.h"
#include "standin/buffers.h"

#include "handle_slab.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>

namespace standin {
namespace {

constexpr double sample_rate = 44100.0;

// Sample memory as it stood at one moment. The host never writes into a block it has published:
// every change builds a new one, so whoever still holds the old one reads it unchanged.
struct block {
    long channels = 0;
    long frames = 0;
    std::vector<float> samples;  // interleaved; at least one, so that 0 frames still have memory
};

// The edit brackets open on a buffer~ and whether it is forgotten, in one word: twice the
// brackets, plus one once forgotten. A bracket closes without the lock while another thread may
// forget the buffer~ under it; each is one read-modify-write of the word, so of the closing of the
// last bracket and the forgetting, the later sees the earlier, and its thread lets the slot go.
class bracket_count {
public:
    bracket_count() = default;
    // A slot is reused by assigning it a fresh record; no bracket is open on either then.
    bracket_count& operator=(const bracket_count& fresh) {
        word_.store(fresh.word_.load());
        return *this;
    }

    void open() { word_.fetch_add(2); }
    // True when this closed the last bracket on a forgotten buffer~: its slot may go, and this
    // thread must take the lock to let it go. Otherwise the record is not this thread's to touch.
    bool close() { return word_.fetch_sub(2) == 3; }
    void forget() { word_.fetch_or(1); }
    bool forgotten_and_unread() const { return word_.load() == 1; }
    std::size_t open_count() const { return static_cast<std::size_t>(word_.load() / 2); }

private:
    std::atomic<std::uint64_t> word_{0};
};

// A buffer~ as the host holds it. Every member is guarded by the registry's lock but brackets,
// which a bracket's thread closes without it; while one is counted there, the record stays.
struct buffer_record {
    t_symbol* name = nullptr;             // kept once freed, for its info
    std::shared_ptr<const block> current;  // NULL once freed
    bracket_count brackets;
};

// A freed buffer~ answers as freed (its name, no samples) until this many more have been freed;
// then its slot is reused, so that memory stays flat, and its handle answers as freed without a name.
constexpr std::size_t freed_buffers_kept = 64;

// What changes made off the main thread owe a reference's owner while one notice waits in the main
// queue to tell it: folded into where the name ends up, so that the queue holds one notice per
// reference whatever another thread does. The owner hears, in order: "buffer_modified" when the
// buffer~ it knew changed before the name moved; "globalsymbol_unbinding" of that buffer~ when the
// name moved at all; and of the last buffer~ that took the name since, "globalsymbol_binding",
// "buffer_modified" when it changed since, and "globalsymbol_unbinding" when it let the name go
// again. What happened to the buffer~s between is left out.
struct folded_notices {
    std::uint64_t waiting = 0;             // the number of the notice that waits; 0: none
    t_symbol* name = nullptr;              // the name they are about
    t_buffer_obj* from = nullptr;          // the carrier the owner knows of
    bool from_modified = false;
    bool moved = false;
    t_buffer_obj* last_bound = nullptr;    // the last buffer~ that took the name since, if any
    bool last_modified = false;            // it changed since it took the name
    bool bound_at_end = false;

    void fold(const char* what, t_buffer_obj* sender) {
        if (std::strcmp(what, BUFFER_NOTIFY_MODIFIED) == 0) {
            (moved ? last_modified : from_modified) = true;
        } else {
            moved = true;
            bound_at_end = std::strcmp(what, BUFFER_NOTIFY_BINDING) == 0;
            if (bound_at_end) {
                last_bound = sender;
                last_modified = false;
            }
        }
    }

    // The notifications the owner is told, in order.
    std::vector<std::pair<const char*, t_buffer_obj*>> told() const {
        std::vector<std::pair<const char*, t_buffer_obj*>> out;
        if (from_modified)
            out.emplace_back(BUFFER_NOTIFY_MODIFIED, from);
        if (!moved)
            return out;
        if (from)
            out.emplace_back(BUFFER_NOTIFY_UNBINDING, from);
        if (last_bound) {
            out.emplace_back(BUFFER_NOTIFY_BINDING, last_bound);
            if (last_modified)
                out.emplace_back(BUFFER_NOTIFY_MODIFIED, last_bound);
            if (!bound_at_end)
                out.emplace_back(BUFFER_NOTIFY_UNBINDING, last_bound);
        }
        return out;
    }
};

struct ref_entry {
    t_object* ref = nullptr;
    t_object* owner = nullptr;  // NULL: nobody hears of changes through it
    t_symbol* name = nullptr;
    folded_notices folded;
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
    // Notices still waiting that are about a name their reference no longer follows, by number,
    // each with its reference: one more for each buffer_ref_set made while a notice waits.
    std::unordered_map<std::uint64_t, std::pair<t_object*, folded_notices>> detached;
    std::vector<std::string> viewed;
    std::vector<std::string> passed;
    std::vector<std::shared_ptr<const block>> abandoned;  // pinned by brackets their threads left open
    // Counts, written under the lock, of what the answers a thread keeps may have seen change:
    // where names lead and which references live, and what buffer~s are called.
    std::atomic<std::uint64_t> ref_changes{0};
    std::atomic<std::uint64_t> renames{0};
};

// Inlined, as record_of is: a bang makes several buffer calls, and each passes both.
[[gnu::always_inline]] inline buffer_registry& reg() {
    static auto* r = new buffer_registry;
    return *r;
}

// Rationale: a bang asks for its reference's buffer~, opens a bracket, asks for the info and the
// counts through it and closes it. The calling thread keeps the answer of its latest reference
// lookup, which holds while nothing it depends on has changed (the counts above tell), and its
// open brackets, each with what the info, the counts and the closing need, so that a bang takes
// the lock once, to open its bracket.
struct ref_answer {
    const t_object* ref = nullptr;
    t_buffer_obj* carrier = nullptr;
    std::uint64_t as_of = 0;  // ref_changes when it was given
};
thread_local ref_answer last_ref_answer;

// An edit bracket open on the calling thread: its buffer~, the block it pins, the name the buffer~
// had when renames stood at as_of, and the count it is one of, whose record stays while it is.
struct open_bracket {
    const t_buffer_obj* b;
    std::shared_ptr<const block> held;  // NULL: opened on a freed buffer~
    t_symbol* name;
    std::uint64_t as_of;
    bracket_count* count;
};

// The calling thread's open brackets, innermost last. A thread that ends with brackets open
// leaves their blocks to the registry: they stay counted, so the memory they show stays too.
struct brackets_here {
    std::vector<open_bracket> open;
    ~brackets_here();
};
thread_local brackets_here open_here;

// The calling thread's latest open bracket on b, or NULL.
open_bracket* latest_here(const t_buffer_obj* b) {
    auto& open = open_here.open;
    auto it = std::find_if(open.rbegin(), open.rend(), [b](const open_bracket& o) { return o.b == b; });
    return it == open.rend() ? nullptr : &*it;
}

brackets_here::~brackets_here() {
    if (open.empty())
        return;
    std::lock_guard<std::mutex> guard(reg().lock);
    for (open_bracket& o : open)
        reg().abandoned.push_back(std::move(o.held));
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
    reg().ref_changes.fetch_add(1, std::memory_order_release);
    if (b)
        reg().by_name[name] = b;
    else
        reg().by_name.erase(name);
    for (ref_entry& r : reg().refs)
        if (r.name == name)
            r.carrier = b;
}

// Hands a notification to the reference's owner, if both are still there. [main-thread]
void tell(t_object* ref, t_symbol* name, t_symbol* msg, t_buffer_obj* sender) {
    t_object* owner = nullptr;
    {
        std::lock_guard<std::mutex> guard(reg().lock);
        if (ref_entry* r = find_ref(ref))
            owner = r->owner;
    }
    if (owner)
        detail::call_notify(owner, name, msg, sender, nullptr);
}

// Tells the owner what the waiting notice numbered queued folded, and lets later changes start a
// notice of their own. [main-thread]
void tell_folded(t_object* ref, std::uint64_t queued) {
    folded_notices folded;
    {
        std::lock_guard<std::mutex> guard(reg().lock);
        if (auto it = reg().detached.find(queued); it != reg().detached.end()) {
            folded = it->second.second;
            reg().detached.erase(it);
        } else if (ref_entry* r = find_ref(ref); r && r->folded.waiting == queued) {
            folded = r->folded;
            r->folded = {};
        } else {
            return;
        }
    }
    for (const auto& [what, sender] : folded.told())
        tell(ref, folded.name, gensym(what), sender);
}

// The notifications one change owes, gathered under the lock. On the main thread they wait for
// deliver(), after the lock is let go, since an owner's notify may call back into the host.
// Elsewhere each folds into the one notice that waits for its reference, queued at once, still
// under the lock, so that a reference freed meanwhile is either not found here or has its
// deferred call purged with it; a change on the main thread folds into it too while it waits, so
// that the owner hears of the changes in the order they were made.
// Rationale: the owner reads the buffer~ as it is when the notice runs, so it learns all it needs
// from where the name ended up; and a thread that changes, renames, frees and makes buffer~s in a
// loop while the main thread is busy cannot fill the main queue.
class notices {
public:
    void add(t_symbol* name, const char* what, t_buffer_obj* sender) {
        for (ref_entry& r : reg().refs) {
            if (r.name != name || !r.owner)
                continue;
            if (on_main_ && r.folded.waiting == 0)
                now_.push_back({r.ref, name, gensym(what), sender});
            else
                fold(r, what, sender);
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

    static void fold(ref_entry& r, const char* what, t_buffer_obj* sender) {
        if (r.folded.waiting == 0) {
            r.folded.waiting = ++reg().notices_queued;
            r.folded.name = r.name;
            // Before a binding the name was free; before any other change sender carried it.
            r.folded.from = std::strcmp(what, BUFFER_NOTIFY_BINDING) == 0 ? nullptr : sender;
            r.folded.bound_at_end = r.folded.from != nullptr;
            const t_atom number = make_long(static_cast<t_atom_long>(r.folded.waiting));
            defer(r.ref, [](t_object* x, t_symbol*, long, const t_atom* argv) {
                tell_folded(x, static_cast<std::uint64_t>(argv[0].w.l));
            }, nullptr, 1, &number);
        }
        r.folded.fold(what, sender);
    }

    const bool on_main_ = detail::on_main_thread();
    std::vector<notice> now_;
};

// What a handle to a buffer~ forgotten long ago reads as: freed, with no name. Each thread has its
// own, so that the brackets a thread opens on such a handle still balance; it has no slot to let go.
buffer_record& forgotten_here() {
    thread_local buffer_record record{gensym(""), nullptr, {}};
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
        reg().ref_changes.fetch_add(1, std::memory_order_release);
        std::erase_if(reg().refs, [ref](const ref_entry& r) { return r.ref == ref; });
        std::erase_if(reg().detached, [ref](const auto& waiting) { return waiting.second.first == ref; });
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

// Lets go of the slot of a forgotten buffer~ once no bracket reads through it. Locked.
void release_when_unread(t_buffer_obj* b, const buffer_record& r) {
    if (r.brackets.forgotten_and_unread())
        reg().buffers.release(reinterpret_cast<std::uintptr_t>(b));
}

// The buffer~ loses its name and its block; brackets still open keep theirs. The oldest freed
// buffer~ past those kept is forgotten. Locked.
void unbind(t_buffer_obj* b, buffer_record& r, notices& sent) {
    carry(r.name, nullptr);
    r.current.reset();
    sent.add(r.name, BUFFER_NOTIFY_UNBINDING, b);
    reg().freed.push_back(b);
    if (reg().freed.size() > freed_buffers_kept) {
        t_buffer_obj* oldest = reg().freed.front();
        reg().freed.pop_front();
        buffer_record* forgotten = record_of(oldest);
        forgotten->brackets.forget();
        release_when_unread(oldest, *forgotten);
    }
}

// What buffer_getinfo tells of a buffer~ called name that shows seen (NULL: freed); the sample
// memory only through a bracket, whose pin keeps it alive until buffer_edit_end.
void fill_info(t_buffer_info& info, t_symbol* name, const block* seen, bool bracketed) {
    info.name = name;
    info.sample_rate = sample_rate;
    if (!seen)
        return;
    info.frames = seen->frames;
    info.channels = seen->channels;
    info.size = seen->frames * seen->channels;
    if (bracketed)
        info.samples = const_cast<float*>(seen->samples.data());
}

// Frame or channel count as the calling thread sees it; 0 once freed.
t_atom_long count_of(t_buffer_obj* b, detail::api_call call, long block::*count) {
    t_atom_long n = 0;
    if (!detail::enter(call))
        return n;
    if (const open_bracket* open = latest_here(b))
        return open->held ? open->held.get()->*count : 0;
    with_buffer(b, detail::name_of(call), [&](const buffer_record& r) { n = r.current ? r.current.get()->*count : 0; });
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
            sent.add(r.name, BUFFER_NOTIFY_BINDING, made);
        }
    }
    return finish(error, sent) ? made : nullptr;
}

bool buffer_rename(t_buffer_obj* b, const std::string& name) {
    return change(b, "buffer_rename", [&](buffer_record& r, notices& sent) -> std::string {
        if (std::string error = name_error(name); !error.empty())
            return error;
        t_symbol* const old = r.name;
        reg().renames.fetch_add(1, std::memory_order_release);
        carry(old, nullptr);
        r.name = gensym(name.c_str());
        carry(r.name, b);
        sent.add(old, BUFFER_NOTIFY_UNBINDING, b);
        sent.add(r.name, BUFFER_NOTIFY_BINDING, b);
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
        sent.add(r.name, BUFFER_NOTIFY_MODIFIED, b);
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
        sent.add(r.name, BUFFER_NOTIFY_MODIFIED, b);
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
    reg().buffers.for_each([&open](std::uintptr_t, const buffer_record& r) { open += r.brackets.open_count(); });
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
}  // namespace standin

using namespace standin;

extern "C" {

t_buffer_ref* buffer_ref_new(t_object* x, t_symbol* name) {
    if (!detail::enter(detail::api_call::buffer_ref_new) ||
        !detail::require(x == nullptr || detail::object_is_live(x), "buffer_ref_new", "owner is not a live object") ||
        !detail::require(name != nullptr, "buffer_ref_new", "no name to follow"))
        return nullptr;
    t_object* ref = object_alloc(ref_class());
    std::lock_guard<std::mutex> guard(reg().lock);
    reg().ref_changes.fetch_add(1, std::memory_order_release);
    reg().refs.push_back({ref, x, name, {}, carrier_of(name)});
    return ref;
}

void buffer_ref_set(t_buffer_ref* ref, t_symbol* name) {
    if (detail::enter(detail::api_call::buffer_ref_set) &&
        detail::require(name != nullptr, "buffer_ref_set", "no name to follow"))
        with_ref(ref, "buffer_ref_set", [name](ref_entry& r) {
            reg().ref_changes.fetch_add(1, std::memory_order_release);
            r.name = name;
            r.carrier = carrier_of(name);
            // The notice that waits is about the old name: it is told as it is, and changes to
            // the new name start a notice of their own.
            if (r.folded.waiting != 0) {
                reg().detached.emplace(r.folded.waiting, std::make_pair(r.ref, r.folded));
                r.folded = {};
            }
        });
}

t_buffer_obj* buffer_ref_getobject(t_buffer_ref* ref) {
    if (!detail::enter(detail::api_call::buffer_ref_getobject))
        return nullptr;
    ref_answer& kept = last_ref_answer;
    if (ref && kept.ref == ref && kept.as_of == reg().ref_changes.load(std::memory_order_acquire))
        return kept.carrier;
    t_buffer_obj* found = nullptr;
    std::uint64_t as_of = 0;
    if (with_ref(ref, "buffer_ref_getobject", [&](const ref_entry& r) {
            found = r.carrier;
            as_of = reg().ref_changes.load(std::memory_order_relaxed);
        }))
        kept = {ref, found, as_of};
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
        with_buffer(b, "buffer_edit_begin", [b](buffer_record& r) {
            open_here.open.push_back({b, r.current, r.name, reg().renames.load(std::memory_order_relaxed), &r.brackets});
            r.brackets.open();
        });
}

void buffer_edit_end(t_buffer_obj* b, long valid) {
    if (!detail::enter(detail::api_call::buffer_edit_end))
        return;
    open_bracket* const latest = latest_here(b);
    if (!latest) {
        // The lock only to tell a handle the host never made from one this thread has no bracket on.
        if (with_buffer(b, "buffer_edit_end", [](const buffer_record&) {}))
            detail::require(false, "buffer_edit_end", "buffer_edit_end without an open edit bracket");
        return;
    }
    const open_bracket closed = std::move(*latest);
    auto& open = open_here.open;
    open.erase(open.begin() + (latest - open.data()));
    // A bracket closes without the lock; only a change to tell or a slot to let go needs it.
    const bool last_on_forgotten = closed.count->close();
    if (valid && !last_on_forgotten)
        return;
    notices sent;
    with_buffer(b, "buffer_edit_end", [&](const buffer_record& r) {
        if (!valid && r.current)
            sent.add(r.name, BUFFER_NOTIFY_MODIFIED, b);
        release_when_unread(b, r);
    });
    sent.deliver();
}

t_max_err buffer_getinfo(t_buffer_obj* b, t_buffer_info* info) {
    if (info)
        *info = {};
    if (!detail::enter(detail::api_call::buffer_getinfo) ||
        !detail::require(info != nullptr, "buffer_getinfo", "no info to fill"))
        return MAX_ERR_GENERIC;
    const open_bracket* open = latest_here(b);
    if (open && open->as_of == reg().renames.load(std::memory_order_acquire)) {
        fill_info(*info, open->name, open->held.get(), true);
        return MAX_ERR_NONE;
    }
    if (!with_buffer(b, "buffer_getinfo", [&](const buffer_record& r) {
            fill_info(*info, r.name, open ? open->held.get() : r.current.get(), open != nullptr);
        }))
        return MAX_ERR_GENERIC;
    return detail::require(open != nullptr, "buffer_getinfo", "sample memory read outside an edit bracket") ? MAX_ERR_NONE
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
