// framepour: on bang, sends one list per selected channel of a named buffer~, the channel number
// followed by that channel's samples over the selected frames.
#include "c74_min.h"
#include "channel_lists.h"

#include <atomic>
#include <cstdint>
#include <mutex>

using namespace c74::min;

class framepour : public object<framepour> {
public:
    MIN_DESCRIPTION {"Read from a buffer~."};
    MIN_TAGS {"audio, sampling"};
    MIN_AUTHOR {"The framepour and tallyend authors"};
    MIN_RELATED {"index~, buffer~, wave~"};

    inlet input {this, "(bang) Bang to process the buffer."};
    outlet output {this, "(list) Requested indices from buffer~"};

    buffer_reference buffer {this, MIN_FUNCTION {
        cout << args << endl;
        return {};
    }};

    attribute<symbol> source {this, "source", "", description {"Name of a buffer to get values from."},
        limit::none {}, allow_repetitions {true}, setter {MIN_FUNCTION {
            buffer.set(args.front());
            return args;
        }}};
    attribute<int> numframes {this, "numframes", -1,
        description {"Number of samples to extract starting from the offset."}, limit::none {}, allow_repetitions {true}};
    attribute<int> startframe {this, "startframe", 0, description {"Frame to start from."}, limit::none {},
        allow_repetitions {true}};
    attribute<int> numchans {this, "numchans", -1, description {"Number of channels to process."}, limit::none {},
        allow_repetitions {true}};
    attribute<int> startchan {this, "startchan", 0, description {"Channel to start from."}, limit::none {},
        allow_repetitions {true}};
    attribute<bool> verbose {this, "verbose", false, description {"Turn on/off extra information about buffers."},
        limit::none {}, allow_repetitions {true}};

    message<threadsafe::yes> bang {this, "bang", "Get values from buffer as a list.", MIN_FUNCTION {
        buffer_lock<false> samples {buffer};
        if (!samples.valid()) {
            cerr << "Not a valid buffer~" << endl;
            return {};
        }
        const pour::selection settings {startframe, numframes, startchan, numchans};
        const auto counts = pour::resolve_counts(settings.numchans, settings.numframes, samples);
        resolved_numchans.store(counts.numchans, std::memory_order_relaxed);
        resolved_numframes.store(counts.numframes, std::memory_order_relaxed);
        if (const auto refused = pour::check_counts(counts, samples.frame_count(), outlet::max_atoms);
            refused != pour::refusal::none) {
            cerr << pour::describe(refused, counts, outlet::max_atoms) << endl;
            return {};
        }
        uninitialised_atoms list;  // made at the first selected channel: a bang that sends nothing allocates nothing
        pour::for_each_selected_channel(samples, settings.startchan, counts, [&](std::int32_t channel) {
            if (list.empty())
                list = uninitialised_atoms(static_cast<std::size_t>(counts.numframes) + 1);
            {
                std::lock_guard<std::mutex> fill_guard(fill_lock);
                pour::fill_channel_list(samples, channel, settings.startframe, counts.numframes, list);
            }
            output.send(list.data(), list.size());
        });
        return {};
    }};

private:
    std::mutex fill_lock;  // held while one channel's list is filled, never across a send
    // What the latest bang resolved; two bangs on two threads may write them at once.
    std::atomic<std::int32_t> resolved_numchans {0};
    std::atomic<std::int32_t> resolved_numframes {0};
};

MIN_EXTERNAL(framepour);
