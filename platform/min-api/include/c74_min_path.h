// Finding files and folders through the host's path API.
#pragma once

#include "file_system.h"
#include "max_api.h"

#include <stdexcept>
#include <string>

namespace c74::min {

// One file or folder the host found (or, for a folder, created). Every failure raises
// std::runtime_error with the reason. [main-thread]
class path {
public:
    // What a lookup may match.
    enum class filetype { any = 0, folder = 1, external = 2 };

    // Looks name (an absolute path, or a name on the host's search path) up among items of kind.
    // With create, a missing folder is made; only folders can be created.
    explicit path(const std::string& name, filetype kind = filetype::any, bool create = false) {
        if (create && kind != filetype::folder)
            throw std::runtime_error("can only create folders, not files");
        t_fourcc types[TYPELIST_SIZE] = {};
        short type_count = 0;
        if (kind == filetype::folder) {
            types[0] = TYPE_FOLDER;
            type_count = 1;
        } else if (kind == filetype::external) {
            typelist_make(types, TYPELIST_EXTERNALS, &type_count);
        }
        char found[MAX_PATH_CHARS] = {};
        short holder = 0;
        t_fourcc found_type = 0;
        if (locate(name, types, type_count, found, holder, found_type)) {
            if (found_type == TYPE_FOLDER)
                become_folder(holder, found);
            else
                become_file(holder, found);
        } else if (create) {
            create_folder(name);
        } else {
            throw std::runtime_error("file not found");
        }
    }

    bool is_folder() const { return folder_; }

    // The modification date; never 0.
    t_file_date date_modified() const {
        t_file_date date = 0;
        const short failed = folder_ ? path_getmoddate(id_, &date) : path_getfilemoddate(filename_.c_str(), id_, &date);
        if (failed || date == 0)
            throw std::runtime_error("failed to get date modified");
        return date;
    }

    // The absolute system path as the host gives it; empty when the host cannot give one.
    operator std::string() const {
        char absolute[MAX_PATH_CHARS] = {};
        path_toabsolutesystempath(id_, filename_.c_str(), absolute);
        return absolute;
    }

private:
    // The host's lookup; found receives the found item's own name.
    static bool locate(const std::string& name, const t_fourcc* types, short type_count,
                       char (&found)[MAX_PATH_CHARS], short& holder, t_fourcc& found_type) {
        if (name.size() >= sizeof found)
            return false;
        name.copy(found, name.size());
        return locatefile_extended(found, &holder, &found_type, types, type_count) == 0;
    }

    void become_file(short holder, const char* filename) {
        id_ = holder;
        filename_ = filename;
    }

    // A folder is addressed by its own path id rather than by its name in its parent.
    void become_folder(short holder, const char* name) {
        if (path_getpath(holder, name, &id_) != 0)
            throw std::runtime_error(std::string("cannot resolve the folder \"") + name + "\" to a path");
        folder_ = true;
    }

    void create_folder(const std::string& name) {
        char conformed[MAX_PATH_CHARS] = {};
        path_nameconform(name.c_str(), conformed, PATH_STYLE_MAX, PATH_TYPE_ABSOLUTE);
        const std::string full = conformed;
        const std::size_t separator = refpage::files::last_separator(full);
        if (separator == std::string::npos)
            throw std::runtime_error("no folder name provided");
        const std::string parent = refpage::files::parent_folder(full);
        const std::string folder_name = full.substr(separator + 1);
        short parent_id = 0, created = 0;
        char parent_file[MAX_PATH_CHARS] = {};
        if (path_frompathname(parent.c_str(), &parent_id, parent_file) != 0 ||
            path_createfolder(parent_id, folder_name.c_str(), &created) != 0)
            throw std::runtime_error("error trying to create folder");
        become_folder(parent_id, folder_name.c_str());
    }

    short id_ = 0;
    std::string filename_;  // empty for a folder
    bool folder_ = false;
};

}  // namespace c74::min
