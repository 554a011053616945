// The groups of checks, each run in child processes by validate(); every function is one child's
// work and starts the child's host itself.
#pragma once

#include "session.h"

namespace maxvalidator::detail {

// Loading, first in a fresh package: what the module exports and imports, how it registers, its
// reference page, and a second call of its ext_main.
void load_first(const subject& s, reporter& out);
// Loading again, in a second process: the page written by the first load stays as it is.
void load_again(const subject& s, reporter& out);
// Boxes made with every kind of argument, and create/free cycles that must hold no more handles.
void create_boxes(const subject& s, reporter& out);
// Every message and attribute from each thread in turn, notifications, double-clicks and assist.
void send_messages(const subject& s, reporter& out);
// The same from every thread at once while the buffer~s change, for as long as the level says.
void send_concurrently(const subject& s, reporter& out);

}  // namespace maxvalidator::detail
