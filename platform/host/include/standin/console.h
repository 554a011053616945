// The console: the lines posted to it, kept and handed to a hook as they come, and the text form a
// terminal may show. post_printed is the player's print object's; reading, clearing and hooking
// the console is for tests and tools.
#pragma once

#include "max_api.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

enum class level { post, warn, error };
std::string_view level_name(level lvl);

struct console_line {
    level lvl = level::post;
    std::string object_class;  // empty when attributed to no object; a print object's name when printed
    t_object* object = nullptr;
    std::string text;
    bool printed = false;  // what a print object shows of a message it received
    // "error tallyend: text", with the object's place when given ("error tallyend [obj-3]: text"),
    // or "name: message" when printed.
    std::string describe(std::string_view place = {}) const;
};

// The console keeps the most recent lines, so that a long run holds the same memory as a short one.
constexpr std::size_t kept_console_lines = 4096;
// The lines posted since clear_console, at most the last kept_console_lines of them.
std::vector<console_line> console_lines();
void clear_console();
// Posts the line a print object shows of a message it received, "name: text", attributed to box.
// [any thread]
void post_printed(t_object* box, const std::string& name, const std::string& text);
// Called for every line as it is posted, on the posting thread, with the console's lock held: lines
// reach it one at a time and in order, and it must not post a line or call into the console
// itself. Pass {} to remove.
void set_console_hook(std::function<void(const console_line&)> hook);

// Text as a terminal may show it: each byte that is not part of a UTF-8 character, and each
// control character's bytes (tab and newline among them), written as "\xNN"; all else as it is.
std::string printable(std::string_view text);

}  // namespace standin
