// The console streams every object owns: messages, warnings and errors.
#pragma once

#include "c74_min_atom.h"

#include <iostream>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

namespace c74::min {

class object_base;

// Ends a console line: `cerr << "text" << endl;`
struct endl_type {};
inline constexpr endl_type endl{};

enum class log_level { message, warning, error };

// Posts one line to the host console attributed to x (NULL: to no object) and echoes it to
// standard output (messages) or standard error (warnings and errors).
inline void post_line(log_level lvl, t_object* x, const std::string& text) {
    switch (lvl) {
    case log_level::message:
        object_post(x, text.c_str());
        std::cout << text + "\n" << std::flush;
        return;
    case log_level::warning: object_warn(x, text.c_str()); break;
    case log_level::error: object_error(x, text.c_str()); break;
    }
    std::cerr << text + "\n" << std::flush;
}

// A console stream. Text and atoms collect until endl, which posts the line and empties the
// stream. A statement composes its own line, so lines written on two threads never mix; text a
// statement leaves without endl waits in the stream for the next line.
class logger {
public:
    // The text each of an object's streams keeps until its line ends, one lock for the three.
    struct unfinished_lines {
        std::mutex lock;
        std::string waiting[3];
    };

    logger(object_base* owner, log_level lvl) : owner_(owner), level_(lvl) {}
    logger(const logger&) = delete;
    logger& operator=(const logger&) = delete;

    class line {
    public:
        explicit line(logger& stream) : stream_(stream) {}
        line(line&& other) noexcept : stream_(other.stream_), text_(std::move(other.text_)) { other.text_.clear(); }
        line(const line&) = delete;
        line& operator=(const line&) = delete;
        ~line() {
            if (!text_.empty())
                stream_.keep(text_);
        }

        line& operator<<(endl_type) {
            stream_.post(text_);
            text_.clear();
            return *this;
        }
        line& operator<<(const char* text) {
            text_ += text ? text : "";
            return *this;
        }
        line& operator<<(const std::string& text) {
            text_ += text;
            return *this;
        }
        line& operator<<(symbol s) {
            text_ += s.c_str();
            return *this;
        }
        line& operator<<(const atom& a) {
            text_ += to_string(a);
            return *this;
        }
        // Atoms are written with nothing between them.
        line& operator<<(const atoms& list) {
            for (const auto& a : list)
                text_ += to_string(a);
            return *this;
        }
        template <class N, std::enable_if_t<std::is_arithmetic_v<N>, int> = 0>
        line& operator<<(N value) {
            text_ += to_string(atom(static_cast<std::conditional_t<std::is_floating_point_v<N>, double, long long>>(value)));
            return *this;
        }

    private:
        logger& stream_;
        std::string text_;
    };

    // Writing to the console is the rare path of a handler: kept out of line, so that the
    // handler's common path stays short.
    template <class T>
    [[gnu::cold, gnu::noinline]] line operator<<(const T& value) {
        line l(*this);
        l << value;
        return l;
    }

private:
    // Both defined with object_base, which keeps the unfinished text.
    void keep(const std::string& text);
    void post(const std::string& text);

    object_base* owner_;
    log_level level_;
};

}  // namespace c74::min
