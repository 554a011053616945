#include "session.h"

#include "maxhost/breaches.h"
#include "maxhost/buffers.h"
#include "maxhost/console.h"
#include "maxhost/host.h"
#include "maxhost/objects.h"
#include "maxhost/registration.h"
#include "maxhost/threads.h"

#include <algorithm>
#include <functional>

namespace maxvalidator::detail {

std::mt19937_64 group_random(const subject& s, std::string_view group) {
    return std::mt19937_64(s.seed ^ std::hash<std::string_view>{}(group));
}

session::session(const subject& s, reporter& report) : target(s), out(report) {
    maxhost::init();
    maxhost::set_clock(maxhost::clock_kind::logical);
    maxhost::set_breach_policy(maxhost::breach_policy::record);
    maxhost::add_search_path(s.externals());
    maxhost::set_console_hook([this](const maxhost::console_line& line) {
        ++console_count_;
        std::lock_guard<std::mutex> guard(lines_lock_);
        lines_.push_back(line);
    });
}

session::~session() {
    maxhost::free_all_objects();
    maxhost::free_all_buffers();
    maxhost::run_until_idle();
    check("freeing what was left");
    maxhost::set_console_hook({});
    out.count("breaches", static_cast<long>(reported_breaches_));
}

bool session::load() {
    out.step("loading " + target.name);
    const auto loaded = maxhost::load_external(target.name);
    if (!loaded.ok) {
        out.finding("the external does not load: " + loaded.error);
        return false;
    }
    record_ = *maxhost::find_class(target.name);
    check("loading " + target.name);
    return true;
}

std::vector<maxhost::method_record> session::patch_messages() const {
    std::vector<maxhost::method_record> sendable;
    for (const auto& m : record_.methods)
        if (m.kind != ATOM_INTERNAL && m.name != "assist")
            sendable.push_back(m);
    return sendable;
}

void session::check(const std::string& what, bool refused_box) {
    const auto kept = maxhost::breaches();
    for (std::size_t i = reported_breaches_; i < kept.size(); ++i)
        out.finding(what + ": a platform rule was broken: " + kept[i].describe());
    const std::size_t count = maxhost::breach_count();
    if (const std::size_t past = std::max(reported_breaches_, kept.size()); count > past)
        out.finding(what + ": a platform rule was broken " +
                    (count - past == 1 ? std::string("once more") : std::to_string(count - past) + " more times") +
                    ", past the first " + std::to_string(maxhost::kept_breaches) + " breaches the host keeps");
    reported_breaches_ = count;
    std::vector<maxhost::console_line> lines;
    {
        std::lock_guard<std::mutex> guard(lines_lock_);
        lines.swap(lines_);
    }
    for (const auto& line : lines) {
        const std::string shown = std::string(maxhost::level_name(line.lvl)) + " line \"" + maxhost::printable(line.text) + "\"";
        if (line.text.empty() || maxhost::printable(line.text) != line.text)
            out.finding(what + ": console lines are plain text on one line: " + shown + " is not");
        const bool attributed = line.object && line.object_class == target.name;
        const bool says_why_not_made = refused_box && !line.object && line.lvl == maxhost::level::error;
        if (!attributed && !says_why_not_made)
            out.finding(what + ": console lines name the object they come from: " + shown + " names " +
                        (line.object_class.empty() ? std::string("none") : line.object_class));
    }
}

}  // namespace maxvalidator::detail
