// Sample buffers: a reference that follows a buffer~'s name, and a lock for reading its samples.
#pragma once

#include "c74_min_message.h"
#include "message_rules.h"

#include <cstdint>

namespace c74::min {

// A reference, by name, to whatever buffer~ carries that name. It brings the owner three
// messages: "set" (choose the name), "dblclick" (open the buffer~'s window) and "notify" (the
// host's notifications; binding, unbinding and modification reach the notification handler).
class buffer_reference {
public:
    // The notification handler receives {"binding"}, {"unbinding"} or {"modified"}, inlet -1.
    explicit buffer_reference(object_base* owner, function notification_handler = nullptr)
        : owner_(owner), handler_(std::move(notification_handler)) {}
    buffer_reference(const buffer_reference&) = delete;
    buffer_reference& operator=(const buffer_reference&) = delete;
    ~buffer_reference() {
        if (ref_)
            object_free(ref_);
    }

    // Follows name from now on, whether or not a buffer~ carries it yet. [main-thread]
    void set(symbol name) {
        if (!ref_)
            ref_ = buffer_ref_new(owner_->maxobj(), name);
        else
            buffer_ref_set(ref_, name);
    }

    // The buffer~ that carries the name now, or NULL. [any thread]
    t_buffer_obj* bound_buffer() const { return ref_ ? buffer_ref_getobject(ref_) : nullptr; }

private:
    atoms notify(const atoms& args) {
        auto symbol_at = [&](std::size_t i) -> t_symbol* { return i < args.size() ? atom_getsym(&args[i]) : gensym(""); };
        auto pointer_at = [&](std::size_t i) -> void* {
            return i < args.size() && args[i].type == ATOM_OBJ ? args[i].w.o : nullptr;
        };
        namespace at = maxapi::notification_at;
        t_symbol* const msg = symbol_at(at::message);
        static t_symbol* const binding = gensym(BUFFER_NOTIFY_BINDING);
        static t_symbol* const unbinding = gensym(BUFFER_NOTIFY_UNBINDING);
        static t_symbol* const modified = gensym(BUFFER_NOTIFY_MODIFIED);
        const char* const word = msg == binding ? "binding" : msg == unbinding ? "unbinding" : msg == modified ? "modified" : nullptr;
        if (word && handler_)
            handler_(atoms{symbol(word)}, -1);
        if (!ref_)
            return {};
        const t_max_err result =
            buffer_ref_notify(ref_, symbol_at(at::subject), msg, pointer_at(at::sender), pointer_at(at::data));
        return atoms{atom(static_cast<long long>(result))};
    }

    object_base* owner_;
    function handler_;
    t_buffer_ref* ref_ = nullptr;

    message<> set_message{owner_, "set", "Choose a named buffer~ from which to read.", [this](const atoms& args, int) -> atoms {
        if (!args.empty())  // no name: the reference keeps following the one it has
            set(args.front());
        return {};
    }};
    message<> dblclick_message{owner_, "dblclick", [this](const atoms&, int) -> atoms {
        if (t_buffer_obj* b = bound_buffer())
            buffer_view(b);
        return {};
    }};
    message<> notify_message{owner_, "notify", [this](const atoms& args, int) { return notify(args); }};
};

// Read access to the samples of the buffer~ a reference is bound to, for as long as the lock
// lives: an edit bracket is open from construction to destruction, so the memory and counts seen
// through it stay put even when the buffer~ changes meanwhile. This is the form for threads other
// than the audio thread; the host here has no audio thread, so it is the only form.
template <bool audio_thread = false>
class buffer_lock {
    static_assert(!audio_thread, "the host has no audio thread: use buffer_lock<false>");

public:
    explicit buffer_lock(const buffer_reference& ref) : buffer_(ref.bound_buffer()) {
        if (!buffer_)
            return;
        buffer_edit_begin(buffer_);
        t_buffer_info info{};
        buffer_getinfo(buffer_, &info);
        samples_ = info.samples;
        if (samples_) {
            frames_ = static_cast<std::uint64_t>(info.frames);
            channels_ = static_cast<std::uint64_t>(info.channels);
        }
    }
    buffer_lock(const buffer_lock&) = delete;
    buffer_lock& operator=(const buffer_lock&) = delete;
    ~buffer_lock() {
        if (buffer_)
            buffer_edit_end(buffer_, 1);
    }

    // A buffer~ is bound and has sample memory.
    bool valid() const { return samples_ != nullptr; }
    std::uint64_t frame_count() const { return frames_; }
    std::uint64_t channel_count() const { return channels_; }

    // The sample of channel at frame: a frame at or past the end reads the last frame; with one
    // channel the channel is ignored. Interleaved: channel + frame * channels. Read-only: the lock
    // is for reading, and other readers may hold the same buffer~ at once.
    const float& lookup(std::uint64_t frame, std::uint64_t channel) const {
        if (frame >= frames_)
            frame = frames_ - 1;
        return samples_[channels_ > 1 ? channel + frame * channels_ : frame];
    }

private:
    t_buffer_obj* buffer_;
    const float* samples_ = nullptr;
    std::uint64_t frames_ = 0;
    std::uint64_t channels_ = 0;
};

}  // namespace c74::min
