// The pickers that windows built from widgets open for themselves: the
// display backend makes them over the owner's native window.

#include "widgets/core/displaywindow.h"
#include "widgets/core/filedialogs.h"
#include "widgets/core/widget.h"

namespace
{
	DisplayWindow* OwnerWindow(Widget* owner)
	{
		Widget* top = owner ? owner->Window() : nullptr;
		return top ? top->GetDisplayWindow() : nullptr;
	}
}

std::unique_ptr<SaveFileDialog> SaveFileDialog::Create(Widget* owner)
{
	return DisplayBackend::Get()->CreateSaveFileDialog(OwnerWindow(owner));
}

std::unique_ptr<OpenFolderDialog> OpenFolderDialog::Create(Widget* owner)
{
	return DisplayBackend::Get()->CreateOpenFolderDialog(OwnerWindow(owner));
}
