// The buffer~s the host holds, as a patch's buffer~ boxes would. They can be made, changed and
// freed from any thread. The objects whose buffer references follow a buffer~'s name hear of each
// change through their "notify" method on the main thread: at once when the change is made there,
// otherwise from the main thread's queue, where a "buffer_modified" still waiting for a reference,
// with nothing queued to it since, takes in the later changes: a burst is heard once.
//
// The records (viewed_buffers, passed_notifications, clear_buffer_records, open_edit_brackets)
// and free_all_buffers are for tests and tools only.
#pragma once

#include "max_api.h"

#include <cstddef>
#include <string>
#include <vector>

namespace standin {

// A buffer~ of channels x frames samples: all 0, or the given interleaved samples (exactly
// channels * frames of them). Refs on the name hear "globalsymbol_binding". NULL, with a console
// error, when the name is empty or taken, channels < 1, frames < 0 or the samples do not fit.
// [any thread]
t_buffer_obj* buffer_new(const std::string& name, long channels, long frames, std::vector<float> samples = {});
// A new name: refs on the old one hear "globalsymbol_unbinding", refs on the new one
// "globalsymbol_binding". False, with a console error, when the name is empty or taken. [any thread]
bool buffer_rename(t_buffer_obj* b, const std::string& name);
// A new size, every sample 0 or the given interleaved samples (exactly channels * frames of them);
// refs hear "buffer_modified" once. False, with a console error, for a freed buffer~, a bad size
// or samples that do not fit. [any thread]
bool buffer_resize(t_buffer_obj* b, long channels, long frames, std::vector<float> samples = {});
// Replaces every sample (exactly channels * frames of them); refs hear "buffer_modified". False,
// with a console error, for a freed buffer~ or samples that do not fit. [any thread]
bool buffer_write(t_buffer_obj* b, std::vector<float> samples);
// Frees the buffer~: refs on its name hear "globalsymbol_unbinding". Its sample memory goes once
// the last edit bracket open on it closes. [any thread]
void buffer_free(t_buffer_obj* b);
// Frees every buffer~ still alive. [any thread]
void free_all_buffers();

// The names of the buffer~s whose window buffer_view opened, in order.
std::vector<std::string> viewed_buffers();
// The notifications handed to buffer_ref_notify, as their msg names, in order.
std::vector<std::string> passed_notifications();
// Forgets the two records above.
void clear_buffer_records();
// Edit brackets open now, on every thread together.
std::size_t open_edit_brackets();

}  // namespace standin
