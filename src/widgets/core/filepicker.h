#pragma once

#include "widgets/core/filechooser.h"
#include "widgets/core/filepickermodel.h"

class DisplayWindow;

// The toolkit's own picker: a modal window over FilePickerModel (the
// FilePickerWindow of the standard controls), used where the desktop offers
// no chooser of its own.
class FilePickerChooser : public FileChooser
{
public:
	// The picker is shown over the owner window, or alone without one.
	explicit FilePickerChooser(DisplayWindow* owner);

	// Runs a new picker window until the user chooses or cancels.
	std::optional<std::vector<std::string>> Choose(const FileChooserRequest& request) override;

	// The model as the picker window starts with it.
	static FilePickerModel ModelFor(const FileChooserRequest& request);

private:
	DisplayWindow* owner = nullptr;
};
