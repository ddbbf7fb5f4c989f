#pragma once
// Reads a title set's facts from its information file (programme chains and
// part-of-title table) and the disc's VIDEO_TS.IFO (title table). Nothing
// here fails: a table that is missing or damaged is tried again from the
// .BUP copy, and what stays unknown is said in TitleSetFacts::problems.

#include "catalogue/ifo_file.h"
#include "catalogue/title_set_facts.h"

#include <string>

// Decodes from two information files given as byte sources; vmgi may be
// null. The names only label problems.
TitleSetFacts DecodeTitleSetFacts(const ReadAtFn& vtsi, const std::string& vtsiName,
                                  const ReadAtFn* vmgi, const std::string& vmgiName,
                                  unsigned titleSetNumber);

// titleSet is the title set's name, VTS_01_0.
TitleSetFacts ReadTitleSetFacts(const OpenInVideoTsFn& open, const std::string& titleSet);

class FileLayer;
// Opens files of ROOT's VIDEO_TS folder through its disc tree.
OpenInVideoTsFn VideoTsOpener(FileLayer& files, const std::string& root);
