// buffer~: a named buffer~ in the host's store for as long as the box lives, sized, filled and
// read from audio files by messages.
#include "patch_object.h"

#include "standin/atoms.h"
#include "standin/buffers.h"
#include "standin/console.h"
#include "maxplayer/patch.h"

#include <sndfile.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <variant>

using namespace standin;

namespace maxplayer::patch_objects {
namespace {

constexpr double sample_rate = 44100.0;  // the store's, for sizes given in ms

std::string text_of(const t_atom& a) { return atoms_text(&a, 1); }

// An int, or a float with nothing after the point.
std::optional<long> whole_of(const t_atom& a) {
    static_assert(sizeof(long) == sizeof(t_atom_long));
    if (a.type == ATOM_LONG)
        return static_cast<long>(a.w.l);
    if (a.type == ATOM_FLOAT && std::isfinite(a.w.f) && a.w.f == std::trunc(a.w.f) && std::fabs(a.w.f) < 0x1p62)
        return static_cast<long>(a.w.f);
    return std::nullopt;
}

// A number a float sample can hold; out of float range it would not convert.
std::optional<float> sample_of(const t_atom& a) {
    const auto v = number_of(a);
    if (!v || (std::isfinite(*v) && std::fabs(*v) > FLT_MAX))
        return std::nullopt;
    return static_cast<float>(*v);
}

// Frames of a duration in ms, rounded to the nearest. Past 10^12 ms it is far beyond what the store
// holds, so it is cut there, where rounding cannot overflow, and the store refuses it.
std::optional<long> frames_of_ms(const t_atom& a) {
    const auto ms = number_of(a);
    if (!ms || !(*ms >= 0))
        return std::nullopt;
    return std::lround(std::min(*ms, 1e12) * sample_rate / 1000);
}

// A buffer~'s samples as the store holds them now; no channels once it has been freed.
struct contents {
    long channels = 0;
    long frames = 0;
    std::vector<float> samples;  // interleaved
};

contents contents_of(t_buffer_obj* b) {
    contents c;
    buffer_edit_begin(b);
    t_buffer_info info{};
    if (buffer_getinfo(b, &info) == MAX_ERR_NONE && info.samples) {
        c.channels = static_cast<long>(info.channels);
        c.frames = static_cast<long>(info.frames);
        c.samples.assign(info.samples, info.samples + info.size);
    }
    buffer_edit_end(b, 1);  // read only: no change to announce
    return c;
}

// The most samples a file may bring: as many as the store holds, so that a file that decodes to
// far more than it weighs is refused before it exhausts memory.
constexpr std::size_t most_samples = std::size_t{1} << 30;

// An audio file's samples, or libsndfile's reason it cannot be read.
std::variant<contents, std::string> load(const std::string& path) {
    auto checked = open_regular_file(path);
    if (auto* refused = std::get_if<std::string>(&checked))
        return *refused;
    SF_INFO info{};
    SNDFILE* opened = nullptr;
    std::string refusal;
    {
        // libsndfile keeps the reason an open failed in one place for the whole process.
        static std::mutex open_lock;
        std::lock_guard<std::mutex> guard(open_lock);
        // The library closes the file from here on, opened or not.
        opened = sf_open_fd(std::get<regular_file>(checked).release(), SFM_READ, &info, SF_TRUE);
        if (!opened)
            refusal = sf_strerror(nullptr);
    }
    if (!opened)
        return refusal;
    const std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(opened, sf_close);
    if (info.channels < 1)
        return std::string("the file has no channels");
    const auto channels = static_cast<std::size_t>(info.channels);
    // A header that claims more than the store holds is refused before anything is read.
    if (info.frames > 0 && static_cast<std::size_t>(info.frames) > most_samples / channels)
        return "its header claims " + std::to_string(info.frames) + " frames of " + std::to_string(info.channels) +
               " channel(s), more than the " + std::to_string(most_samples) + " samples a buffer~ holds";
    // Read in chunks until the data ends, not by the header's frame count, so that memory follows
    // what the file really holds even when the header claims less.
    const sf_count_t chunk_frames = std::max<sf_count_t>(1, 65536 / info.channels);
    std::vector<float> chunk(static_cast<std::size_t>(chunk_frames) * channels);
    contents c;
    c.channels = info.channels;
    for (;;) {
        const sf_count_t got = sf_readf_float(file.get(), chunk.data(), chunk_frames);
        if (got <= 0)
            break;
        const auto count = static_cast<std::size_t>(got) * channels;
        if (c.samples.size() + count > most_samples)
            return "more than the " + std::to_string(most_samples) + " samples a buffer~ holds";
        c.samples.insert(c.samples.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(count));
    }
    if (sf_error(file.get()) != SF_ERR_NO_ERROR)
        return std::string(sf_strerror(file.get()));
    c.frames = static_cast<long>(c.samples.size() / channels);
    return c;
}

// buffer~ name [duration_ms [channels]]: the buffer~ name in the store, duration_ms long (0 by
// default, at 44100 Hz) with channels channels (1 by default), freed with the box. One outlet: a
// bang after each file read. Messages, each refused whole when anything in it is wrong:
//   sizeinsamps frames [channels], size ms [channels]  a new size, every sample 0
//   fill v [channel]                                   v into every sample, or only channel's (from 1)
//   set channel frame v...                             vs from frame (from 0) on, in channel (from 1)
//   clear                                              every sample 0
//   read file                                          an audio file's channels, frames and samples
//   name newname                                       a new name
// The store tells references of each change; a read that changes the size tells them twice, the
// new size and then its samples, since the store resizes and writes in two steps.
class buffer_object final : public patch_object {
public:
    buffer_object(t_object* self, const atom_list& args) : patch_object(self) {
        if (args.empty() || args[0].type != ATOM_SYM)
            throw std::runtime_error("a buffer~ needs a name first" +
                                     (args.empty() ? std::string() : ", not \"" + text_of(args[0]) + "\""));
        if (args.size() > 3)
            throw std::runtime_error("buffer~ takes a name, a duration in ms and a channel count, not " +
                                     std::to_string(args.size()) + " arguments");
        const std::string name = args[0].w.s->name;
        long frames = 0;
        long channels = 1;
        if (args.size() > 1) {
            const auto f = frames_of_ms(args[1]);
            if (!f)
                throw std::runtime_error("the duration is a number of ms from 0 up, not " + text_of(args[1]));
            frames = *f;
        }
        if (args.size() > 2) {
            const auto n = whole_of(args[2]);
            if (!n || *n < 1)
                throw std::runtime_error("the channel count is a whole number from 1 up, not " + text_of(args[2]));
            channels = *n;
        }
        if (taken(args[0].w.s))
            throw std::runtime_error("buffer~ " + name + " already exists");
        b_ = buffer_new(name, channels, frames);
        if (!b_)
            throw std::runtime_error("buffer~ " + name + " not made: the store refused it (its reason is above)");
        make_ports(1, 1);
    }

    ~buffer_object() override {
        if (alive())
            buffer_free(b_);
    }

    void receive(long, t_symbol* selector, long argc, const t_atom* argv) override {
        const std::string what = selector->name;
        const atom_list args(argv, argv + argc);
        std::string error;
        {
            // One message's read, change and write stay together against another thread's.
            std::lock_guard<std::mutex> guard(lock_);
            if (what == "sizeinsamps" || what == "size")
                error = resize(what, args);
            else if (what == "fill")
                error = fill(args);
            else if (what == "set")
                error = set(args);
            else if (what == "clear")
                error = clear(args);
            else if (what == "read")
                error = read(args);
            else if (what == "name")
                error = rename(args);
            else
                error = "doesn't understand \"" + what + "\"";
        }
        if (!error.empty())
            post(level::error, error);
        else if (what == "read")
            send_bang(0);
    }

private:
    // Lost only when the host frees the buffer~ itself.
    bool alive() const { return buffer_getchannelcount(b_) > 0; }

    static std::string refused(const std::string& what) {
        return what + ": the store refused it (its reason is above)";
    }

    static bool taken(t_symbol* name) {
        t_buffer_ref* ref = buffer_ref_new(nullptr, name);
        const bool found = buffer_ref_getobject(ref) != nullptr;
        object_free(ref);
        return found;
    }

    std::string gone(const std::string& what) const {
        return alive() ? std::string() : what + ": the buffer~ has been freed";
    }

    std::string resize(const std::string& what, const atom_list& args) {
        const bool in_ms = what == "size";
        if (args.empty() || args.size() > 2)
            return what + " takes " + (in_ms ? "ms" : "frames") + " and, if they change, channels";
        const auto frames = in_ms ? frames_of_ms(args[0]) : whole_of(args[0]);
        if (!frames || *frames < 0)
            return what + ": " + (in_ms ? "ms are a number" : "frames are a whole number") + " from 0 up, not " +
                   text_of(args[0]);
        std::optional<long> channels = static_cast<long>(buffer_getchannelcount(b_));
        if (args.size() == 2) {
            channels = whole_of(args[1]);
            if (!channels || *channels < 1)
                return what + ": channels are a whole number from 1 up, not " + text_of(args[1]);
        }
        if (std::string error = gone(what); !error.empty())
            return error;
        return buffer_resize(b_, *channels, *frames) ? std::string() : refused(what);
    }

    std::string fill(const atom_list& args) {
        if (args.empty() || args.size() > 2)
            return "fill takes a value and, for one channel only, its number";
        const auto value = sample_of(args[0]);
        if (!value)
            return "fill: a sample is a number within float range, not " + text_of(args[0]);
        contents c = contents_of(b_);
        if (!c.channels)
            return gone("fill");
        if (args.size() == 1) {
            std::fill(c.samples.begin(), c.samples.end(), *value);
        } else {
            const auto channel = whole_of(args[1]);
            if (!channel || *channel < 1 || *channel > c.channels)
                return "fill: the channel is a whole number from 1 to " + std::to_string(c.channels) + ", not " +
                       text_of(args[1]);
            for (std::size_t i = static_cast<std::size_t>(*channel - 1); i < c.samples.size();
                 i += static_cast<std::size_t>(c.channels))
                c.samples[i] = *value;
        }
        return buffer_write(b_, std::move(c.samples)) ? std::string() : refused("fill");
    }

    std::string set(const atom_list& args) {
        if (args.size() < 3)
            return "set takes a channel, a frame and the values to write from there";
        contents c = contents_of(b_);
        if (!c.channels)
            return gone("set");
        const auto channel = whole_of(args[0]);
        if (!channel || *channel < 1 || *channel > c.channels)
            return "set: the channel is a whole number from 1 to " + std::to_string(c.channels) + ", not " +
                   text_of(args[0]);
        const auto frame = whole_of(args[1]);
        const long values = static_cast<long>(args.size()) - 2;
        if (!frame || *frame < 0 || *frame > c.frames - values)
            return "set: " + std::to_string(values) + " value(s) from frame " + text_of(args[1]) + " do not fit in " +
                   std::to_string(c.frames) + " frames";
        for (long n = 0; n < values; ++n) {
            const auto value = sample_of(args[static_cast<std::size_t>(n + 2)]);
            if (!value)
                return "set: a sample is a number within float range, not " + text_of(args[static_cast<std::size_t>(n + 2)]);
            c.samples[static_cast<std::size_t>((*frame + n) * c.channels + *channel - 1)] = *value;
        }
        return buffer_write(b_, std::move(c.samples)) ? std::string() : refused("set");
    }

    std::string clear(const atom_list& args) {
        if (!args.empty())
            return "clear takes no arguments";
        if (std::string error = gone("clear"); !error.empty())
            return error;
        // The same size again: every sample 0, one change.
        return buffer_resize(b_, static_cast<long>(buffer_getchannelcount(b_)), static_cast<long>(buffer_getframecount(b_)))
                   ? std::string()
                   : refused("clear");
    }

    std::string read(const atom_list& args) {
        if (args.size() != 1 || args[0].type != ATOM_SYM)
            return "read takes one file name";
        if (std::string error = gone("read"); !error.empty())
            return error;
        const std::string file = args[0].w.s->name;
        auto loaded = load(find_file(file).value_or(file));
        if (const auto* reason = std::get_if<std::string>(&loaded))
            return "read " + file + ": " + *reason;
        contents& c = std::get<contents>(loaded);
        return buffer_resize(b_, c.channels, c.frames, std::move(c.samples)) ? std::string() : refused("read " + file);
    }

    std::string rename(const atom_list& args) {
        if (args.size() != 1 || args[0].type != ATOM_SYM)
            return "name takes one new name";
        if (std::string error = gone("name"); !error.empty())
            return error;
        return buffer_rename(b_, args[0].w.s->name) ? std::string() : refused("name");
    }

    t_buffer_obj* b_ = nullptr;
    std::mutex lock_;
};

}  // namespace

void define_buffer_objects() { define({"buffer~"}, make<buffer_object>()); }

}  // namespace maxplayer::patch_objects
