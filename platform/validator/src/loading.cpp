/*
 * Checks what a module does when it is loaded, in two separate runs. The first reads the symbols
 * from the file, loads the module, holds the recorded registration calls against the platform's
 * order, looks up each description on the reference page and calls ext_main once more. The second
 * records the docs folder, loads the module in a new session and reports what changed on disk.
 * Both stop early if the load fails, and they pass their findings to the reporter rather than
 * returning them.
 */
#include "groups.h"
#include "standin/breaches.h"
#include "standin/paths.h"
#include "standin/registration.h"

#include "maxvalidator/module_symbols.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

namespace maxvalidator::detail {
namespace {

// Reads in binary, so two results can be compared byte for byte. A file that cannot be opened
// gives an empty string, not an error.
std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// What this child and the code it loaded wrote to standard output and error so far: both go to
// one file that the parent gave it.
std::string own_streams() {
    // The C++ and C streams buffer separately; without both flushes, text already printed could be
    // missing from the file.
    std::cout.flush();
    std::fflush(nullptr);
    // Seeking to the end gives the size and leaves the offset there, so later output still lands
    // after what is written. A failed seek gives -1, which the max turns into an empty text.
    std::string text(static_cast<std::size_t>(std::max<off_t>(::lseek(STDOUT_FILENO, 0, SEEK_END), 0)), '\0');
    // pread starts at byte 0 without moving the offset that standard output writes at.
    if (text.empty() || ::pread(STDOUT_FILENO, text.data(), text.size(), 0) < 0)
        return {};
    return text;
}

void check_symbols(const subject& s, reporter& out) {
    out.step("reading the dynamic symbols of " + s.module_path());
    const auto symbols = read_dynamic_symbols(s.module_path());
    if (!symbols) {
        out.finding("a module is a 64-bit ELF file: " + s.module_path() + " cannot be read as one");
        return;
    }
    // The two export checks are independent: a module that exports just "foo" gets both findings,
    // one for the extra name and one for the missing ext_main.
    for (const auto& name : symbols->defined)
        if (name != "ext_main")
            out.finding("a module exports ext_main only: it exports " + name);
    if (!symbols->defined.count("ext_main"))
        out.finding("a module exports ext_main: it does not");
    const auto api = host_api_names();
    // Each undefined name must be known to the host API or belong to a runtime library, and each
    // one that is neither gets its own finding.
    for (const auto& name : symbols->undefined)
        if (!api.count(name) && !from_a_runtime_library(name))
            out.finding("a module needs only the host API and the runtime libraries: it needs " + name);
    out.count("imports", static_cast<long>(symbols->undefined.size()));
}

// The platform registers a class in these steps, each done whole before the next.
enum class registration_step { class_made, message, attribute, page, assist, class_registered };

// One step of the sequence, with the words a finding uses for it.
struct registration_event {
    registration_step step;
    std::string shown;
};

// The class's registration calls as the steps they belong to, with the reference page's update
// wherever path calls came between two of them, or after the last one. Path calls before the class
// is made cannot be its page's update (a file looked up first), so they do not count.
std::vector<registration_event> registration_events(const standin::class_record& record, long path_calls_after) {
    // Every call name that a class record can hold needs an entry here, since the lookup below
    // uses at(), which throws on an unknown name.
    static const std::map<std::string, registration_step, std::less<>> steps{
        {"class_new", registration_step::class_made},
        {"class_addmethod", registration_step::message},
        {"class_addattr", registration_step::attribute},
        {"class_addassist", registration_step::assist},
        {"class_register", registration_step::class_registered}};
    std::vector<registration_event> events;
    // Starting from the total at the first call drops earlier path calls. With no calls at all,
    // start and end are equal and the list stays empty.
    long path_calls = record.calls.empty() ? path_calls_after : record.calls.front().path_calls;
    // Adds one page event however many path calls were made since the last look. Totals of 2, 2
    // and 5 at three calls give a single page event, just before the third.
    const auto page_since = [&](long now) {
        if (now > path_calls)
            events.push_back({registration_step::page, "the reference page's update (path calls)"});
        path_calls = now;
    };
    for (const auto& call : record.calls) {
        // Must come before the call's own event is added, because these path calls happened before
        // it.
        page_since(call.path_calls);
        const registration_step step = steps.at(call.call);
        std::string shown = call.call;
        if (step == registration_step::message)
            shown = "the message \"" + call.name + "\" (" + call.call + ")";
        else if (step == registration_step::attribute)
            shown = "the attribute \"" + call.name + "\" (" + call.call + ")";
        events.push_back({step, shown});
    }
    page_since(path_calls_after);
    return events;
}

void check_registration(const session& host, reporter& out) {
    const auto& record = host.registration();
    if (!record.registered)
        out.finding("registration ends with the class registered: " + record.name + " is not");
    if (std::none_of(record.methods.begin(), record.methods.end(),
                     [](const standin::method_record& m) { return m.name == "assist"; }))
        out.finding("registration adds \"assist\": " + record.name + " has none");
    // The path total is read here, so path calls made between the last registration call and this
    // point appear as a page update at the end.
    const auto events = registration_events(record, standin::path_call_total());
    const registration_event* latest = nullptr;  // of the furthest step so far
    for (const auto& event : events) {
        // The enumerators are declared in the platform's order, so a smaller value means a step
        // back. For class_new, message, attribute, message, the last message is below the
        // attribute and is reported. Repeats of the same step are fine.
        if (latest && event.step < latest->step) {
            out.finding("registration follows the platform's steps: class_new, the messages, the attributes, "
                        "the reference page, \"assist\", class_register: " +
                        event.shown + " came after " + latest->shown);
            // One finding is enough: later events would mostly repeat the same disorder.
            break;
        }
        // Moves on a strictly later step, so the finding names the first event of the furthest
        // step. The pointer stays valid because the list no longer changes.
        if (!latest || event.step > latest->step)
            latest = &event;
    }
    out.count("messages", static_cast<long>(host.patch_messages().size()));
    out.count("attributes", static_cast<long>(record.attributes.size()));
}

// The page's entry of one message or attribute, <method name='set'>...</method>, must hold a digest.
void check_description(const std::string& page, const std::string& element, const std::string& name, reporter& out) {
    // The tag is left open after the name, so further attributes may follow it; the quotes and the
    // position of name must match exactly.
    const std::string open = "<" + element + " name='" + name + "'";
    const std::size_t at = page.find(open);
    const std::string close = "</" + element + ">";
    // A missing opening or closing tag leaves the entry empty, which then fails the digest search,
    // so one finding covers all these cases.
    const std::size_t end = at == std::string::npos ? at : page.find(close, at);
    const std::string entry = end == std::string::npos ? std::string() : page.substr(at, end - at);
    const std::size_t digest = entry.find("<digest>");
    // "<digest>" is 8 characters and "</digest>" is 9, so this asks whether the closing tag
    // follows at once, which means an empty digest.
    if (digest == std::string::npos || entry.compare(digest + 8, 9, "</digest>") == 0)
        out.finding("every message and attribute has a description: " + element + " \"" + name +
                    "\" has none on the reference page");
}

void check_page(const session& host, const std::string& streams, reporter& out) {
    const subject& s = host.target;
    out.step("reading the reference page " + s.page_path());
    // Quotes the output from the error text to the end of its line, or to the end of the output if
    // no newline follows.
    if (const std::size_t error = streams.find("DOC UPDATE ERROR"); error != std::string::npos)
        out.finding("the reference page is written when the external loads: " +
                    streams.substr(error, streams.find('\n', error) - error));
    if (!std::filesystem::is_regular_file(s.page_path())) {
        // Tells a load that claimed to write the page from one that said nothing; the finding is
        // worded to match.
        const bool announced = streams.find("Updating Reference Page for class " + s.name) != std::string::npos;
        out.finding(std::string("the reference page is written when the external loads: ") +
                    (announced ? "loading said it wrote the page, but " : "") + "the package's docs/" + s.name +
                    ".maxref.xml is not there");
        return;
    }
    const std::string page = file_text(s.page_path());
    for (const auto& m : host.patch_messages())
        if (m.name != "anything")
            check_description(page, "method", m.name, out);
    for (const auto& a : host.registration().attributes)
        check_description(page, "attribute", a.name, out);
}

// The host calls ext_main once; a second call, as another host might make, must register nothing.
void call_ext_main_again(session& host, reporter& out) {
    const subject& s = host.target;
    out.step("calling ext_main a second time");
    // RTLD_NOLOAD yields a handle only if the module is already loaded, so the session must have
    // loaded it first, and this cannot start a fresh copy.
    void* module = ::dlopen(s.module_path().c_str(), RTLD_NOW | RTLD_NOLOAD);
    auto entry = module ? reinterpret_cast<void (*)(void*)>(::dlsym(module, "ext_main")) : nullptr;
    if (!entry)
        return;  // the loader has reported it
    // A copy, so the second call cannot alter what it is compared with.
    const auto before = host.registration();
    const std::size_t breaches_before = standin::breach_count();
    entry(nullptr);
    host.check("a second call of ext_main");
    const auto after = standin::find_class(s.name);
    // Any of three signs is enough: a new breach, the class no longer found, or a different list
    // of recorded calls.
    if (standin::breach_count() != breaches_before || !after || after->calls != before.calls)
        out.finding("a second call of ext_main registers nothing: it changed what " + s.name + " registered");
    ::dlclose(module);  // drops the reference taken here; the module stays loaded
}

}  // namespace

void load_first(const subject& s, reporter& out) {
    session host(s, out);
    // Reads the file without loading it, so symbol findings are reported even for a module that
    // then fails to load.
    check_symbols(s, out);
    if (!host.load())
        return;
    check_registration(host, out);
    // The page and the output are read before ext_main is called again, so they show the effect of
    // the load alone.
    check_page(host, own_streams(), out);
    call_ext_main_again(host, out);
}

void load_again(const subject& s, reporter& out) {
    const auto docs = std::filesystem::path(s.page_path()).parent_path();
    const auto listing = [&docs] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(docs))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    // Leaving here also protects the listing below: a page that exists proves its folder does, and
    // directory_iterator throws on a missing one.
    if (!std::filesystem::is_regular_file(s.page_path()))
        return;  // the first load has reported it
    // The text, the time and the folder's names must all be taken before the session loads the
    // module, or there would be nothing to compare with.
    const auto page_before = file_text(s.page_path());
    const auto date_before = std::filesystem::last_write_time(s.page_path());
    const auto files_before = listing();
    session host(s, out);
    if (!host.load())
        return;
    out.step("reading the reference page again");
    // The time catches a page rewritten with identical bytes, which comparing the text alone would
    // miss.
    if (own_streams().find("Updating Reference Page") != std::string::npos ||
        std::filesystem::last_write_time(s.page_path()) != date_before || file_text(s.page_path()) != page_before)
        out.finding("a second load writes nothing: it rewrote the package's docs/" + s.name + ".maxref.xml");
    // The earlier names were sorted by the lambda, as binary_search requires; a name not among
    // them is a file the load left behind.
    for (const auto& name : listing())
        if (!std::binary_search(files_before.begin(), files_before.end(), name))
            out.finding("a second load writes nothing: it left docs/" + name + " in the package");
}

}  // namespace maxvalidator::detail
