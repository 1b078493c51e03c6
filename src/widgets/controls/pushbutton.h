#pragma once

#include "widgets/core/widget.h"

#include <functional>
#include <string>

// A themed button with a caption. The theme paints its box for the states
// "" (at rest), "hover" and "down"; the button draws only its caption,
// centred. A click is a press and a release on the button with no leave in
// between, or a Space or Enter key-up while it has focus.
class PushButton : public Widget
{
public:
	explicit PushButton(Widget* parent = nullptr);
	~PushButton() override;

	void SetText(const std::string& caption);
	const std::string& GetText() const { return Caption; }

	// At least 100 wide; at least 20 and one line of the font high.
	double GetPreferredWidth() override;
	double GetMinimumHeight() override;

	// Called after the button has been released and repainted.
	std::function<void()> OnClick;

protected:
	void OnPaint(Canvas* canvas) override;
	bool OnMouseDown(const Point& pos, InputKey key) override;
	bool OnMouseUp(const Point& pos, InputKey key) override;
	void OnMouseMove(const Point& pos) override;
	void OnMouseLeave() override;
	void OnKeyDown(InputKey key) override;
	void OnKeyUp(InputKey key) override;

private:
	// Back at rest, painted at once, then the click.
	void Click();

	std::string Caption;
};
