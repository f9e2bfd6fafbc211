// toml++'s compiled part, built from its own headers into the program (its documented
// TOML_IMPLEMENTATION form) instead of Debian's shared library, which every start would load.

#define TOML_IMPLEMENTATION
#include <toml++/toml.h>
