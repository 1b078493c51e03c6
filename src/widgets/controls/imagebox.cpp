/*
 * Works out the size an image widget asks for from the image and its fixed sides, and paints the
 * image centred according to the scale mode.
 */
#include "widgets/controls/imagebox.h"
#include "widgets/core/canvas.h"
#include "widgets/core/image.h"

#include <algorithm>

ImageBox::ImageBox(Widget* parent) : Widget(parent)
{
}

ImageBox::~ImageBox() = default;

void ImageBox::SetImage(std::shared_ptr<Image> image)
{
	if (ImageObj == image)
		return;
	ImageObj = std::move(image);
	Update();
}

void ImageBox::SetScaleMode(int mode)
{
	if (ScaleMode == mode)
		return;
	ScaleMode = mode;
	Update();
}

double ImageBox::GetPreferredWidth()
{
	if (GetFixedWidth())
		return *GetFixedWidth();
	if (!ImageObj)
		return 0.0;
	double w = ImageObj->GetWidth();
	double h = ImageObj->GetHeight();
	if (!GetFixedHeight())
		return w;
	// A 200x100 image with a fixed height of 50 asks for 200 * 50 / 100 = 100.
	return h > 0.0 ? w * *GetFixedHeight() / h : 0.0;
}

double ImageBox::GetMinimumHeight()
{
	if (GetFixedHeight())
		return *GetFixedHeight();
	if (!ImageObj)
		return 0.0;
	double w = ImageObj->GetWidth();
	double h = ImageObj->GetHeight();
	if (!GetFixedWidth())
		return h;
	return w > 0.0 ? h * *GetFixedWidth() / w : 0.0;
}

void ImageBox::OnPaint(Canvas* canvas)
{
	if (!ImageObj)
		return;
	double w = GetWidth();
	double h = GetHeight();
	double iw = ImageObj->GetWidth();
	double ih = ImageObj->GetHeight();
	if (ScaleMode == 0)
	{
		canvas->DrawImage(ImageObj, Point((w - iw) / 2.0, (h - ih) / 2.0));
	}
	else if ((ScaleMode == 1 || ScaleMode == 2) && iw > 0.0 && ih > 0.0)
	{
		// A 200x100 image in a 100x100 box has ratios 1 and 0.5: mode 1 draws 100x50 at (0, 25),
		// mode 2 draws 200x100 at (-50, 0).
		double s = ScaleMode == 1 ? std::min(h / ih, w / iw) : std::max(h / ih, w / iw);
		canvas->DrawImage(ImageObj, Rect::xywh((w - s * iw) / 2.0, (h - s * ih) / 2.0, s * iw, s * ih));
	}
}
