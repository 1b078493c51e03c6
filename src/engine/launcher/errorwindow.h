#pragma once

#include "core/array.h"
#include "core/logger.h"
#include "widgets/core/widget.h"

#include <cstdint>
#include <list>
#include <string>

class LogViewer;
class PushButton;

// The window that ends a run which could not go on: the whole log of the run,
// then "Execution could not continue." and the error's message, with a
// button that copies that report to the clipboard. Without a crash dump a
// "Close" button ends it; with one, "Save Report" stores the dump and the
// report as one zip file instead.
class ErrorWindow : public Widget
{
public:
	// Shows the window centred on the screen (PlaceOnScreen) and runs the
	// message loop until it closes, or until the toolkit's loops are ended
	// (the program is asked to end, DisplayBackend::EndLoops). The dump is taken over (empty for an
	// ordinary fatal error). Without a display it raises
	// DisplayUnavailableError before any window exists.
	static void ExecModal(const std::string& message, const std::list<LogMessageLine>& lines, Array<uint8_t> dump);

	// Shows a crash report left by a crashed run and returns true (the program
	// is then to end), or installs the crash handler and returns false. Reads
	// the process's command line; see crashreportcheck.h.
	static bool CheckCrashReporter();

	explicit ErrorWindow(Array<uint8_t> dump);
	~ErrorWindow() override;

	// Fills the log view and builds the plain-text report.
	void SetErrorReport(const std::string& message, const std::list<LogMessageLine>& lines);

	// Sizes the window to its report and centres it within the usable area
	// of the screen (Widget::FitWindowFrame): as wide as the report's lines
	// unwrapped, as tall as they are wrapped at that width, with the buttons
	// below; at least MinWidth x MinHeight, at most MaxWidth x MaxHeight and
	// never more than the screen's room, where long lines wrap and the view
	// scrolls.
	void PlaceOnScreen();

	static constexpr double MinWidth = 600.0;
	static constexpr double MinHeight = 200.0;
	static constexpr double MaxWidth = 1500.0;
	static constexpr double MaxHeight = 800.0;

	// Asks for a file and writes the zip there. A failure is explained in a
	// message box; the window stays open.
	void SaveReport();

	LogViewer* GetLogViewer() const { return Viewer; }
	PushButton* GetCopyButton() const { return CopyButton; }
	// Null when the window has a dump.
	PushButton* GetCloseButton() const { return CloseButton; }
	// Null when the window has no dump.
	PushButton* GetSaveButton() const { return SaveButton; }
	const std::string& GetReportText() const { return ReportText; }
	const Array<uint8_t>& GetDump() const { return Dump; }

	void OnGeometryChanged() override;
	// Leaves the message loop; ExecModal destroys the window afterwards.
	void OnClose() override;

private:
	void ShowSaveError(const std::string& text);
	// The height of the buttons' row.
	double GetButtonRowHeight() const;

	// Below the view: the gap above the buttons, and the margin under them.
	static constexpr double ButtonGap = 20.0;
	static constexpr double BottomMargin = 15.0;

	LogViewer* Viewer = nullptr;
	PushButton* CopyButton = nullptr;
	PushButton* CloseButton = nullptr;
	PushButton* SaveButton = nullptr;
	Array<uint8_t> Dump;
	std::string ReportText;
};

// The plain-text report: one line per log line (its time padded to 10
// characters, a space, its source padded to 50, a space, its text), then an
// empty line, "Execution could not continue." and the message.
std::string BuildErrorReportText(const std::string& message, const std::list<LogMessageLine>& lines);
// The report's log lines alone.
std::string BuildErrorReportLog(const std::list<LogMessageLine>& lines);
