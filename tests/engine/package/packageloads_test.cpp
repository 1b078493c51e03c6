// Whole packages built byte by byte and loaded through the manager, over a
// package Core of their own: a mod whose class stores its script text as
// filler bytes or strips it, a load error inside a class, and a Core that
// declares the object layout of another release than the running game's.
#include "native/nativeclasses.h"
#include "native/nativeinstall.h"
#include "package/objectproperties.h"
#include "package/package.h"
#include "package/properties.h"
#include "package/packagemanager.h"
#include "package/ufield.h"
#include "vm/bytecode.h"
#include "vm/debuginfo.h"
#include "vm/expressionvalue.h"
#include "vm/frame.h"
#include "vm/scriptruntime.h"

#include "logcapture.h"
#include "packagefixture.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace pkgtest;

namespace
{
	// A property record: an empty tagged list, the next field, its element
	// count and flags, category None.
	Bytes PropertyRecord(int32_t next, int32_t arrayDimension)
	{
		Bytes out;
		PutIndex(out, 0);
		PutIndex(out, 0);
		PutIndex(out, next);
		PutI32(out, arrayDimension);
		PutI32(out, 0);
		PutIndex(out, 0);
		return out;
	}

	class PackageLoads : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			InstallScriptRuntime();
			InstallNativeSubsystem();
			InstallNativeClasses();
		}

		// A manager of Unreal Tournament 469 over the package files.
		std::unique_ptr<PackageManager> Manager(const std::vector<std::pair<std::string, Fixture>>& files)
		{
			auto manager = std::make_unique<PackageManager>(UT469());
			for (const auto& [name, fixture] : files)
			{
				std::filesystem::path path = scratch / (name + ".u");
				WriteFile(path, fixture.Build());
				manager->AddPackageFile(NameString(name), path.string());
			}
			return manager;
		}

		qetest::ScratchFolder scratch{ "qe-packageloads" };
	};

	// A Core without exports of its own: the manager adds its native classes.
	Fixture EmptyCore()
	{
		Fixture core;
		core.Names = { "None" };
		return core;
	}

	// QeMod: the class QeModClass with the function Answer (return 42) and the
	// script text ScriptText, whose stored data is the given bytes.
	Fixture ModPackage(const Bytes& scriptText)
	{
		enum Names
		{
			None,
			Core,
			PackageName,
			ClassName,
			ObjectName,
			FunctionName,
			TextBufferName,
			ModClass,
			ScriptText,
			Answer,
			Filler
		};
		Fixture mod;
		mod.Names = { "None", "Core", "Package", "Class", "Object", "Function", "TextBuffer", "QeModClass", "ScriptText", "Answer", "Filler" };
		mod.Imports = {
			{ Core, PackageName, 0, Core },
			{ Core, ClassName, -1, ObjectName },
			{ Core, ClassName, -1, FunctionName },
			{ Core, ClassName, -1, TextBufferName },
		};

		FixtureExport cls;
		cls.SuperRef = -2;
		cls.Name = ModClass;
		cls.Data = ClassRecord(-2, 3, 2, ModClass);

		// function int Answer() { return 42; }, declared on line 3.
		FixtureExport answer;
		answer.ClassRef = -3;
		answer.OuterRef = 1;
		answer.Name = Answer;
		PutIndex(answer.Data, 0);
		PutIndex(answer.Data, 0);
		PutIndex(answer.Data, 0);
		PutIndex(answer.Data, 0);
		PutIndex(answer.Data, 0);
		PutIndex(answer.Data, Answer);
		PutI32(answer.Data, 3);
		PutI32(answer.Data, 0);
		const Bytes code = { 0x04, 0x1D, 42, 0, 0, 0, 0x04, 0x0B };
		PutI32(answer.Data, int32_t(code.size()));
		PutBytes(answer.Data, code);
		PutI16(answer.Data, 0);
		PutU8(answer.Data, 0);
		PutI32(answer.Data, 0);

		FixtureExport text;
		text.ClassRef = -4;
		text.OuterRef = 1;
		text.Name = ScriptText;
		text.Data = scriptText;

		mod.Exports = { cls, answer, text };
		return mod;
	}

	// A stored text buffer: an empty tagged list, Pos, Top, and the text with
	// its zero byte.
	Bytes TextRecord(const std::string& text)
	{
		Bytes out;
		PutIndex(out, 0);
		PutI32(out, 0);
		PutI32(out, 0);
		PutIndex(out, int64_t(text.size()) + 1);
		out.insert(out.end(), text.begin(), text.end());
		PutU8(out, 0);
		return out;
	}

	TEST_F(PackageLoads, AClassWhoseScriptTextCannotBeReadLoadsWithoutIt)
	{
		struct Case
		{
			const char* What;
			Bytes Stored;
			int32_t Line; // of the return statement
			const char* Logged; // the reason the log line gives, or none
		};
		// Ten bytes that begin like a tagged value named Filler of 256 bytes.
		const Bytes filler = { 10, 0x72, 0x00, 0x01, 0x00, 0x00, 'Q', 'e', 'M', 'd' };
		const Case cases[] = {
			{ "a readable text", TextRecord("class QeModClass;\n\nfunction int Answer()\n{\n\treturn 42;\n}\n"), 5, nullptr },
			{ "ten filler bytes", filler, DebugInfo::Failed, "ObjectStream::Skip: Unexpected end of file in QeMod (256 bytes at offset 6 of the 10 bytes of object ScriptText)" },
			{ "no data", {}, DebugInfo::Failed, "it has no data" },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.What);
			std::unique_ptr<PackageManager> manager = Manager({ { "Core", EmptyCore() }, { "QeMod", ModPackage(c.Stored) } });
			UClass* cls = nullptr;
			UFunction* answer = nullptr;
			int32_t line = 0;
			std::vector<std::string> logged = qetest::LoggedDuring([&] {
				Package* mod = manager->GetPackage("QeMod");
				mod->LoadAllObjects();
				cls = mod->GetUClass("QeModClass");
				ASSERT_NE(cls, nullptr);
				answer = cls->FindFunction("Answer");
				ASSERT_NE(answer, nullptr);
				ASSERT_TRUE(answer->Bytecode);
				ASSERT_EQ(answer->Bytecode->Statements.Count, 2u);

				// The class runs its function, and its call stacks ask for the line.
				UObject* thing = mod->NewObject("QeThing", cls, 0, true);
				EXPECT_EQ(Frame::Call(answer, thing, nullptr, 0).ToInt(), 42);
				line = DebugInfo::StatementLine(answer, answer->Bytecode->Statements[0]);
			});
			if (!cls || !answer)
				continue;

			EXPECT_EQ(line, c.Line);
			std::vector<std::string> naming;
			std::copy_if(logged.begin(), logged.end(), std::back_inserter(naming), [](const std::string& l) { return l.find("ScriptText") != std::string::npos; });
			if (!c.Logged)
			{
				ASSERT_NE(cls->ScriptText, nullptr);
				EXPECT_EQ(cls->ScriptText->Text.substr(0, 17), "class QeModClass;");
				EXPECT_TRUE(naming.empty()) << naming.front();
				continue;
			}
			EXPECT_EQ(cls->ScriptText, nullptr);
			ASSERT_EQ(naming.size(), 1u);
			EXPECT_EQ(naming[0], "The script text QeMod.QeModClass.ScriptText could not be read (" + std::string(c.Logged) + "); its class loads without source text");
		}
	}

	// A class's script text stays in its package file while the class loads and
	// is read from there when first asked for. A file changed or gone by then
	// gives no text and one log line; a save of the package over its own file
	// reads the text first.
	TEST_F(PackageLoads, AScriptTextIsReadFromItsFileWhenFirstAskedFor)
	{
		const std::string source = "class QeModClass;\n\nfunction int Answer()\n{\n\treturn 42;\n}\n";
		enum class Change
		{
			None,
			FileCutShort,
			FileRewritten,
			FileGone,
			SavedOverItself,
		};
		struct Case
		{
			const char* What;
			Change Before;
			std::string Text;
			std::string Logged; // the reason the log line gives, or none
		};
		const std::string path = (scratch / "QeMod.u").string();
		const Case cases[] = {
			{ "the file as it was", Change::None, source, "" },
			{ "the file cut short", Change::FileCutShort, "", "the package file changed since it was loaded" },
			{ "the file rewritten to the same size", Change::FileRewritten, "", "the package file changed since it was loaded" },
			{ "the file gone", Change::FileGone, "", "Could not open " + path },
			{ "the package saved over its own file", Change::SavedOverItself, source, "" },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.What);
			std::unique_ptr<PackageManager> manager = Manager({ { "Core", EmptyCore() }, { "QeMod", ModPackage(TextRecord(source)) } });
			Package* mod = manager->GetPackage("QeMod");
			mod->LoadAllObjects();
			UClass* cls = mod->GetUClass("QeModClass");
			ASSERT_NE(cls, nullptr);
			UTextBuffer* text = cls->ScriptText;
			ASSERT_NE(text, nullptr);
			EXPECT_TRUE(text->TextPending());
			EXPECT_EQ(text->Text, "");

			switch (c.Before)
			{
			case Change::None:
				break;
			case Change::FileCutShort:
				manager->CloseAllPackageStreams();
				std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
				break;
			case Change::FileRewritten:
			{
				manager->CloseAllPackageStreams();
				Bytes bytes = ReadFile(path);
				auto at = std::search(bytes.begin(), bytes.end(), source.begin(), source.end());
				ASSERT_NE(at, bytes.end());
				*at = 'C';
				WriteFile(path, bytes);
				break;
			}
			case Change::FileGone:
				manager->CloseAllPackageStreams();
				std::filesystem::remove(path);
				break;
			case Change::SavedOverItself:
				mod->Save(cls);
				break;
			}

			std::string first, second;
			std::vector<std::string> logged = qetest::LoggedDuring([&] {
				first = text->GetText();
				second = text->GetText();
			});
			EXPECT_EQ(first, c.Text);
			EXPECT_EQ(second, c.Text);
			EXPECT_FALSE(text->TextPending());
			EXPECT_EQ(text->Unreadable, !c.Logged.empty());
			if (c.Logged.empty())
				EXPECT_TRUE(logged.empty()) << logged.front();
			else
				EXPECT_EQ(logged, std::vector<std::string>({ "The script text QeMod.QeModClass.ScriptText could not be read (" + c.Logged + "); its class loads without source text" }));
		}

		// A class whose text was never asked for saved to another file: the
		// saved text is the whole text.
		std::unique_ptr<PackageManager> manager = Manager({ { "Core", EmptyCore() }, { "QeMod", ModPackage(TextRecord(source)) } });
		Package* mod = manager->GetPackage("QeMod");
		mod->LoadAllObjects();
		UClass* cls = mod->GetUClass("QeModClass");
		ASSERT_NE(cls, nullptr);
		ASSERT_NE(cls->ScriptText, nullptr);
		ASSERT_TRUE(cls->ScriptText->TextPending());
		std::filesystem::create_directory(scratch / "saved");
		const std::string savedPath = (scratch / "saved" / "QeMod.u").string();
		mod->Save(cls, savedPath);
		Package* saved = NewPackageFromPath(manager.get(), "QeMod", savedPath);
		saved->LoadAllObjects();
		UClass* savedClass = saved->GetUClass("QeModClass");
		ASSERT_NE(savedClass, nullptr);
		ASSERT_NE(savedClass->ScriptText, nullptr);
		EXPECT_EQ(savedClass->ScriptText->GetText(), source);
		EXPECT_EQ(cls->ScriptText->GetText(), source);
	}

	// A struct stored before its base and before the struct of one of its
	// members: the base is laid out first when the struct's layout needs it,
	// and the member's struct inside the struct's own layout, which goes on
	// where it was.
	TEST_F(PackageLoads, AStructLaysOutOverABaseAndAMemberStructStoredAfterIt)
	{
		enum Names
		{
			None,
			Core,
			PackageName,
			ClassName,
			StructName,
			IntProperty,
			ByteProperty,
			StructProperty,
			Derived,
			Base,
			Inner,
			A,
			M,
			C,
			X,
			Y
		};
		Fixture layouts;
		layouts.Names = { "None", "Core", "Package", "Class", "Struct", "IntProperty", "ByteProperty", "StructProperty", "Derived", "Base", "Inner",
			"A", "M", "C", "X", "Y" };
		layouts.Imports = {
			{ Core, PackageName, 0, Core },
			{ Core, ClassName, -1, StructName },
			{ Core, ClassName, -1, IntProperty },
			{ Core, ClassName, -1, ByteProperty },
			{ Core, ClassName, -1, StructProperty },
		};
		// An empty tagged list, the field links, the struct's fields and no script.
		auto structExport = [](int32_t name, int32_t super, int32_t children) {
			FixtureExport e;
			e.ClassRef = -2;
			e.SuperRef = super;
			e.Name = name;
			PutIndex(e.Data, 0);
			PutIndex(e.Data, super);
			PutIndex(e.Data, 0);
			PutIndex(e.Data, 0);
			PutIndex(e.Data, children);
			PutIndex(e.Data, name);
			PutI32(e.Data, 0);
			PutI32(e.Data, 0);
			PutI32(e.Data, 0);
			return e;
		};
		// A property record, with the reference of its kind (enumeration or
		// struct) when it has one.
		auto propertyExport = [](int32_t classRef, int32_t outer, int32_t name, int32_t next, int32_t arrayDimension, int32_t typeRef) {
			FixtureExport e;
			e.ClassRef = classRef;
			e.OuterRef = outer;
			e.Name = name;
			e.Data = PropertyRecord(next, arrayDimension);
			if (classRef != -3)
				PutIndex(e.Data, typeRef);
			return e;
		};
		layouts.Exports = {
			structExport(Derived, 4, 2),
			propertyExport(-5, 1, M, 3, 2, 6),
			propertyExport(-4, 1, C, 0, 1, 0),
			structExport(Base, 0, 5),
			propertyExport(-3, 4, A, 0, 1, 0),
			structExport(Inner, 0, 7),
			propertyExport(-4, 6, X, 8, 1, 0),
			propertyExport(-3, 6, Y, 0, 1, 0),
		};

		std::unique_ptr<PackageManager> manager = Manager({ { "Core", EmptyCore() }, { "QeLayouts", layouts } });
		Package* package = manager->GetPackage("QeLayouts");
		package->LoadAllObjects();
		ASSERT_EQ(package->objects.size(), 8u);
		auto object = [&](size_t exportIndex) { return package->objects[exportIndex - 1]; };
		UStruct* derived = UObject::Cast<UStruct>(object(1));
		UStruct* base = UObject::Cast<UStruct>(object(4));
		UStruct* inner = UObject::Cast<UStruct>(object(6));
		auto* m = UObject::Cast<UStructProperty>(object(2));
		auto* c = UObject::Cast<UByteProperty>(object(3));
		auto* a = UObject::Cast<UIntProperty>(object(5));
		auto* x = UObject::Cast<UByteProperty>(object(7));
		auto* y = UObject::Cast<UIntProperty>(object(8));
		ASSERT_TRUE(derived && base && inner && m && c && a && x && y);

		ASSERT_EQ(inner->Properties.Count, 2u);
		EXPECT_EQ(inner->Properties[0], x);
		EXPECT_EQ(inner->Properties[1], y);
		EXPECT_EQ(y->DataOffset, 4u);
		EXPECT_EQ(inner->StructSize, 8u);

		ASSERT_EQ(base->Properties.Count, 1u);
		EXPECT_EQ(base->StructSize, 4u);

		EXPECT_EQ(derived->BaseStruct, base);
		EXPECT_EQ(m->Struct, inner);
		ASSERT_EQ(derived->Properties.Count, 3u);
		EXPECT_EQ(derived->Properties[0], a);
		EXPECT_EQ(derived->Properties[1], m);
		EXPECT_EQ(derived->Properties[2], c);
		EXPECT_EQ(a->DataOffset, 0u);
		EXPECT_EQ(m->DataOffset, 4u);
		EXPECT_EQ(c->DataOffset, 20u);
		EXPECT_EQ(derived->StructSize, 21u);
		EXPECT_EQ(derived->Alignment, 4u);
	}

	// An error names the object whose load failed, the innermost one: a class
	// loads its function, whose data ends too early.
	TEST_F(PackageLoads, ALoadErrorNamesTheInnermostObjectThatFailed)
	{
		Fixture mod = ModPackage(TextRecord("class QeModClass;"));
		mod.Exports[1].Data.resize(8);
		std::unique_ptr<PackageManager> manager = Manager({ { "Core", EmptyCore() }, { "QeMod", mod } });
		EXPECT_ERROR_LINE(manager->GetPackage("QeMod")->GetUClass("QeModClass"), "Unexpected end of file (while loading Function QeMod.QeModClass.Answer)");
	}

	// A package Core whose Object declares the layout of the 436 releases
	// (ObjectInternal as six ints) under a launch record of 469 (six pointers).
	TEST_F(PackageLoads, AnObjectLayoutOfAnotherReleaseNamesTheObjectAndBothSizes)
	{
		enum Names
		{
			None,
			Core,
			PackageName,
			ClassName,
			ObjectName,
			IntProperty,
			ObjectProperty,
			NameProperty,
			ClassProperty,
			ObjectInternal,
			Outer,
			ObjectFlags,
			NameName
		};
		Fixture core;
		core.Names = { "None", "Core", "Package", "Class", "Object", "IntProperty", "ObjectProperty", "NameProperty", "ClassProperty",
			"ObjectInternal", "Outer", "ObjectFlags", "Name" };
		core.Imports = {
			{ Core, PackageName, 0, Core },
			{ Core, ClassName, -1, IntProperty },
			{ Core, ClassName, -1, ObjectProperty },
			{ Core, ClassName, -1, NameProperty },
			{ Core, ClassName, -1, ClassProperty },
		};
		FixtureExport object;
		object.Name = ObjectName;
		object.Data = ClassRecord(0, 0, 2, ObjectName);
		auto property = [&](int32_t classRef, int32_t name, int32_t next, int32_t arrayDimension, int references) {
			FixtureExport e;
			e.ClassRef = classRef;
			e.OuterRef = 1;
			e.Name = name;
			e.Data = PropertyRecord(next, arrayDimension);
			for (int i = 0; i < references; i++)
				PutIndex(e.Data, 1);
			return e;
		};
		core.Exports = {
			object,
			property(-2, ObjectInternal, 3, 6, 0),
			property(-3, Outer, 4, 1, 1),
			property(-2, ObjectFlags, 5, 1, 0),
			property(-4, NameName, 6, 1, 0),
			property(-5, ClassName, 0, 1, 2),
		};

		std::unique_ptr<PackageManager> manager = Manager({ { "Core", core } });
		EXPECT_ERROR_LINE(manager->GetPackage("Core")->GetUClass("Object"),
			"UObject unexpected size! Core.Object (class Class): the running game lays it out in 80 bytes (5 properties, alignment 8), "
			"the package declares 56 bytes (5 properties, alignment 8)");
	}
}
