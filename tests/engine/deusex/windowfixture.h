#pragma once

// A Deus Ex manager over an empty game folder (no package is read), the
// stand-in classes in memory with the tables bound to them, a root window,
// and handlers of the window events that log "<window>.<event>(<arguments>)"
// (bools, numbers, texts and windows shown, out values as "&", separated
// by commas).
#include "deusex/deusexinstall.h"
#include "deusex/windowhost.h"
#include "deusex/windows.h"

#include "level/levelinstall.h"
#include "level/scriptevents.h"
#include "native/nativeclasses.h"
#include "native/nativeinstall.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "vm/scripterrors.h"
#include "vm/vminstall.h"

#include "deusexclassesinmemory.h"
#include "errorcapture.h"
#include "eventhandlers.h"
#include "gamelaunch.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace dxtest
{
	// A Deus Ex manager over an empty game folder (no package is read), the
	// stand-in classes in memory with the tables bound to them, and handlers
	// of the window events that log "<window>.<event>(<argument>)".
	class WindowFixture : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			InstallVmSubsystem();
			InstallLevelScriptRuntime();
			InstallNativeSubsystem();
			InstallLevelSubsystem();
			InstallDeusExSubsystem();
			InstallNativeClasses();
		}

		void SetUp() override
		{
			enginetest::InMemoryDeusEx deusEx = enginetest::StartInMemoryDeusEx(folder.Path());
			manager = std::move(deusEx.Manager);
			classes = std::move(deusEx.Classes);

			UClass* window = classes.at("Window");
			for (const char* event : { "InitWindow", "DestroyWindow", "FocusEnteredWindow", "FocusLeftWindow" })
				Handle(window, event, {});
			for (const char* event : { "ChildAdded", "ChildRemoved", "DescendantAdded", "DescendantRemoved", "FocusEnteredDescendant", "FocusLeftDescendant" })
				Handle(window, event, { { "Window", "ObjectProperty" } });
			Handle(window, "VisibilityChanged", { { "bVisible", "BoolProperty" } });
			Handle(window, "SensitivityChanged", { { "bSensitive", "BoolProperty" } });

			root = UObject::Cast<URootWindow>(manager->GetPackage(NameString("Transient"))->NewObject(NameString("Root"), classes.at("RootWindow"), ObjectFlags(0), true));
			root->bIsVisible() = true;
			root->bIsSensitive() = true;
			labels[root] = "root";
		}

		void TearDown() override { handlers.clear(); }

		// A handler answering a bool event with the action's value.
		void Answer(UClass* cls, const char* event, std::initializer_list<enginetest::EventParameter> parameters, std::function<bool(UObject*)> answer)
		{
			size_t count = parameters.size();
			std::vector<enginetest::EventParameter> withResult(parameters);
			withResult.push_back({ "ReturnValue", "BoolProperty", false, true });
			handlers.push_back(std::make_unique<enginetest::RecordingHandler>(cls, event, enginetest::NewEventSignature(event, withResult), log,
				[answer, count](UObject* object, ExpressionValue* values) { values[count] = ExpressionValue::FromBool(answer(object)); }));
		}

		void Handle(UClass* cls, const char* event, std::initializer_list<enginetest::EventParameter> parameters, enginetest::RecordingHandler::Action action = {})
		{
			handlers.push_back(std::make_unique<enginetest::RecordingHandler>(cls, event, enginetest::NewEventSignature(event, parameters), log, std::move(action)));
		}

		UWindow* Child(UWindow* parent, const std::string& label, bool show = true)
		{
			UWindow* child = parent->NewChild(classes.at("Window"), show);
			labels[child] = label;
			return child;
		}

		std::string Label(UObject* object) const
		{
			auto found = labels.find(object);
			return found != labels.end() ? found->second : object ? object->Name.ToString() : "None";
		}

		// The log since the last call, as "window.Event(argument)".
		std::vector<std::string> Events()
		{
			std::vector<std::string> lines;
			for (const enginetest::HandledEvent& e : *log)
			{
				std::string line = Label(e.Object) + "." + e.Handler.substr(e.Handler.find('.') + 1) + "(";
				for (const ExpressionValue& argument : e.Args)
				{
					if (argument.GetType() == ExpressionValueType::Bool)
						line += argument.ToBool() ? "true" : "false";
					else if (argument.GetType() == ExpressionValueType::Object)
						line += Label(argument.ToObject());
					else if (argument.IsReference())
						line += "&";
					else if (argument.GetType() == ExpressionValueType::String)
						line += "\"" + argument.ToString() + "\"";
					else if (argument.GetType() == ExpressionValueType::Byte || argument.GetType() == ExpressionValueType::Int)
						line += std::to_string(argument.ToInt());
					else if (argument.GetType() == ExpressionValueType::Float)
					{
						std::ostringstream number;
						number << argument.ToFloat();
						line += number.str();
					}
					line += ",";
				}
				if (line.back() == ',')
					line.pop_back();
				lines.push_back(line + ")");
			}
			log->clear();
			return lines;
		}

		using Lines = std::vector<std::string>;

		qetest::ScratchFolder folder;
		std::unique_ptr<PackageManager> manager;
		std::map<std::string, UClass*> classes;
		std::shared_ptr<enginetest::EventLog> log = std::make_shared<enginetest::EventLog>();
		std::vector<std::unique_ptr<enginetest::RecordingHandler>> handlers;
		std::map<UObject*, std::string> labels;
		URootWindow* root = nullptr;
	};
}

