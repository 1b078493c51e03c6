#pragma once

// An in-memory display backend for widget tests and benchmarks: windows that
// only remember what they are asked (and log it through CallLog when a test
// sets it), a 1920 x 1080 screen (its usable area a test may change), and
// timers that fire only when the test calls ProcessEvents or FireTimers.

#include "widgets/core/displaywindow.h"
#include "widgets/core/image.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace widgettest
{
	inline std::vector<std::string>* CallLog = nullptr;

	inline void Log(const std::string& text)
	{
		if (CallLog)
			CallLog->push_back(text);
	}

	// A native window that only remembers: it starts at (0, 0) with a 100 x
	// 100 client area and answers a new frame with a geometry change.
	class MemoryWindow : public DisplayWindow
	{
	public:
		MemoryWindow(DisplayWindowHost* host, double scale) : Host(host), Scale(scale) {}
		~MemoryWindow() override { Log("destroy"); }

		void SetWindowTitle(const std::string& text) override { Log("title " + text); }
		void SetWindowIcon(const std::vector<std::shared_ptr<Image>>&) override { Log("icon"); }
		void Show() override { Log("show"); }
		void ShowFullscreen() override { Log("fullscreen"); }
		void ShowMaximized() override {}
		void ShowMinimized() override {}
		void ShowNormal() override { Log("normal"); }
		std::string ShowInBackground(int, int, int, int) override
		{
			Log("background");
			return "no window stack in memory";
		}
		void SetResizable(bool) override {}
		void SetMinimumClientSize(int, int) override {}
		void SetMaximumClientSize(int, int) override {}
		bool IsWindowFullscreen() override { return false; }
		void Hide() override { Log("hide"); }
		void Activate() override { Log("activate"); }
		void ShowCursor(bool) override {}
		void LockKeyboard() override {}
		void UnlockKeyboard() override {}
		void LockCursor() override { Log("lock"); }
		void UnlockCursor() override { Log("unlock"); }
		void CaptureMouse() override { Log("capture"); }
		void ReleaseMouseCapture() override { Log("release"); }
		void Update() override { Log("update"); }
		bool GetKeyState(InputKey key) override { return KeysDown.count(key) != 0; }
		void SetWindowFrame(const Rect& box) override
		{
			Frame = box;
			Log("frame");
			Host->OnWindowGeometryChanged();
		}
		Rect GetWindowFrame() const override { return Frame; }
		void SetCursor(StandardCursor cursor, std::shared_ptr<CustomCursor>) override { Cursor = cursor; }
		Size GetClientSize() const override { return Frame.size(); }
		int GetPixelWidth() const override { return (int)std::round(Frame.width * Scale); }
		int GetPixelHeight() const override { return (int)std::round(Frame.height * Scale); }
		double GetDpiScale() const override { return Scale; }
		Point MapFromGlobal(const Point& pos) const override { return pos - Frame.pos(); }
		Point MapToGlobal(const Point& pos) const override { return pos + Frame.pos(); }
		void SetBorderColor(uint32_t) override {}
		void SetCaptionColor(uint32_t) override {}
		void SetCaptionTextColor(uint32_t) override {}
		void PresentBitmap(int, int, const uint32_t*) override { Log("present"); }
		std::string GetClipboardText() override { return Clipboard; }
		void SetClipboardText(const std::string& text) override { Clipboard = text; }
		void* GetNativeHandle() override { return nullptr; }
		std::vector<std::string> GetVulkanInstanceExtensions() override { return {}; }
		VkSurfaceKHR CreateVulkanSurface(VkInstance) override { return VK_NULL_HANDLE; }
		void CreateOpenGLContext() override {}
		void MakeCurrentOpenGL() override {}
		bool SetSwapInterval(int) override { return true; }
		void SwapBuffers() override {}
		void* GetOpenGLProcAddress(const char*) override { return nullptr; }

		DisplayWindowHost* Host;
		double Scale;
		Rect Frame = Rect::xywh(0, 0, 100, 100);
		StandardCursor Cursor = StandardCursor::Arrow;
		// What GetKeyState answers and the clipboard's text.
		std::set<InputKey> KeysDown;
		std::string Clipboard;
	};

	// Windows at a chosen DPI scale, a 1920 x 1080 screen whose usable area
	// is the whole screen unless the test sets another, and timers that fire
	// only when the test says so.
	class MemoryBackend : public DisplayBackend
	{
	public:
		std::unique_ptr<DisplayWindow> Create(DisplayWindowHost* host, WidgetType, DisplayWindow*, RenderAPI) override
		{
			return std::make_unique<MemoryWindow>(host, Scale);
		}
		void ProcessEvents() override { FireTimers(); }
		void RunLoop() override { FireTimers(); }
		void ExitLoop() override {}
		void* StartTimer(int timeoutMilliseconds, std::function<void()> onTimer) override
		{
			uintptr_t id = NextID++;
			Timers[id] = std::move(onTimer);
			Intervals[id] = timeoutMilliseconds;
			return (void*)id;
		}
		void StopTimer(void* id) override
		{
			Timers.erase((uintptr_t)id);
			Intervals.erase((uintptr_t)id);
		}
		Size GetScreenSize() override { return Size(1920, 1080); }
		// One display: every point gets its usable area.
		Rect GetUsableArea(std::optional<Point>) override { return UsableArea; }
		std::unique_ptr<OpenFileDialog> CreateOpenFileDialog(DisplayWindow*) override { return nullptr; }
		std::unique_ptr<SaveFileDialog> CreateSaveFileDialog(DisplayWindow*) override { return nullptr; }
		std::unique_ptr<OpenFolderDialog> CreateOpenFolderDialog(DisplayWindow*) override { return nullptr; }

		void FireTimers()
		{
			std::map<uintptr_t, std::function<void()>> due = Timers;
			for (auto& [id, callback] : due)
			{
				if (Timers.count(id))
					callback();
			}
		}

		double Scale = 1.0;
		Rect UsableArea = Rect::xywh(0, 0, 1920, 1080);
		std::map<uintptr_t, std::function<void()>> Timers;
		// The interval each running timer was started with.
		std::map<uintptr_t, int> Intervals;
		uintptr_t NextID = 1;
	};
}
