#include "package/nativeclass.h"
#include "package/package.h"
#include "package/packagemanager.h"

#include "core/errors.h"
#include "package/uobject.h"
#include "packagefixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

using namespace pkgtest;

namespace
{
	// Packages without files whose slots are filled by hand: a look-up then
	// only finds what is there, the way a load finds an object made before.
	class ObjectRefs : public ::testing::Test
	{
	protected:
		PackageManager manager{ UT469() };

		Package* MakePackage(const char* name, int exportCount)
		{
			Package* package = NewPackageFromStrings(&manager, name, "");
			for (int i = 0; i < exportCount; i++)
			{
				NameString objectName("QeRef" + std::to_string(i));
				package->names.Add(NameTableEntry{ objectName, 0 });
				ExportTableEntry entry;
				entry.ObjectName = int32_t(package->names.Count - 1);
				package->exports.Add(entry);
			}
			package->objects.resize(package->exports.Count, nullptr);
			return package;
		}

		UObject* MakeObject(const char* name) { return AllocNativeObject<UObject>(NameString(name), nullptr, 0); }

		// The error's message, without the call stack that follows it.
		static std::string ErrorOf(const std::function<void()>& call)
		{
			try
			{
				call();
			}
			catch (const std::exception& e)
			{
				std::string text = e.what();
				return text.substr(0, text.find('\n'));
			}
			return "(no error)";
		}
	};

	// An object found in a slot takes that package and slot as its place,
	// whether the look-up runs inside a load or outside one, and whatever
	// place it had: another package's, or another slot of the same package.
	TEST_F(ObjectRefs, AnObjectFoundInASlotTakesThatSlotAsItsPlace)
	{
		Package* first = MakePackage("QeRefsFirst", 4);
		Package* second = MakePackage("QeRefsSecond", 4);
		UObject* shared = MakeObject("QeShared");
		first->objects[0] = shared;
		first->objects[2] = shared;
		second->objects[3] = shared;

		struct Step
		{
			Package* Owner;
			int32_t Ref;
			int32_t ExpectedIndex;
		};
		const Step steps[] = {
			{ first, 1, 0 },
			{ first, 3, 2 }, // same package, another slot
			{ second, 4, 3 }, // another package
			{ second, 4, 3 }, // again: nothing to change
			{ first, 1, 0 }, // back
		};
		for (bool insideLoad : { false, true })
		{
			for (const Step& step : steps)
			{
				SCOPED_TRACE(std::string(insideLoad ? "inside a load, " : "outside a load, ") + step.Owner->GetPackageName().ToString() + " ref " +
					std::to_string(step.Ref));
				UObject* found = nullptr;
				if (insideLoad)
				{
					LoadDepthScope depth(&manager);
					found = step.Owner->GetObjectByRef(step.Ref);
				}
				else
				{
					found = step.Owner->GetObjectByRef(step.Ref);
				}
				EXPECT_EQ(found, shared);
				EXPECT_EQ(shared->Package, step.Owner);
				EXPECT_EQ(shared->ExportIndex, step.ExpectedIndex);
			}
		}
	}

	// A slot past the export table (the object list may be longer than the
	// table) is no reference, inside a load or not; nor is a negative one
	// into a package without imports.
	TEST_F(ObjectRefs, AReferencePastTheExportTableFailsEvenWithAnObjectInItsSlot)
	{
		Package* package = MakePackage("QeRefsShort", 2);
		package->objects.push_back(MakeObject("QeExtra"));
		for (bool insideLoad : { false, true })
		{
			SCOPED_TRACE(insideLoad ? "inside a load" : "outside a load");
			std::string error = ErrorOf([&] {
				if (insideLoad)
				{
					LoadDepthScope depth(&manager);
					package->GetObjectByRef(3);
				}
				else
				{
					package->GetObjectByRef(3);
				}
			});
			EXPECT_EQ(error, "Invalid object reference: 3 in QeRefsShort, which has 2 exports");
		}
		EXPECT_EQ(package->GetObjectByRef(0), nullptr);
	}

	// The table look-ups take one comparison for both ends of the table; the
	// messages name the index and the table's length.
	TEST_F(ObjectRefs, NameAndExportIndicesOutsideTheTablesFailWithTheirMessages)
	{
		Package* package = MakePackage("QeRefsTables", 3);
		EXPECT_EQ(package->GetName(2), NameString("QeRef2"));
		EXPECT_EQ(package->GetExport(2).ObjectName, 2);

		for (int32_t index : { -1, 3, 4, INT32_MIN, INT32_MAX })
		{
			SCOPED_TRACE(index);
			EXPECT_EQ(ErrorOf([&] { package->GetName(index); }),
				"Name index out of bounds!: QeRefsTables (index " + std::to_string(index) + ", 3 names)");
			EXPECT_EQ(ErrorOf([&] { package->GetExport(index); }),
				"Export table entry out of bounds!: QeRefsTables (index " + std::to_string(index) + ", 3 exports)");
		}
	}
	// An import resolved before is taken from its slot, but only inside the
	// import table: a slot past it is no import.
	TEST_F(ObjectRefs, AnImportIsTakenFromItsSlotOnlyInsideTheImportTable)
	{
		Package* package = MakePackage("QeRefsImports", 1);
		package->imports.Add(ImportTableEntry{});
		UObject* resolved = MakeObject("QeResolved");
		package->importObjects = { resolved, MakeObject("QeBeyond") };
		for (bool insideLoad : { false, true })
		{
			SCOPED_TRACE(insideLoad ? "inside a load" : "outside a load");
			std::unique_ptr<LoadDepthScope> depth;
			if (insideLoad)
				depth = std::make_unique<LoadDepthScope>(&manager);
			EXPECT_EQ(package->GetObjectByRef(-1), resolved);
			EXPECT_EQ(ErrorOf([&] { package->GetObjectByRef(-2); }), "Import table entry out of bounds!: QeRefsImports (reference -2, 1 imports)");
			EXPECT_EQ(ErrorOf([&] { package->GetImport(INT32_MIN); }),
				"Import table entry out of bounds!: QeRefsImports (reference " + std::to_string(INT32_MIN) + ", 1 imports)");
			EXPECT_EQ(ErrorOf([&] { package->GetImport(1); }), "Expected an import table entry: QeRefsImports (reference 1)");
		}
	}
}
