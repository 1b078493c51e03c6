// The file pickers: the picker model over a real folder tree, and the
// dialogs' settings and results over a scripted chooser.

#include "widgets/core/chooserdialogs.h"
#include "widgets/core/filepicker.h"
#include "widgets/core/filepickermodel.h"

#include "scratch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace
{
	// The parent folder must already exist, because opening the stream creates only the file
	// itself.
	void Touch(const fs::path& path)
	{
		// The temporary stream is destroyed at the end of this statement, so the byte is written
		// and the file closed before the caller goes on.
		std::ofstream(path) << "x";
	}

	// Folders get a trailing slash, so one list of strings checks order, names and kind together.
	// "backup.zip/" in an expectation is therefore a folder, whatever its extension suggests.
	std::vector<std::string> Names(const FilePickerModel& model)
	{
		std::vector<std::string> names;
		for (const FilePickerEntry& entry : model.Entries())
			names.push_back(entry.isFolder ? entry.name + "/" : entry.name);
		return names;
	}

	// A game-like folder: mixed letter case, numbers, hidden names, a link to
	// a folder, a dangling link and a pipe.
	class PickerTree : public ::testing::Test
	{
	protected:
		// Folders come first because "Textures/Wall.utx" needs its parent. "backup.zip" is a
		// folder on purpose: saving as "backup" gains the default extension and then runs into it.
		void SetUp() override
		{
			for (const char* folder : { "Textures", "maps10", "Maps2", ".git", "backup.zip" })
				fs::create_directory(root / folder);
			for (const char* file : { "Map10.unr", "map2.UNR", "CTF-Face.unr", "readme.txt", "notes", ".hidden.unr", "song.umx", "Textures/Wall.utx" })
				Touch(root / file);
			fs::create_directory_symlink(root / "Textures", root / "link");
			// The target "gone" is never created, so this link points nowhere and must stay out of
			// the listings. Other cases also count on "gone" being missing.
			fs::create_symlink(root / "gone", root / "dangling");
			// A pipe exists but is neither a file nor a folder. It tells "Not a file" apart from
			// "File not found" when its name is accepted.
			ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);
		}

		// Builds the model from a request, the way a dialog's chooser is asked, rather than
		// setting it up by hand. The default extension depends on the mode: saving "report" gives
		// "report.zip", while opening "song" finds "song.umx".
		FilePickerModel Start(FileChooserMode mode, const std::string& filename = "", std::vector<FileDialogFilter> filters = {}, int filterIndex = 0)
		{
			FileChooserRequest request;
			request.mode = mode;
			request.initialDirectory = root.string();
			request.filename = filename;
			request.filters = std::move(filters);
			request.filterIndex = filterIndex;
			request.defaultExtension = mode == FileChooserMode::SaveFile ? "zip" : "umx";
			return FilePickerChooser::ModelFor(request);
		}

		std::string At(const std::string& name) const { return (root / name).string(); }

		qetest::ScratchFolder scratch{ "qe-picker" };
		// Must stay declared after scratch: members are initialised in declaration order, and this
		// one reads the folder's path.
		fs::path root = scratch.Path();
	};
}

TEST_F(PickerTree, ListsFoldersFirstInReadingOrderWithoutHiddenOrSpecialFiles)
{
	FilePickerModel model = Start(FileChooserMode::OpenFile);
	EXPECT_EQ(model.Folder(), root.string());
	// Letter case is ignored and digits compare as numbers, so "Maps2" comes before "maps10" and
	// "map2.UNR" before "Map10.unr". The link to a folder counts as a folder; the dangling link,
	// the pipe and the dot names are absent.
	EXPECT_EQ(Names(model), (std::vector<std::string>{ "backup.zip/", "link/", "Maps2/", "maps10/", "Textures/",
		"CTF-Face.unr", "map2.UNR", "Map10.unr", "notes", "readme.txt", "song.umx" }));

	// No folder change follows, so the switch itself has to bring the listing up to date.
	model.SetShowHidden(true);
	EXPECT_EQ(Names(model).front(), ".git/");
	EXPECT_NE(std::find(Names(model).begin(), Names(model).end(), ".hidden.unr"), Names(model).end());
}

TEST_F(PickerTree, FiltersShowMatchingFilesAndEveryFolder)
{
	// The second pattern has a space after the semicolon and capitals, neither of which may
	// matter: it still has to find "song.umx".
	std::vector<FileDialogFilter> filters = { { "Maps", "*.unr" }, { "Maps and music", "*.unr; *.UMX" }, { "All files", "*.*" } };
	struct Case
	{
		int index;
		std::vector<std::string> files;
	};
	const Case cases[] = {
		{ 0, { "CTF-Face.unr", "map2.UNR", "Map10.unr" } },
		{ 1, { "CTF-Face.unr", "map2.UNR", "Map10.unr", "song.umx" } },
		{ 2, { "CTF-Face.unr", "map2.UNR", "Map10.unr", "notes", "readme.txt", "song.umx" } },
		// Outside the list: the first filter.
		{ -1, { "CTF-Face.unr", "map2.UNR", "Map10.unr" } },
		{ 3, { "CTF-Face.unr", "map2.UNR", "Map10.unr" } },
	};
	for (const Case& c : cases)
	{
		FilePickerModel model = Start(FileChooserMode::OpenFile, "", filters, c.index);
		std::vector<std::string> files;
		for (const FilePickerEntry& entry : model.Entries())
		{
			if (!entry.isFolder)
				files.push_back(entry.name);
		}
		EXPECT_EQ(files, c.files) << "filter index " << c.index;
		// The 5 are the visible folders: backup.zip, link, Maps2, maps10 and Textures. Index 0
		// shows 3 files, so 8 entries in all. A new visible folder in SetUp changes this number.
		EXPECT_EQ(model.Entries().size(), files.size() + 5) << "filter index " << c.index;
	}

	// Folder mode lists no files, and the filters must not hide folders either: none of these
	// names matches "*.unr".
	FilePickerModel folders = Start(FileChooserMode::OpenFolder, "", filters);
	EXPECT_EQ(Names(folders), (std::vector<std::string>{ "backup.zip/", "link/", "Maps2/", "maps10/", "Textures/" }));
}

TEST(PickerOrder, ComparesLikeAReader)
{
	struct Case
	{
		const char* a;
		const char* b;
		bool before;
	};
	// Most pairs appear in both directions, and equal names give false both ways, as std::sort
	// requires of its comparison. The long numbers exceed 18446744073709551615, the largest 64-bit
	// value, so digit runs can't be compared by converting them to such an integer.
	const Case cases[] = {
		{ "apple", "Banana", true },
		{ "Banana", "apple", false },
		{ "map2", "map10", true },
		{ "map10", "map2", false },
		{ "map2b", "map2a", false },
		{ "v1.9", "v1.10", true },
		{ "abc", "abcd", true },
		{ "abcd", "abc", false },
		{ "same", "same", false },
		// Equal to a reader, still in a fixed order.
		{ "x01", "x1", true },
		{ "x1", "x01", false },
		{ "A", "a", true },
		{ "a", "A", false },
		// Beyond 64-bit numbers.
		{ "n99999999999999999999", "n100000000000000000000", true },
	};
	for (const Case& c : cases)
		EXPECT_EQ(FilePickerModel::NameBefore(c.a, c.b), c.before) << c.a << " before " << c.b;

	std::vector<std::string> expected = { "a1", "A2", "a10", "b", "B01", "b1", "Map", "map01", "map2", "map10", "zeta" };
	std::vector<std::string> names = expected;
	// The fixed seed keeps the shuffle repeatable. Only one sorted result is possible, because
	// names that read the same, such as "B01" and "b1", still have a set order.
	std::shuffle(names.begin(), names.end(), std::mt19937(7));
	std::sort(names.begin(), names.end(), FilePickerModel::NameBefore);
	EXPECT_EQ(names, expected);
}

TEST(PickerPattern, MatchesGlobsIgnoringLetterCase)
{
	struct Case
	{
		const char* name;
		const char* pattern;
		bool matches;
	};
	// Semicolons separate alternatives, and spaces around each are ignored. "*.*" and an empty
	// pattern match every name, even one without a dot. In the accented case the name is 9 bytes
	// but 7 characters, and each "?" has to take a whole two-byte character.
	const Case cases[] = {
		{ "DM-Deck16.UNR", "*.unr", true },
		{ "music.umx", "*.unr", false },
		{ "music.umx", "*.unr;*.umx", true },
		{ "music.umx", " *.txt ; *.UMX ", true },
		{ "noextension", "*.*", true },
		{ "anything", "", true },
		{ "map.unr.bak", "*.unr", false },
		{ "Save3.usa", "save?.usa", true },
		{ "Save10.usa", "save?.usa", false },
		// One character may be several bytes.
		{ "\xC3\xA9t\xC3\xA9.txt", "?t?.txt", true },
		{ "aXbXc", "a*b*c", true },
		{ "aXbX", "a*b*c", false },
		{ "", "*", true },
	};
	for (const Case& c : cases)
		EXPECT_EQ(FilePickerModel::MatchesPattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}

TEST(PickerExtension, AddsTheDefaultExtensionOnlyWhereNoneIs)
{
	struct Case
	{
		const char* path;
		const char* extension;
		const char* result;
	};
	// Only a dot inside the last part of the path counts as an extension. The leading dot of
	// ".profile" and the dot in the folder "r.d" don't, a trailing dot is reused instead of
	// doubled, and a path ending in a slash has no name to extend.
	const Case cases[] = {
		{ "/r/report", "zip", "/r/report.zip" },
		{ "/r/report", ".zip", "/r/report.zip" },
		{ "/r/report.txt", "zip", "/r/report.txt" },
		{ "/r/.profile", "zip", "/r/.profile.zip" },
		{ "/r/report.", "zip", "/r/report.zip" },
		{ "/r.d/report", "zip", "/r.d/report.zip" },
		{ "/r/report", "", "/r/report" },
		{ "/r/", "zip", "/r/" },
	};
	for (const Case& c : cases)
		EXPECT_EQ(FilePickerModel::WithDefaultExtension(c.path, c.extension), c.result) << c.path;
}

TEST_F(PickerTree, MovesThroughFolders)
{
	FilePickerModel model = Start(FileChooserMode::OpenFile);
	ASSERT_TRUE(model.Enter("link"));
	// The folder keeps the path it was reached by: the link is not replaced by its target
	// "Textures".
	EXPECT_EQ(model.Folder(), At("link"));
	EXPECT_EQ(Names(model), (std::vector<std::string>{ "Wall.utx" }));
	ASSERT_TRUE(model.GoUp());
	EXPECT_EQ(model.Folder(), root.string());
	// A relative path starts from the model's current folder. The ".." is resolved and the closing
	// slash dropped, so the stored folder compares equal to a plain path.
	ASSERT_TRUE(model.SetFolder("maps10/../Textures/"));
	EXPECT_EQ(model.Folder(), At("Textures"));

	// Not a folder of the listing, or not a folder at all: nothing moves.
	EXPECT_FALSE(model.Enter("Wall.utx"));
	EXPECT_FALSE(model.SetFolder(At("readme.txt")));
	EXPECT_NE(model.LastError().find("readme.txt"), std::string::npos) << model.LastError();
	EXPECT_EQ(model.Folder(), At("Textures"));
	EXPECT_TRUE(model.SetFolder("/"));
	EXPECT_EQ(model.Folder(), "/");
	// The root has no parent, so going up reports failure.
	EXPECT_FALSE(model.GoUp());
}

TEST_F(PickerTree, StartsInTheNearestExistingFolder)
{
	struct Case
	{
		std::string initialDirectory;
		std::string filename;
		std::string folder;
		std::string name;
	};
	// A missing folder falls back to its nearest existing parent: "gone/deeper" ends at the tree's
	// root. A folder inside the filename is split off, joined to the initial directory when
	// relative and replacing it when absolute. A file given as the directory stands for the folder
	// that holds it.
	const Case cases[] = {
		{ At("Textures"), "", At("Textures"), "" },
		{ At("gone/deeper"), "", root.string(), "" },
		{ root.string(), "Maps2/DM-New.unr", At("Maps2"), "DM-New.unr" },
		{ At("Textures"), At("maps10/x.unr"), At("maps10"), "x.unr" },
		{ At("readme.txt"), "", root.string(), "" },
	};
	for (const Case& c : cases)
	{
		// Built by hand because Start fixes the initial directory to the tree's root, which is
		// what varies here.
		FileChooserRequest request;
		request.mode = FileChooserMode::SaveFile;
		request.initialDirectory = c.initialDirectory;
		request.filename = c.filename;
		FilePickerModel model = FilePickerChooser::ModelFor(request);
		EXPECT_EQ(model.Folder(), c.folder) << c.initialDirectory << " + " << c.filename;
		EXPECT_EQ(model.Name(), c.name) << c.initialDirectory << " + " << c.filename;
	}
}

TEST_F(PickerTree, AcceptingTheNameField)
{
	using Kind = FilePickerAnswer::Kind;
	struct Case
	{
		FileChooserMode mode;
		std::string name;
		Kind kind;
		std::vector<std::string> paths; // chosen; for a move, the new folder
		std::string message;
	};
	const FileChooserMode open = FileChooserMode::OpenFile, save = FileChooserMode::SaveFile, folder = FileChooserMode::OpenFolder;
	// Typed names lose their outer spaces, and a name that fails as typed may still be found with
	// the default extension. In the file modes a folder's name opens it; in folder mode it is
	// chosen, and an empty name means the current folder. "backup" in save mode becomes
	// "backup.zip", which is a folder, so it is rejected under the extended name.
	const Case cases[] = {
		{ open, "map2.UNR", Kind::Chosen, { At("map2.UNR") }, "" },
		{ open, "  map2.UNR ", Kind::Chosen, { At("map2.UNR") }, "" },
		{ open, At("Textures/Wall.utx"), Kind::Chosen, { At("Textures/Wall.utx") }, "" },
		{ open, "song", Kind::Chosen, { At("song.umx") }, "" },
		{ open, "Maps2", Kind::Navigated, { At("Maps2") }, "" },
		{ open, "missing.unr", Kind::Rejected, {}, "File not found: missing.unr" },
		{ open, "notes/", Kind::Rejected, {}, "Folder not found: notes/" },
		{ open, "pipe", Kind::Rejected, {}, "Not a file: pipe" },
		{ open, "", Kind::Rejected, {}, "" },
		{ open, "\"map2.UNR\" \"song.umx\"", Kind::Rejected, {}, "Choose one file." },
		{ save, "report", Kind::Chosen, { At("report.zip") }, "" },
		{ save, "report.tar.gz", Kind::Chosen, { At("report.tar.gz") }, "" },
		{ save, "readme.txt", Kind::Chosen, { At("readme.txt") }, "" },
		{ save, "Textures/out", Kind::Chosen, { At("Textures/out.zip") }, "" },
		{ save, "link", Kind::Navigated, { At("link") }, "" },
		{ save, "backup", Kind::Rejected, {}, "Not a file: backup.zip" },
		{ save, "nowhere/report", Kind::Rejected, {}, "Folder not found: " + At("nowhere") },
		{ save, "", Kind::Rejected, {}, "" },
		{ folder, "", Kind::Chosen, { root.string() }, "" },
		{ folder, "Maps2", Kind::Chosen, { At("Maps2") }, "" },
		{ folder, "readme.txt", Kind::Rejected, {}, "Not a folder: readme.txt" },
		{ folder, "missing", Kind::Rejected, {}, "Folder not found: missing" },
	};
	for (const Case& c : cases)
	{
		// A new model for each case, since a Navigated answer leaves the old one in another
		// folder.
		FilePickerModel model = Start(c.mode);
		model.SetName(c.name);
		FilePickerAnswer answer = model.Accept();
		SCOPED_TRACE("mode " + std::to_string(static_cast<int>(c.mode)) + " name \"" + c.name + "\"");
		EXPECT_EQ(answer.kind, c.kind);
		EXPECT_EQ(answer.message, c.message);
		if (c.kind == Kind::Chosen)
		{
			EXPECT_EQ(answer.paths, c.paths);
		}
		if (c.kind == Kind::Navigated)
		{
			EXPECT_EQ(model.Folder(), c.paths.at(0));
			EXPECT_EQ(model.Name(), "");
		}
		else
		{
			// Choosing a file elsewhere, such as "Textures/Wall.utx", does not move the listing,
			// and neither does a rejected name.
			EXPECT_EQ(model.Folder(), root.string());
		}
	}
}

TEST_F(PickerTree, SelectingSeveralFiles)
{
	FilePickerModel model = Start(FileChooserMode::OpenFile);
	model.SetMultiSelect(true);
	model.Select({ "map2.UNR", "song.umx" });
	// Several names are quoted so that Accept can take the field apart again, even where a name
	// contains spaces.
	EXPECT_EQ(model.Name(), "\"map2.UNR\" \"song.umx\"");
	FilePickerAnswer answer = model.Accept();
	ASSERT_EQ(answer.kind, FilePickerAnswer::Kind::Chosen);
	EXPECT_EQ(answer.paths, (std::vector<std::string>{ At("map2.UNR"), At("song.umx") }));

	model.Select({ "map2.UNR", "Maps2" });
	// One folder among the names rejects the whole selection; the valid file is not returned
	// alone.
	EXPECT_EQ(model.Accept().message, "Not a file: Maps2");

	// One clicked name with an edge space keeps it.
	Touch(root / " spaced");
	// Typed text would be trimmed, as "  map2.UNR " is in the accept cases, so a name set by
	// Select has to be taken exactly as given.
	model.Select({ " spaced" });
	answer = model.Accept();
	ASSERT_EQ(answer.kind, FilePickerAnswer::Kind::Chosen);
	EXPECT_EQ(answer.paths, (std::vector<std::string>{ At(" spaced") }));
}

TEST_F(PickerTree, FolderModeForgetsTheNameWhenTheFolderChanges)
{
	FilePickerModel model = Start(FileChooserMode::OpenFolder);
	model.SetName("Maps2");
	// If "Maps2" stayed in the field, Accept would look for it inside "Textures" instead of
	// choosing the folder just opened.
	ASSERT_TRUE(model.Enter("Textures"));
	EXPECT_EQ(model.Name(), "");
	FilePickerAnswer answer = model.Accept();
	ASSERT_EQ(answer.kind, FilePickerAnswer::Kind::Chosen);
	EXPECT_EQ(answer.paths, (std::vector<std::string>{ At("Textures") }));

	// In file modes a typed name survives moving around.
	FilePickerModel save = Start(FileChooserMode::SaveFile, "report.zip");
	ASSERT_TRUE(save.Enter("Maps2"));
	EXPECT_EQ(save.Name(), "report.zip");
}

namespace
{
	// Answers each Show with the next scripted result and keeps the requests.
	class ScriptedChooser : public FileChooser
	{
	public:
		// Takes the answers from the front, one per call, so a script needs at least as many
		// answers as the test calls Show. The request is stored as a copy and keeps the settings
		// of its own call when the dialog is changed later.
		std::optional<std::vector<std::string>> Choose(const FileChooserRequest& request) override
		{
			requests->push_back(request);
			std::optional<std::vector<std::string>> answer = answers->front();
			answers->erase(answers->begin());
			return answer;
		}

		// Both point into the Script that made the chooser and are not owned, so that Script has
		// to outlive the dialog. The tests declare it first for this reason.
		std::vector<FileChooserRequest>* requests = nullptr;
		std::vector<std::optional<std::vector<std::string>>>* answers = nullptr;
	};

	struct Script
	{
		std::vector<FileChooserRequest> requests;
		std::vector<std::optional<std::vector<std::string>>> answers;

		// The dialog takes ownership of the chooser and the test loses sight of it. Keeping
		// requests and answers in the Script leaves them readable after each Show.
		std::unique_ptr<FileChooser> Chooser()
		{
			auto chooser = std::make_unique<ScriptedChooser>();
			chooser->requests = &requests;
			chooser->answers = &answers;
			return chooser;
		}
	};
}

TEST(PickerDialogs, SaveDialogPassesItsSettingsAndKeepsItsNameWhenCancelled)
{
	Script script;
	// One answer for each of the four Show calls below: cancelled, one path, cancelled, and
	// accepted with an empty list.
	script.answers = { std::nullopt, std::vector<std::string>{ "/saves/report.zip" }, std::nullopt, std::vector<std::string>{} };
	std::unique_ptr<SaveFileDialog> dialog = CreateChooserSaveFileDialog(script.Chooser());
	dialog->SetTitle("Save crash report");
	dialog->SetInitialDirectory("/saves");
	dialog->SetFilename("report");
	dialog->SetDefaultExtension("zip");
	dialog->AddFilter("Old", "*.old");
	dialog->ClearFilters();
	dialog->AddFilter("Zip archives", "*.zip");
	dialog->AddFilter("All files", "*.*");
	dialog->SetFilterIndex(1);

	EXPECT_FALSE(dialog->Show());
	// The getter returns only what a chooser gave back. The suggested "report" goes out in the
	// request but is never reported as a result.
	EXPECT_EQ(dialog->GetFilename(), "");
	ASSERT_EQ(script.requests.size(), 1u);
	// This reference points into a vector that grows with each Show, so it must not be used after
	// the next call.
	const FileChooserRequest& request = script.requests[0];
	EXPECT_EQ(request.mode, FileChooserMode::SaveFile);
	EXPECT_EQ(request.title, "Save crash report");
	EXPECT_EQ(request.initialDirectory, "/saves");
	EXPECT_EQ(request.filename, "report");
	EXPECT_EQ(request.defaultExtension, "zip");
	ASSERT_EQ(request.filters.size(), 2u);
	EXPECT_EQ(request.filters[0].description, "Zip archives");
	EXPECT_EQ(request.filters[1].pattern, "*.*");
	EXPECT_EQ(request.filterIndex, 1);

	EXPECT_TRUE(dialog->Show());
	EXPECT_EQ(dialog->GetFilename(), "/saves/report.zip");
	EXPECT_FALSE(dialog->Show());
	EXPECT_EQ(dialog->GetFilename(), "/saves/report.zip");
	// A chooser that says yes without a path is no success.
	EXPECT_FALSE(dialog->Show());
	EXPECT_EQ(dialog->GetFilename(), "/saves/report.zip");
}

TEST(PickerDialogs, OpenDialogReplacesItsFilesOnEachSuccess)
{
	Script script;
	// Each accepted answer replaces the list instead of adding to it: three files, then one, then
	// a cancel that keeps that one. The last answer holds two files for a dialog that by then
	// allows one.
	script.answers = { std::vector<std::string>{ "/a", "/b", "/c" }, std::vector<std::string>{ "/d" }, std::nullopt, std::vector<std::string>{ "/e", "/f" } };
	std::unique_ptr<OpenFileDialog> dialog = CreateChooserOpenFileDialog(script.Chooser());
	EXPECT_EQ(dialog->GetFilename(), "");
	dialog->SetMultiSelect(true);

	ASSERT_TRUE(dialog->Show());
	EXPECT_EQ(dialog->GetFilenames(), (std::vector<std::string>{ "/a", "/b", "/c" }));
	EXPECT_EQ(dialog->GetFilename(), "/a");
	ASSERT_TRUE(dialog->Show());
	EXPECT_EQ(dialog->GetFilenames(), (std::vector<std::string>{ "/d" }));
	EXPECT_FALSE(dialog->Show());
	EXPECT_EQ(dialog->GetFilenames(), (std::vector<std::string>{ "/d" }));

	// Without multi-select one file comes back, whatever the chooser says.
	dialog->SetMultiSelect(false);
	ASSERT_TRUE(dialog->Show());
	EXPECT_EQ(dialog->GetFilenames(), (std::vector<std::string>{ "/e" }));
	// The first request still says multi-select although the dialog has since turned it off,
	// because each Show recorded its own copy.
	EXPECT_TRUE(script.requests[0].multiSelect);
	EXPECT_FALSE(script.requests[3].multiSelect);
	EXPECT_EQ(script.requests[0].mode, FileChooserMode::OpenFile);
}

TEST(PickerDialogs, FolderDialogKeepsItsPathWhenCancelled)
{
	Script script;
	script.answers = { std::vector<std::string>{ "/games/UnrealTournament" }, std::nullopt };
	std::unique_ptr<OpenFolderDialog> dialog = CreateChooserOpenFolderDialog(script.Chooser());
	dialog->SetTitle("Add game folder");
	dialog->SetInitialDirectory("/games");
	EXPECT_EQ(dialog->GetSelectedPath(), "");
	ASSERT_TRUE(dialog->Show());
	EXPECT_FALSE(dialog->Show());
	EXPECT_EQ(dialog->GetSelectedPath(), "/games/UnrealTournament");
	// The second request is checked, to show that the settings are sent again on a later Show and
	// that the chosen path does not take the place of the initial directory.
	EXPECT_EQ(script.requests[1].mode, FileChooserMode::OpenFolder);
	EXPECT_EQ(script.requests[1].title, "Add game folder");
	EXPECT_EQ(script.requests[1].initialDirectory, "/games");
}

TEST(PickerDialogs, OwnPickerWithoutABackendRaisesAndKeepsTheName)
{
	std::unique_ptr<SaveFileDialog> dialog = CreateChooserSaveFileDialog(std::make_unique<FilePickerChooser>(nullptr));
	dialog->SetFilename("report.zip");
	// With nothing to show a window on, Show throws instead of returning false, so a caller can
	// tell this from a user who cancelled.
	EXPECT_THROW(dialog->Show(), std::runtime_error);
	EXPECT_EQ(dialog->GetFilename(), "");
	// A missing chooser is refused when the dialog is created, not at the first Show.
	EXPECT_THROW(CreateChooserOpenFolderDialog(nullptr), std::invalid_argument);
}
