// The base of every object: its host object, its members in declaration order, its console
// streams and the thread rule it was declared with.
#pragma once

#include "c74_min_logger.h"

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace c74::min {

// Whether an object's (or a message's) handlers may run on any thread.
// undefined: a message takes its class's setting.
enum class threadsafe { undefined = 0, no = 1, yes = 2 };

// A handler: arguments (without the message name) and the inlet number (-1 for setters and
// notifications) in, an atom list out.
using function = std::function<atoms(const atoms& args, int inlet)>;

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
}  // namespace detail

class object_base {
public:
    object_base(const object_base&) = delete;
    object_base& operator=(const object_base&) = delete;
    virtual ~object_base() {
        if (pending_attributes_)
            qelem_free(pending_attributes_);
    }

    virtual bool is_jitter_class() const { return false; }
    virtual bool is_ui_class() const { return false; }
    virtual bool is_assumed_threadsafe() const { return false; }

    // The host object behind this one; NULL for the prototype instance.
    t_object* maxobj() const { return maxobj_; }
    // True once creation has finished and outlets exist.
    bool initialized() const { return initialized_; }
    threadsafe class_threadsafe() const { return threadsafe_; }

    const std::vector<inlet*>& inlets() const { return inlets_; }
    const std::vector<outlet*>& outlets() const { return outlets_; }
    const std::vector<message_base*>& messages() const { return messages_; }
    const std::vector<attribute_base*>& attributes() const { return attributes_; }

    attribute_base* find_attribute(t_symbol* name) const;

    // Members announce themselves from their constructors, so these lists follow declaration order.
    void add(inlet* i) { inlets_.push_back(i); }
    void add(outlet* o) { outlets_.push_back(o); }
    void add(message_base* m) { messages_.push_back(m); }
    void add(attribute_base* a) { attributes_.push_back(a); }

    // Creation step 4 onwards: outlets, the queue element for attributes set off the main
    // thread, the listener on itself, then the attribute arguments. Raises the first error an
    // attribute argument raised. [main-thread]
    void finish_creation(long argc, const t_atom* argv);
    bool applying_attribute_arguments() const { return applying_attribute_arguments_; }
    void keep_creation_error(std::exception_ptr error) {
        if (!creation_error_)
            creation_error_ = error;
    }
    // Asks the main thread to apply the attributes' pending values. [any thread]
    void request_pending_attributes() {
        if (pending_attributes_)
            qelem_set(pending_attributes_);
    }
    void apply_pending_attributes();

    logger cout{this, log_level::message};
    logger cwarn{this, log_level::warning};
    logger cerr{this, log_level::error};

protected:
    explicit object_base(threadsafe ts) : maxobj_(detail::constructing_maxobj), threadsafe_(ts) {}

private:
    t_object* maxobj_;
    threadsafe threadsafe_;
    bool initialized_ = false;
    bool applying_attribute_arguments_ = false;
    std::exception_ptr creation_error_;
    t_qelem* pending_attributes_ = nullptr;
    std::vector<inlet*> inlets_;
    std::vector<outlet*> outlets_;
    std::vector<message_base*> messages_;
    std::vector<attribute_base*> attributes_;
};

// The base of an external's class: `class tallyend : public object<tallyend> { ... };`
template <class T, threadsafe ts = threadsafe::no>
class object : public object_base {
public:
    object() : object_base(ts) {}
};

inline void logger::post(const std::string& text) {
    std::string full;
    {
        std::lock_guard<std::mutex> guard(lock_);
        full.swap(waiting_);
    }
    full += text;
    post_line(level_, owner_->maxobj(), full);
}

}  // namespace c74::min
