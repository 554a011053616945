// message, trigger, toggle, number, flonum, send and receive: the objects that make, shape and
// route messages.
#include "patch_object.h"

#include "standin/atoms.h"
#include "standin/breaches.h"
#include "standin/console.h"
#include "standin/threads.h"
#include "maxplayer/patch.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>

using namespace standin;

namespace maxplayer::patch_objects {
namespace {

struct selectors {
    t_symbol* bang = gensym("bang");
    t_symbol* int_ = gensym("int");
    t_symbol* float_ = gensym("float");
    t_symbol* list = gensym("list");
    t_symbol* symbol = gensym("symbol");
    t_symbol* set = gensym("set");
    t_symbol* append = gensym("append");
    t_symbol* prepend = gensym("prepend");
};

const selectors& sel() {
    static const selectors s;
    return s;
}

constexpr auto most_atoms = static_cast<std::size_t>(most_atoms_per_send);

// What a message carries as atoms, as message_atoms gives them, except that "symbol foo" carries
// foo alone: the symbol is its value, not its name.
atom_list atoms_of(t_symbol* selector, long argc, const t_atom* argv) {
    if (selector == sel().symbol && argc > 0)
        return atom_list(argv, argv + argc);
    return message_atoms(selector, argc, argv);
}

// Nothing downstream could take a message without a selector or with a symbol atom that holds no
// symbol, so it stops here.
bool readable(const patch_object& x, t_symbol* selector, long argc, const t_atom* argv) {
    bool ok = selector != nullptr;
    for (long i = 0; ok && i < argc; ++i)
        ok = argv[i].type != ATOM_SYM || argv[i].w.s != nullptr;
    if (!ok)
        x.post(level::error, "a message without a selector or with an empty symbol atom is ignored");
    return ok;
}

bool is_number(const t_atom& a) { return a.type == ATOM_LONG || a.type == ATOM_FLOAT; }

// Toward zero and held to the range of an int atom (NaN gives 0): a float cast must not overflow.
t_atom_long truncated(double v) {
    constexpr double top = 9223372036854775808.0;  // 2^63
    if (std::isnan(v))
        return 0;
    if (v >= top)
        return std::numeric_limits<t_atom_long>::max();
    if (v < -top)
        return std::numeric_limits<t_atom_long>::min();
    return static_cast<t_atom_long>(v);
}

// Numbers read from any atom: a symbol or anything else counts as 0.
t_atom_long long_of(const t_atom& a) {
    return a.type == ATOM_LONG ? a.w.l : a.type == ATOM_FLOAT ? truncated(a.w.f) : 0;
}

double float_of(const t_atom& a) { return number_of(a).value_or(0.0); }

// The number of a "set <number>" message, or NULL.
const t_atom* set_number(t_symbol* selector, long argc, const t_atom* argv) {
    return selector == sel().set && argc > 0 && is_number(argv[0]) ? argv : nullptr;
}

void no_arguments(const char* cls, const atom_list& args) {
    if (!args.empty())
        throw std::runtime_error(std::string(cls) + " takes no arguments, not \"" + atoms_text(args) + "\"");
}

t_symbol* name_argument(const char* cls, const atom_list& args) {
    if (args.empty())
        throw std::runtime_error(std::string(cls) + " needs a name: \"" + cls + " <name>\"");
    if (args.size() != 1 || args[0].type != ATOM_SYM || !args[0].w.s || !*args[0].w.s->name)
        throw std::runtime_error(std::string(cls) + " takes one argument, a name, not \"" + atoms_text(args) + "\"");
    return args[0].w.s;
}

// ---------------------------------------------------------------- send and receive

class receive_object;

// Every receive object by name, each name's in the order made. Objects join and leave on the main
// thread; deliveries read it from the main and scheduler threads.
struct receivers {
    std::shared_mutex lock;
    std::unordered_map<t_symbol*, std::vector<const receive_object*>> by_name;
};

receivers& registry() {
    static auto* r = new receivers;
    return *r;
}

bool listed(t_symbol* name, const receive_object* r) {
    std::shared_lock<std::shared_mutex> guard(registry().lock);
    const auto it = registry().by_name.find(name);
    return it != registry().by_name.end() && std::find(it->second.begin(), it->second.end(), r) != it->second.end();
}

// r name: sends what is sent to name; it takes no messages itself.
class receive_object final : public patch_object {
public:
    receive_object(t_object* self, const atom_list& args) : patch_object(self), name_(name_argument("receive", args)) {
        make_ports(1, 1);
        std::unique_lock<std::shared_mutex> guard(registry().lock);
        registry().by_name[name_].push_back(this);
    }

    ~receive_object() override {
        {
            std::unique_lock<std::shared_mutex> guard(registry().lock);
            auto& list = registry().by_name[name_];
            std::erase(list, this);
            if (list.empty())
                registry().by_name.erase(name_);
        }
        // A delivery the scheduler began before this left the registry may still be sending through
        // it; the scheduler runs one task at a time, so it has ended once an empty task has run.
        if (!systhread_istimerthread())
            on_scheduler([] {});
    }

    void receive(long, t_symbol*, long, const t_atom*) override {
        post(level::error, std::string("takes no messages: it sends what is sent to \"") + name_->name + "\"");
    }

    void deliver(t_symbol* selector, const atom_list& args) const { send(0, selector, args); }

private:
    t_symbol* const name_;
};

std::size_t deliver_to(t_symbol* name, t_symbol* selector, const atom_list& args) {
    std::vector<const receive_object*> targets;
    {
        std::shared_lock<std::shared_mutex> guard(registry().lock);
        if (const auto it = registry().by_name.find(name); it != registry().by_name.end())
            targets = it->second;
    }
    // Unlocked: what a receiver's outlet reaches may send again or make and free boxes.
    std::size_t reached = 0;
    for (const receive_object* r : targets) {
        if (!listed(name, r))
            continue;  // freed meanwhile
        r->deliver(selector, args);
        ++reached;
    }
    return reached;
}

// s name: every message goes to the receive objects of name.
class send_object final : public patch_object {
public:
    send_object(t_object* self, const atom_list& args) : patch_object(self), name_(name_argument("send", args)) {
        make_ports(1, 0);
    }

    void receive(long, t_symbol* selector, long argc, const t_atom* argv) override {
        if (readable(*this, selector, argc, argv))
            deliver_to(name_, selector, atom_list(argv, argv + argc));
    }

private:
    t_symbol* const name_;
};

// ---------------------------------------------------------------- message

// What a message box may hold: numbers, symbols and the ',' and ';' that divide it.
std::optional<std::string> unholdable(const atom_list& atoms) {
    for (const t_atom& a : atoms)
        if (!(is_number(a) || a.type == ATOM_COMMA || a.type == ATOM_SEMI || (a.type == ATOM_SYM && a.w.s)))
            return "a message box holds numbers, symbols, ',' and ';', not \"" + atoms_text(&a, 1) + "\"";
    return std::nullopt;
}

// The atom a content atom stands for: $1 .. $9 are the atoms that arrived, 0 when there are fewer.
t_atom substituted(const t_atom& a, const atom_list& in) {
    if (a.type != ATOM_SYM)
        return a;
    const char* s = a.w.s->name;
    if (s[0] != '$' || s[1] < '1' || s[1] > '9' || s[2] != '\0')
        return a;
    const auto n = static_cast<std::size_t>(s[1] - '1');
    return n < in.size() ? in[n] : make_long(0);
}

// message: a message box; its arguments are its content. bang sends the content, any other
// message first fills $1 .. $9 with its atoms; set, append and prepend change the content and
// send nothing, as does anything that reaches the right inlet, which becomes the content. Commas
// divide the content into messages sent one after another; a ';' starts messages to the receive
// objects of the name after it.
class message_box final : public patch_object {
public:
    message_box(t_object* self, const atom_list& args) : patch_object(self), content_(args) {
        if (const auto bad = unholdable(args))
            throw std::runtime_error(*bad);
        make_ports(2, 1);
    }

    void receive(long inlet, t_symbol* selector, long argc, const t_atom* argv) override {
        if (!readable(*this, selector, argc, argv))
            return;
        if (inlet == 1) {
            edit(sel().set, atoms_of(selector, argc, argv));
            return;
        }
        if (selector == sel().set || selector == sel().append || selector == sel().prepend) {
            edit(selector, atom_list(argv, argv + argc));
            return;
        }
        atom_list content;
        {
            std::lock_guard<std::mutex> guard(lock_);
            content = content_;
        }
        // Sent unlocked: what the content reaches may send set back into this box.
        send_content(content, atoms_of(selector, argc, argv));
    }

private:
    void edit(t_symbol* how, atom_list atoms) {
        if (const auto bad = unholdable(atoms)) {
            post(level::error, std::string(how->name) + ": " + *bad);
            return;
        }
        std::lock_guard<std::mutex> guard(lock_);
        if (how == sel().set)
            content_ = std::move(atoms);
        else if (how == sel().append)
            content_.insert(content_.end(), atoms.begin(), atoms.end());
        else
            content_.insert(content_.begin(), atoms.begin(), atoms.end());
    }

    struct part {
        t_symbol* to;  // a receive name, or NULL for the outlet
        outgoing message;
    };

    // The whole content is read before anything is sent, so that content that cannot be sent
    // sends none of it.
    void send_content(const atom_list& content, const atom_list& in) const {
        std::vector<part> parts;
        t_symbol* to = nullptr;
        bool naming = false;  // after a ';', before its name
        atom_list words;
        auto end_message = [&] {
            if (!words.empty())
                parts.push_back({to, message_of(words)});
            words.clear();
        };
        for (const t_atom& a : content) {
            if (a.type == ATOM_COMMA || a.type == ATOM_SEMI) {
                if (naming && a.type == ATOM_COMMA) {
                    post(level::error, "a ';' is followed by the name of a receive object, not ','");
                    return;
                }
                end_message();
                naming = naming || a.type == ATOM_SEMI;
                continue;
            }
            const t_atom word = substituted(a, in);
            if (naming) {
                if (word.type != ATOM_SYM) {
                    post(level::error,
                         "a ';' is followed by the name of a receive object, not \"" + atoms_text(&word, 1) + "\"");
                    return;
                }
                to = word.w.s;
                naming = false;
                continue;
            }
            words.push_back(word);
        }
        end_message();
        for (const auto& p : parts)
            if (p.message.atoms.size() > most_atoms) {
                post(level::error, "a message of " + std::to_string(p.message.atoms.size()) +
                                       " atoms is more than one send carries (" + std::to_string(most_atoms) + ")");
                return;
            }
        for (const auto& p : parts) {
            if (p.to)
                deliver_to(p.to, p.message.selector, p.message.atoms);
            else
                send(0, p.message.selector, p.message.atoms);
        }
    }

    std::mutex lock_;  // the content is read and changed from the main and scheduler threads
    atom_list content_;
};

// ---------------------------------------------------------------- trigger

// t b i f l s a, numbers and symbols: one outlet each, sent from right to left on every message.
// b: bang; i, f: the first atom as a number (a symbol gives 0); l: the atoms as a list; s: the
// first atom as a symbol (a number as its text); a: the message as it came; a number or any other
// symbol: itself. Without arguments: "a a".
class trigger final : public patch_object {
public:
    trigger(t_object* self, const atom_list& args) : patch_object(self) {
        for (const t_atom& a : args)
            outs_.push_back(out_of(a));
        if (outs_.empty())
            outs_.assign(2, out{kind::anything, {}});
        make_ports(1, static_cast<long>(outs_.size()));
    }

    void receive(long, t_symbol* selector, long argc, const t_atom* argv) override {
        if (!readable(*this, selector, argc, argv))
            return;
        const atom_list atoms = atoms_of(selector, argc, argv);
        for (long i = outlets() - 1; i >= 0; --i) {
            const out& o = outs_[static_cast<std::size_t>(i)];
            switch (o.what) {
            case kind::bang: send_bang(i); break;
            case kind::int_: send_int(i, atoms.empty() ? 0 : long_of(atoms[0])); break;
            case kind::float_: send_float(i, atoms.empty() ? 0.0 : float_of(atoms[0])); break;
            case kind::list:
                if (atoms.empty())
                    send_bang(i);
                else
                    send(i, sel().list, atoms);
                break;
            case kind::symbol: {
                const t_atom s = atoms.empty() ? make_sym(selector->name) : symbol_of(atoms[0]);
                send(i, sel().symbol, 1, &s);
                break;
            }
            case kind::anything: send(i, selector, argc, argv); break;
            case kind::constant:
                if (o.constant.type == ATOM_SYM)
                    send(i, o.constant.w.s, 0, nullptr);
                else
                    send(i, o.constant.type == ATOM_LONG ? sel().int_ : sel().float_, 1, &o.constant);
                break;
            }
        }
    }

private:
    enum class kind { bang, int_, float_, list, symbol, anything, constant };
    struct out {
        kind what;
        t_atom constant;
    };

    static out out_of(const t_atom& a) {
        if (is_number(a))
            return {kind::constant, a};
        if (a.type != ATOM_SYM || !a.w.s)
            throw std::runtime_error("trigger takes b, i, f, l, s, a, numbers and symbols, not \"" +
                                     atoms_text(&a, 1) + "\"");
        const std::string_view s = a.w.s->name;
        if (s.size() == 1)
            switch (s[0]) {
            case 'b': return {kind::bang, {}};
            case 'i': return {kind::int_, {}};
            case 'f': return {kind::float_, {}};
            case 'l': return {kind::list, {}};
            case 's': return {kind::symbol, {}};
            case 'a': return {kind::anything, {}};
            default: break;
            }
        return {kind::constant, a};
    }

    static t_atom symbol_of(const t_atom& a) {
        return a.type == ATOM_SYM ? a : make_sym(atoms_text(&a, 1).c_str());
    }

    std::vector<out> outs_;  // left to right
};

// ---------------------------------------------------------------- toggle, number, flonum

bool nonzero(const t_atom& a) { return a.type == ATOM_LONG ? a.w.l != 0 : float_of(a) != 0.0; }

// toggle: a number stores whether it is non-zero and sends 0 or 1, bang flips and sends the new
// state, set stores without sending.
class toggle final : public patch_object {
public:
    toggle(t_object* self, const atom_list& args) : patch_object(self) {
        no_arguments("toggle", args);
        make_ports(1, 1);
    }

    void receive(long, t_symbol* selector, long argc, const t_atom* argv) override {
        if (!readable(*this, selector, argc, argv))
            return;
        if (selector == sel().bang) {
            bool was = on_.load();
            while (!on_.compare_exchange_weak(was, !was)) {
            }
            send_int(0, was ? 0 : 1);
        } else if (const t_atom* n = number_in(selector, argc, argv)) {
            on_ = nonzero(*n);
            send_int(0, nonzero(*n) ? 1 : 0);
        } else if (const t_atom* s = set_number(selector, argc, argv)) {
            on_ = nonzero(*s);
        } else {
            refuse(*this, "bang, a number or \"set <number>\"", selector, argc, argv);
        }
    }

private:
    std::atomic<bool> on_{false};
};

// number and flonum: a number box of ints (floats truncated toward zero) or of floats. A number
// stores and sends it, bang sends what is stored, set stores without sending.
template <class T>
class number_box final : public patch_object {
public:
    number_box(t_object* self, const atom_list& args) : patch_object(self) {
        no_arguments(floats ? "flonum" : "number", args);
        make_ports(1, 1);
    }

    void receive(long, t_symbol* selector, long argc, const t_atom* argv) override {
        if (!readable(*this, selector, argc, argv))
            return;
        if (selector == sel().bang) {
            send_value(value_.load());
        } else if (const t_atom* n = number_in(selector, argc, argv)) {
            value_ = value_of(*n);
            send_value(value_of(*n));
        } else if (const t_atom* s = set_number(selector, argc, argv)) {
            value_ = value_of(*s);
        } else {
            refuse(*this, "bang, a number or \"set <number>\"", selector, argc, argv);
        }
    }

private:
    static constexpr bool floats = std::is_same_v<T, double>;

    static T value_of(const t_atom& a) {
        if constexpr (floats)
            return float_of(a);
        else
            return long_of(a);
    }

    void send_value(T v) const {
        if constexpr (floats)
            send_float(0, v);
        else
            send_int(0, v);
    }

    std::atomic<T> value_{0};
};

}  // namespace

void define_message_objects() {
    define({"message"}, make<message_box>());
    define({"trigger", "t"}, make<trigger>());
    define({"toggle"}, make<toggle>());
    define({"number"}, make<number_box<t_atom_long>>());
    define({"flonum"}, make<number_box<double>>());
    define({"send", "s"}, make<send_object>());
    define({"receive", "r"}, make<receive_object>());
}

}  // namespace maxplayer::patch_objects

namespace maxplayer {

std::size_t send_to_receivers(t_symbol* name, t_symbol* selector, const atom_list& args) {
    if (!patch_objects::main_or_scheduler_call("send_to_receivers"))
        return 0;
    if (!name || !selector) {
        add_breach("send_to_receivers", "no name or no selector");
        return 0;
    }
    return patch_objects::deliver_to(name, selector, args);
}

}  // namespace maxplayer
