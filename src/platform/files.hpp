#pragma once
// File writes that need more than the standard library gives: an append that
// is safe inside a signal handler (the crash log), keeping a file out of the
// programs we start (the log), and replacing a program file in one step
// (the update). Linux only: the Windows build has no program.
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace penwick::platform {

// Appends `size` bytes to the file at `path`, created (mode 0644) when
// missing, never truncated. Async-signal-safe; failures are ignored.
void append_to_file(const char* path, const char* data, std::size_t size) noexcept;

// Programs started later do not inherit `file`.
void keep_from_child_processes(std::FILE* file) noexcept;

// Writes `content` to a temporary file beside `executable` (mode 0755),
// flushes it to disk and renames it over `executable`, then makes the rename
// durable. On failure `executable` is left as it was and no temporary file
// remains; the error names the step and the cause.
Result<void> replace_program_file(const std::filesystem::path& executable, std::string_view content);

}  // namespace penwick::platform
