// The second story title's six save slots: folders "Slot1" to "Slot6" of the
// save folder, used when they hold a save.

#include "harrypotter/hp2windows.h"

#include "core/savecommit.h"
#include "harrypotter/hp2frontend.h"
#include "harrypotter/storyenginehost.h"
#include "package/packagemanager.h"

#include <system_error>

namespace fs = std::filesystem;

void HP2::FrontEndWindow::ScanSlots()
{
	PackageManager* packages = StoryEngineHost::Get().Packages();
	const fs::path saveFolder = packages ? packages->saveFolder : fs::path();
	const std::string saveExt = packages ? packages->SaveExt : std::string("usa");
	for (int n = 1; n <= 6; n++)
	{
		SaveSlot& slot = Slots[n];
		slot.Folder = saveFolder / ("Slot" + std::to_string(n));
		std::error_code ignored;
		fs::create_directories(slot.Folder, ignored);
		// A save that a process committed into the slot and left unfinished
		// is completed before the slot is read (an empty-looking slot would
		// otherwise be cleared of it), and what an uncommitted one staged
		// goes: the slot shows one save's file and picture.
		SaveCommit::Recover(slot.Folder.string());

		// A directory, a link or a file of no size holds no save; a file
		// whose size can't be read counts as one.
		const fs::path save = slot.Folder / ("Save0." + saveExt);
		bool empty = true;
		std::error_code statusError;
		const fs::file_status status = fs::status(save, statusError);
		if (!statusError && fs::is_regular_file(status))
		{
			std::error_code sizeError;
			const uintmax_t size = fs::file_size(save, sizeError);
			empty = !sizeError && size == 0;
		}
		slot.Empty = empty;
		slot.Thumbnail.reset();
		if (empty)
			ClearSlot(n);
		else
			slot.Thumbnail = LoadBitmapImage(slot.Folder, "Save0.bmp");
	}
}

void HP2::FrontEndWindow::ClearSlot(int n)
{
	SaveSlot& slot = Slots[n];
	std::error_code error;
	fs::directory_iterator it(slot.Folder, error);
	if (!error)
	{
		for (; it != fs::directory_iterator();)
		{
			std::error_code ignored;
			if (fs::is_regular_file(it->path(), ignored))
				fs::remove(it->path(), ignored);
			std::error_code stepError;
			it.increment(stepError);
			if (stepError)
				throw fs::filesystem_error("directory_iterator::operator++", slot.Folder, stepError);
		}
	}
	slot.Empty = true;
	slot.Thumbnail.reset();
}
