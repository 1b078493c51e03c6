/*
 * Builds the banner's picture and text line and, on each change of geometry, places both by hand
 * from the picture's own size, which also answers the size queries.
 */
#include "launcher/launcherbanner.h"

#include "widgets/controls/imagebox.h"
#include "widgets/controls/textlabel.h"
#include "widgets/core/image.h"

#include <algorithm>

LauncherBanner::LauncherBanner(Widget* parent) : Widget(parent)
{
	SetStyleClass("launcher-banner");
	Logo = new ImageBox(this);
	Label = new TextLabel(this);
	Logo->SetImage(Image::LoadResource("banner.png", 1.0));
	Logo->SetScaleMode(2);
	Label->SetTextAlignment(2);
}

LauncherBanner::~LauncherBanner() = default;

double LauncherBanner::GetPreferredWidth()
{
	return Logo->GetPreferredWidth();
}

double LauncherBanner::GetMinimumHeight()
{
	return Logo->GetMinimumHeight();
}

void LauncherBanner::OnGeometryChanged()
{
	double width = GetWidth();
	double height = GetHeight();
	// The picture keeps its proportions and its left end, where the logo
	// is; a banner narrower than the picture cuts its right end.
	double pictureWidth = Logo->GetPreferredWidth();
	double pictureHeight = Logo->GetMinimumHeight();
	double logoHeight = std::min(height, pictureHeight);
	// A 1000 by 200 picture in a 400 by 100 banner gives max(400, 500) = 500, so 100 units at the
	// right fall outside. A picture without height would divide by zero and takes the banner's
	// width instead.
	double logoWidth = pictureHeight > 0.0 ? std::max(width, pictureWidth * logoHeight / pictureHeight) : width;
	Logo->SetFrameGeometry(0.0, 0.0, logoWidth, logoHeight);
	double labelHeight = Label->GetMinimumHeight();
	Label->SetFrameGeometry(20.0, height - 10.0 - labelHeight, width - 40.0, labelHeight);
}
