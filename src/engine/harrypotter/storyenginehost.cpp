/*
 * Supplies the story engine host's plain behaviour where no game engine stands behind it. Saving
 * to a slot raises an error, while drawing and window questions go to whatever RenderHost
 * currently holds. Without a renderer, drawing does nothing; without a window or display, the
 * queries give neutral values.
 */
#include "harrypotter/storyenginehost.h"

#include "core/errors.h"
#include "core/savecommit.h"
#include "package/packagemanager.h"
#include "render/renderhost.h"
#include "render/rendersubsystem.h"
#include "widgets/core/widget.h"

#include <exception>

void StoryEngineHost::SaveGame(int32_t slot, const std::string& description)
{
	(void)description;
	ThrowError("There is no engine to save slot " + std::to_string(slot));
}

std::string StoryEngineHost::PrepareSaveFolder()
{
	PackageManager* packages = Packages();
	// The error must leave the function here, because packages is dereferenced next.
	if (!packages)
		ThrowError("There is no engine to save into");
	const std::string folder = packages->saveFolder.string();
	// The folder is prepared before its path is handed out, so callers need not do it themselves.
	SaveCommit::PrepareRoot(folder);
	return folder;
}

void StoryEngineHost::SaveGameInto(int32_t slot, const std::string& description, SaveCommit& commit)
{
	// A host that runs no game (a test's) saves through its SaveGame, and
	// the caller's files follow.
	SaveGame(slot, description);
	// Commit comes last: if SaveGame throws, it is not reached and the error goes on to the
	// caller.
	commit.Commit();
}

void StoryEngineHost::DrawGame(float deltaTime)
{
	if (RenderSubsystem* renderer = RenderHost::Get().Renderer())
		renderer->DrawGame(deltaTime);
}

void StoryEngineHost::DrawLevelInfo(const std::string& text)
{
	if (RenderSubsystem* renderer = RenderHost::Get().Renderer())
		renderer->DrawLevelInfo(text);
}

double StoryEngineHost::WindowDpiScale()
{
	Widget* window = RenderHost::Get().GameWindowWidget();
	// A scale of 1 leaves sizes unchanged when multiplied or divided by it.
	return window ? window->GetDpiScale() : 1.0;
}

std::pair<int32_t, int32_t> StoryEngineHost::WindowPixelSize()
{
	Widget* window = RenderHost::Get().GameWindowWidget();
	// Callers must expect 0 by 0, for instance before dividing to get an aspect ratio.
	if (!window)
		return { 0, 0 };
	return { int32_t(window->GetPixelWidth()), int32_t(window->GetPixelHeight()) };
}

std::pair<double, double> StoryEngineHost::ScreenSize()
{
	// Without a display (no backend started) there is no screen to list.
	try
	{
		Size size = Widget::GetScreenSize();
		return { size.width, size.height };
	}
	catch (const std::exception&)
	{
		return { 0.0, 0.0 };
	}
}
