#pragma once

#include "OstrelPlatform/Url.hpp"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace ostrel {

/// What an open panel asks for: its title, the text of its confirming button and where it starts.
struct FolderRequest {
    QString title;
    QString prompt;
    Url start;
    /// Lists hidden entries too.
    bool showsHidden = true;
};

/// Lets the user pick one folder. The answer arrives later through `done`, on the GUI thread:
/// the chosen folder, or nothing when the panel was cancelled.
class FolderChooser {
public:
    virtual ~FolderChooser() = default;
    virtual void chooseFolder(const FolderRequest& request, QWidget* parent,
                              std::function<void(std::optional<Url>)> done) = 0;
};

/// A window-modal folder dialog (Qt's own, not the desktop's): folders only, one at a time,
/// no folder creation.
std::shared_ptr<FolderChooser> dialogFolderChooser();

} // namespace ostrel
