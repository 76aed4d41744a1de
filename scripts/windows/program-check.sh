#!/usr/bin/env bash
# Run by test.sh on a virtual display: the Windows program under Wine refuses to start without a
# process named jfw.exe, and with the stand-in running opens its main window and exits cleanly.
set -euo pipefail
build=$1
exe=$build/src/FerrowSocial.exe
standin=$build/tests/jfw.exe
shots=$build/wine-screenshots
mkdir -p "$shots"

# The id of a visible window of at least the given width named FerrowSocial, waiting up to
# the given seconds.
wait_window() {
  local min_width=$1 seconds=$2 id width
  for _ in $(seq "$seconds"); do
    for id in $(xdotool search --onlyvisible --name '^FerrowSocial' 2>/dev/null); do
      width=$(xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
      if [ "${width:-0}" -ge "$min_width" ]; then
        echo "$id"
        return 0
      fi
    done
    sleep 1
  done
  return 1
}

wait_exit() {  # pid seconds: the exit code, or 124 when it is still running
  local pid=$1 seconds=$2
  for _ in $(seq "$seconds"); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid" && return 0 || return $?
    fi
    sleep 1
  done
  return 124
}

status=0
# 1. No JAWS: the refusal is shown in a message box; after OK the program ends with 1.
wine64 "$exe" >/dev/null 2>&1 &
pid=$!
if box=$(wait_window 1 120); then
  import -window root "$shots/refusal.png" 2>/dev/null || true
  xdotool windowfocus --sync "$box" key Return 2>/dev/null || true
  rc=0
  wait_exit "$pid" 60 || rc=$?
  if [ $rc -eq 1 ]; then
    echo "Windows program: refuses to start without jfw.exe"
  else
    echo "Windows program: without jfw.exe it ended with $rc, not 1" >&2
    status=1
  fi
else
  echo "Windows program: no refusal shown without jfw.exe" >&2
  status=1
fi
kill "$pid" 2>/dev/null || true

# 2. With the stand-in: the main window (900 pixels wide) opens; Alt+F4 closes it.
wine64 "$standin" >/dev/null 2>&1 &
standin_pid=$!
sleep 3
wine64 "$exe" >/dev/null 2>&1 &
pid=$!
if main=$(wait_window 600 180); then
  sleep 2
  import -window root "$shots/main-window.png" 2>/dev/null || true
  echo "Windows program: its window opened with jfw.exe running"
  # Without accounts the first start asks for one in a modal dialog, which holds the keyboard:
  # Escape cancels it, then Alt+F4 closes the main window. (Alt+F4 on the dialog itself does not
  # close it under Wine without a window manager; still to be tried on Windows.)
  if dialog=$(xdotool search --onlyvisible --name '^Add Account' 2>/dev/null | head -1) &&
    [ -n "$dialog" ]; then
    xdotool windowfocus --sync "$dialog" key Escape 2>/dev/null || true
    for _ in $(seq 20); do
      xdotool search --onlyvisible --name '^Add Account' >/dev/null 2>&1 || break
      sleep 1
    done
    if xdotool search --onlyvisible --name '^Add Account' >/dev/null 2>&1; then
      echo "Windows program: Escape did not close the Add Account dialog" >&2
      status=1
    fi
  fi
  xdotool windowfocus --sync "$main" key alt+F4 2>/dev/null || true
  rc=0
  wait_exit "$pid" 60 || rc=$?
  if [ $rc -eq 0 ]; then
    echo "Windows program: exited cleanly"
  else
    echo "Windows program: ended with $rc after Alt+F4" >&2
    status=1
  fi
else
  echo "Windows program: no main window with jfw.exe running" >&2
  import -window root "$shots/no-window.png" 2>/dev/null || true
  status=1
fi
kill "$pid" "$standin_pid" 2>/dev/null || true
exit $status
