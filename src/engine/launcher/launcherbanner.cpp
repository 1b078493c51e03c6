#include "launcher/launcherbanner.h"

#include "widgets/controls/imagebox.h"
#include "widgets/controls/textlabel.h"
#include "widgets/core/image.h"

LauncherBanner::LauncherBanner(Widget* parent) : Widget(parent)
{
	SetStyleClass("launcher-banner");
	Logo = new ImageBox(this);
	Label = new TextLabel(this);
	Logo->SetImage(Image::LoadResource("banner.png", 1.0));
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
	Logo->SetFrameGeometry(0.0, 0.0, width, Logo->GetMinimumHeight());
	double labelHeight = Label->GetMinimumHeight();
	Label->SetFrameGeometry(20.0, height - 10.0 - labelHeight, width - 40.0, labelHeight);
}
