#include "widgets/core/filepicker.h"

FilePickerChooser::FilePickerChooser(DisplayWindow* owner) : owner(owner)
{
}

FilePickerModel FilePickerChooser::ModelFor(const FileChooserRequest& request)
{
	FilePickerModel model(request.mode);
	model.Start(request);
	return model;
}

std::optional<std::vector<std::string>> FilePickerChooser::Choose(const FileChooserRequest& request)
{
	// PHASE 2 PLACEHOLDER: the picker window (folder path, list view,
	// filter dropdown, name line edit, accept and cancel buttons, run as a
	// modal dialog over the owner) is not built yet. Until it is, the picker
	// answers as if the user cancelled, after preparing the model it will
	// show.
	FilePickerModel model = ModelFor(request);
	(void)model;
	(void)owner;
	return std::nullopt;
}
