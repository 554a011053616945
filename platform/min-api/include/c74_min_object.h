// The base of every object: its host object, its console streams and the thread rule it was
// declared with; and the facts its class keeps once for all its instances.
#pragma once

#include "c74_min_logger.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace c74::min {

// Whether an object's (or a message's) handlers may run on any thread.
// undefined: a message takes its class's setting.
enum class threadsafe { undefined = 0, no = 1, yes = 2 };

class function;
namespace detail {
struct message_dispatch;
// Binds the host method that calls a handler of kind F straight, for the message whose dispatch
// is given, place bytes from the host object, whose own trampoline takes what it cannot run at
// once; NULL when a message of another class or index has it already. [main-thread]
template <class F>
t_method bind_direct_method(const message_dispatch* dispatch, std::ptrdiff_t place, t_method trampoline);
}  // namespace detail

// A handler: arguments (without the message name) and the inlet number (-1 for setters and
// notifications) in, an atom list out. It keeps a callable of one pointer's size in itself (a
// handler that captures the object) and a larger one on the heap.
class function {
public:
    function() noexcept = default;
    function(std::nullptr_t) noexcept {}
    template <class F, std::enable_if_t<!std::is_same_v<std::decay_t<F>, function> &&
                                            std::is_invocable_r_v<atoms, F&, const atoms&, int>,
                                        int> = 0>
    function(F&& f) : ops_(&ops_for<std::decay_t<F>>) {
        using callable = std::decay_t<F>;
        if constexpr (kept_inside<callable>)
            new (space_) callable(std::forward<F>(f));
        else
            *reinterpret_cast<callable**>(space_) = new callable(std::forward<F>(f));
    }
    function(const function& other) : ops_(other.ops_) {
        if (ops_)
            ops_->copy(space_, other.space_);
    }
    function(function&& other) noexcept : ops_(std::exchange(other.ops_, nullptr)) {
        std::memcpy(space_, other.space_, sizeof space_);
    }
    function& operator=(function other) noexcept {
        std::swap(ops_, other.ops_);
        unsigned char kept[sizeof space_];
        std::memcpy(kept, space_, sizeof space_);
        std::memcpy(space_, other.space_, sizeof space_);
        std::memcpy(other.space_, kept, sizeof space_);
        return *this;
    }
    ~function() {
        if (ops_)
            ops_->destroy(space_);
    }

    explicit operator bool() const { return ops_ != nullptr; }
    // An empty handler raises std::bad_function_call.
    atoms operator()(const atoms& args, int inlet) const {
        if (!ops_)
            throw std::bad_function_call();
        return ops_->call(space_, args, inlet);
    }

    // What calls the callable kept in space(): the same for every handler made from the same
    // kind of callable; NULL when empty.
    using invoker = atoms (*)(unsigned char* space, const atoms& args, int inlet);
    invoker call_target() const { return ops_ ? ops_->call : nullptr; }
    unsigned char* space() const { return space_; }
    // The host method that calls this kind of handler without the invoker, bound to one message;
    // NULL when empty or bound to another. [main-thread]
    t_method bind_direct(const detail::message_dispatch* dispatch, std::ptrdiff_t place, t_method trampoline) const {
        return ops_ ? ops_->bind_direct(dispatch, place, trampoline) : nullptr;
    }
    // The callable of kind F kept in space.
    template <class F>
    static F& callable_in(unsigned char* space) {
        if constexpr (kept_inside<F>)
            return *std::launder(reinterpret_cast<F*>(space));
        else
            return **reinterpret_cast<F**>(space);
    }

private:
    // Rationale: a callable kept inside is moved by copying its bytes, so only trivially
    // copyable ones stay there; the others live on the heap and the space holds their address.
    template <class F>
    static constexpr bool kept_inside = sizeof(F) <= sizeof(void*) && alignof(F) <= alignof(void*) &&
                                        std::is_trivially_copyable_v<F>;

    struct operations {
        atoms (*call)(unsigned char* space, const atoms& args, int inlet);
        void (*copy)(unsigned char* to, const unsigned char* from);
        void (*destroy)(unsigned char* space);
        t_method (*bind_direct)(const detail::message_dispatch* dispatch, std::ptrdiff_t place, t_method trampoline);
    };

    template <class F>
    static constexpr operations ops_for{
        [](unsigned char* space, const atoms& args, int inlet) -> atoms { return callable_in<F>(space)(args, inlet); },
        [](unsigned char* to, const unsigned char* from) {
            auto* source = const_cast<unsigned char*>(from);
            if constexpr (kept_inside<F>)
                new (to) F(callable_in<F>(source));
            else
                *reinterpret_cast<F**>(to) = new F(callable_in<F>(source));
        },
        [](unsigned char* space) {
            if constexpr (!kept_inside<F>)
                delete &callable_in<F>(space);
        },
        &detail::bind_direct_method<F>};

    const operations* ops_ = nullptr;
    alignas(void*) mutable unsigned char space_[sizeof(void*)] = {};
};

// [&] captures the object (there are no locals where handlers are declared) and, unlike [this],
// draws no warning from a handler that does not use it.
#define MIN_FUNCTION [&]([[maybe_unused]] const c74::min::atoms& args, [[maybe_unused]] const int inlet) -> c74::min::atoms

// The documentation every class declares, read by the reference page writer.
#define MIN_DESCRIPTION static constexpr const char* class_description
#define MIN_TAGS static constexpr const char* class_tags
#define MIN_AUTHOR static constexpr const char* class_author
#define MIN_RELATED static constexpr const char* class_related
// Optional: do_not_generate keeps the class from writing a reference page.
enum class documentation_flags { none = 0, do_not_generate = 1 };
#define MIN_FLAGS static constexpr c74::min::documentation_flags class_flags

class inlet;
class outlet;
class attribute_base;
class message_base;

namespace detail {
// The host object that the object being constructed on this thread will live in; NULL while the
// prototype instance is built at registration.
inline thread_local t_object* constructing_maxobj = nullptr;

// The host's role of the calling thread, asked of the host once per thread.
// Rationale: both hosts give a thread its role before it runs any object's code (the main thread
// before the first module loads, the scheduler thread before its first task), and a role never
// changes after, so the first answer holds for the thread's life.
enum class thread_role : unsigned char { unknown, main, scheduler, other };
[[gnu::tls_model("initial-exec")]] inline thread_local thread_role this_thread_role = thread_role::unknown;

[[gnu::noinline]] inline thread_role ask_thread_role() {
    this_thread_role = systhread_ismainthread()    ? thread_role::main
                       : systhread_istimerthread() ? thread_role::scheduler
                                                   : thread_role::other;
    return this_thread_role;
}
inline thread_role current_thread_role() {
    const thread_role known = this_thread_role;
    return known != thread_role::unknown ? known : ask_thread_role();
}
}  // namespace detail

inline bool on_main_thread() { return detail::current_thread_role() == detail::thread_role::main; }
inline bool on_scheduler_thread() { return detail::current_thread_role() == detail::thread_role::scheduler; }

// What a class's members are, kept once per class: the first instance made records them as its
// members are constructed, in declaration order, and later instances find them here.
// Rationale: every instance declares the same members in the same order at the same places, so
// each member's place is kept as its distance from the object's base, and an instance reaches its
// n-th message or attribute by that distance without holding a list of its own.
namespace detail {

struct port_facts {
    std::string description_text;
    std::string type_name;
    std::ptrdiff_t offset;

    const std::string& description() const { return description_text; }
    const std::string& type() const { return type_name; }
};

struct message_facts {
    symbol registered_name;
    long kind;
    std::string description;
    bool runs_anywhere;
    int host_inlet;  // -1 for notifications
    std::ptrdiff_t offset;

    symbol name() const { return registered_name; }
    long type() const { return kind; }
    const std::string& description_string() const { return description; }
};

struct attribute_facts {
    symbol attribute_name;
    std::string description;
    const char* type_name;
    const char* display_style;
    bool allow_repetitions;
    std::ptrdiff_t offset;
    atoms (*get)(const attribute_base&);
    void (*apply)(attribute_base&, const attribute_facts&, const atoms&);

    symbol name() const { return attribute_name; }
    const std::string& description_string() const { return description; }
    bool writable() const { return true; }
    const char* datatype() const { return type_name; }
    const char* style() const { return display_style; }
};

// One kind of member: the facts in declaration order, at addresses that never move.
template <class Facts>
class member_facts {
public:
    const std::vector<const Facts*>& in_order() const { return in_order_; }
    std::size_t size() const { return in_order_.size(); }
    const Facts& operator[](std::size_t index) const { return *in_order_[index]; }

    // Records the member at index when no instance has yet: make() gives its facts.
    // True when this call recorded it.
    template <class Make>
    bool reach(std::size_t index, Make&& make) {
        if (index < in_order_.size())
            return false;
        in_order_.push_back(&kept_.emplace_back(make()));
        return true;
    }

private:
    std::deque<Facts> kept_;
    std::vector<const Facts*> in_order_;
};

// A class has at most this many messages and attributes: each has a trampoline of its own.
inline constexpr std::size_t most_messages = 64;
inline constexpr std::size_t most_attributes = 64;

// What a host call of one message needs, reached by the message's trampoline in one step.
struct message_dispatch {
    std::ptrdiff_t offset = 0;  // of the message in the object
    // The handler's invoker when every instance's handler is of one kind, which is the rule for
    // handlers declared in the class; NULL otherwise, and the instance's own handler is asked.
    function::invoker invoke = nullptr;
    bool runs_anywhere = false;
    int host_inlet = 0;  // -1 for notifications
};

struct class_facts {
    member_facts<port_facts> inlets;
    member_facts<port_facts> outlets;
    member_facts<message_facts> messages;
    member_facts<attribute_facts> attributes;
    message_dispatch dispatch[most_messages];
    std::ptrdiff_t attribute_offsets[most_attributes] = {};  // by index, for the attributes' trampolines
};

// Made as the module loads, before anything can make an instance.
template <class T>
inline class_facts facts_for;

// What an object keeps for its messages called off their thread and its attributes set off the
// main thread, made when the object is. [any thread once made]
struct waiting_work;

}  // namespace detail

class object_base {
public:
    object_base(const object_base&) = delete;
    object_base& operator=(const object_base&) = delete;
    virtual ~object_base();

    virtual bool is_jitter_class() const { return false; }
    virtual bool is_ui_class() const { return false; }
    virtual bool is_assumed_threadsafe() const { return false; }

    // The host object behind this one; NULL for the prototype instance.
    t_object* maxobj() const { return maxobj_; }
    // True once creation has finished and outlets exist.
    bool initialized() const { return initialized_; }
    threadsafe class_threadsafe() const { return threadsafe_; }

    // The class's members of each kind, in declaration order.
    const detail::class_facts& facts() const { return *facts_; }
    const std::vector<const detail::port_facts*>& inlets() const { return facts_->inlets.in_order(); }
    const std::vector<const detail::port_facts*>& outlets() const { return facts_->outlets.in_order(); }
    const std::vector<const detail::message_facts*>& messages() const { return facts_->messages.in_order(); }
    const std::vector<const detail::attribute_facts*>& attributes() const { return facts_->attributes.in_order(); }

    // This instance's member at the place its class recorded.
    template <class Member>
    Member& member_at(std::ptrdiff_t offset) {
        return *reinterpret_cast<Member*>(reinterpret_cast<char*>(this) + offset);
    }

    // Members announce themselves from their constructors, so the facts follow declaration order;
    // each call returns the member's index among those of its kind.
    std::size_t add_inlet(const inlet* member, std::string description, std::string type);
    std::size_t add_outlet(const outlet* member, std::string description, std::string type);
    std::size_t add_message(const message_base* member, const std::string& name, std::string description, threadsafe ts,
                            function::invoker invoke);
    std::size_t add_attribute(const attribute_base* member, detail::attribute_facts facts);

    // Creation step 4 onwards: outlets, the queue element for attributes set off the main
    // thread, the listener on itself, then the attribute arguments. Raises the first error an
    // attribute argument raised. [main-thread]
    void finish_creation(long argc, const t_atom* argv);
    bool applying_attribute_arguments() const { return applying_attribute_arguments_; }
    void keep_creation_error(std::exception_ptr error) {
        if (!creation_error_)
            creation_error_ = error;
    }
    // Keeps the value for the attribute at index until the main thread applies it, replacing an
    // earlier one, and asks the main thread to. [any thread]
    void keep_pending_attribute(std::size_t index, const atoms& value);
    void apply_pending_attributes();
    // Queues a call of the message at index for the main thread, which runs it through run.
    // [any thread]
    void queue_for_main_thread(std::size_t index, t_deferred run, const atoms& args, int inlet);
    // Runs the oldest waiting call of the message at index. [main-thread]
    void run_one_waiting(std::size_t index);

    logger cout{this, log_level::message};
    logger cwarn{this, log_level::warning};
    logger cerr{this, log_level::error};

protected:
    object_base(threadsafe ts, detail::class_facts& facts)
        : maxobj_(detail::constructing_maxobj), facts_(&facts), threadsafe_(ts) {}

private:
    friend class logger;
    std::ptrdiff_t offset_of(const void* member) const {
        return reinterpret_cast<const char*>(member) - reinterpret_cast<const char*>(this);
    }

    t_object* maxobj_;
    detail::class_facts* facts_;
    std::uint16_t inlet_count_ = 0;
    std::uint16_t outlet_count_ = 0;
    std::uint16_t message_count_ = 0;
    std::uint16_t attribute_count_ = 0;
    threadsafe threadsafe_;
    bool initialized_ = false;
    bool applying_attribute_arguments_ = false;
    std::exception_ptr creation_error_;
    t_qelem* pending_attributes_ = nullptr;
    std::unique_ptr<detail::waiting_work> waiting_;
    std::unique_ptr<logger::unfinished_lines> unfinished_ = std::make_unique<logger::unfinished_lines>();
};

// The base of an external's class: `class tallyend : public object<tallyend> { ... };`
template <class T, threadsafe ts = threadsafe::no>
class object : public object_base {
public:
    object() : object_base(ts, detail::facts_for<T>) {}
};

}  // namespace c74::min
