// Object boxes: making and freeing them, delivering messages and notifications to them, and what
// a box tells of itself. The player makes, sends to, counts the ports of and frees boxes; send_text,
// notify, double_click, attr_get, assist and free_all_objects are for tests and tools only.
#pragma once

#include "standin/atoms.h"
#include "max_api.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace standin {

// Creates an object box from its text ("tallyend @max 3"), loading the external when its class is
// not registered yet. NULL, with a console error, when that fails. [main-thread]
t_object* new_object(std::string_view box_text);
// The same from the box's atoms: the class name, then its arguments. [main-thread]
t_object* new_object(const atom_list& atoms);
// True when a class of that name is registered in the box namespace, so that a box of it can be made.
bool class_registered(const std::string& name);
// Makes room for that many more boxes, so that making a patch's boxes one by one grows none of
// the host's tables of them on the way. [main-thread]
void expect_objects(std::size_t more);
// Frees a box made by new_object. [main-thread]
void free_object(t_object* box);
// Frees every box still alive. [main-thread]
void free_all_objects();

// Delivers a message to the object's inlet on the calling thread, as a patch cord would.
void send(t_object* box, t_symbol* selector, const atom_list& args = {}, long inlet = 0);
inline void send(t_object* box, const char* selector, const atom_list& args = {}, long inlet = 0) {
    send(box, gensym(selector), args, inlet);
}
// The same from text: "max 5", "bang", "7" (an int), "1 2 3" (a list).
void send_text(t_object* box, std::string_view text, long inlet = 0);
// Delivers a notification from subject to every object that listens to it, on the calling
// thread. Returns the last listener's result.
t_atom_long notify(t_object* subject, t_symbol* msg, void* data);

// Double-clicks the box: calls its "dblclick" method, which only the host may call. [main-thread]
void double_click(t_object* box);

// Reads an attribute through the class's getter. Empty when there is no such attribute.
atom_list attr_get(t_object* box, const char* name);
// The same into out, at most capacity atoms, allocating nothing; the count read.
long attr_get(t_object* box, const char* name, t_atom* out, long capacity);

// The assist text of an inlet (io 1) or outlet (io 2); empty when the class has none.
std::string assist(t_object* box, long io, long index);

std::size_t outlet_count(t_object* box);
std::size_t inlet_count(t_object* box);

}  // namespace standin
