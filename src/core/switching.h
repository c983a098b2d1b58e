// Every operation that changes Chrome's policies: one tweak, a set, or everything back.
#pragma once

#include <cstddef>
#include <string>

namespace tirzel {

struct App;

bool switch_tweak(App& app, std::size_t index, bool on);
void apply_set(App& app, bool recommended_only);
void undo_all(App& app);
void set_status(App& app, std::string text);

}  // namespace tirzel
