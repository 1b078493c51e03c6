#pragma once

#include "widgets/core/widget.h"

class PushButton;

// The standard dialog buttons, one bit each. A button's value is also the
// result of the dialog it ends.
enum class DialogButton : int
{
	Ok = 1,
	Cancel = 2,
	Apply = 4,
	Yes = 8,
	YesToAll = 16,
	No = 32,
	NoToAll = 64,
	Abort = 128,
	Ignore = 256,
	Retry = 512
};

// A top-level window with a modal loop of its own: Exec shows it, runs the
// display backend's message loop until one of its buttons (or the window's
// close request) ends it, hides it and returns the result. The caller owns
// the dialog (usually a local object) and may run it again. A dialog with an
// owner is modal to the owner's window: while it shows, that window takes no
// input and the dialog stays above it (the display backend sees to both).
class Dialog : public Widget
{
public:
	explicit Dialog(Widget* owner);
	// A dialog over a native window, with no owner widget.
	explicit Dialog(OwnerDisplayWindow owner);

	int Exec();
	// 0 until a button ends the loop; 0 again after a close request.
	int GetResult() const { return Result; }

	// The caption of a standard button; empty for a value outside the table.
	static const char* GetButtonCaption(int value);

protected:
	// A button child with the standard caption that ends the loop with its
	// value. A value outside the table gives a button with no caption and no
	// click.
	PushButton* AddDialogButton(DialogButton button);

	// The close request ends the loop with result 0; the dialog stays.
	void OnClose() override;

private:
	int Result = 0;
};
