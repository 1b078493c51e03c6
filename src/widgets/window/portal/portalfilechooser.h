#pragma once

#include "widgets/core/filechooser.h"

#include <memory>
#include <string>

class DisplayWindow;

// The desktop portal's file chooser (org.freedesktop.portal.FileChooser on
// the session bus): OpenFile for files, OpenFile with "directory" for
// folders, SaveFile for names to write. Show waits for the request's
// Response, serving the installed display backend's events every 50 ms
// meanwhile; the owner window takes no input until the portal answers, as
// under the toolkit's own picker. Where the portal does not answer at Show
// (it went away, refused the call or is too old for folders), the fallback
// chooser is shown instead. A portal that quits while its chooser is open,
// or a bus that goes away, raises std::runtime_error.
class PortalFileChooser : public FileChooser
{
public:
	// owner is the owner window or null; parentWindow names it in the
	// portal's form ("x11:<hex id>"), or is empty.
	PortalFileChooser(DisplayWindow* owner, std::string parentWindow, std::unique_ptr<FileChooser> fallback);

	std::optional<std::vector<std::string>> Choose(const FileChooserRequest& request) override;

private:
	DisplayWindow* owner;
	std::string parentWindow;
	std::unique_ptr<FileChooser> fallback;
};

// Whether a desktop portal with a file chooser answers on the session bus.
bool DesktopPortalAnswers();

// The portal's chooser when one answers, else the toolkit's own picker over
// the owner window.
std::unique_ptr<FileChooser> CreateDesktopFileChooser(DisplayWindow* owner, const std::string& parentWindow);
