// Objects made and freed over and over leave the host holding no more than the first cycles did:
// the slots of freed outlets and buffer~s are reused, and nothing else an object leaves stays.
#include "standin/buffers.h"
#include "standin/console.h"
#include "standin/host.h"
#include "standin/objects.h"
#include "standin/outlets.h"
#include "standin/threads.h"
#include "maxplayer/patch.h"

#include "host_fixture.h"

#include <functional>
#include <string>
#include <vector>

namespace {

struct cycle_case : named_case {
    std::vector<std::string> boxes;     // made in this order each cycle, freed in the other
    std::vector<std::string> messages;  // sent to the first box once all are made and wired
    std::function<void(const std::vector<t_object*>&)> wire = [](const auto&) {};
};

// The first box's left outlet to the second box.
void first_to_second(const std::vector<t_object*>& made) { standin::connect(made[0], 0, made[1]); }

std::string text(const standin::handle_counts& c) {
    return "objects " + std::to_string(c.objects) + ", boxes " + std::to_string(c.boxes) + ", outlets " +
           std::to_string(c.outlets) + ", buffers " + std::to_string(c.buffers) + ", buffer refs " +
           std::to_string(c.buffer_refs) + ", queue elements " + std::to_string(c.queue_elements);
}

class create_free_cycles : public host_test, public testing::WithParamInterface<cycle_case> {
protected:
    void SetUp() override {
        host_test::SetUp();
        maxplayer::add_patch_objects();
    }

    void cycles(int n) {
        for (int i = 0; i < n; ++i) {
            std::vector<t_object*> made;
            for (const auto& box : GetParam().boxes)
                made.push_back(make(box));
            GetParam().wire(made);
            for (const auto& m : GetParam().messages)
                standin::send_text(made.front(), m);
            standin::run_queued();
            for (auto it = made.rbegin(); it != made.rend(); ++it)
                standin::free_object(*it);
            // The console and the buffer records are logs that tests clear, not what objects leave.
            standin::clear_console();
            standin::clear_buffer_records();
        }
    }
};

TEST_P(create_free_cycles, hold_as_many_handles_after_10000_as_after_the_first_100) {
    cycles(100);
    const standin::handle_counts first = standin::held_handles();
    cycles(9900);
    EXPECT_EQ(text(standin::held_handles()), text(first));
}

INSTANTIATE_TEST_SUITE_P(
    cases, create_free_cycles,
    testing::Values(cycle_case{"tallyend", {"tallyend @max 2"}, {"bang", "bang", "bang"}},
                    cycle_case{"framepour_without_a_buffer", {"framepour @source b"}, {"bang"}},
                    cycle_case{"framepour_and_its_buffer", {"framepour @source b", "buffer~ b 1 2"}, {"bang", "set c"}},
                    cycle_case{"buffer", {"buffer~ b 10 2"}, {"sizeinsamps 4"}},
                    cycle_case{"metro_running", {"metro 5"}, {"1"}},
                    cycle_case{"delay_pending", {"delay 5"}, {"bang"}},
                    cycle_case{"message_box", {"message 1 2 $1", "print m"}, {"3"}, first_to_second},
                    cycle_case{"trigger", {"t b i 5", "print t"}, {"7"}, first_to_second},
                    cycle_case{"toggle_and_numbers", {"toggle", "number", "flonum", "button"}, {"bang"}},
                    cycle_case{"send_and_receive", {"s x", "r x", "print x"}, {"hello"},
                               [](const auto& made) { standin::connect(made[1], 0, made[2]); }},
                    cycle_case{"loadbang", {"loadbang"}, {}},
                    cycle_case{"subpatcher", {"p inner", "inlet", "outlet", "print p"}, {"bang"},
                               [](const auto& made) {
                                   maxplayer::link_subpatcher(made[0], {made[1]}, {made[2]});
                                   standin::connect(made[1], 0, made[2]);
                                   standin::connect(made[0], 0, made[3]);
                               }}),
    case_name{});

}  // namespace
