// Without elevation the desktop user is this process's own user.
#include "platform/desktop_user.h"

#include "platform/platform.h"

namespace tirzel::platform {

Status start_process_as_desktop_user(const std::string& program, const std::vector<std::string>& args) {
    return start_process(program, args);
}

}  // namespace tirzel::platform
