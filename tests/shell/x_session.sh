# Sourced by scripts/screenshot.sh, scripts/smoke-windows.sh and the window tests: a private
# Xvfb server with DISPLAY exported, and waiting for a window. The caller's EXIT trap must call
# stop_x_display.

x_display_pid=

start_x_display() {
    local number_file number waited
    number_file=$(mktemp "${TMPDIR:-/tmp}/tirzel-xvfb.XXXXXX") || return 1
    # The server picks a free display itself and writes its number once it accepts clients: tests
    # that run side by side never pick the same display and stop each other's server.
    # -noreset: by default the server resets when its last client leaves, and drops every client
    # still connecting at that moment; a program starting while a poll (xdotool) disconnects
    # would then fail to open the display.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$number_file" >/dev/null 2>&1 &
    x_display_pid=$!
    for waited in $(seq 1 100); do
        [ -s "$number_file" ] && break
        kill -0 "$x_display_pid" 2>/dev/null || break
        sleep 0.1
    done
    number=$(head -n 1 "$number_file")
    rm -f "$number_file"
    if [ -n "$number" ]; then
        export DISPLAY=":$number"
        return 0
    fi
    stop_x_display
    echo "could not start Xvfb" >&2
    return 1
}

stop_x_display() {
    if [ -n "$x_display_pid" ]; then
        kill "$x_display_pid" 2>/dev/null || true
        wait "$x_display_pid" 2>/dev/null || true
        x_display_pid=
    fi
}

# Waits up to $2 seconds for a window named exactly $1; prints its id.
wait_for_window() {
    local name=$1 seconds=$2 id i
    for i in $(seq 1 $((seconds * 4))); do
        id=$(xdotool search --name "^${name}\$" 2>/dev/null | head -n 1) || true
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.25
    done
    return 1
}

# The program's window title: "Tirzel v" and the version of the top-level CMakeLists.txt's
# project(VERSION), the one place the version is written.
program_title() {
    local root version
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    version=$(sed -n 's/^project(Tirzel VERSION \([0-9][0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
    if [ -z "$version" ]; then
        echo "no project(Tirzel VERSION ...) line in $root/CMakeLists.txt" >&2
        return 1
    fi
    echo "Tirzel v$version"
}
