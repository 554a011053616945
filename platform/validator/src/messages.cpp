#include "arguments.h"
#include "groups.h"
#include "standin/atoms.h"
#include "standin/buffers.h"
#include "standin/console.h"
#include "standin/objects.h"
#include "standin/outlets.h"
#include "standin/registration.h"
#include "standin/threads.h"

#include <array>
#include <atomic>
#include <map>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace maxvalidator::detail {
namespace {

// The threads a patch's messages come from: the scheduler's and the main thread, and any other.
enum class sender { main, scheduler, foreign };
constexpr std::array senders = {sender::main, sender::scheduler, sender::foreign};

const char* name_of(sender from) {
    switch (from) {
    case sender::main: return "main";
    case sender::scheduler: return "scheduler";
    default: return "foreign";
    }
}

// Runs fn on the thread and waits for it. [main-thread]
void run_on(sender from, const std::function<void()>& fn) {
    switch (from) {
    case sender::main: fn(); break;
    case sender::scheduler: standin::on_scheduler(fn); break;
    case sender::foreign: std::thread(fn).join(); break;
    }
}

// Every outlet of a box wired to a sink that counts what arrives, by the thread it arrives on.
class outlet_sinks {
public:
    void wire(t_object* box) {
        for (std::size_t i = 0; i < standin::outlet_count(box); ++i)
            standin::connect_raw(box, static_cast<long>(i), [this](t_symbol*, long, const t_atom*) {
                ++received_[static_cast<std::size_t>(standin::current_thread_role())];
            });
    }
    long total() const { return received_[0] + received_[1] + received_[2]; }
    void report(reporter& out) const {
        out.count("lists", total());
        if (received_[static_cast<std::size_t>(standin::thread_role::other)] > 0)
            out.count("lists on another thread", received_[static_cast<std::size_t>(standin::thread_role::other)]);
    }

private:
    std::array<std::atomic<long>, 3> received_{};  // indexed by thread_role
};

// What a patch may send the class: its messages with their kinds, its attributes, an unknown name.
struct send_plan {
    std::vector<standin::method_record> messages;
    std::vector<std::string> attributes;
    std::vector<std::string> names;  // every name the class registered, for random symbols
};

send_plan plan_of(const session& host) {
    send_plan plan;
    plan.messages = host.patch_messages();
    plan.messages.push_back({"nosuchmessage", ATOM_ANY});
    for (const auto& a : host.registration().attributes)
        plan.attributes.push_back(a.name);
    for (const auto& m : plan.messages)
        plan.names.push_back(m.name);
    plan.names.insert(plan.names.end(), plan.attributes.begin(), plan.attributes.end());
    return plan;
}

// Sends one message and checks it. Off the main thread, a message that is not an attribute must
// leave a trace: it ran at once (an outlet or a console line), waits for the main thread (a queued
// call), or was dropped, which a console line says.
void send_checked(session& host, const outlet_sinks& sinks, t_object* box, sender from, const std::string& selector,
                  const standin::atom_list& atoms, bool attribute) {
    const std::string what = selector + " (" + shown(atoms) + ") from the " + name_of(from) + " thread";
    host.out.step("sending " + what);
    const std::size_t queued = standin::queued_calls();
    const long lines = host.console_count(), received = sinks.total();
    standin::send(box, selector.c_str(), atoms);
    if (from != sender::main && !attribute && standin::queued_calls() == queued && host.console_count() == lines &&
        sinks.total() == received)
        host.out.finding(what + ": a message from another thread runs, waits for the main thread or is reported "
                                "dropped: it did none of these");
    host.check(what);
}

void read_attributes(session& host, t_object* box, const send_plan& plan, sender from) {
    for (const auto& a : plan.attributes) {
        host.out.step("reading attribute " + a + " from the " + std::string(name_of(from)) + " thread");
        if (standin::attr_get(box, a.c_str()).empty())
            host.out.finding("reading attribute " + a + " from the " + name_of(from) +
                             " thread: an attribute reads as one atom: it gave none");
        host.check("reading attribute " + a + " from the " + std::string(name_of(from)) + " thread");
    }
}

// One thread's round: every message with no atoms, the atoms its kind takes and random ones, every
// attribute set to each edge value and random ones, then read.
long send_round(session& host, const outlet_sinks& sinks, t_object* box, const send_plan& plan, sender from,
                std::mt19937_64& random) {
    const int rounds = host.target.level >= 3 ? 32 : host.target.level == 2 ? 8 : 4;
    long sent = 0;
    const auto send = [&](const std::string& selector, const standin::atom_list& atoms, bool attribute) {
        send_checked(host, sinks, box, from, selector, atoms, attribute);
        ++sent;
    };
    for (const auto& m : plan.messages) {
        for (const auto& atoms : m.kind == ATOM_NOTHING ? std::vector<standin::atom_list>{{}} : edge_arguments())
            send(m.name, atoms, false);
        for (int i = 0; i < rounds; ++i)
            send(m.name, random_atoms(random, plan.names), false);
    }
    for (const auto& a : plan.attributes) {
        for (const auto& atoms : edge_arguments())
            send(a, atoms, true);
        for (int i = 0; i < rounds; ++i)
            send(a, random_atoms(random, plan.names), true);
    }
    // Then in random order, so that messages meet the settings the attributes made.
    const std::size_t choices = plan.messages.size() + plan.attributes.size();
    for (std::size_t i = 0; i < static_cast<std::size_t>(rounds) * choices; ++i) {
        const std::size_t choice = std::uniform_int_distribution<std::size_t>(0, choices - 1)(random);
        const bool attribute = choice >= plan.messages.size();
        send(attribute ? plan.attributes[choice - plan.messages.size()] : plan.messages[choice].name,
             random_atoms(random, plan.names), attribute);
    }
    read_attributes(host, box, plan, from);
    return sent;
}

// What only the main thread does: notifications to a box that listens, a double-click, assist.
void main_thread_calls(session& host, t_object* box) {
    const auto& methods = host.registration().methods;
    const auto has = [&methods](const char* name) {
        return std::any_of(methods.begin(), methods.end(), [name](const auto& m) { return m.name == name; });
    };
    if (has("notify")) {
        for (const char* msg : {BUFFER_NOTIFY_MODIFIED, BUFFER_NOTIFY_BINDING, BUFFER_NOTIFY_UNBINDING, "attr_modified",
                                "nosuchnotification"}) {
            host.out.step(std::string("notifying ") + msg);
            standin::notify(box, gensym(msg), nullptr);
            standin::run_until_idle();
            host.check(std::string("notification ") + msg);
        }
    }
    if (has("dblclick")) {
        host.out.step("double-clicking the box");
        standin::double_click(box);
        standin::run_until_idle();
        host.check("double-click");
    }
    for (const auto& [io, port, count] : {std::tuple{ASSIST_INLET, "inlet", standin::inlet_count(box)},
                                          std::tuple{ASSIST_OUTLET, "outlet", standin::outlet_count(box)}}) {
        for (std::size_t i = 0; i <= count; ++i) {  // one past the last port: the text may be empty, nothing more
            const std::string what = std::string("assist of ") + port + " " + std::to_string(i);
            host.out.step(what);
            if (standin::assist(box, io, static_cast<long>(i)).empty() && i < count)
                host.out.finding(what + ": every port has an assist text: it has none");
            host.check(what);
        }
    }
}

// Waits for the main thread's queue to run dry; everything deferred must have run.
void drain(session& host, const std::string& what) {
    host.out.step("running what waits for the main thread, after " + what);
    standin::run_until_idle();
    if (const std::size_t left = standin::queued_calls(); left > 0)
        host.out.finding(what + ": every deferred call runs on the main thread: " + std::to_string(left) + " still wait");
    host.check("running the deferred calls after " + what);
}

// Boxes of the class, each with its outlets wired to the sinks; none when one of them is not made.
std::vector<t_object*> make_wired_boxes(const std::string& name, outlet_sinks& sinks, int count) {
    std::vector<t_object*> boxes;
    for (int i = 0; i < count; ++i) {
        t_object* box = standin::new_object(name);
        if (!box)
            return {};  // the creation group reports it
        sinks.wire(box);
        boxes.push_back(box);
    }
    return boxes;
}

// Sends one of the boxes, on the calling thread, a random message or attribute setting, edge
// atoms or random ones, or reads one of its attributes.
void send_random(const send_plan& plan, const std::vector<t_object*>& boxes, std::mt19937_64& random) {
    auto pick = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    t_object* box = boxes[pick(boxes.size())];
    const std::size_t choice = pick(plan.messages.size() + 2 * plan.attributes.size());
    const auto edges = edge_arguments();
    const standin::atom_list atoms = pick(2) ? edges[pick(edges.size())] : random_atoms(random, plan.names);
    if (choice < plan.messages.size())
        standin::send(box, plan.messages[choice].name.c_str(), atoms);
    else if (choice < plan.messages.size() + plan.attributes.size())
        standin::send(box, plan.attributes[choice - plan.messages.size()].c_str(), atoms);
    else
        standin::attr_get(box, plan.attributes[choice - plan.messages.size() - plan.attributes.size()].c_str());
}

// Changes one of the live buffer~s at random: a resize, a rewrite, a rename to the name that is
// free, or a free and a new buffer~ under the free name.
void change_random_buffer(std::map<std::string, t_buffer_obj*>& live, std::mt19937_64& random) {
    auto pick = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    auto it = std::next(live.begin(), static_cast<long>(pick(live.size())));
    std::string free_name;
    for (const auto& name : buffer_names)
        if (!live.count(name))
            free_name = name;
    switch (pick(4)) {
    case 0: standin::buffer_resize(it->second, 2 + static_cast<long>(pick(3)), static_cast<long>(pick(64))); break;
    case 1: standin::buffer_write(it->second, std::vector<float>(static_cast<std::size_t>(
                                                   ::buffer_getframecount(it->second) *
                                                   ::buffer_getchannelcount(it->second)), 0.25f)); break;
    case 2:
        standin::buffer_rename(it->second, free_name);
        live[free_name] = it->second;
        live.erase(it);
        break;
    default:
        standin::buffer_free(it->second);
        live.erase(it);
        live[free_name] = standin::buffer_new(free_name, 2 + static_cast<long>(pick(3)), static_cast<long>(pick(64)));
        break;
    }
}

// Changes the buffer~s at random until stop, then frees them; how many changes it made.
long change_buffers_until(const std::atomic<bool>& stop, std::mt19937_64& random) {
    // Two of the three names carry a buffer~ at any time, so that a rename has a free name to take.
    // Every buffer~ has two channels or more: on one, every channel index reads that channel, and
    // a selection of all indices from a negative start would send 2^31 lists.
    std::map<std::string, t_buffer_obj*> live;
    for (std::size_t i = 0; i < 2; ++i)
        live[buffer_names[i]] = standin::buffer_new(buffer_names[i], 2, 8);
    long changes = 0;
    for (; !stop; ++changes)
        change_random_buffer(live, random);
    for (const auto& [name, b] : live)
        standin::buffer_free(b);
    return changes;
}

}  // namespace

void send_messages(const subject& s, reporter& out) {
    session host(s, out);
    if (!host.load())
        return;
    const send_plan plan = plan_of(host);
    auto random = group_random(s, "messages");
    std::vector<t_buffer_obj*> buffers;
    for (const auto& name : buffer_names)
        buffers.push_back(standin::buffer_new(name, 2, 8));
    // Each box is made with its symbol attributes naming a buffer~, so that a message that reads one
    // has one to read from the start, and its outlets are sent to from every thread.
    standin::atom_list box_atoms = box_of(s.name, {});
    for (const auto& a : host.registration().attributes)
        if (a.type == "symbol")
            append_attribute(box_atoms, a.name, {standin::make_sym(buffer_names.front().c_str())});
    const std::string box_text = "box \"" + standin::printable(standin::atoms_text(box_atoms)) + "\"";
    outlet_sinks sinks;
    long objects = 0;
    for (const sender from : senders) {
        out.step("creating " + box_text);
        t_object* box = standin::new_object(box_atoms);
        host.check("creating " + box_text);
        if (!box)
            return;  // the creation group reports it
        ++objects;
        sinks.wire(box);
        long sent = 0;
        run_on(from, [&] { sent = send_round(host, sinks, box, plan, from, random); });
        out.count(std::string("sent ") + name_of(from), sent);
        drain(host, std::string("the ") + name_of(from) + " thread's messages");
        if (from == sender::main) {
            main_thread_calls(host, box);
            // The buffer~s change under the box, which hears of it if it follows one.
            out.step("renaming, resizing and freeing the buffer~s");
            standin::buffer_resize(buffers[0], 3, 4);
            standin::buffer_rename(buffers[1], "validate_d");
            standin::buffer_free(buffers[2]);
            buffers[2] = standin::buffer_new(buffer_names[2], 3, 3);
            standin::buffer_rename(buffers[1], buffer_names[1]);
            drain(host, "the buffer~ changes");
        }
        standin::free_object(box);
        drain(host, "freeing the box");
    }
    out.count("objects", objects);
    sinks.report(out);
}

// What this process has written to its standard output and error, which a check's child shares in one
// file: 0 where that is not a file.
long long output_written() {
    struct stat about {};
    return ::fstat(STDOUT_FILENO, &about) == 0 && S_ISREG(about.st_mode) ? about.st_size : 0;
}

// The most the flood may write: an object that posts a line for each message it refuses writes in
// proportion to the machine's speed, and the validator's own flood must not make it break the
// output bound of its child.
constexpr long long flood_output_bytes = (child_bounds::output_mib << 20) / 4;

void send_concurrently(const subject& s, reporter& out) {
    session host(s, out);
    if (!host.load())
        return;
    const send_plan plan = plan_of(host);
    auto seeds = group_random(s, "concurrency");
    const auto duration = std::chrono::seconds(s.level >= 3 ? 10 : 2);
    outlet_sinks sinks;
    out.step("creating the boxes");
    const std::vector<t_object*> boxes = make_wired_boxes(s.name, sinks, 2);
    if (boxes.empty())
        return;
    host.check("creating the boxes");

    // Each thread draws from its own sequence, so that the seed gives every thread the same choices.
    std::atomic<bool> stop{false};
    std::array<std::atomic<long>, 3> sent{};
    const long long output_at_start = output_written();
    auto send_from = [&](sender from, std::mt19937_64& random) {
        send_random(plan, boxes, random);
        if (++sent[static_cast<std::size_t>(from)] % 16 == 0 && output_written() - output_at_start >= flood_output_bytes)
            stop = true;
    };
    std::mt19937_64 main_random(seeds()), scheduler_random(seeds()), foreign_random(seeds()), buffer_random(seeds());
    std::thread scheduler_driver([&] {
        while (!stop)
            standin::on_scheduler([&] {
                for (int i = 0; i < 8; ++i)
                    send_from(sender::scheduler, scheduler_random);
            });
    });
    std::thread foreign([&] {
        while (!stop)
            send_from(sender::foreign, foreign_random);
    });
    long buffer_changes = 0;
    std::thread buffer_changer([&] { buffer_changes = change_buffers_until(stop, buffer_random); });
    out.step("sending from every thread at once while the buffer~s change");
    for (const auto end = std::chrono::steady_clock::now() + duration; !stop && std::chrono::steady_clock::now() < end;) {
        send_from(sender::main, main_random);
        standin::run_queued();
    }
    stop = true;
    scheduler_driver.join();
    foreign.join();
    buffer_changer.join();
    for (const sender from : senders)
        out.count(std::string("sent ") + name_of(from), sent[static_cast<std::size_t>(from)]);
    out.count("buffer~ changes", buffer_changes);
    drain(host, "every thread's messages at once");
    for (t_object* box : boxes)
        standin::free_object(box);
    drain(host, "freeing the boxes");
    out.count("objects", static_cast<long>(boxes.size()));
    sinks.report(out);
}

}  // namespace maxvalidator::detail
