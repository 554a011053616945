// Keeping a class's reference page current while the class registers: the layer reads the page's
// items from the class's prototype instance, finds and dates the files through the host's path API,
// and decides whether the page must be written; the package's page writer makes the text and
// writes the file.
#pragma once

#include "c74_min_object.h"
#include "c74_min_path.h"
#include "file_system.h"
#include "page_file.h"
#include "refpage_text.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace c74::min {

// The documentation flags a class declares with MIN_FLAGS; none when it declares none.
template <class T, class = void>
struct declared_flags {
    static constexpr documentation_flags value = documentation_flags::none;
};
template <class T>
struct declared_flags<T, std::void_t<decltype(T::class_flags)>> {
    static constexpr documentation_flags value = T::class_flags;
};

// The page's items: the class's declared texts, and its messages and attributes in registry order.
template <class T>
refpage::page_items doc_items(const T& prototype, const std::string& maxclassname) {
    refpage::page_items items;
    items.maxclassname = maxclassname;
    items.description = T::class_description;
    items.tags = refpage::str::split(T::class_tags, ',');
    items.author = T::class_author;
    items.related = refpage::str::split(T::class_related, ',');
    for (const auto* m : prototype.messages())
        items.methods.push_back({m->name().c_str(),
                                 m->type() == ATOM_INTERNAL ? refpage::sent_by::host_only : refpage::sent_by::patch,
                                 m->description_string()});
    // An attribute that cannot be read raises, and no page is written: a page without it would
    // read as current at every later load.
    for (const auto* a : prototype.attributes())
        items.attributes.push_back({a->name().c_str(), a->datatype(), a->writable(), a->description_string()});
    return items;
}

namespace detail {

// The host's date of the file at file_path; nothing for a folder or a file that cannot be found or
// dated. [main-thread]
inline std::optional<t_file_date> file_date(const std::string& file_path) {
    try {
        const path found {file_path};
        if (!found.is_folder())
            return found.date_modified();
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// The host's date for now: that of a file made beside the page for the purpose, removed again at
// once; nothing when it cannot be made or dated. One left by a killed load goes first, and the
// file is made new, so that a link of that name leads nowhere. [main-thread]
inline std::optional<t_file_date> date_now_beside(const std::string& page_path) {
    const std::string probe = page_path + ".partial-now";
    refpage::files::remove(probe);
    std::FILE* file = refpage::files::create_new(probe);
    if (!file)
        return std::nullopt;
    std::fclose(file);
    const std::optional<t_file_date> now = file_date(probe);
    refpage::files::remove(probe);
    return now;
}

// Writes the page whole, then removes its abandoned partial files, judged by the page's new date.
// Rationale: writers killed before their move can leave every slot taken, which would keep the
// page stale for good; then the abandoned ones go first, judged by the date of a file made now
// (the young ones, of writers at work, stay), and the page is tried once more. [main-thread]
inline void write_page(const std::string& page_path, const std::string& text) {
    const auto remove_abandoned = [&](t_file_date now) { refpage::remove_abandoned_partials(page_path, now, file_date); };
    try {
        refpage::write_whole_file(page_path, text);
    } catch (const refpage::partials_in_use&) {
        const std::optional<t_file_date> now = date_now_beside(page_path);
        if (!now)
            throw;
        remove_abandoned(*now);
        refpage::write_whole_file(page_path, text);
    }
    if (const std::optional<t_file_date> written = file_date(page_path))
        remove_abandoned(*written);
}

// Runs one step of the update; its failure says what could not be done, then why.
template <class Step>
auto update_step(const std::string& what, Step&& run) {
    try {
        return run();
    } catch (const std::exception& e) {
        throw std::runtime_error(what + ": " + e.what());
    }
}

}  // namespace detail

// Writes the page of the prototype's class to page_path, announcing it on out first, and removes
// its abandoned partial files. Raises std::runtime_error with what failed and why when the page
// cannot be written; the page is then left as it was.
template <class T>
void doc_generate(const T& prototype, const std::string& page_path, const std::string& maxclassname,
                  std::ostream& out) {
    if (declared_flags<T>::value == documentation_flags::do_not_generate)
        return;
    out << "Updating Reference Page for class " << maxclassname << std::endl;
    detail::write_page(page_path, refpage::page_text(doc_items(prototype, maxclassname)));
}

// Writes the class's page into the docs folder of the package that holds the external when the
// page is missing or older than the external's file. Every failure ends the update with one line
// "DOC UPDATE ERROR: <page>: <what could not be done>: <why>" on err; none escapes. [main-thread]
template <class T>
void doc_update(const T& prototype, const std::string& maxclassname, const std::string& classname,
                std::ostream& out = std::cout, std::ostream& err = std::cerr) {
    std::string page = maxclassname + ".maxref.xml";  // its whole path once the docs folder is known
    try {
        const path external = detail::update_step("cannot find the external " + classname,
                                                   [&] { return path {classname, path::filetype::external}; });
        const t_file_date external_date = detail::update_step("cannot date the external " + classname,
                                                               [&] { return external.date_modified(); });

        // <package>/externals/<external> gives <package>/docs; an external in a folder of any other
        // name is at the top of its package, as in a Pd library: <package>/<external> gives
        // <package>/docs. Either way the pages stay inside the folder that holds the external's.
        const std::string external_path = external;
        const std::size_t separator = refpage::files::last_separator(external_path);
        if (separator == std::string::npos || separator == 0)
            throw std::runtime_error("cannot find the package folder of the external at \"" + external_path +
                                     "\": the path names no folder");
        std::string package = external_path.substr(0, separator);
        constexpr std::string_view externals_folder = "externals";
        if (const std::size_t above = refpage::files::last_separator(package);
            above != std::string::npos && above != 0 && package.compare(above + 1, std::string::npos, externals_folder) == 0)
            package.erase(above);
        const std::string docs_name = package + "/docs";
        const path docs = detail::update_step("cannot find or make the docs folder " + docs_name,
                                               [&] { return path {docs_name, path::filetype::folder, true}; });
        const std::string docs_path = docs;
        if (docs_path.empty())  // the page would otherwise land in the file system's root
            throw std::runtime_error("the host gives no absolute path of the docs folder " + docs_name);
        page = docs_path + "/" + page;

        // A page that cannot be found or dated counts as missing.
        bool current = false;
        try {
            current = path {page}.date_modified() >= external_date;
        } catch (const std::exception&) {
        }
        if (!current)
            doc_generate(prototype, page, maxclassname, out);
    } catch (const std::exception& e) {
        err << "DOC UPDATE ERROR: " << page << ": " << e.what() << std::endl;
    }
}

}  // namespace c74::min
