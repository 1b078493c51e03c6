#pragma once

#include "widgets/core/widget.h"

class LauncherWindow;
class PushButton;

// The bottom row of the launcher: Play at the left, Exit at the right.
class LauncherButtonbar : public Widget
{
public:
	explicit LauncherButtonbar(LauncherWindow* parent);
	~LauncherButtonbar() override;

	// Whatever width it is given.
	double GetPreferredWidth() override;
	// The taller button plus the bar's top and bottom margins.
	double GetMinimumHeight() override;

	PushButton* GetPlayButton() const { return PlayButton; }
	PushButton* GetExitButton() const { return ExitButton; }

private:
	PushButton* PlayButton = nullptr;
	PushButton* ExitButton = nullptr;
};
