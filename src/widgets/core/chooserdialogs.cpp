/*
 * Implements the open, save and folder pickers on top of a FileChooser that does the actual
 * asking. Setters only fill in a request, which persists between calls; Show passes it to the
 * chooser through the shared Run and stores the chosen paths for the getters. The Create functions
 * reject a null chooser before any picker is built, so Run can use it unchecked.
 */
#include "widgets/core/chooserdialogs.h"

#include <stdexcept>
#include <utility>

namespace
{
	// What the three pickers share: the chooser, the request they fill in, and
	// the setters every picker has.
	template<typename Picker>
	class ChooserPicker : public Picker
	{
	public:
		void SetInitialDirectory(const std::string& path) override { request.initialDirectory = path; }
		void SetTitle(const std::string& newtitle) override { request.title = newtitle; }

	protected:
		// The mode is fixed here by the concrete picker, and no setter changes it.
		ChooserPicker(std::unique_ptr<FileChooser> chooser, FileChooserMode mode) : chooser(std::move(chooser))
		{
			request.mode = mode;
		}

		// Runs the chooser; nothing when the user cancelled or it chose nothing.
		std::optional<std::vector<std::string>> Run()
		{
			std::optional<std::vector<std::string>> paths = chooser->Choose(request);
			// Folds an empty list into the cancelled case. Each Show relies on this: a returned
			// list has at least one path, so front() and resize(1) are valid.
			if (paths && paths->empty())
				return std::nullopt;
			return paths;
		}

		// Owned by the picker and reused for every Show.
		std::unique_ptr<FileChooser> chooser;
		FileChooserRequest request;
	};

	// The setters of the two file pickers.
	template<typename Picker>
	class ChooserFilePicker : public ChooserPicker<Picker>
	{
	public:
		// The base class depends on the template parameter, so request is found only through
		// this->.
		void SetFilename(const std::string& filename) override { this->request.filename = filename; }
		void SetDefaultExtension(const std::string& extension) override { this->request.defaultExtension = extension; }
		// Filters add up over calls and also stay after Show, until ClearFilters empties them.
		void AddFilter(const std::string& description, const std::string& pattern) override { this->request.filters.push_back({ description, pattern }); }
		void ClearFilters() override { this->request.filters.clear(); }
		void SetFilterIndex(int index) override { this->request.filterIndex = index; }

	protected:
		using ChooserPicker<Picker>::ChooserPicker;
	};

	class ChooserOpenFileDialog : public ChooserFilePicker<OpenFileDialog>
	{
	public:
		explicit ChooserOpenFileDialog(std::unique_ptr<FileChooser> chooser) : ChooserFilePicker(std::move(chooser), FileChooserMode::OpenFile) {}

		// Empty until a Show succeeds; with several files chosen, this is the first one.
		std::string GetFilename() override { return chosen.empty() ? std::string() : chosen.front(); }
		std::vector<std::string> GetFilenames() override { return chosen; }
		void SetMultiSelect(bool multiselect) override { request.multiSelect = multiselect; }

		bool Show() override
		{
			std::optional<std::vector<std::string>> paths = Run();
			if (!paths)
				return false;
			// Cuts the list to its first path if the chooser returned more than was asked for. Run
			// guarantees one element, so this never adds an empty one.
			if (!request.multiSelect)
				paths->resize(1);
			chosen = std::move(*paths);
			return true;
		}

	private:
		std::vector<std::string> chosen;
	};

	class ChooserSaveFileDialog : public ChooserFilePicker<SaveFileDialog>
	{
	public:
		explicit ChooserSaveFileDialog(std::unique_ptr<FileChooser> chooser) : ChooserFilePicker(std::move(chooser), FileChooserMode::SaveFile) {}

		std::string GetFilename() override { return chosen; }

		bool Show() override
		{
			std::optional<std::vector<std::string>> paths = Run();
			if (!paths)
				return false;
			// Reached only after success, so a cancelled Show leaves the earlier path in place.
			chosen = paths->front();
			return true;
		}

	private:
		std::string chosen;
	};

	class ChooserOpenFolderDialog : public ChooserPicker<OpenFolderDialog>
	{
	public:
		explicit ChooserOpenFolderDialog(std::unique_ptr<FileChooser> chooser) : ChooserPicker(std::move(chooser), FileChooserMode::OpenFolder) {}

		std::string GetSelectedPath() override { return chosen; }

		bool Show() override
		{
			std::optional<std::vector<std::string>> paths = Run();
			if (!paths)
				return false;
			chosen = paths->front();
			return true;
		}

	private:
		std::string chosen;
	};

	// Passes ownership through, or throws std::invalid_argument on null.
	std::unique_ptr<FileChooser> Checked(std::unique_ptr<FileChooser> chooser)
	{
		if (!chooser)
			throw std::invalid_argument("A file picker needs a chooser");
		return chooser;
	}
}

std::unique_ptr<OpenFileDialog> CreateChooserOpenFileDialog(std::unique_ptr<FileChooser> chooser)
{
	return std::make_unique<ChooserOpenFileDialog>(Checked(std::move(chooser)));
}

std::unique_ptr<SaveFileDialog> CreateChooserSaveFileDialog(std::unique_ptr<FileChooser> chooser)
{
	return std::make_unique<ChooserSaveFileDialog>(Checked(std::move(chooser)));
}

std::unique_ptr<OpenFolderDialog> CreateChooserOpenFolderDialog(std::unique_ptr<FileChooser> chooser)
{
	return std::make_unique<ChooserOpenFolderDialog>(Checked(std::move(chooser)));
}
