#pragma once
// Reads a title set's facts from its information file (programme chains and
// part-of-title table) and the disc's VIDEO_TS.IFO (title table). Nothing
// here fails: a table that is missing or damaged is tried again from the
// .BUP copy, and what stays unknown is said in TitleSetFacts::problems.

#include "catalogue/cell_table_reader.h"
#include "catalogue/title_set_facts.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class InputFile;

// Opens a file of the VIDEO_TS folder by name (any case); throws FileError.
using OpenInVideoTsFn = std::function<std::unique_ptr<InputFile>(std::string_view name)>;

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
