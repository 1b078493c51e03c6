#pragma once

#include "widgets/core/widget.h"

class ImageBox;
class TextLabel;

// The picture across the top of the launcher ("banner.png" from the resource
// loader, style class "launcher-banner"), with a right-aligned text line near
// its bottom. It is as tall as its picture unless the window gives it less
// (a fixed height); the picture keeps its proportions and its left end (the
// logo), and where the banner is narrower its right end is cut.
class LauncherBanner : public Widget
{
public:
	explicit LauncherBanner(Widget* parent);
	~LauncherBanner() override;

	double GetPreferredWidth() override;
	double GetMinimumHeight() override;

	ImageBox* GetImage() const { return Logo; }
	TextLabel* GetLabel() const { return Label; }

protected:
	void OnGeometryChanged() override;

private:
	ImageBox* Logo = nullptr;
	TextLabel* Label = nullptr;
};
