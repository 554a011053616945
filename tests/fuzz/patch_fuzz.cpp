// Properties of the patch file loader that hold for any bytes: a patch it keeps has cords only
// between its own boxes and within their saved port counts, a refusal always says why, its JSON
// tree holds what the JSON library reads, and a patch it streams is the one read through the tree.
#include "fuzz_property.h"
#include "reader_agreement.h"
#include "maxplayer/patch.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

namespace {

// Checks one patcher and calls itself for every nested one. Each call has an id map of its own, so
// a subpatcher may reuse an id of its parent. The map points into p, which must stay unchanged
// while it is in use.
void check_patch(const maxplayer::patch& p) {
    std::unordered_map<std::string, const maxplayer::patch_box*> by_id;
    for (const auto& box : p.boxes) {
        require(!box.id.empty(), "every box has an id");
        // emplace inserts nothing and gives false when the id is already there.
        require(by_id.emplace(box.id, &box).second, "no id is used twice in a patcher");
        require(box.inlets.value_or(0) >= 0 && box.outlets.value_or(0) >= 0, "port counts are not negative");
        if (box.subpatch)
            check_patch(*box.subpatch);
    }
    for (const auto& cord : p.cords) {
        const auto from = by_id.find(cord.from);
        const auto to = by_id.find(cord.to);
        // This has to come before the port checks, which read through both iterators.
        require(from != by_id.end() && to != by_id.end(), "a cord joins boxes of its own patcher");
        // An unsaved count falls back to one more than the cord's own outlet: outlet 3 is compared
        // with 4 and passes. A saved count of 2 admits outlets 0 and 1.
        require(cord.outlet >= 0 && cord.outlet < from->second->outlets.value_or(cord.outlet + 1),
                "a cord leaves an outlet its box has, when its ports are saved");
        require(cord.inlet >= 0 && cord.inlet < to->second->inlets.value_or(cord.inlet + 1),
                "a cord enters an inlet its box has, when its ports are saved");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    require(reader_agreement::json_disagreement(json).empty(), "the JSON tree holds what the JSON library reads");
    require(reader_agreement::patch_disagreement(json).empty(), "a patch streamed is the patch read through the tree");
    const std::string file = "fuzz.maxpat";
    const auto result = maxplayer::parse_patch(json, file);
    if (const auto* p = std::get_if<maxplayer::patch>(&result)) {
        check_patch(*p);
    } else {
        const auto& error = std::get<maxplayer::patch_error>(result);
        require(!error.what.empty(), "a refusal says what is wrong");
        require(error.describe().rfind(file + ": ", 0) == 0, "a refusal names the file first");
    }
    return 0;
}
