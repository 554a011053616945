// maxhost: loads an external, makes one object box and sends it messages, printing what leaves
// each outlet and every console line, in the order they happen.
#include "maxhost/host.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    CLI::App app{"Stand-in host: make an object box, send it messages, print what comes out."};
    std::vector<std::string> folders;
    std::string box_text;
    std::vector<std::string> messages;
    bool from_scheduler = false;
    app.add_option("--externals", folders, "Folder holding <name>.mxo bundles (repeatable)")
        ->default_val(std::vector<std::string>{MAXPKG_EXTERNALS_DIR});
    app.add_flag("--scheduler", from_scheduler, "Deliver the messages on the scheduler thread");
    app.add_option("box", box_text, "Object box text, such as \"tallyend @max 3\"")->required();
    app.add_option("messages", messages, "Messages to send in turn, such as bang or \"max 5\"");
    CLI11_PARSE(app, argc, argv);

    maxhost::init();
    maxhost::set_breach_policy(maxhost::breach_policy::report);
    for (const auto& folder : folders)
        maxhost::add_search_path(folder);
    maxhost::set_console_hook([](const maxhost::console_line& line) { std::cout << line.describe() << "\n"; });

    std::cout << "box: " << box_text << "\n";
    t_object* box = maxhost::new_object(box_text);
    if (!box) {
        std::cerr << "maxhost: could not create \"" << box_text << "\"\n";
        return 1;
    }
    for (std::size_t i = 0; i < maxhost::outlet_count(box); ++i) {
        maxhost::connect_raw(box, static_cast<long>(i), [i](t_symbol* selector, long n, const t_atom* atoms) {
            std::cout << "outlet " << i << ": " << selector->name;
            if (n > 0)
                std::cout << " " << maxhost::atoms_text(atoms, n);
            std::cout << "  [" << maxhost::role_name(maxhost::current_thread_role()) << " thread]\n";
        });
    }
    for (const auto& text : messages) {
        std::cout << "> " << text << "\n";
        if (from_scheduler)
            maxhost::on_scheduler([&] { maxhost::send_text(box, text); });
        else
            maxhost::send_text(box, text);
        maxhost::run_until_idle();
    }
    maxhost::free_all_objects();
    maxhost::run_until_idle();
    const bool clean = maxhost::breaches().empty();
    maxhost::set_console_hook({});
    return clean ? 0 : 2;
}
