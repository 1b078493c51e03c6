#pragma once

#include "widgets/core/widget.h"

#include <functional>
#include <string>
#include <vector>

// Check boxes and radio buttons with their label text. Both draw the same
// indicator from their style ("checked-image" or three squares of the
// "checked-*" colours when checked, "unchecked-image" or two squares of the
// "unchecked-*" colours otherwise) and the label in "color" after it. A
// press and release on the control, or a Space key-up while it has focus,
// is a click; leaving the control after the press cancels it.

// A check box: a click toggles it and reports the new value.
class CheckboxLabel : public Widget
{
public:
	explicit CheckboxLabel(Widget* parent = nullptr);
	~CheckboxLabel() override;

	void SetText(const std::string& text);
	const std::string& GetText() const { return Text; }
	// Fires no callback.
	void SetChecked(bool value);
	bool GetChecked() const { return Checked; }

	double GetPreferredWidth() override;
	double GetMinimumHeight() override;

	std::function<void(bool checked)> OnChange;

protected:
	void OnPaint(Canvas* canvas) override;
	bool OnMouseDown(const Point& pos, InputKey key) override;
	bool OnMouseUp(const Point& pos, InputKey key) override;
	void OnMouseMove(const Point& pos) override;
	void OnMouseLeave() override;
	void OnKeyUp(InputKey key) override;

private:
	void Toggle();

	std::string Text;
	bool Checked = false;
	bool Pressed = false;
};

class RadioButtonLabel;

// The buttons of which the user checks one at a time. The caller owns the
// group. Buttons leave it when they are destroyed, and a group destroyed
// before its buttons lets go of them.
class RadioGroup
{
public:
	RadioGroup() = default;
	~RadioGroup();

	RadioGroup(const RadioGroup&) = delete;
	RadioGroup& operator=(const RadioGroup&) = delete;

	// The button the user checked, after every button's OnChange.
	std::function<void(RadioButtonLabel* checked)> OnChanged;

	// In the order they joined.
	const std::vector<RadioButtonLabel*>& GetButtons() const { return Buttons; }

private:
	std::vector<RadioButtonLabel*> Buttons;

	friend class RadioButtonLabel;
};

class RadioButtonLabel : public Widget
{
public:
	// Joins the group (null for none) for its whole life.
	RadioButtonLabel(RadioGroup* group, Widget* parent = nullptr);
	~RadioButtonLabel() override;

	void SetText(const std::string& text);
	const std::string& GetText() const { return Text; }
	// Fires no callback and leaves the rest of the group alone.
	void SetChecked(bool value);
	bool GetChecked() const { return Checked; }
	RadioGroup* GetGroup() const { return Group; }

	// The user's choice: checks this button and unchecks the others of the
	// group; then OnChange of this button, OnChange of every other button in
	// group order, and the group's OnChanged. Nothing when already checked.
	void Select();

	double GetPreferredWidth() override;
	double GetMinimumHeight() override;

	std::function<void(bool checked)> OnChange;

protected:
	void OnPaint(Canvas* canvas) override;
	bool OnMouseDown(const Point& pos, InputKey key) override;
	bool OnMouseUp(const Point& pos, InputKey key) override;
	void OnMouseMove(const Point& pos) override;
	void OnMouseLeave() override;
	void OnKeyUp(InputKey key) override;

private:
	void JoinGroup(RadioGroup* group);

	RadioGroup* Group = nullptr;
	std::string Text;
	bool Checked = false;
	bool Pressed = false;

	friend class RadioGroup;
};
