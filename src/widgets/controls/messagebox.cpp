/*
 * Builds a dialog with an icon, a text and a centred row of buttons, and fits it to the screen.
 * The constructor does all the work in order: widgets, then layouts, then padding, then the size,
 * which is measured from the finished layout. Question runs such a box and returns the result of
 * Exec.
 */
#include "widgets/controls/messagebox.h"
#include "widgets/controls/imagebox.h"
#include "widgets/controls/pushbutton.h"
#include "widgets/controls/textlabel.h"
#include "widgets/core/image.h"
#include "widgets/core/layout.h"

#include <algorithm>

MessageBox::MessageBox(Widget* owner, const std::string& title, const std::string& text, int icon, int buttons) : Dialog(owner)
{
	IconBox = new ImageBox(this);
	Label = new TextLabel(this);

	SetWindowTitle(title);

	Widget* ownerWindow = owner ? owner->Window() : nullptr;
	if (ownerWindow)
	{
		std::vector<std::shared_ptr<Image>> icons = ownerWindow->GetWindowIcon();
		if (!icons.empty())
			SetWindowIcon(icons);
	}

	static const char* const iconFiles[] = { "InformationIcon.png", "QuestionIcon.png", "WarningIcon.png", "ErrorIcon.png" };
	if (icon >= 1 && icon <= 4)
		IconBox->SetImage(Image::LoadResource(iconFiles[icon - 1], 1.0));
	// Values outside 1 to 4, other than 0, still reserve the 48 by 48 space but load no picture.
	if (icon != 0)
	{
		IconBox->SetFixedWidth(48.0);
		IconBox->SetFixedHeight(48.0);
		IconBox->SetScaleMode(1);
	}

	Label->SetText(text);
	Label->SetStretching(true);

	// Buttons appear in ascending order of their bits, so a mask of 6 adds the button for 2 and
	// then the one for 4.
	for (int bit = 1; bit <= 512; bit <<= 1)
	{
		if (buttons & bit)
			Buttons.push_back(AddDialogButton((DialogButton)bit));
	}

	auto* iconColumn = new VBoxLayout();
	iconColumn->AddWidget(IconBox);
	iconColumn->AddStretch();

	auto* topRow = new HBoxLayout();
	topRow->SetSpacing(10.0);
	topRow->AddLayout(iconColumn);
	topRow->AddWidget(Label);

	auto* buttonRow = new HBoxLayout();
	buttonRow->AddStretch();
	for (PushButton* button : Buttons)
		buttonRow->AddWidget(button);
	buttonRow->AddStretch();

	auto* mainLayout = new VBoxLayout();
	mainLayout->AddLayout(topRow);
	mainLayout->AddStretch();
	mainLayout->AddLayout(buttonRow);
	SetLayout(mainLayout);

	// Has to precede the sizing below, which reads these margins back.
	SetNoncontentSizes(15.0, 10.0, 15.0, 10.0);

	// A long text wraps: the width is capped before the height is asked. A
	// text too tall for the screen at that width takes more of the width
	// the screen has.
	Rect area = GetWindowArea();
	double maxWidth = std::max(0.0, area.width - GetNoncontentLeft() - GetNoncontentRight());
	double maxHeight = std::max(0.0, area.height - GetNoncontentTop() - GetNoncontentBottom());
	double preferred = mainLayout->GetPreferredWidth();
	// With a preferred width of 1000 and 900 available, the text is first measured at 700; only if
	// it is then too tall does the width grow to 900.
	double w = std::min({ 700.0, preferred, maxWidth });
	double h = mainLayout->GetPreferredHeight(w);
	if (h > maxHeight && preferred > w)
	{
		w = std::min(preferred, maxWidth);
		h = mainLayout->GetPreferredHeight(w);
	}
	double width = GetNoncontentLeft() + w + GetNoncontentRight();
	double height = GetNoncontentTop() + std::min(h, maxHeight) + GetNoncontentBottom();
	SetFrameGeometry(FitWindowFrame(Size(width, height)));

	GetDisplayWindow()->SetResizable(false);
}

MessageBox::~MessageBox() = default;

int MessageBox::Question(Widget* owner, const std::string& text, const std::string& title)
{
	MessageBox box(owner, title, text, 2, (int)DialogButton::Yes | (int)DialogButton::No);
	return box.Exec();
}
