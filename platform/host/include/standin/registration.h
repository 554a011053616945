// What registration did for each class, as the host recorded it, for tests and tools only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace standin {

struct method_record {
    std::string name;
    long kind = 0;
};

struct attr_record {
    std::string name;
    std::string type;
    std::string label;
    long order = 0;
    std::string style;
};

// One call that registration made for a class and the host took.
struct registration_call {
    std::string call;    // "class_new", "class_addmethod", "class_addattr", "class_addassist", "class_register"
    std::string name;    // the method's or the attribute's name, "assist", or the class's own
    long path_calls = 0; // path API calls made before it, as path_call_total() counts them
    bool operator==(const registration_call&) const = default;
};

struct class_record {
    std::string name;
    std::size_t object_size = 0;  // the bytes class_new was given for each object
    std::vector<method_record> methods;  // in the order they were added, "assist" included
    std::vector<attr_record> attributes;
    bool registered = false;
    std::vector<registration_call> calls;  // in the order they came, so the steps between them show
};

// What registration did for a class, or nothing when no class of that name was made.
std::optional<class_record> find_class(const std::string& name);

}  // namespace standin
