// What the two halves of the Pd back end tell each other. The API half (api_*.cpp) includes only
// max_api.h, the Pd half (pd_host.cpp and its pd_atoms.h) only m_pd.h: both headers name t_atom, t_class, t_object,
// t_outlet and t_symbol, and Pd defines some of the API's function names too. Between them go
// plain types only: symbols, objects and outlets as opaque pointers, atoms as bridge_atom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace maxpkg::pd {

// An atom laid out as the API's t_atom (checked where t_atom is known), so that lists cross
// without copying. The type codes are the API's.
struct bridge_atom {
    std::int32_t type;
    union {
        std::int64_t l;
        double f;
        void* s;  // a Pd symbol, which starts with its text as the API's symbol does
        void* o;
    } w;
};
inline constexpr std::int32_t bridge_long = 1;
inline constexpr std::int32_t bridge_float = 2;
inline constexpr std::int32_t bridge_symbol = 3;
inline constexpr std::int32_t bridge_semicolon = 5;
inline constexpr std::int32_t bridge_comma = 6;

// ---- the Pd half, called by the API half

// True on Pd's own thread, the one that loaded the external and runs messages and clocks.
// Rationale: in the initial-exec model a thread's flag reads in one instruction; otherwise a
// library that Pd opens pays a call into the loader on every look, and a bang looks several times.
[[gnu::tls_model("initial-exec")]] inline thread_local bool on_pd_thread = false;
inline bool on_main_thread() { return on_pd_thread; }
// Posts that call was refused, and why ("<call>: <reason>; nothing done"); false. The API half's
// gate (api_gate.h) asks, and so do its calls on an object that is not live.
bool refuse_call(const char* call, const char* reason);
// Holds Pd's lock for its lifetime when the calling thread does not already hold it (a thread
// that entered through a Pd message holds it, as Pd's rules require of it).
class pd_access {
public:
    pd_access();
    ~pd_access();
    pd_access(const pd_access&) = delete;
    pd_access& operator=(const pd_access&) = delete;

private:
    bool locked_;
};

void* pd_symbol(const char* text);  // Pd's interned symbol [lock held]
// Makes the Pd class of the external's one class; api_class comes back with every new box.
bool pd_register_class(const char* name, void* api_class);
void* pd_outlet_make(void* box);  // appends an outlet to the box
void pd_send_float(void* outlet, double value);
void pd_send_bang(void* outlet);
void pd_send_list(void* outlet, int argc, const bridge_atom* argv);
void pd_send_message(void* outlet, void* selector, int argc, const bridge_atom* argv);
void pd_post(const char* text);                   // [lock held]
void pd_post_error(void* box, const char* text);  // attributed to box (NULL: to none) [lock held]

// A clock runs fn(arg) on Pd's thread once it is due; soon makes it due now, again or not.
void* pd_clock_make(void (*fn)(void*), void* arg);
void pd_clock_soon(void* clock);  // [lock held]
void pd_clock_free(void* clock);

// Pd arrays, by the name symbol: the one that carries it now, or NULL. [lock held]
void* pd_array_find(void* name);
long pd_array_size(void* array);
void pd_array_copy(void* array, std::vector<float>& samples);
double pd_sample_rate();

// What <class>_setup does: makes the calling thread, Pd's, the main thread and loads the external.
void load_external(void (*ext_main)(void*));

// ---- the API half, called by the Pd half

// Loads the external: runs its entry point, which registers its class.
void api_load(void (*ext_main)(void*));
// A new object of api_class for box, from the box's arguments; NULL when creation failed.
void* api_object_create(void* api_class, void* box, void* classname, int argc, const bridge_atom* argv);
void api_object_destroy(void* object);
// A message that reached the box's inlet.
void api_object_message(void* object, void* selector, int argc, const bridge_atom* argv);
// The same for one of Pd's own messages, which Pd hands the box through a method of its own: it
// goes where its selector leads, found once per class rather than per message.
enum class pd_message { bang, float_number, symbol, list };
inline constexpr std::size_t pd_message_count = 4;
void api_object_pd_message(void* object, pd_message which, int argc, const bridge_atom* argv);

}  // namespace maxpkg::pd
