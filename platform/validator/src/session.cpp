#include "session.h"

#include "standin/breaches.h"
#include "standin/buffers.h"
#include "standin/console.h"
#include "standin/host.h"
#include "standin/objects.h"
#include "standin/registration.h"
#include "standin/threads.h"

#include <algorithm>
#include <functional>

namespace maxvalidator::detail {

// Mixing the group's name into the seed gives each group its own sequence, repeatable for the same
// seed whichever groups run before it.
std::mt19937_64 group_random(const subject& s, std::string_view group) {
    return std::mt19937_64(s.seed ^ std::hash<std::string_view>{}(group));
}

session::session(const subject& s, reporter& report) : target(s), out(report) {
    standin::init();
    standin::set_clock(standin::clock_kind::logical);
    standin::set_breach_policy(standin::breach_policy::record);
    standin::add_search_path(s.externals());
    standin::set_console_hook([this](const standin::console_line& line) {
        // This count is not reset when check() empties the lines, so a caller can compare it
        // before and after a send.
        ++console_count_;
        std::lock_guard<std::mutex> guard(lines_lock_);
        lines_.push_back(line);
    });
}

session::~session() {
    // Freeing may queue calls, so the queue runs afterwards. The hook, which points to this
    // session, goes only after the last check, so lines written while freeing are still judged.
    standin::free_all_objects();
    standin::free_all_buffers();
    standin::run_until_idle();
    check("freeing what was left");
    standin::set_console_hook({});
    out.count("breaches", static_cast<long>(reported_breaches_));
}

bool session::load() {
    out.step("loading " + target.name);
    const auto loaded = standin::load_external(target.name);
    if (!loaded.ok) {
        out.finding("the external does not load: " + loaded.error);
        return false;
    }
    record_ = *standin::find_class(target.name);
    check("loading " + target.name);
    return true;
}

std::vector<standin::method_record> session::patch_messages() const {
    std::vector<standin::method_record> sendable;
    // Assist is left out by name because it is asked for through a host call of its own, not sent
    // as a message.
    for (const auto& m : record_.methods)
        if (m.kind != ATOM_INTERNAL && m.name != "assist")
            sendable.push_back(m);
    return sendable;
}

void session::check(const std::string& what, bool refused_box) {
    const auto kept = standin::breaches();
    // Indexing from the number already reported skips old breaches: with 3 reported and 5 kept,
    // only entries 3 and 4 are described.
    for (std::size_t i = reported_breaches_; i < kept.size(); ++i)
        out.finding(what + ": a platform rule was broken: " + kept[i].describe());
    const std::size_t count = standin::breach_count();
    // The host counts breaches beyond those it keeps. With 8 reported, 10 kept and a count of 13,
    // the loop describes two and this adds "3 more times"; at a count of 14 the next check says
    // "once more".
    if (const std::size_t past = std::max(reported_breaches_, kept.size()); count > past)
        out.finding(what + ": a platform rule was broken " +
                    (count - past == 1 ? std::string("once more") : std::to_string(count - past) + " more times") +
                    ", past the first " + std::to_string(standin::kept_breaches) + " breaches the host keeps");
    reported_breaches_ = count;
    std::vector<standin::console_line> lines;
    {
        // Swapping holds the lock only briefly, and a line that arrives later waits for the next
        // check.
        std::lock_guard<std::mutex> guard(lines_lock_);
        lines.swap(lines_);
    }
    for (const auto& line : lines) {
        const std::string shown = std::string(standin::level_name(line.lvl)) + " line \"" + standin::printable(line.text) + "\"";
        if (line.text.empty() || standin::printable(line.text) != line.text)
            out.finding(what + ": console lines are plain text on one line: " + shown + " is not");
        const bool attributed = line.object && line.object_class == target.name;
        // A box that was refused leaves no object to name, so an error line without one is
        // accepted then.
        const bool says_why_not_made = refused_box && !line.object && line.lvl == standin::level::error;
        if (!attributed && !says_why_not_made)
            out.finding(what + ": console lines name the object they come from: " + shown + " names " +
                        (line.object_class.empty() ? std::string("none") : line.object_class));
    }
}

}  // namespace maxvalidator::detail
