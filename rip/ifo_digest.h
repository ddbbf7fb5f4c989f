#pragma once
// What ties a rescue map to a disc: the SHA-256 of its title set's
// information file, the same bytes whichever copy of the disc is read.

#include <string>

class DiscTree;

// The hex SHA-256 of title set titleSet's VTS_nn_0.IFO in tree (titleSet:
// "VTS_nn" or a longer name that starts with it). RescueMap::Label::kNoDigest
// when there is no tree or the file cannot be read: without the information
// file no map can be trusted to match.
std::string IfoDigest(DiscTree* tree, const std::string& titleSet);
