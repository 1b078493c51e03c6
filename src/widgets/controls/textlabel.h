#pragma once

#include "widgets/core/widget.h"

#include <string>

// A block of word-wrapped text in the style colour "color" and the style
// font. A word wider than the label (a long path) is broken over lines. Horizontal alignment: 0 left, 1 centre, 2 right; vertical: 0 top,
// 1 centre (the default), 2 bottom.
class TextLabel : public Widget
{
public:
	explicit TextLabel(Widget* parent = nullptr);
	~TextLabel() override;

	void SetText(const std::string& text);
	const std::string& GetText() const { return Text; }
	void SetTextAlignment(int alignment);
	int GetTextAlignment() const { return HorizontalAlignment; }
	void SetVerticalAlignment(int alignment);
	int GetVerticalAlignment() const { return VerticalAlignment; }

	// The unwrapped text, plus one.
	double GetPreferredWidth() override;
	// The text wrapped at the width, plus one.
	double GetPreferredHeight(double width) override;
	// One unwrapped line, plus one.
	double GetMinimumHeight() override;

protected:
	void OnPaint(Canvas* canvas) override;

private:
	std::string Text;
	int HorizontalAlignment = 0;
	int VerticalAlignment = 1;
};
