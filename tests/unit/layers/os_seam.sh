#!/usr/bin/env bash
# The OS backends live under src/platform/<os>/, reached through the
# interfaces beside them: no source above src/platform/ includes a window
# system's or an OS's header, names their types, or includes a backend's own
# header. Prints each offending line; fails when there is one.
set -euo pipefail
src=${1:?usage: os_seam.sh SOURCE_DIR}
pattern='#include *[<"](X11/|xcb/|gdk/gdkx|gdk/gdkwin32|windows\.h|winuser\.h|wincred\.h|shellapi\.h|shlobj\.h)'
pattern+='|#include *"platform/(linux|windows)/'
pattern+='|\b(XEvent|XID|KeySym|KeyCode|Atom|HWND|HMONITOR|HINSTANCE|WPARAM|LPARAM|DWORD|xcb_[a-z_]+_t)\b'
pattern+='|\b(GDK_WINDOW_XID|GDK_DISPLAY_XDISPLAY|GDK_IS_X11_[A-Z_]+|gdk_x11_[a-z_]+)\b'
found=$(cd "$src" && grep -rnE "$pattern" --include='*.cpp' --include='*.hpp' --include='*.in' . | grep -v '^\./platform/' || true)
if [ -n "$found" ]; then
  echo "OS types or headers above src/platform/:"
  echo "$found"
  exit 1
fi
echo "no OS type or header above src/platform/"
