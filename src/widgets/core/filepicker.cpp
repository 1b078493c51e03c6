#include "widgets/core/filepicker.h"

// FilePickerChooser::Choose runs the picker window, which is built from the
// standard controls: it lives with them (controls/filepickerwindow.cpp).

FilePickerChooser::FilePickerChooser(DisplayWindow* owner) : owner(owner)
{
}

FilePickerModel FilePickerChooser::ModelFor(const FileChooserRequest& request)
{
	FilePickerModel model(request.mode);
	model.Start(request);
	return model;
}
