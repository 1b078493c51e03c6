/*
 * Turns a run's log, its fatal message and an optional crash dump into a window and a plain-text
 * report. ExecModal sets the order: construct with the dump, fill with SetErrorReport, then size
 * with PlaceOnScreen, which measures the entries the viewer holds by then, and finally show and
 * run the loop. ReportText is built once by SetErrorReport and read later by the copy button and
 * by SaveReport. Whether Dump is empty decides which button stands on the right.
 */
#include "launcher/errorwindow.h"

#include "launcher/logviewer.h"
#include "launcher/reportzip.h"

#include "core/file.h"
#include "widgets/controls/dialog.h"
#include "widgets/controls/messagebox.h"
#include "widgets/controls/pushbutton.h"
#include "widgets/core/filedialogs.h"
#include "widgets/core/image.h"

#include <algorithm>
#include <exception>
#include <memory>

namespace
{
	std::string PadRight(std::string text, size_t width)
	{
		// Longer text is kept whole, so an overlong source shifts its row's text to the right
		// instead of being cut.
		if (text.size() < width)
			text.append(width - text.size(), ' ');
		return text;
	}

	// An error's message without the call stacks that follow its first line.
	std::string FirstLine(const std::string& text)
	{
		// Without a newline find returns npos, and substr then gives the whole text.
		std::string line = text.substr(0, text.find('\n'));
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		return line;
	}
}

std::string BuildErrorReportLog(const std::list<LogMessageLine>& lines)
{
	std::string text;
	for (const LogMessageLine& line : lines)
	{
		// The text starts after 10 + 1 + 50 + 1 = 62 characters unless the time or the source
		// overruns its column.
		text += PadRight(FormatLogTime(line.Time), 10);
		text += " ";
		text += PadRight(LogLineSource(line), 50);
		text += " ";
		text += line.Text;
		text += "\n";
	}
	return text;
}

std::string BuildErrorReportText(const std::string& message, const std::list<LogMessageLine>& lines)
{
	std::string text = BuildErrorReportLog(lines);
	// The log part already ends its last line, so this leading newline makes the empty line; with
	// no log lines the report starts with it.
	text += "\nExecution could not continue.\n";
	text += message;
	text += "\n";
	return text;
}

ErrorWindow::ErrorWindow(Array<uint8_t> dump) : Widget(nullptr, WidgetType::Window, RenderAPI::Unspecified), Dump(std::move(dump))
{
	SetWindowTitle("Fatal Error - Quorvel Engine");
	SetWindowBackground(Colorf::fromRgba8(51, 51, 51));
	SetWindowBorderColor(Colorf::fromRgba8(51, 51, 51));
	SetWindowCaptionColor(Colorf::fromRgba8(33, 33, 33));
	SetWindowCaptionTextColor(Colorf::fromRgba8(226, 223, 219));

	std::vector<std::shared_ptr<Image>> icons;
	for (int size : { 16, 24, 32, 48, 64, 128, 256 })
		icons.push_back(Image::LoadResource("quorvel-engine-icon-" + std::to_string(size) + ".png", 1.0));
	SetWindowIcon(icons);

	Viewer = new LogViewer(this);

	CopyButton = new PushButton(this);
	// ReportText is read at the click, so the handler can be set before SetErrorReport has filled
	// it.
	CopyButton->OnClick = [this]() { SetClipboardText(ReportText); };
	CopyButton->SetText("Copy to clipboard");

	// Exactly one of SaveButton and CloseButton is made and the other stays null;
	// OnGeometryChanged picks the right-hand button by that.
	if (!Dump.IsEmpty())
	{
		SaveButton = new PushButton(this);
		SaveButton->OnClick = [this]() { SaveReport(); };
		SaveButton->SetText("Save Report");
	}
	else
	{
		CloseButton = new PushButton(this);
		CloseButton->OnClick = []() { DisplayWindow::ExitLoop(); };
		CloseButton->SetText("Close");
	}

	Viewer->SetFocus();
}

ErrorWindow::~ErrorWindow() = default;

void ErrorWindow::ExecModal(const std::string& message, const std::list<LogMessageLine>& lines, Array<uint8_t> dump)
{
	auto window = std::make_unique<ErrorWindow>(std::move(dump));
	window->SetErrorReport(message, lines);
	window->PlaceOnScreen();
	window->Show();
	DisplayWindow::RunLoop();
}

double ErrorWindow::GetButtonRowHeight() const
{
	// Measured on the copy button because it exists with or without a dump; the right-hand button
	// gets the same height.
	return CopyButton->GetMinimumHeight() + CopyButton->GetNoncontentTop() + CopyButton->GetNoncontentBottom();
}

void ErrorWindow::PlaceOnScreen()
{
	Rect area = GetWindowArea();
	double maxWidth = std::min(MaxWidth, area.width);
	double maxHeight = std::min(MaxHeight, area.height);

	// Around the view: its frame, the gap above the buttons and their row.
	double frameWidth = Viewer->GetNoncontentLeft() + Viewer->GetNoncontentRight();
	double frameHeight = Viewer->GetNoncontentTop() + Viewer->GetNoncontentBottom();
	double below = ButtonGap + GetButtonRowHeight() + BottomMargin;

	double width = Viewer->GetEntriesWidth(maxWidth - frameWidth) + frameWidth;
	// The upper limit is applied last, so a small screen beats MinWidth: a wanted 400 on a screen
	// 500 wide becomes 600, then 500.
	width = std::min(std::max(width, MinWidth), maxWidth);
	// Needs the final width, since the width decides where lines wrap and so how tall the entries
	// are.
	double height = Viewer->GetEntriesHeight(width - frameWidth, maxHeight - frameHeight - below) + frameHeight + below;
	height = std::min(std::max(height, MinHeight), maxHeight);
	SetFrameGeometry(FitWindowFrame(Size(width, height)));
}

void ErrorWindow::SetErrorReport(const std::string& message, const std::list<LogMessageLine>& lines)
{
	Viewer->ShowLog(message, lines);
	ReportText = BuildErrorReportText(message, lines);
}

void ErrorWindow::SaveReport()
{
	std::unique_ptr<SaveFileDialog> dialog = SaveFileDialog::Create(this);
	if (!dialog)
	{
		ShowSaveError("The crash report could not be saved: no file dialog is available.");
		return;
	}
	dialog->AddFilter("Crash Report Zip Files", "*.zip");
	dialog->AddFilter("All Files", "*.*");
	dialog->SetFilename("CrashReport.zip");
	dialog->SetDefaultExtension("zip");
	if (!dialog->Show())
		return;

	std::string path = dialog->GetFilename();
	dialog.reset();
	if (path.empty())
	{
		ShowSaveError("The crash report could not be saved: no file was chosen.");
		return;
	}

	// Building the zip and writing it share one handler, so a failure of either is told to the
	// user and the window stays usable.
	try
	{
		Array<uint8_t> bytes = BuildReportZip(Dump, ReportText);
		File::WriteAllBytes(path, bytes.Data, bytes.Size());
	}
	catch (const std::exception& error)
	{
		ShowSaveError("The crash report could not be saved to " + path + ".\n\n" + FirstLine(error.what()));
	}
}

void ErrorWindow::ShowSaveError(const std::string& text)
{
	// The error icon comes from the resource archive; without it the box
	// still tells why.
	for (int icon : { 4, 0 })
	{
		// A box that ran returns at once, so the second icon is tried only after an exception.
		try
		{
			MessageBox box(this, "Save Report", text, icon, (int)DialogButton::Ok);
			box.Exec();
			return;
		}
		catch (const std::exception&)
		{
		}
	}
}

void ErrorWindow::OnGeometryChanged()
{
	// Both pointers are null until the constructor has made the children, and a geometry change
	// before that has nothing to lay out.
	if (!Viewer || !CopyButton)
		return;
	double w = GetWidth();
	double h = GetHeight();
	double b = GetButtonRowHeight();
	double y = h - BottomMargin - b;
	CopyButton->SetFrameGeometry(20.0, y, 170.0, b);
	PushButton* right = SaveButton ? SaveButton : CloseButton;
	right->SetFrameGeometry(w - 120.0, y, 100.0, b);
	// With a height of 200 and a row of 30, y is 155 and the view gets 135; a window too low for
	// the row gives 0, not a negative height.
	Viewer->SetFrameGeometry(0.0, 0.0, w, std::max(0.0, y - ButtonGap));
}

void ErrorWindow::OnClose()
{
	DisplayWindow::ExitLoop();
}
