// print, loadbang and button.
#include "patch_object.h"

#include "standin/atoms.h"
#include "standin/console.h"

using namespace standin;

namespace maxplayer::patch_objects {
namespace {

// print [name]: shows every message it receives in the console as "name: message".
class print final : public patch_object {
public:
    print(t_object* self, const atom_list& args)
        : patch_object(self), name_(args.empty() ? std::string("print") : atoms_text(args.data(), 1)) {
        make_ports(1, 0);
    }

    void receive(long, t_symbol* selector, long argc, const t_atom* argv) override {
        post_printed(self(), name_, message_text(selector, argc, argv));
    }

private:
    std::string name_;
};

// loadbang: a bang once the patch has loaded, and on any message.
class loadbang_object final : public patch_object {
public:
    loadbang_object(t_object* self, const atom_list&) : patch_object(self) { make_ports(1, 1); }
    void receive(long, t_symbol*, long, const t_atom*) override { send_bang(0); }
    void loadbang() override { send_bang(0); }
};

// button: a bang for any message.
class button final : public patch_object {
public:
    button(t_object* self, const atom_list&) : patch_object(self) { make_ports(1, 1); }
    void receive(long, t_symbol*, long, const t_atom*) override { send_bang(0); }
};

}  // namespace

void define_console_objects() {
    define({"print"}, make<print>());
    define({"loadbang"}, make<loadbang_object>());
    define({"button"}, make<button>());
}

}  // namespace maxplayer::patch_objects
