// The sector decoder: navigation packs and scrambled packs told apart from
// everything else, and damaged lengths refused.

#include "rip/nav_pack.h"
#include "support/synthetic_title_set.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

std::span<const std::byte> Bytes(const std::string& s) {
    return std::as_bytes(std::span(s.data(), s.size()));
}

std::string Nav() {
    return SyntheticTitleSet::NavPackBytes({1000, 1079, 3, 7, 0x5000, std::nullopt});
}

void Put(std::string& s, std::size_t at, std::initializer_list<unsigned> bytes) {
    for (unsigned b : bytes)
        s[at++] = static_cast<char>(b);
}

TEST(NavPack, ReadsTheDataSearchInformation) {
    const auto nav = NavPack::Read(Bytes(Nav()));
    ASSERT_TRUE(nav.has_value());
    EXPECT_EQ(nav->lbn, 1000u);
    EXPECT_EQ(nav->vobuEnd, 79u);
    EXPECT_EQ(nav->Vobu(), (SectorRun{1000, 80})); // sectors 1000-1079
    EXPECT_EQ(nav->vobId, 3);
    EXPECT_EQ(nav->cellId, 7);
    EXPECT_EQ(nav->seamless, 0x5000);
    EXPECT_TRUE(nav->Interleaved());
}

TEST(NavPack, TellsSectorsApart) {
    struct Case {
        const char* what;
        std::string sector;
        bool nav, pack, scrambled;
    };
    auto edited = [](std::string s, const std::function<void(std::string&)>& edit) {
        edit(s);
        return s;
    };
    const std::string video = SyntheticTitleSet::VideoPackBytes(5);
    const Case cases[] = {
        {"navigation pack", Nav(), true, true, false},
        {"video pack", video, false, true, false},
        {"scrambled video", SyntheticTitleSet::VideoPackBytes(5, true), false, true, true},
        {"scrambled audio",
         edited(SyntheticTitleSet::VideoPackBytes(5, true),
                [](std::string& s) { Put(s, 0x11, {0xC0}); }),
         false, true, true},
        {"scrambled private stream 1",
         edited(SyntheticTitleSet::VideoPackBytes(5, true),
                [](std::string& s) { Put(s, 0x11, {0xBD}); }),
         false, true, true},
        // Padding has no flags byte: what sits there is payload.
        {"padding whose payload looks scrambled",
         edited(SyntheticTitleSet::VideoPackBytes(5, true),
                [](std::string& s) { Put(s, 0x11, {0xBE}); }),
         false, true, false},
        {"scrambled video after pack stuffing",
         edited(SyntheticTitleSet::VideoPackBytes(5, true),
                [](std::string& s) {
                    s.insert(14, 2, '\xFF');
                    s.resize(2048);
                    Put(s, 13, {0xFA});
                }),
         false, true, true},
        {"MPEG-1 pack header", edited(Nav(), [](std::string& s) { Put(s, 4, {0x21}); }), false,
         false, false},
        {"all zeros", std::string(2048, '\0'), false, false, false},
        {"text", std::string(2048, 'x'), false, false, false},
        {"system header running past the sector",
         edited(Nav(),
                [](std::string& s) {
                    Put(s, 0x12, {0xFF, 0xFF});
                }),
         false, true, false},
        {"presentation control information of the wrong substream",
         edited(Nav(), [](std::string& s) { Put(s, 0x2C, {0x01}); }), false, true, false},
        {"data search information of the wrong substream",
         edited(Nav(), [](std::string& s) { Put(s, 0x406, {0x00}); }), false, true, false},
        {"data search information too short for its fields",
         edited(Nav(),
                [](std::string& s) {
                    Put(s, 0x404, {0x00, 0x10});
                }),
         false, true, false},
        {"data search information past the sector",
         edited(Nav(),
                [](std::string& s) {
                    Put(s, 0x404, {0x04, 0x00});
                }),
         false, true, false},
        {"cut short", Nav().substr(0, 1100), false, true, false},
        {"cut inside the pack header", Nav().substr(0, 10), false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NavPack::Read(Bytes(c.sector)).has_value(), c.nav);
        EXPECT_EQ(NavPack::IsPack(Bytes(c.sector)), c.pack);
        EXPECT_EQ(NavPack::IsScrambled(Bytes(c.sector)), c.scrambled);
    }
}

} // namespace
