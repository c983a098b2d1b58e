// The single-instance rule of the entry, written once over InstanceApi.
#include "platform/single_instance.h"

#include "platform/app_info.h"
#include "platform/common.h"

namespace tirzel::platform {

InstanceRole acquire_single_instance(InstanceApi& api, bool after_update) {
    int budget = after_update ? AFTER_UPDATE_RETRIES : 0;
    MutexAttempt attempt = api.create_mutex(SINGLE_INSTANCE_MUTEX);
    while (attempt.outcome == MutexOutcome::already_exists && budget > 0) {
        api.close(attempt.handle);
        api.sleep(RETRY_PAUSE_MS);
        --budget;
        attempt = api.create_mutex(SINGLE_INSTANCE_MUTEX);
    }
    if (attempt.outcome == MutexOutcome::already_exists) {
        api.raise_window(WINDOW_TITLE);
        return InstanceRole::second_instance;
    }
    // Created, or failed for another reason: either way this instance runs, and a handle it got
    // is kept (never closed) until the process ends.
    return InstanceRole::first_instance;
}

InstanceRole start_instance(InstanceApi& api, std::span<const std::string> args) {
    api.set_dpi_awareness();
    return acquire_single_instance(api, has_switch(args, AFTER_UPDATE_ARG));
}

}  // namespace tirzel::platform
