// Detached threads on POSIX: pthread_create, then pthread_detach at once.
#include <pthread.h>

#include "platform/platform.h"
#include "shell/detached_thread.h"

namespace tirzel {
namespace {

void* run_body(void* body) {
    reinterpret_cast<void (*)()>(body)();
    return nullptr;
}

}  // namespace

Status start_detached_thread(void (*body)()) {
    pthread_t thread;
    const int error = pthread_create(&thread, nullptr, &run_body, reinterpret_cast<void*>(body));
    if (error != 0) return Failure{platform::os_error_text(error)};
    pthread_detach(thread);
    return {};
}

}  // namespace tirzel
