// A thread that is never joined, its handle closed at once (one implementation per platform).
#pragma once

#include "platform/result.h"

namespace tirzel {

// Starts `body` on a thread of its own; a failure is the system's error text.
Status start_detached_thread(void (*body)());

}  // namespace tirzel
