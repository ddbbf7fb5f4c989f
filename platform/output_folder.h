#pragma once
// The folder a rip writes into, made ready before the first copy: a folder
// that is not there yet is made with its missing parents, and one the
// program cannot write in is named as the output folder with the system's
// reason, before any file of the queue is tried.

#include <string>

class FileError;
class FileLayer;

namespace output_folder {

// Makes dir and any missing parents. True when it made dir; false when dir
// was a folder already. Throws FileError naming dir when it cannot be made
// or something other than a folder stands there.
bool Make(const std::string& dir);

// Creates and drops an unnamed output in dir through files, as a rip's
// first copy would. Throws FileError naming dir with the system's reason.
void CheckWritable(FileLayer& files, const std::string& dir);

// "the output folder DIR: reason" for an error thrown by Make or CheckWritable.
std::string Describe(const FileError& error);

} // namespace output_folder
