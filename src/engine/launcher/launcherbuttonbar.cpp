/*
 * Lays out Play and Exit in a row and forwards their clicks to the launcher window's Start and
 * Exit.
 */
#include "launcher/launcherbuttonbar.h"

#include "launcher/launcherwindow.h"
#include "widgets/controls/pushbutton.h"
#include "widgets/core/layout.h"

#include <algorithm>

LauncherButtonbar::LauncherButtonbar(LauncherWindow* parent) : Widget(parent)
{
	PlayButton = new PushButton(this);
	ExitButton = new PushButton(this);
	PlayButton->SetText("Play");
	ExitButton->SetText("Exit");
	// The handlers copy the window's bare pointer, so no click may arrive after the window is
	// gone.
	PlayButton->OnClick = [parent]() { parent->Start(); };
	ExitButton->OnClick = [parent]() { parent->Exit(); };

	SetNoncontentSizes(20.0, 5.0, 20.0, 10.0);

	auto* layout = new HBoxLayout();
	layout->AddWidget(PlayButton);
	// The stretch takes up the spare width, which keeps Exit at the right.
	layout->AddStretch();
	layout->AddWidget(ExitButton);
	SetLayout(layout);
}

LauncherButtonbar::~LauncherButtonbar() = default;

double LauncherButtonbar::GetPreferredWidth()
{
	return GetWidth();
}

double LauncherButtonbar::GetMinimumHeight()
{
	return std::max(PlayButton->GetMinimumHeight(), ExitButton->GetMinimumHeight()) + GetNoncontentTop() + GetNoncontentBottom();
}
