/*
 * Blocks the caller in the display loop until a button click or the close request stores Result
 * and calls ExitLoop, after which Exec hides the window and hands the result back.
 */
#include "widgets/controls/dialog.h"
#include "widgets/controls/pushbutton.h"

Dialog::Dialog(Widget* owner) : Widget(owner, WidgetType::Dialog)
{
}

Dialog::Dialog(OwnerDisplayWindow owner) : Widget(owner, WidgetType::Dialog)
{
}

int Dialog::Exec()
{
	Show();
	DisplayWindow::RunLoop();
	Hide();
	return Result;
}

void Dialog::OnClose()
{
	Result = 0;
	DisplayWindow::ExitLoop();
}

const char* Dialog::GetButtonCaption(int value)
{
	switch (value)
	{
	case 1: return "Ok";
	case 2: return "Cancel";
	case 4: return "Apply";
	case 8: return "Yes";
	case 16: return "Yes To All";
	case 32: return "No";
	case 64: return "NoToAll";
	case 128: return "Abort";
	case 256: return "Ignore";
	case 512: return "Retry";
	default: return "";
	}
}

PushButton* Dialog::AddDialogButton(DialogButton button)
{
	int value = (int)button;
	auto* pushButton = new PushButton(this);
	pushButton->SetText(GetButtonCaption(value));
	// The empty caption marks a value outside the table, such as 3, and that button gets no
	// handler.
	if (*GetButtonCaption(value))
	{
		pushButton->OnClick = [this, value]() {
			Result = value;
			DisplayWindow::ExitLoop();
		};
	}
	return pushButton;
}
