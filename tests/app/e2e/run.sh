#!/usr/bin/env bash
# Lyre end to end, as a user drives it, on a virtual X display: the real
# application opens a generated file from the command line; real clicks
# (xdotool, at the controls' places that lyre-e2e-probe reads from the same
# scenes) play it, drag the scrubber, set the volume and loop, export it to
# AAC and to Apple Lossless through the format chooser (the music library
# takes both) and quit from the menu; a second launch must bring the window
# back where it was, with its volume, loop and position. The exported files
# are read back with ffprobe. Then a longer export asks before the menu's
# Quit stops it, every panel and dialog is opened and some closed again
# before the Quit, and a last run ends by SIGTERM with the feedback dialog
# open: each run must end with status 0. A screenshot of every step goes to
# SHOTS.
#
# Every wait is for a state (a window, a line the application prints, a
# change on the screen, a row in the library), bounded by a generous
# time-out; none is for a fixed time alone.
#
# Usage: run.sh LYRE PROBE SHOTS. Exits 77 (skipped) when Xvfb is missing or
# the machine refuses a mount namespace.
set -euo pipefail

lyre=$1 probe=$2 shots=$3
timeout_s=${LYRE_E2E_TIMEOUT:-90}

if [ -z "${LYRE_E2E_ON_DISPLAY:-}" ]; then
    if ! command -v xvfb-run >/dev/null || ! command -v Xvfb >/dev/null; then
        echo "e2e: skipped: Xvfb is not installed (scripts/install-deps --tests installs it)"
        exit 77
    fi
    for tool in xdotool ffmpeg ffprobe import convert compare sqlite3; do
        command -v "$tool" >/dev/null || { echo "e2e: $tool is missing: run scripts/install-deps --tests" >&2; exit 1; }
    done
    # Lyre finds the home folder in the user database, not in $HOME: the run
    # gets a mount namespace where the database names a temporary home. A
    # process namespace too where the machine allows one: when the run ends,
    # however it ends (a time-out's kill included), the kernel ends whatever
    # it started, so no lyre of the run can live on after it.
    namespace=()
    pid_namespace="--pid --fork --kill-child --mount-proc"
    for option in "--mount $pid_namespace" "--mount --map-root-user $pid_namespace" "--mount" "--mount --map-root-user"; do
        if unshare $option true 2>/dev/null; then
            read -r -a namespace <<<"unshare $option"
            break
        fi
    done
    # Without one the run would export into the real user's Music folder:
    # a sandbox that refuses namespaces skips the run rather than do that.
    if [ ${#namespace[@]} -eq 0 ]; then
        echo "e2e: skipped: unshare --mount is refused here, so lyre cannot be given a home of its own"
        exit 77
    fi
    export LYRE_E2E_ON_DISPLAY=1
    # The X server stays outside the process namespace: X servers share out
    # display numbers by lock files that hold their process ids, and another
    # run's server, reading an id of this namespace in its own, would take
    # the lock for a stale one and this run's display with it.
    # -noreset: when its last client goes, an X server starts over, and a
    # client that connects meanwhile is refused: the relaunch, when the first
    # lyre that quit was the last.
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" "${namespace[@]}" "$0" "$@"
fi

work=$(mktemp -d)

# Each lyre of the run starts as a process group of its own, so that what it
# starts in turn is found with it. At the end every group is ended and
# waited for: a lyre that had not ended by then (the run having quit it)
# fails the run, as it would hold its socket and files for later tests.
groups=()
start_tracked() { # COMMAND…: in the background, in a group of its own; sets pid
    set -m
    "$@" &
    pid=$!
    set +m
    groups+=("$pid")
}
group_members() { # GROUP: its processes that have not ended
    ps -e -o pid=,pgid=,stat=,args= | awk -v group="$1" '$2 == group && $3 !~ /^Z/'
}
end_group() { # GROUP: asks it to end, then forces it; waits for all of it
    local deadline=$((SECONDS + 30))
    kill -TERM -- "-$1" 2>/dev/null || true
    while [ -n "$(group_members "$1")" ] && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
    kill -KILL -- "-$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
    while [ -n "$(group_members "$1")" ]; do sleep 0.1; done
}
cleanup() {
    local status=$? outlived=0 group left
    for group in "${groups[@]}"; do
        left=$(group_members "$group")
        [ -n "$left" ] || continue
        # After a failure the lyre it interrupted is still running, as expected.
        [ "$status" -ne 0 ] || { echo "e2e: a lyre of the run outlived it:"; echo "$left"; } >&2
        outlived=1
        end_group "$group"
    done
    rm -rf "$work"
    [ "$status" -ne 0 ] || [ $outlived -eq 0 ] || status=1
    exit "$status"
}
trap cleanup EXIT

# A home of its own: settings, exports, the library and the saved windows.
export HOME=$work/home XDG_RUNTIME_DIR=$work/run
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_STATE_HOME=$HOME/.local/state
export XDG_CACHE_HOME=$HOME/.cache
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
awk -F: -v OFS=: -v uid="$(id -u)" -v home="$HOME" '$3 == uid { $6 = home } { print }' /etc/passwd >"$work/passwd"
mount --bind "$work/passwd" /etc/passwd
[ "$(getent passwd "$(id -u)" | cut -d: -f6)" = "$HOME" ] || { echo "e2e: the user database still names another home" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb LYRE_AUDIO_OUTPUT=null
unset DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER
rm -rf "$shots" && mkdir -p "$shots"

step=0
shot() { # NAME: the whole screen, numbered in order
    step=$((step + 1))
    import -window root "$shots/$(printf %02d $step)-$1.png"
    last_shot="$shots/$(printf %02d $step)-$1.png"
}
fail() {
    echo "e2e: $*" >&2
    shot failure || true
    for log in "$work"/lyre-*.log; do echo "--- $log"; cat "$log"; done >&2
    exit 1
}
wait_for() { # DESCRIPTION COMMAND…: until the command succeeds
    local what=$1 deadline=$((SECONDS + timeout_s))
    shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || fail "waited ${timeout_s}s for $what"
        sleep 0.1
    done
}

# --- the application

launch() { # LOG ARGUMENTS…
    local log=$work/lyre-$1.log
    shift
    start_tracked "$lyre" "$@" >"$log" 2>&1
    log_file=$log
}
find_window() {
    kill -0 "$pid" 2>/dev/null || fail "lyre ended early"
    window=$(xdotool search --onlyvisible --pid "$pid" --name "$title" 2>/dev/null | head -n 1)
    [ -n "$window" ]
}
read_geometry() { eval "$(xdotool getwindowgeometry --shell "$window")"; }
at_place() { # X Y: the window stands there
    read_geometry
    [ "$X" = "$1" ] && [ "$Y" = "$2" ]
}
has_ended() { ! kill -0 "$pid" 2>/dev/null; }
windows_shown() { # COUNT: the window, the chooser and the formats' list are windows of their own
    [ "$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)" -eq "$1" ]
}
printed() { # TEXT COUNT: the application printed the line that often
    [ "$(grep -c -- "$1" "$log_file" || true)" -ge "$2" ]
}

# --- the controls, from the probe's layout

control() { # NAME [FX FY] -> sets cx cy: a point of the control on the screen
    local line
    line=$(grep "^$1 " "$work/layout.txt") || fail "the layout has no $1"
    read -r _ x y w h <<<"$line"
    cx=$((X + x + ${2:-50} * w / 100)) cy=$((Y + y + ${3:-50} * h / 100))
}
point_at() { # X Y: the pointer there (xdotool's --sync would wait for a move that does not come)
    local X Y SCREEN WINDOW
    eval "$(xdotool getmouselocation --shell)"
    [ "$X $Y" = "$1 $2" ] || xdotool mousemove --sync "$1" "$2"
}
click() { # NAME [FX FY]
    control "$@"
    point_at "$cx" "$cy"
    xdotool click 1
}
crop() { # NAME SHOT OUT: the control's pixels in a screenshot
    local line
    line=$(grep "^$1 " "$work/layout.txt") || fail "the layout has no $1"
    read -r _ x y w h <<<"$line"
    convert "$2" -crop "${w}x${h}+$((X + x))+$((Y + y))" +repage "$3"
}
pixels_differing() { # A B
    compare -metric AE "$1" "$2" null: 2>&1 || true
}
changed_since() { # NAME SHOT: the control looks otherwise now than in the shot
    import -window root "$work/now.png"
    crop "$1" "$2" "$work/then-crop.png"
    crop "$1" "$work/now.png" "$work/now-crop.png"
    [ "$(pixels_differing "$work/then-crop.png" "$work/now-crop.png")" != 0 ]
}
same_as() { # NAME SHOT: the control looks as in the shot
    ! changed_since "$@"
}
tracks_in_library() { # COUNT
    local index=$XDG_DATA_HOME/Lyre/Library/Library.sqlite
    [ -f "$index" ] && [ "$(sqlite3 "$index" 'SELECT count(*) FROM tracks' 2>/dev/null || echo 0)" -ge "$1" ]
}

# Opens the chooser from the Export… button and exports in the format of
# its pop-up's item; waits for the export's end and the library's add.
export_as() { # ITEM EXPORTS_SO_FAR
    shot "before-export-$1"
    local before=$last_shot
    click exportButton
    wait_for "the format chooser" windows_shown 2
    wait_for "the format chooser's drawing" changed_since chooserExportButton "$before"
    shot "chooser-$1"
    click exportFormatPopup
    wait_for "the formats' list" windows_shown 3
    shot "formats-$1"
    sleep 0.5 # and a click on the list as quick as a double click's second is not taken
    click "formatItem$1"
    wait_for "the list to close" windows_shown 2
    click chooserExportButton
    wait_for "the chooser to go" windows_shown 1
    wait_for "the export's end" printed "^Export done" $(($2 + 1))
    wait_for "the library's add" tracks_in_library $(($2 + 1))
    wait_for "the export tab" changed_since actionButton "$before"
    shot "exported-$1"
    click actionButton # Done: back to the player
    # The focus goes on to the player's controls (to Export…, whose look then
    # differs): the rewind button, which the export tab's icon covers, tells.
    wait_for "the player tab" same_as rewindButton "$before"
}

# Presses on the scrubber at FROM percent of its width, drags to TO percent
# and lets go; waits for the seek, the application's SEEKS-th, and sets
# target to the time it sought.
drag_scrubber() { # FROM TO SEEKS
    control timeSlider "$1" 50
    point_at "$cx" "$cy"
    xdotool mousedown 1
    local share
    for share in $(seq "$1" $((($2 - $1) / 5)) "$2") "$2"; do
        control timeSlider "$share" 50
        point_at "$cx" "$cy"
    done
    xdotool mouseup 1
    wait_for "the seek" printed "^seek to " "$3"
    target=$(grep "^seek to " "$log_file" | tail -n 1 | cut -d' ' -f3)
}

# Quits from the application menu and waits for the end of the process.
quit_from_menu() {
    shot "before-quit-menu"
    local before=$last_shot
    click applicationMenu
    wait_for "the application menu" windows_shown 2
    wait_for "the application menu's drawing" changed_since quitItem "$before"
    shot "menu"
    click quitItem
    wait_for "lyre to quit" has_ended
    wait "$pid" || fail "lyre quit with status $?"
}

# --- the run

title="E2E Chirp"
file=$work/chirp.flac
ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi \
    -i "aevalsrc=0.5*sin(2*PI*(200+40*t)*t)|0.3*sin(2*PI*440*t):s=44100:d=20" \
    -c:a flac -metadata title="$title" "$file"

launch first "$file"
wait_for "the document's window" find_window
read_geometry
width=$WIDTH height=$HEIGHT
shot opened

# The user moves the window; the probe lays out a window of that size.
xdotool windowmove "$window" 240 180
wait_for "the window to move" at_place 240 180
HOME=$work/probe-home XDG_CONFIG_HOME=$work/probe-home/.config XDG_DATA_HOME=$work/probe-home/.local/share \
    XDG_STATE_HOME=$work/probe-home/.local/state "$probe" "$file" "$width" "$height" >"$work/layout.txt" 2>"$work/probe.log" \
    || { cat "$work/probe.log" >&2; fail "the probe could not lay out the window"; }
grep -q '^quitItem ' "$work/layout.txt" || fail "the probe found no Quit item"
shot moved
moved=$last_shot

click playPauseButton
wait_for "the elapsed time to move" changed_since timeElapsedLabel "$moved"
shot playing

# The scrubber, dragged from near its start to its middle: the release seeks there.
drag_scrubber 5 50 1
awk -v t="$target" 'BEGIN { exit !(t > 8 && t < 12) }' || fail "the drag sought to $target s, not near 10 s"
shot scrubbed
scrubbed=$last_shot

click volumeSlider 30 50
wait_for "the volume to change" changed_since volumeSlider "$scrubbed"
click loopButton
wait_for "loop to turn on" changed_since loopButton "$scrubbed"
shot volume-and-loop

export_as 0 0
export_as 1 1

# The chooser paused the player; the user drags the scrubber to where the
# next launch should stand. What the window shows now must come back.
drag_scrubber 60 30 2
awk -v t="$target" 'BEGIN { exit !(t > 5 && t < 7) }' || fail "the drag sought to $target s, not near 6 s"
kept_at=$target
shot before-quit
kept=$last_shot
quit_from_menu

launch second
wait_for "the restored window" find_window
wait_for "the window at its place" at_place 240 180
wait_for "the restored position" printed "^seek to $kept_at\$" 1
read_geometry
[ "$WIDTH" = "$width" ] && [ "$HEIGHT" = "$height" ] || fail "the window came back ${WIDTH}x$HEIGHT, not ${width}x$height"
for name in timeSlider timeElapsedLabel timeRemainingLabel volumeSlider loopButton playPauseButton; do
    wait_for "the restored $name" same_as "$name" "$kept"
done
shot restored
quit_from_menu

# The exports, as ffprobe reads them, and the library's two tracks.
probe_field() { ffprobe -v error -select_streams a:0 -show_entries "$1" -of default=nw=1:nk=1 "$2"; }
for pair in "chirp.m4a aac" "chirp_1.m4a alac"; do
    read -r name codec <<<"$pair"
    exported=$HOME/Music/Lyre/$name
    [ -f "$exported" ] || fail "no $exported"
    [ "$(probe_field stream=codec_name "$exported")" = "$codec" ] || fail "$name is not $codec"
    [ "$(probe_field stream=sample_rate "$exported")" = 44100 ] || fail "$name is not at 44100 Hz"
    [ "$(probe_field stream=channels "$exported")" = 2 ] || fail "$name is not stereo"
    duration=$(ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$exported")
    awk -v d="$duration" 'BEGIN { exit !(d > 19.95 && d < 20.05) }' || fail "$name lasts $duration s, not 20"
    sqlite3 "$XDG_DATA_HOME/Lyre/Library/Library.sqlite" 'SELECT location FROM tracks' | grep -q "$name" \
        || fail "the library has no track of $name"
done
# --- every kind of window, and quitting with them open

# The panels and dialogs of the application, some closed again, then the
# menu's Quit: the run ends with status 0. A longer export meanwhile asks
# before the Quit would stop it; the sheet's default keeps it. A last launch
# ends by SIGTERM with the feedback dialog open: status 0 too.
shown_count() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l; }
find_panel() { # TITLE -> sets panel: the visible window of that title
    kill -0 "$pid" 2>/dev/null || fail "lyre ended early"
    panel=$(xdotool search --all --onlyvisible --pid "$pid" --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$panel" ]
}
panel_gone() { ! find_panel "$1"; }
choose() { # MENU ITEM: a click on the document window's menu, then on its item
    local before count
    count=$(shown_count)
    read_geometry
    shot "before-$2"
    before=$last_shot
    click "$1"
    wait_for "the menu of $2" windows_shown $((count + 1))
    wait_for "the drawing of $2" changed_since "$2" "$before"
    click "$2"
}
open_panel() { # MENU ITEM TITLE
    choose "$1" "$2"
    wait_for "the window $3" find_panel "$3"
    shot "panel-$2"
}
close_panel() { # TITLE KEYS: closes the panel from the keyboard
    find_panel "$1" || fail "no window $1 to close"
    xdotool windowfocus "$panel"
    xdotool key --clearmodifiers "$2"
    wait_for "the window $1 to close" panel_gone "$1"
}
ended_with_zero() {
    wait_for "lyre to quit" has_ended
    local status=0
    wait "$pid" || status=$?
    [ "$status" = 0 ] || fail "lyre ended with status $status"
}

title="E2E Long Tone"
long=$work/long.flac
ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=900" \
    -ac 2 -c:a flac -compression_level 0 -metadata title="$title" "$long"

# This launch's one window: the earlier run's are not brought back.
find "$XDG_STATE_HOME" -name windows.json -delete
launch third "$long"
wait_for "the long file's window" find_window
read_geometry
[ "$WIDTH" = "$width" ] && [ "$HEIGHT" = "$height" ] || fail "a new window is ${WIDTH}x$HEIGHT, not ${width}x$height as laid out"
shot before-long-export
before_export=$last_shot
windows_before_export=$(shown_count)
click exportButton
wait_for "the format chooser" windows_shown $((windows_before_export + 1))
wait_for "the format chooser's drawing" changed_since chooserExportButton "$before_export"
click chooserExportButton
wait_for "the export to run" changed_since actionButton "$before_export"
exports_done=$(grep -c "^Export done" "$log_file" || true)
windows_before_quit=$(shown_count)
choose applicationMenu quitItem
wait_for "the Quit sheet" windows_shown $((windows_before_quit + 1))
shot quit-sheet
printed "^Export done" $((exports_done + 1)) && fail "the export ended before the sheet was looked at"
xdotool key --clearmodifiers Return
wait_for "the sheet to go" windows_shown "$windows_before_quit"
kill -0 "$pid" 2>/dev/null || fail "the sheet's default quit"
shot long-export-kept
wait_for "the kept export to go on" changed_since statusLabel "$last_shot"
printed "^Export done" $((exports_done + 1)) && fail "the export ended when the sheet was answered"
click actionButton # Cancel: the rest of the run needs no fifteen minutes of it
wait_for "the cancelled export's end" printed "^Export done" $((exports_done + 1))
click actionButton # Done

# The panels come up in the middle of the screen: the window goes to a corner.
xdotool windowmove "$window" 20 20
wait_for "the window to move" at_place 20 20
open_panel applicationMenu aboutItem "About Lyre"
open_panel applicationMenu preferencesItem "Preferences"
eval "$(xdotool getwindowgeometry --shell "$panel")"
general=$last_shot
click preferencesUpdatesTab
wait_for "the Updates pane" changed_since preferencesUpdatesTab "$general"
shot preferences-updates
click preferencesGeneralTab
open_panel windowMenu inspectorItem "Inspector"
open_panel applicationMenu feedbackItem "Send Feedback"
shot every-window
close_panel "Send Feedback" Escape
close_panel "About Lyre" ctrl+w
choose applicationMenu quitItem
ended_with_zero

launch fourth
wait_for "the restored window" find_window
wait_for "the window at its place" at_place 20 20
open_panel applicationMenu feedbackItem "Send Feedback"
kill -TERM "$pid"
ended_with_zero

echo "e2e: passed; screenshots in $shots"
