/*
 * Pairs a tab bar with a stack of pages: the tab at an index belongs to the page at the same
 * index, so tabs must be added here and not on the bar directly. A click travels from the bar to
 * the stack and then to the owner's callback.
 */
#include "widgets/controls/tabwidget.h"
#include "widgets/controls/tabbar.h"

#include <algorithm>

TabWidgetStack::TabWidgetStack(Widget* parent) : Widget(parent)
{
	SetStyleClass("tabwidget-stack");
}

void TabWidgetStack::SetCurrentWidget(Widget* page)
{
	if (page == CurrentPage)
		return;
	if (CurrentPage)
		CurrentPage->Hide();
	CurrentPage = page;
	if (CurrentPage)
	{
		CurrentPage->Show();
		// Only the current page is resized with the stack, so one coming back may still have an
		// old size.
		OnGeometryChanged();
	}
}

void TabWidgetStack::OnGeometryChanged()
{
	if (CurrentPage)
		CurrentPage->SetFrameGeometry(Rect::xywh(0.0, 0.0, GetWidth(), GetHeight()));
}

TabWidget::TabWidget(Widget* parent) : Widget(parent)
{
	SetStretching(true);
	Bar = new TabBar(this);
	Stack = new TabWidgetStack(this);
	Bar->OnCurrentChanged = [this]() {
		int index = Bar->GetCurrentIndex();
		Stack->SetCurrentWidget(index >= 0 && index < (int)Pages.size() ? Pages[(size_t)index] : nullptr);
		if (OnCurrentChanged)
			OnCurrentChanged();
	};
}

TabWidget::~TabWidget() = default;

int TabWidget::AddTab(Widget* page, const std::string& label)
{
	if (!page)
		return -1;
	int index = Bar->AddTab(nullptr, label);
	page->SetParent(Stack);
	page->Hide();
	Pages.push_back(page);
	// The bar makes its first tab current without a callback, so the stack is told here.
	if (Pages.size() == 1)
		Stack->SetCurrentWidget(page);
	return index;
}

void TabWidget::SetCurrentWidget(Widget* page)
{
	auto it = std::find(Pages.begin(), Pages.end(), page);
	if (it == Pages.end())
		return;
	int index = (int)(it - Pages.begin());
	if (index == Bar->GetCurrentIndex())
		return;
	Bar->SetCurrentIndex(index);
	Stack->SetCurrentWidget(page);
}

int TabWidget::GetCurrentIndex() const
{
	return Bar->GetCurrentIndex();
}

Widget* TabWidget::GetCurrentWidget() const
{
	return Stack->GetCurrentWidget();
}

double TabWidget::GetMinimumHeight()
{
	// The tallest page counts, shown or hidden, so switching does not alter the result: pages of
	// 100 and 250 under a bar of 30 give 280.
	double pages = 0.0;
	for (Widget* page : Pages)
		pages = std::max(pages, page->GetMinimumHeight());
	return Bar->GetMinimumHeight() + pages;
}

void TabWidget::OnGeometryChanged()
{
	const double w = GetWidth();
	const double h = GetHeight();
	double bh = Bar->GetMinimumHeight();
	Bar->SetFrameGeometry(Rect::xywh(0.0, 0.0, w, bh));
	Stack->SetFrameGeometry(Rect::xywh(0.0, bh, w, std::max(0.0, h - bh)));
}
