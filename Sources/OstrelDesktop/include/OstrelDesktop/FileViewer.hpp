#pragma once

#include "OstrelPlatform/Url.hpp"

#include <memory>

namespace ostrel {

/// Shows an item in the desktop's file manager, selected; never opens or runs the item itself.
class FileViewer {
public:
    virtual ~FileViewer() = default;
    virtual void reveal(const Url& item) = 0;
    /// Opens a folder itself in the file manager; by default it is revealed in its parent.
    virtual void showFolder(const Url& folder) { reveal(folder); }
};

/// The desktop's file manager: `org.freedesktop.FileManager1.ShowItems` on the session bus with
/// the item's URL; when no file manager answers, the item's parent folder is opened instead.
/// Nothing goes through a shell.
std::shared_ptr<FileViewer> systemFileViewer();

} // namespace ostrel
