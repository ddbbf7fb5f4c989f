// Each system's way of handing a page or folder to the user's default
// handler: Linux runs the desktop's opener program; Windows asks the shell
// itself, which answers at once whether a handler took the target.

#include "platform/shell_open.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <string>

TEST(ShellOpen, EachSystemsOwnOpener) {
    const std::string program = shell_open::OpenerProgram();
#ifdef _WIN32
    EXPECT_EQ(program, "");
    // Nothing there to open: the shell says no handler took it.
    const TempDir tmp;
    EXPECT_FALSE(shell_open::Open(tmp / "no such folder"));
#else
    EXPECT_EQ(program, "xdg-open");
    // No call of its own: the program is run instead.
    EXPECT_FALSE(shell_open::Open("/"));
#endif
}
