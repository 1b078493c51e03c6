#pragma once

#include "widgets/core/widget.h"

#include <memory>

class Image;

// An image scaled into the box and centred. Scale mode 0 draws it at its
// natural size, 1 fits it inside the box and 2 covers the box, both keeping
// its proportions. A fixed width or height of the widget is the size it asks
// for; the other side follows the image's proportions.
class ImageBox : public Widget
{
public:
	explicit ImageBox(Widget* parent = nullptr);
	~ImageBox() override;

	void SetImage(std::shared_ptr<Image> image);
	const std::shared_ptr<Image>& GetImage() const { return ImageObj; }
	void SetScaleMode(int mode);
	int GetScaleMode() const { return ScaleMode; }

	double GetPreferredWidth() override;
	double GetMinimumHeight() override;

protected:
	void OnPaint(Canvas* canvas) override;

private:
	std::shared_ptr<Image> ImageObj;
	int ScaleMode = 0;
};
