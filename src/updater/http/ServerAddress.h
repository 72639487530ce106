#pragma once

#include <string>

namespace http {

// A server's base address: the environment variable when set, else the
// setting of that name in the configuration file, else `fallback`; without
// a trailing "/".
std::string ServerAddress(const char* variable, const char* setting, const char* fallback);

}  // namespace http
