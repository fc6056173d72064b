// penwick-crash-dialog TITLE TEXT: shows the crash report's message box in a
// process of its own, so the crash hook can show it from any thread of the
// failing process, even from a signal handler, and wait for it to close.
#include "platform/message_box.hpp"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    return penwick::platform::show_message_box(argv[1], argv[2], penwick::platform::MessageBoxIcon::Error) ? 0 : 1;
}
