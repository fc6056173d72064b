#pragma once
// The user's preferred user-interface languages, as BCP 47 tags ("en-US").
//
// On Linux they come from the environment as gettext reads it: LANGUAGE (a
// colon-separated list, honoured only when a locale is set), then the locale
// of messages (LC_ALL, else LC_MESSAGES, else LANG). "en_US.UTF-8" is "en-US";
// "C" and "POSIX" name no language.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace penwick::platform {

std::vector<std::string> preferred_ui_languages();
// The first preferred language, or none.
std::optional<std::string> system_locale();

// The same, reading variables through `getenv` (tests).
using EnvReader = std::function<const char*(const char* name)>;
std::vector<std::string> preferred_ui_languages_from(const EnvReader& getenv);

// A POSIX locale name ("en_US.UTF-8@euro") as a BCP 47 tag ("en-US"); none
// for "C", "POSIX" and what is not a language name.
std::optional<std::string> locale_to_language_tag(const std::string& locale);

}  // namespace penwick::platform
