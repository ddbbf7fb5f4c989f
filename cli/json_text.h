#pragma once
// velmora-rip's JSON documents as text: nlohmann's layout (two-space
// indent), with one addition for file names, which on Linux are bytes, not
// text. A byte that is not part of valid UTF-8 is written as the escape
// \udcXX (XX its value in hex), the lone low surrogate that Python's
// "surrogateescape" uses, so the document stays valid JSON and the name's
// bytes can be recovered. Nothing here throws on a name.

#include <nlohmann/json.hpp>
#include <string>

std::string JsonText(const nlohmann::ordered_json& doc);
