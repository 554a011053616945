// The checking gate of the back end's API half: every call of max_api.h passes it, under the
// thread rule of its tag there. Pd runs messages and clocks on its own thread alone, which stands
// for the main and the scheduler thread both: a call for those is refused on any other thread.
#pragma once

#include "max_api_calls.h"
#include "pd_bridge.h"

namespace maxpkg::pd {

using maxapi::api_call;

// True when the calling thread may make the call; otherwise posts that it was refused, and is false.
inline bool enter(api_call call) {
    const maxapi::api_call_info& info = maxapi::info_of(call);
    return info.rule == maxapi::thread_rule::any || on_main_thread() || refuse_call(info.name, "called off Pd's thread");
}

}  // namespace maxpkg::pd
