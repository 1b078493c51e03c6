#pragma once

#include "widgets/core/widget.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class Image;

// The caption of a tab: one line of text in the plain widget style, drawn
// vertically centred.
class TabBarTabLabel : public Widget
{
public:
	explicit TabBarTabLabel(Widget* parent);

	void SetText(const std::string& text);
	const std::string& GetText() const { return Text; }

	// The unwrapped text's size, plus one unit each way.
	double GetPreferredWidth() override;
	double GetMinimumHeight() override;
	void OnPaint(Canvas* canvas) override;

private:
	std::string Text;
};

// The icon of a tab, drawn at its natural size in the middle of its box.
class TabBarTabIcon : public Widget
{
public:
	explicit TabBarTabIcon(Widget* parent);

	void SetImage(std::shared_ptr<Image> image);
	const std::shared_ptr<Image>& GetImage() const { return ImageObj; }

	double GetPreferredWidth() override;
	double GetMinimumHeight() override;
	void OnPaint(Canvas* canvas) override;

private:
	std::shared_ptr<Image> ImageObj;
};

// One tab: an optional 32 x 32 icon and an optional label. States: empty,
// "hover" and "active" (the current tab, also while hovered).
class TabBarTab : public Widget
{
public:
	explicit TabBarTab(Widget* parent);
	~TabBarTab() override;

	// Null removes the icon.
	void SetIcon(const std::shared_ptr<Image>& icon);
	// Empty removes the label.
	void SetText(const std::string& text);
	void SetActive(bool value);
	bool IsActive() const { return Active; }

	TabBarTabIcon* GetIconBox() const { return Icon; }
	TabBarTabLabel* GetLabel() const { return Label; }

	std::function<void()> OnClick;

	double GetPreferredWidth() override;
	bool OnMouseDown(const Point& pos, InputKey key) override;
	bool OnMouseUp(const Point& pos, InputKey key) override;
	void OnMouseMove(const Point& pos) override;
	void OnMouseLeave() override;
	void OnGeometryChanged() override;

private:
	bool Active = false;
	TabBarTabIcon* Icon = nullptr;
	TabBarTabLabel* Label = nullptr;
};

// The empty ends of a tab bar, themed apart from the tabs.
class TabBarSpacer : public Widget
{
public:
	explicit TabBarSpacer(Widget* parent);
};

// A row of tabs with one current tab (-1 until the first is added). Clicking
// a tab makes it current and calls OnCurrentChanged.
class TabBar : public Widget
{
public:
	explicit TabBar(Widget* parent);
	~TabBar() override;

	// The first tab becomes current without a callback. Returns the index.
	int AddTab(const std::shared_ptr<Image>& icon, const std::string& label);
	// Makes a tab current without a callback; nothing for an unknown index.
	void SetCurrentIndex(int index);
	int GetCurrentIndex() const { return CurrentIndex; }
	int GetTabCount() const { return (int)Tabs.size(); }
	TabBarTab* GetTab(int index) const { return Tabs.at((size_t)index); }

	std::function<void()> OnCurrentChanged;

	double GetMinimumHeight() override { return 30.0; }
	void OnGeometryChanged() override;

private:
	void OnTabClicked(TabBarTab* tab);

	int CurrentIndex = -1;
	std::vector<TabBarTab*> Tabs;
	TabBarSpacer* LeftSpacer = nullptr;
	TabBarSpacer* RightSpacer = nullptr;
};
