// The console: every posted line, with its level and the object it is attributed to.
#include "host_internal.h"

namespace maxhost {
namespace {

std::mutex console_lock;
std::vector<console_line> lines;
std::function<void(const console_line&)> hook;

}  // namespace

std::string_view level_name(level lvl) {
    switch (lvl) {
    case level::post: return "post";
    case level::warn: return "warn";
    case level::error: return "error";
    }
    return "?";
}

std::string console_line::describe(std::string_view place) const {
    if (printed)
        return object_class + ": " + text;
    std::string out(level_name(lvl));
    out += ' ';
    out += object_class.empty() ? std::string("(no object)") : object_class;
    if (!place.empty()) {
        out += " [";
        out += place;
        out += ']';
    }
    out += ": ";
    out += text;
    return out;
}

std::vector<console_line> console_lines() {
    std::lock_guard<std::mutex> guard(console_lock);
    return lines;
}

void clear_console() {
    std::lock_guard<std::mutex> guard(console_lock);
    lines.clear();
}

void set_console_hook(std::function<void(const console_line&)> h) {
    std::lock_guard<std::mutex> guard(console_lock);
    hook = std::move(h);
}

namespace {

void add_line(const console_line& line) {
    std::lock_guard<std::mutex> guard(console_lock);
    lines.push_back(line);
    if (hook)
        hook(line);
}

}  // namespace

namespace detail {

void post_line(level lvl, t_object* x, const char* text) {
    add_line(console_line{lvl, x ? class_name_of(x) : std::string(), x, text ? text : "", false});
}

void post_printed(t_object* x, const std::string& name, const std::string& text) {
    add_line(console_line{level::post, name, x, text, true});
}

}  // namespace detail
}  // namespace maxhost

using maxhost::level;

extern "C" {

void object_post(t_object* x, const char* text) { maxhost::detail::post_line(level::post, x, text); }
void object_warn(t_object* x, const char* text) { maxhost::detail::post_line(level::warn, x, text); }
void object_error(t_object* x, const char* text) { maxhost::detail::post_line(level::error, x, text); }

}
