#pragma once
// Runs a program the way the tests need it: an argument vector handed
// straight to the program (no shell, so paths may hold blanks or quotes),
// stdin empty, stdout and stderr collected whole.

#include <stdexcept>
#include <string>
#include <vector>

struct ChildResult {
    int status = -1; // the exit status, or minus the signal that ended it
    std::string out;
    std::string err;
};

// The program cannot be started, or its output cannot be collected.
struct ChildError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// program is a path, or a bare name looked up in PATH.
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args);
