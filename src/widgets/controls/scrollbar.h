#pragma once

#include "widgets/core/widget.h"

#include <functional>
#include <memory>

class Timer;

// A scroll bar: a range of positions [minimum, maximum - 1], two step buttons,
// a track and a draggable thumb. Holding a button or a track area repeats its
// step every 100 ms until the mouse button is released. The owner reads the
// position and listens to the callbacks, which report only what the user did;
// the setters never call them.
//
// The buttons, track and thumb are styled parts (style classes
// "scrollbutton-up"/"-down", "scrolltrack-vert", "scrollthumb-vert" and their
// horizontal counterparts) in the states empty, "hover" and "down".
class Scrollbar : public Widget
{
public:
	explicit Scrollbar(Widget* parent = nullptr);
	~Scrollbar() override;

	// Raises "Scrollbar ranges out of bounds!" when minimum >= maximum or a
	// step is not positive, and then changes nothing.
	void SetRanges(double minimum, double maximum, double lineStep, double pageStep);
	// For a scrolled view: the position runs over [0, content - view].
	void SetRanges(double viewSize, double contentSize);
	void SetPosition(double position);

	double GetPosition() const { return Position; }
	double GetMin() const { return Minimum; }
	double GetMax() const { return Maximum; }
	double GetLineStep() const { return LineStep; }
	double GetPageStep() const { return PageStep; }

	void SetVertical(bool value);
	bool IsVertical() const { return Vertical; }
	void SetShowButtons(bool value);

	// The rectangles of the parts in content coordinates, as last laid out.
	Rect GetLineUpRect() const { return LineUpRect; }
	Rect GetPageUpRect() const { return PageUpRect; }
	Rect GetTrackRect() const { return TrackRect; }
	Rect GetThumbRect() const { return ThumbRect; }
	Rect GetPageDownRect() const { return PageDownRect; }
	Rect GetLineDownRect() const { return LineDownRect; }
	// The styled parts (for their style states).
	Widget* GetLineUpPart() const { return LineUpPart.get(); }
	Widget* GetTrackPart() const { return TrackPart.get(); }
	Widget* GetThumbPart() const { return ThumbPart.get(); }
	Widget* GetLineDownPart() const { return LineDownPart.get(); }

	std::function<void()> OnScroll;       // any change of the position by the user
	std::function<void()> OnScrollToMin;  // the position reached the minimum
	std::function<void()> OnScrollToMax;  // the position reached maximum - 1
	std::function<void()> OnLineUp;
	std::function<void()> OnLineDown;
	std::function<void()> OnPageUp;
	std::function<void()> OnPageDown;
	std::function<void()> OnThumbRelease; // end of a thumb drag
	std::function<void()> OnThumbDrag;    // each move of a thumb drag

	double GetPreferredWidth() override { return 20.0; }
	double GetMinimumHeight() override { return 20.0; }
	void OnPaint(Canvas* canvas) override;
	bool OnMouseDown(const Point& pos, InputKey key) override;
	bool OnMouseUp(const Point& pos, InputKey key) override;
	void OnMouseMove(const Point& pos) override;
	void OnMouseLeave() override;
	void OnGeometryChanged() override;
	void OnEnableChanged() override { Update(); }

private:
	enum class Part
	{
		None = 0,
		LineUp = 1,
		LineDown = 2,
		PageUp = 3,
		PageDown = 4,
		Thumb = 5
	};

	double Clamp(double position) const;
	// Places the parts; true when the thumb rectangle changed.
	bool LayoutParts();
	// Tells the owner that the user moved the position, then calls the
	// part's own callback.
	void Notify(std::function<void()>* partCallback);
	void OnRepeat();
	double AlongAxis(const Point& p) const { return Vertical ? p.y : p.x; }
	double Length(const Rect& r) const { return Vertical ? r.height : r.width; }
	double Start(const Rect& r) const { return Vertical ? r.y : r.x; }

	bool Vertical = true;
	double Minimum = 0.0;
	double Maximum = 1.0;
	double LineStep = 1.0;
	double PageStep = 10.0;
	double Position = 0.0;
	bool ShowButtons = true;

	Part PressedPart = Part::None;
	double PressPosition = 0.0;
	Point PressPoint;
	double GrabOffset = 0.0;

	Timer* RepeatTimer = nullptr;
	double RepeatStep = 0.0;
	std::function<void()>* RepeatCallback = nullptr;

	Rect LineUpRect;
	Rect PageUpRect;
	Rect TrackRect;
	Rect ThumbRect;
	Rect PageDownRect;
	Rect LineDownRect;

	bool PartsVertical = true;
	std::unique_ptr<Widget> LineUpPart;
	std::unique_ptr<Widget> TrackPart;
	std::unique_ptr<Widget> ThumbPart;
	std::unique_ptr<Widget> LineDownPart;
};
