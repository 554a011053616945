// The console: every posted line, with its level and the object it is attributed to.
#include "host_internal.h"
#include "standin/console.h"
#include "standin/utf8.h"

#include <cstdio>

namespace standin {
namespace {

std::mutex console_lock;
std::deque<console_line> lines;  // the most recent kept_console_lines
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

namespace {

// The length of the UTF-8 sequence of a character that is not a control character at the start of
// text, or 0 when it starts with a control character or with bytes that are not UTF-8.
std::size_t printable_length(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x20 || lead == 0x7f)
        return 0;
    if (lead == 0xc2 && text.size() > 1 && static_cast<unsigned char>(text[1]) <= 0x9f)
        return 0;  // U+0080 to U+009F are control characters too
    return utf8_length(text);
}

}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        std::size_t length = printable_length(text);
        if (length == 0) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(text[0]));
            out += escaped;
            length = 1;
        } else {
            out += text.substr(0, length);
        }
        text.remove_prefix(length);
    }
    return out;
}

std::vector<console_line> console_lines() {
    std::lock_guard<std::mutex> guard(console_lock);
    return {lines.begin(), lines.end()};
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
    if (lines.size() == kept_console_lines)
        lines.pop_front();
    lines.push_back(line);
    if (hook)
        hook(line);
}

}  // namespace

namespace detail {

void post_line(level lvl, t_object* x, const char* text) {
    add_line(console_line{lvl, x ? class_name_of(x) : std::string(), x, text ? text : "", false});
}

}  // namespace detail

void post_printed(t_object* x, const std::string& name, const std::string& text) {
    add_line(console_line{level::post, name, x, text, true});
}

}  // namespace standin

namespace {

using standin::level;
using standin::detail::api_call;

// A line an external posts, attributed to x: no object, or a live one. Naming an object that
// has been freed is a use after free by the external, refused as a breach.
void post_from_api(api_call call, level lvl, t_object* x, const char* text) {
    namespace detail = standin::detail;
    if (detail::enter(call) &&
        (x == nullptr || detail::require(detail::object_is_live(x), detail::name_of(call), "not a live object")))
        detail::post_line(lvl, x, text);
}

}  // namespace

extern "C" {

void object_post(t_object* x, const char* text) { post_from_api(api_call::object_post, level::post, x, text); }
void object_warn(t_object* x, const char* text) { post_from_api(api_call::object_warn, level::warn, x, text); }
void object_error(t_object* x, const char* text) { post_from_api(api_call::object_error, level::error, x, text); }

}
