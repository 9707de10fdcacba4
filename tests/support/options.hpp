// Values of "--name=value" options that test programs take besides gtest's.
#pragma once

#include <cstring>
#include <string>

namespace nalvo::test {

// The value of the last "--name=..." in argv, or "" when there is none.
inline std::string option(int argc, char** argv, char const* name) {
    std::string const prefix = std::string("--") + name + "=";
    std::string value;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) {
            value = argv[i] + prefix.size();
        }
    }
    return value;
}

} // namespace nalvo::test
