// Finding externals on the search path and loading them as the real host does.
#include "bundle_shape.h"
#include "host_internal.h"
#include "standin/host.h"
#include "system.h"

namespace standin {
namespace {

// Every load's result by class name: a name is loaded once.
std::unordered_map<std::string, load_result>& loaded() {
    static auto* results = new std::unordered_map<std::string, load_result>;
    return *results;
}

bool is_file(const std::string& path) {
    const auto found = system::entry_at(path);
    return found && found->kind == system::entry_kind::file;
}

load_result failed(const std::string& name, const std::string& why) {
    return load_result{false, name + ": " + why};
}

// Opens the module and calls its ext_main, which must register the class.
load_result load_module(const std::string& path, const std::string& class_name) {
    const system::opened_module module = system::open_module(path);
    if (!module.error.empty())
        return failed(class_name, "cannot open module: " + module.error);
    if (!module.ext_main)
        return failed(class_name, "module " + path + " has no ext_main");
    module.ext_main(nullptr);
    if (!detail::find_registered(gensym(class_name.c_str())))
        return failed(class_name, "ext_main of " + path + " registered no class of that name");
    return load_result{true, {}};
}

}  // namespace

load_result load_external(const std::string& name) {
    if (!detail::enter("load_external", detail::thread_rule::main))
        return failed(name, "not loaded: off the main thread");
    if (auto it = loaded().find(name); it != loaded().end())
        return it->second;
    load_result result = failed(name, "no external of that name on the search path");
    for (const auto& folder : search_path()) {
        const std::string path = bundle_module(folder, name);
        if (is_file(path)) {
            result = load_module(path, name);
            break;
        }
    }
    loaded()[name] = result;
    return result;
}

}  // namespace standin
