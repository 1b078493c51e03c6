#pragma once

#include "core/gc.h"
#include "core/namestring.h"
#include "package/objectproperties.h"
#include "package/packagemanager.h"
#include "package/package.h"
#include "package/properties.h"
#include "package/ufield.h"
#include "package/uproperty.h"
#include "vm/expressionvalue.h"
#include "vm/nativefunctions.h"

#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace enginetest
{
	// One call that a recording handler took: the object, which handler
	// (owner name + "." + event name: "EventProbe.Tick", "Watching.Tick") and
	// copies of the parameter values it got.
	struct HandledEvent
	{
		UObject* Object = nullptr;
		std::string Handler;
		std::vector<ExpressionValue> Args;
	};

	using EventLog = std::vector<HandledEvent>;

	// For as long as it lives, a class or a state of a class handles an event
	// through a native found by name (index 0, filed under the event's name and
	// the owner's name) that appends each call to the log (when one is given). The handler takes
	// the parameters of the signature (a function loaded from a real package,
	// whose parameter list it shares), or none. The owner's earlier function
	// of that name comes back when the binding ends.
	class RecordingHandler
	{
	public:
		// The action, when given, runs after the call is logged, with the
		// object and the parameter values; it may store the handler's result
		// in the value after the parameters.
		using Action = std::function<void(UObject* object, ExpressionValue* values)>;

		RecordingHandler(UState* owner, const char* event, UFunction* signature, std::shared_ptr<EventLog> log, Action action = {}) : owner(owner), name(event)
		{
			UFunction* handler = GC::New<UFunction>(name, nullptr, ObjectFlags(0));
			handler->FunctionFlags = FunctionFlag::Native;
			handler->NativeIndex = 0;
			handler->NativeArgs = true;
			handler->NativeOwner = owner;
			handler->OuterStruct = owner;
			size_t parameters = 0;
			if (signature)
			{
				handler->Properties = signature->Properties;
				for (UProperty* property : signature->Properties)
				{
					if ((property->PropertyFlags & PropertyFlag::Parm) && !(property->PropertyFlags & PropertyFlag::ReturnParm))
						parameters++;
				}
			}
			std::string label = owner->Name.ToString() + "." + name.ToString();
			NativeFunctions::RegisterNativeFunc(owner->Name, name, 0, [log, label, parameters, action](UObject* object, ExpressionValue* values) {
				if (log)
				{
					HandledEvent call{ object, label, {} };
					for (size_t i = 0; i < parameters; i++)
						call.Args.push_back(values[i]);
					log->push_back(std::move(call));
				}
				if (action)
					action(object, values);
			});

			auto& functions = Functions();
			auto it = functions.find(name);
			hadPrevious = it != functions.end();
			previous = hadPrevious ? it->second : nullptr;
			functions[name] = handler;
		}

		~RecordingHandler()
		{
			if (hadPrevious)
				Functions()[name] = previous;
			else
				Functions().erase(name);
		}

		RecordingHandler(const RecordingHandler&) = delete;
		RecordingHandler& operator=(const RecordingHandler&) = delete;

	private:
		// A class's functions are its class functions; a state's its own.
		FieldsByName<UFunction>& Functions()
		{
			if (UClass* cls = UObject::TryCast<UClass>(owner))
				return cls->ClassFunctions;
			return owner->Functions;
		}

		UState* owner;
		NameString name;
		bool hadPrevious = false;
		UFunction* previous = nullptr;
	};

	// One parameter of an event signature made without a package: its name,
	// the Core class of its type ("FloatProperty", "IntProperty",
	// "BoolProperty", "ByteProperty", "ObjectProperty", "NameProperty",
	// "StrProperty"), whether it is an out parameter, and whether it is the
	// event's result (listed last; the action stores the answer there).
	struct EventParameter
	{
		const char* Name;
		const char* Type;
		bool Out = false;
		bool Result = false;
	};

	// The signature of an event as the game's script declares it, for a
	// RecordingHandler on a class that no package holds (the Deus Ex window
	// classes of the stand-in packages, say): a function of that name with the
	// parameters in order.
	inline UFunction* NewEventSignature(const char* event, const std::vector<EventParameter>& parameters)
	{
		UFunction* signature = GC::New<UFunction>(NameString(event), nullptr, ObjectFlags(0));
		for (const EventParameter& parameter : parameters)
		{
			NameString name(parameter.Name);
			std::string type = parameter.Type;
			UProperty* property = nullptr;
			if (type == "FloatProperty")
				property = GC::New<UFloatProperty>(name, nullptr, ObjectFlags(0));
			else if (type == "IntProperty")
				property = GC::New<UIntProperty>(name, nullptr, ObjectFlags(0));
			else if (type == "BoolProperty")
				property = GC::New<UBoolProperty>(name, nullptr, ObjectFlags(0));
			else if (type == "ByteProperty")
				property = GC::New<UByteProperty>(name, nullptr, ObjectFlags(0));
			else if (type == "ObjectProperty")
				property = GC::New<UObjectProperty>(name, nullptr, ObjectFlags(0));
			else if (type == "NameProperty")
				property = GC::New<UNameProperty>(name, nullptr, ObjectFlags(0));
			else if (type == "StrProperty")
				property = GC::New<UStrProperty>(name, nullptr, ObjectFlags(0));
			else
				throw std::runtime_error("no event parameters of type " + type);
			property->PropertyFlags = PropertyFlag::Parm | (parameter.Out ? PropertyFlag::OutParm : 0) | (parameter.Result ? PropertyFlag::OutParm | PropertyFlag::ReturnParm : 0);
			signature->Properties.Add(property);
		}
		return signature;
	}

	// The float variable that an out float parameter refers to, for an action
	// that answers through it. A value that is no float reference raises.
	inline float& OutFloat(const ExpressionValue& value)
	{
		if (!value.IsReference() || value.GetType() != ExpressionValueType::Float)
			throw std::runtime_error("the parameter is no reference to a float");
		return *static_cast<float*>(value.GetValuePtr());
	}

	// A class of the test's own under a real class: the base's layout and
	// defaults, no functions or states of its own, event masks empty.
	// addProperties, if given, adds properties of its own (and sets the
	// size) before the class's defaults are laid out, once.
	inline UClass* NewDerivedClass(UClass* base, const char* name, const std::function<void(UClass*)>& addProperties = {})
	{
		UClass* cls = GC::New<UClass>(NameString(name), base, ObjectFlags(0));
		cls->Package = base->Package;
		cls->Properties = base->Properties;
		cls->StructSize = base->StructSize;
		cls->Alignment = base->Alignment;
		if (addProperties)
			addProperties(cls);
		cls->PropertyData.Init(cls);
		return cls;
	}

	// A state of the class with the event masks given (bit n: event id n).
	inline UState* AddState(UClass* cls, const char* name, uint64_t probeMask, uint64_t ignoreMask)
	{
		UState* state = GC::New<UState>(NameString(name), nullptr, ObjectFlags(0));
		state->OuterStruct = cls;
		state->ProbeEventMask = probeMask;
		state->IgnoredEventMask = ignoreMask;
		cls->States[state->Name] = state;
		return state;
	}

	// A new object of the class in the manager's Transient package, made
	// through the class's native class.
	inline UObject* NewTransientObject(PackageManager& manager, UClass* cls, const std::string& name)
	{
		return manager.GetPackage(NameString("Transient"))->NewObject(NameString(name), cls, ObjectFlags(0), true);
	}
}
