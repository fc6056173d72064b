// Penwick: the crash hook, then the application.
#include "shell/run.hpp"

int main() { penwick::shell::main_entry(); }
