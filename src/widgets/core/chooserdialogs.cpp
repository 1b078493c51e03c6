#include "widgets/core/chooserdialogs.h"

#include <stdexcept>
#include <utility>

namespace
{
	// Runs the chooser; nothing when the user cancelled or it chose nothing.
	std::optional<std::vector<std::string>> Run(FileChooser& chooser, const FileChooserRequest& request)
	{
		std::optional<std::vector<std::string>> paths = chooser.Choose(request);
		if (paths && paths->empty())
			return std::nullopt;
		return paths;
	}

	class ChooserOpenFileDialog : public OpenFileDialog
	{
	public:
		explicit ChooserOpenFileDialog(std::unique_ptr<FileChooser> chooser) : chooser(std::move(chooser))
		{
			request.mode = FileChooserMode::OpenFile;
		}

		std::string GetFilename() override { return chosen.empty() ? std::string() : chosen.front(); }
		std::vector<std::string> GetFilenames() override { return chosen; }
		void SetMultiSelect(bool multiselect) override { request.multiSelect = multiselect; }
		void SetFilename(const std::string& filename) override { request.filename = filename; }
		void SetDefaultExtension(const std::string& extension) override { request.defaultExtension = extension; }
		void AddFilter(const std::string& description, const std::string& pattern) override { request.filters.push_back({ description, pattern }); }
		void ClearFilters() override { request.filters.clear(); }
		void SetFilterIndex(int index) override { request.filterIndex = index; }
		void SetInitialDirectory(const std::string& path) override { request.initialDirectory = path; }
		void SetTitle(const std::string& newtitle) override { request.title = newtitle; }

		bool Show() override
		{
			std::optional<std::vector<std::string>> paths = Run(*chooser, request);
			if (!paths)
				return false;
			if (!request.multiSelect)
				paths->resize(1);
			chosen = std::move(*paths);
			return true;
		}

	private:
		std::unique_ptr<FileChooser> chooser;
		FileChooserRequest request;
		std::vector<std::string> chosen;
	};

	class ChooserSaveFileDialog : public SaveFileDialog
	{
	public:
		explicit ChooserSaveFileDialog(std::unique_ptr<FileChooser> chooser) : chooser(std::move(chooser))
		{
			request.mode = FileChooserMode::SaveFile;
		}

		std::string GetFilename() override { return chosen; }
		void SetFilename(const std::string& filename) override { request.filename = filename; }
		void SetDefaultExtension(const std::string& extension) override { request.defaultExtension = extension; }
		void AddFilter(const std::string& description, const std::string& pattern) override { request.filters.push_back({ description, pattern }); }
		void ClearFilters() override { request.filters.clear(); }
		void SetFilterIndex(int index) override { request.filterIndex = index; }
		void SetInitialDirectory(const std::string& path) override { request.initialDirectory = path; }
		void SetTitle(const std::string& newtitle) override { request.title = newtitle; }

		bool Show() override
		{
			std::optional<std::vector<std::string>> paths = Run(*chooser, request);
			if (!paths)
				return false;
			chosen = paths->front();
			return true;
		}

	private:
		std::unique_ptr<FileChooser> chooser;
		FileChooserRequest request;
		std::string chosen;
	};

	class ChooserOpenFolderDialog : public OpenFolderDialog
	{
	public:
		explicit ChooserOpenFolderDialog(std::unique_ptr<FileChooser> chooser) : chooser(std::move(chooser))
		{
			request.mode = FileChooserMode::OpenFolder;
		}

		std::string GetSelectedPath() override { return chosen; }
		void SetInitialDirectory(const std::string& path) override { request.initialDirectory = path; }
		void SetTitle(const std::string& newtitle) override { request.title = newtitle; }

		bool Show() override
		{
			std::optional<std::vector<std::string>> paths = Run(*chooser, request);
			if (!paths)
				return false;
			chosen = paths->front();
			return true;
		}

	private:
		std::unique_ptr<FileChooser> chooser;
		FileChooserRequest request;
		std::string chosen;
	};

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
