#pragma once

#include "widgets/core/widget.h"

#include <functional>
#include <string>
#include <vector>

class TabBar;

// The area of a tab widget that shows the current page, filling it.
class TabWidgetStack : public Widget
{
public:
	explicit TabWidgetStack(Widget* parent);

	// Hides the page shown so far and shows this one (null shows none).
	void SetCurrentWidget(Widget* page);
	Widget* GetCurrentWidget() const { return CurrentPage; }

	void OnGeometryChanged() override;

private:
	Widget* CurrentPage = nullptr;
};

// Pages under a row of tabs; clicking a tab shows its page. The pages become
// children of the widget's page stack; the first page added shows at once,
// later ones start hidden.
class TabWidget : public Widget
{
public:
	explicit TabWidget(Widget* parent = nullptr);
	~TabWidget() override;

	// Returns the new tab's index (-1, and no tab, for a null page).
	int AddTab(Widget* page, const std::string& label);
	// Shows a page without calling OnCurrentChanged; nothing for a widget
	// that is no page here.
	void SetCurrentWidget(Widget* page);
	int GetCurrentIndex() const;
	Widget* GetCurrentWidget() const;
	int GetPageCount() const { return (int)Pages.size(); }

	TabBar* GetTabBar() const { return Bar; }
	TabWidgetStack* GetStack() const { return Stack; }

	// After the user switched tabs.
	std::function<void()> OnCurrentChanged;

	double GetMinimumHeight() override;
	void OnGeometryChanged() override;

private:
	TabBar* Bar = nullptr;
	TabWidgetStack* Stack = nullptr;
	std::vector<Widget*> Pages;
};
