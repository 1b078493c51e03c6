#pragma once

#include "widgets/core/filechooser.h"
#include "widgets/core/filedialogs.h"

#include <memory>

// The three pickers over a FileChooser: they keep the settings and the
// results, and hand the settings to the chooser at Show. A successful Show
// replaces the previous result; a cancelled one keeps it.
std::unique_ptr<OpenFileDialog> CreateChooserOpenFileDialog(std::unique_ptr<FileChooser> chooser);
std::unique_ptr<SaveFileDialog> CreateChooserSaveFileDialog(std::unique_ptr<FileChooser> chooser);
std::unique_ptr<OpenFolderDialog> CreateChooserOpenFolderDialog(std::unique_ptr<FileChooser> chooser);
