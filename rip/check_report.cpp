#include "rip/check_report.h"

#include <algorithm>

void CheckReport::ForeignVobu(std::uint16_t vobId, std::uint8_t cellId, SectorRun vobu) {
    if (!m_items.empty()) {
        Item& run = m_items.back();
        if (run.text.empty() && run.vobId == vobId && run.cellId == cellId &&
            run.sectors.Touches(vobu)) {
            run.sectors = run.sectors.Join(vobu);
            return;
        }
    }
    if (m_items.size() == kShown) {
        ++m_more;
        return;
    }
    m_items.push_back({{}, vobId, cellId, vobu});
}

void CheckReport::Problem(std::string text) {
    if (m_items.size() == kShown) {
        ++m_more;
        return;
    }
    m_items.push_back({std::move(text), 0, 0, {}});
}

std::vector<std::string> CheckReport::Problems() const {
    std::vector<std::string> out;
    out.reserve(m_items.size() + 1);
    for (const Item& item : m_items) {
        if (!item.text.empty()) {
            out.push_back(item.text);
            continue;
        }
        std::string text = "navigation packs name VOB " + std::to_string(item.vobId) + " cell " +
                           std::to_string(item.cellId) + " at title-set sector";
        text += item.sectors.count == 1 ? " " : "s ";
        text += RunsText(std::span(&item.sectors, 1));
        out.push_back(std::move(text));
    }
    if (m_more)
        out.push_back("and " + std::to_string(m_more) + " more");
    return out;
}

std::string CheckReport::Text() const {
    std::string text;
    for (const std::string& p : Problems())
        text += (text.empty() ? "" : "; ") + p;
    return text;
}

std::string CheckReport::ScrambledText() const {
    if (scrambled == 0)
        return {};
    return std::to_string(scrambled) + " of " + std::to_string(sectors) +
           " sectors are scrambled: the disc is encrypted and this copy will not play without "
           "its key";
}

std::string CheckReport::PlainText(const std::string& fileName, unsigned vob, unsigned cell) const {
    if (Agrees())
        return {};
    const auto pair = [](unsigned v, unsigned c) {
        return std::to_string(v) + ":" + std::to_string(c);
    };
    std::vector<std::string> foreign;
    for (const Item& item : m_items) {
        const std::string held = pair(item.vobId, item.cellId);
        if (item.text.empty() && std::find(foreign.begin(), foreign.end(), held) == foreign.end())
            foreign.push_back(held);
    }
    if (foreign.empty())
        return fileName + " is not cell " + pair(vob, cell) +
               " as the disc's navigation packs have it: the disc's cell table names other "
               "sectors";
    std::string cells = foreign.front();
    for (std::size_t i = 1; i < foreign.size(); ++i)
        cells += (i + 1 == foreign.size() ? " and " : ", ") + foreign[i];
    if (m_more)
        cells += " and more";
    return fileName + " holds " + (foreign.size() == 1 && !m_more ? "cell " : "cells ") + cells +
           " of the disc where cell " + pair(vob, cell) +
           " should be: the disc's cell table is damaged";
}

std::string CheckReport::NoPackText() const {
    if (noPack == 0)
        return {};
    std::string text = std::to_string(noPack) + (noPack == 1 ? " sector holds" : " sectors hold") +
                       " no MPEG pack (file sector" + (noPack == 1 ? " " : "s ");
    std::uint64_t listed = 0;
    for (std::size_t i = 0; i < noPackRuns.size(); ++i) {
        const SectorRun& r = noPackRuns[i];
        text += (i ? ", " : "") + std::to_string(r.first);
        if (r.count > 1)
            text += "-" + std::to_string(r.End() - 1);
        listed += r.count;
    }
    if (listed < noPack)
        text += ", and " + std::to_string(noPack - listed) + " more";
    return text + ")";
}
