#pragma once
// The program's entry: command line, start address, title, application context, run.

namespace virel::shell {

// Sets `name` to "1", replacing any value.
void set_env_to_one(const char* name);

[[noreturn]] void shell_main(int argc, char** argv);

}  // namespace virel::shell
