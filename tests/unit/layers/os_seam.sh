#!/usr/bin/env bash
# The OS backends live under src/platform/<os>/, reached through the
# interfaces beside them: no source above src/platform/ includes a window
# system's or an OS's header, names their types, or includes a backend's own
# header. POSIX (signals, processes, threads, file descriptors, sockets) is an
# OS too: only src/platform/ and the GTK host in src/host/ include its headers
# or call it. Prints each offending line; fails when there is one.
set -euo pipefail
src=${1:?usage: os_seam.sh SOURCE_DIR}

# Window systems and Win32: nowhere above src/platform/.
pattern='#include *[<"](X11/|xcb/|gdk/gdkx|gdk/gdkwin32|windows\.h|winuser\.h|wincred\.h|shellapi\.h|shlobj\.h)'
pattern+='|#include *"platform/(linux|windows)/'
pattern+='|\b(XEvent|XID|KeySym|KeyCode|Atom|HWND|HMONITOR|HINSTANCE|WPARAM|LPARAM|DWORD|xcb_[a-z_]+_t)\b'
pattern+='|\b(GDK_WINDOW_XID|GDK_DISPLAY_XDISPLAY|GDK_IS_X11_[A-Z_]+|gdk_x11_[a-z_]+)\b'

# POSIX: nowhere above src/platform/ but in the GTK host. The headers; the
# types; the calls, by names no other library uses, or written as the global
# `::name(` where the name alone is common; what a POSIX process reads of
# itself.
posix='#include *<(unistd|fcntl|poll|signal|dlfcn|pthread|spawn|termios|dirent|pwd|grp|netdb|semaphore)\.h>'
posix+='|#include *<(sys|netinet|arpa)/'
posix+='|\b(pid_t|ssize_t|sigset_t|siginfo_t|stack_t|pthread_t|pthread_attr_t|pollfd|mode_t|socklen_t)\b'
posix+='|\b(pthread_[a-z_]+|posix_spawn[a-z_]*|sig(action|altstack|procmask|emptyset|fillset|addset)|waitpid|execve|execvp|_Fork|fcntl|mkostemp|mkstemp|sysconf|dlopen|dlsym|gettid|getpid|close_range)\b *\('
posix+='|(^|[^A-Za-z0-9_:>.])::(fork|open|close|read|write|pipe|pipe2|dup|dup2|poll|select|socket|accept|accept4|recv|send|fsync|fchmod|unlink|pause|kill|_exit|mmap|munmap|ioctl)\b *\('
posix+='|\b(SOCK_CLOEXEC|O_CLOEXEC|FD_CLOEXEC|F_SETFD|F_GETFD|POLLIN|SA_SIGINFO|SA_ONSTACK|SIGSEGV|SIGBUS|SIGILL|SIGPIPE|SIGCHLD|SIGKILL|SIGSTOP)\b'
posix+='|/proc/self/|\benviron\b'

found=$(cd "$src" && grep -rnE "$pattern" --include='*.cpp' --include='*.hpp' --include='*.in' . | grep -v '^\./platform/' || true)
# Comments may name what they explain: a line counts once its "// ..." is cut off.
found_posix=$(cd "$src" && grep -rnE "$posix" --include='*.cpp' --include='*.hpp' --include='*.in' . |
  grep -vE '^\./(platform|host)/' |
  while IFS= read -r line; do
    code=${line#*:*:}
    code=${code%%//*}
    if grep -qE "$posix" <<<"$code"; then echo "$line"; fi
  done || true)
status=0
if [ -n "$found" ]; then
  echo "OS types or headers above src/platform/:"
  echo "$found"
  status=1
fi
if [ -n "$found_posix" ]; then
  echo "POSIX headers or calls above src/platform/ (outside the GTK host):"
  echo "$found_posix"
  status=1
fi
[ "$status" = 0 ] && echo "no OS type, header or call above src/platform/"
exit "$status"
