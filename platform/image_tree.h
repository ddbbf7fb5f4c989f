#pragma once
// The disc tree of a disc image file (.iso) or of an optical drive's block
// device holding a disc nothing has mounted. The UDF file system says where
// each file of VIDEO_TS lies; its bytes are then read through the file
// layer's image reader, so the engine's read rules apply as on a folder.

#include "platform/disc_tree.h"

#include <memory>
#include <string>

namespace image_tree {

// True when root (a trailing slash ignored) is a regular file or a block
// device: a source that OpenDiscTree reads as an image, not as a folder.
bool IsImageSource(const std::string& root);

// The image's own path: root without trailing slashes.
std::string ImagePath(const std::string& root);

// Why root cannot serve as a disc (the image cannot be opened, its file
// system is damaged, or it holds no UDF VIDEO_TS folder), or nothing when it
// can.
std::string Problem(FileLayer& files, const std::string& root);

// When the image at root is cut short (it ends before the files its file
// system holds do): a line saying so, by how many sectors and inside which
// file; else nothing (a whole image, or one that cannot be read).
std::string CutShortNote(FileLayer& files, const std::string& root);

// The tree of the image at root. Nothing is read until it is used; an image
// that cannot be opened lists nothing, and opening a file in it throws the
// image's FileError.
std::unique_ptr<DiscTree> Open(FileLayer& files, const std::string& root);

} // namespace image_tree
