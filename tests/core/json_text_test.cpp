// velmora-rip's JSON text: nlohmann's layout for what is text, and file
// names that are not UTF-8 written as \udcXX escapes instead of an abort.

#include "cli/facts_output.h"
#include "cli/json_text.h"
#include "platform/mount_table.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

using json = nlohmann::ordered_json;

TEST(JsonText, ValidTextAsNlohmannWritesItOtherBytesEscaped) {
    struct Case {
        const char* what;
        std::string in;
        std::string out; // the string's JSON text
    } cases[] = {
        {"plain", "/media/cdrom0/", "\"/media/cdrom0/\""},
        {"quotes, controls, UTF-8", "a\"b\\\n\x01é€😀", "\"a\\\"b\\\\\\n\\u0001é€😀\""},
        {"Latin-1 byte", "/media/Fran\xe7ois/", R"("/media/Fran\udce7ois/")"},
        {"stray continuation", "\x80x", R"("\udc80x")"},
        {"overlong slash", "\xc0\xaf", R"("\udcc0\udcaf")"},
        {"surrogate in UTF-8", "\xed\xa0\x80", R"("\udced\udca0\udc80")"},
        {"cut sequence at the end", "ok\xe2\x82", R"("ok\udce2\udc82")"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", R"("\udcf4\udc90\udc80\udc80")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(JsonText(json(c.in)), c.out);
    }
    const json doc = json::array({json{{"root", "x"}, {"n", 1.5}, {"e", json::array()}}, {}});
    EXPECT_EQ(JsonText(doc), doc.dump(2));
}

// A mount point whose name is not UTF-8 (the kernel's table escapes only
// blanks, tabs, newlines and backslashes) still gives a JSON document.
TEST(JsonText, DrivesWithANameThatIsNotUtf8) {
    const std::string mountInfo = "36 25 11:0 / /media/disc\\040\xff rw - iso9660 /dev/sr0 ro\n";
    std::ostringstream out;
    PrintDrivesJson(mount_table::OpticalRoots(mountInfo), out);
    EXPECT_EQ(out.str(), "[\n  {\n    \"root\": \"/media/disc \\udcff/\"\n  }\n]\n");
}

} // namespace
