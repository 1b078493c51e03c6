#pragma once

#include "widgets/controls/dialog.h"

#include <string>
#include <vector>

class ImageBox;
class PushButton;
class TextLabel;

// A dialog with an icon, a wrapped text and a centred row of standard
// buttons, sized to its content (at most 700 units of content wide, wider
// only when the text would not fit the screen's height) and centred over its
// owner's window, or on the screen without one; either way it stays within
// the usable area of that screen (Widget::FitWindowFrame), its buttons at
// the bottom.
//
// Icons: 0 none, 1 information, 2 question, 3 warning, 4 error, read
// through the resource loader ("InformationIcon.png" and so on). Any other
// code keeps the 48 x 48 icon area empty.
class MessageBox : public Dialog
{
public:
	// buttons: DialogButton values or'ed together; they appear in the order
	// of their bits. Errors loading the icon leave the constructor.
	MessageBox(Widget* owner, const std::string& title, const std::string& text, int icon, int buttons);
	~MessageBox() override;

	// Asks with Yes and No: 8 (Yes), 32 (No), or 0 when the window was
	// closed.
	static int Question(Widget* owner, const std::string& text, const std::string& title);

	ImageBox* GetIconBox() const { return IconBox; }
	TextLabel* GetTextLabel() const { return Label; }
	const std::vector<PushButton*>& GetButtons() const { return Buttons; }

private:
	ImageBox* IconBox = nullptr;
	TextLabel* Label = nullptr;
	std::vector<PushButton*> Buttons;
};
