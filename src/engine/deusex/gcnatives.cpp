/*
 * Connects the drawing and state functions of script class GC to native code. The functions sit in
 * an unnamed namespace, so they are reached through the bindings that RegisterGCNatives makes.
 * What they set or read lives in the UGC object; this code holds no state of its own between
 * calls. DrawBorders is the exception to the converted arguments: it takes the raw expression
 * values, because it needs the address of the caller's variable, and searches the running frames
 * to learn how many array elements follow that address.
 */
#include "deusex/deusexregistrars.h"

#include "deusex/graphicscontext.h"
#include "deusex/nativeregistration.h"
#include "package/objectproperties.h"
#include "vm/frame.h"
#include "vm/nativebinding.h"
#include "vm/scripterrors.h"

#include <optional>
#include <string>

// The natives of script class GC: each casts Self to the graphics context,
// takes its arguments as its binding converts them and calls the context's
// operation.

namespace
{
	// Raises on a null result, which lets each caller use the returned pointer without a test. In
	// the getters this happens before the result is assigned, so a failed call leaves the script's
	// variable as it was.
	UGC* Self(UObject* self)
	{
		UGC* gc = UObject::Cast<UGC>(self);
		if (!gc)
			RaiseScriptError("Accessed None");
		return gc;
	}

	// The state flags such as this one are assigned in place, while style, colours, fonts and
	// alignments go through a setter of the context. A new native should keep to the route its
	// value already has, or whatever that setter does besides storing would be skipped.
	void EnableSmoothing(UObject* self, bool value) { Self(self)->bSmoothed() = value; }
	// The flag is read into a plain bool first, so that result receives a value and not the
	// accessor's own return object.
	void IsSmoothingEnabled(UObject* self, BitfieldBool& result) { result = bool(Self(self)->bSmoothed()); }
	void SetStyle(UObject* self, uint8_t style) { Self(self)->SetStyle(style); }
	void GetStyle(UObject* self, uint8_t& result) { result = Self(self)->GetStyle(); }
	void EnableDrawing(UObject* self, bool value) { Self(self)->bDrawEnabled() = value; }
	void IsDrawingEnabled(UObject* self, BitfieldBool& result) { result = bool(Self(self)->bDrawEnabled()); }
	void EnableMasking(UObject* self, bool value) { Self(self)->bMasked() = value; }
	void IsMaskingEnabled(UObject* self, BitfieldBool& result) { result = bool(Self(self)->bMasked()); }
	void EnableTranslucency(UObject* self, bool value) { Self(self)->bTranslucent() = value; }
	void IsTranslucencyEnabled(UObject* self, BitfieldBool& result) { result = bool(Self(self)->bTranslucent()); }
	void EnableModulation(UObject* self, bool value) { Self(self)->bModulated() = value; }
	void IsModulationEnabled(UObject* self, BitfieldBool& result) { result = bool(Self(self)->bModulated()); }
	void SetTileColor(UObject* self, Color color) { Self(self)->SetTileColor(color); }
	void GetTileColor(UObject* self, Color& result) { result = Self(self)->tileColor(); }
	void SetTextColor(UObject* self, Color color) { Self(self)->SetTextColor(color); }
	void GetTextColor(UObject* self, Color& result) { result = Self(self)->TextColor(); }
	void SetFont(UObject* self, UObject* font) { Self(self)->SetFont(font); }
	void SetNormalFont(UObject* self, UObject* font) { Self(self)->SetNormalFont(font); }
	void SetBoldFont(UObject* self, UObject* font) { Self(self)->SetBoldFont(font); }
	void SetFonts(UObject* self, UObject* normal, UObject* bold) { Self(self)->SetFonts(normal, bold); }

	// The context fills two locals, and the script's variables are written only once its call has
	// returned. If the call raises, both keep their old values; if the script passes the same
	// variable twice, it ends up with the bold font.
	void GetFonts(UObject* self, UObject*& normal, UObject*& bold)
	{
		UObject* n = nullptr;
		UObject* b = nullptr;
		Self(self)->GetFonts(n, b);
		normal = n;
		bold = b;
	}

	void EnableTranslucentText(UObject* self, bool value) { Self(self)->bTextTranslucent() = value; }
	void IsTranslucentTextEnabled(UObject* self, BitfieldBool& result) { result = bool(Self(self)->bTextTranslucent()); }
	void SetTextVSpacing(UObject* self, float spacing) { Self(self)->SetTextVSpacing(spacing); }
	void GetTextVSpacing(UObject* self, float& result) { result = Self(self)->textVSpacing(); }
	void SetHorizontalAlignment(UObject* self, uint8_t align) { Self(self)->SetHAlign(align); }
	void GetHorizontalAlignment(UObject* self, uint8_t& result) { result = Self(self)->HAlign(); }
	void SetVerticalAlignment(UObject* self, uint8_t align) { Self(self)->SetVAlign(align); }
	void GetVerticalAlignment(UObject* self, uint8_t& result) { result = Self(self)->VAlign(); }
	void SetAlignments(UObject* self, uint8_t horizontal, uint8_t vertical) { Self(self)->SetAlignments(horizontal, vertical); }

	// Vertical is written last, so a script that passes one variable for both is left with the
	// vertical alignment.
	void GetAlignments(UObject* self, uint8_t& horizontal, uint8_t& vertical)
	{
		UGC* gc = Self(self);
		horizontal = gc->HAlign();
		vertical = gc->VAlign();
	}

	void EnableWordWrap(UObject* self, bool value) { Self(self)->bWordWrap() = value; }
	void IsWordWrapEnabled(UObject* self, BitfieldBool& result) { result = bool(Self(self)->bWordWrap()); }
	void EnableSpecialText(UObject* self, bool value) { Self(self)->EnableSpecialText(value); }
	void IsSpecialTextEnabled(UObject* self, BitfieldBool& result) { result = Self(self)->IsSpecialTextEnabled(); }
	// The optionals are passed on unresolved, so the context can tell an omitted argument from an
	// explicit 0.
	void SetBaselineData(UObject* self, std::optional<float> baseline, std::optional<float> underline) { Self(self)->SetBaselineData(baseline, underline); }

	// Measures into locals for the same reason as GetFonts: width and height change together,
	// after the measuring has succeeded. The wrap width comes before the two outputs and the text
	// after them, an order the binding takes over from this signature.
	void GetTextExtent(UObject* self, float wrapWidth, float& width, float& height, const std::string& text)
	{
		float w = 0.0f;
		float h = 0.0f;
		Self(self)->GetTextExtent(wrapWidth, w, h, text);
		width = w;
		height = h;
	}

	// The optional argument has no influence on the height, but it must stay in the signature,
	// since the binding counts and converts arguments by it.
	void GetFontHeight(UObject* self, std::optional<bool> /*bold*/, float& result) { result = Self(self)->GetFontHeight(); }
	void DrawText(UObject* self, float x, float y, float width, float height, const std::string& text) { Self(self)->DrawText(x, y, width, height, text); }
	void DrawIcon(UObject* self, float x, float y, UObject* texture) { Self(self)->DrawIcon(x, y, texture); }

	// DrawTexture and DrawPattern alike: the texels from (u, v) on, one per unit.
	void DrawPattern(UObject* self, float x, float y, float width, float height, float u, float v, UObject* texture)
	{
		Self(self)->DrawPattern(x, y, width, height, u, v, texture);
	}

	void DrawBox(UObject* self, float x, float y, float width, float height, float orgX, float orgY, float thickness, UObject* texture)
	{
		Self(self)->DrawBox(x, y, width, height, orgX, orgY, thickness, texture);
	}

	void DrawStretchedTexture(UObject* self, float x, float y, float width, float height, float srcX, float srcY, float srcWidth, float srcHeight, UObject* texture)
	{
		Self(self)->DrawStretchedTexture(x, y, width, height, srcX, srcY, srcWidth, srcHeight, texture);
	}

	void ClearZ(UObject* self) { Self(self)->ClearZ(); }

	// The five the context does not provide: each casts Self and converts
	// its arguments like the others, then reports itself once a run.
	template<NativeText Text, typename... Args>
	void Unprovided(UObject* self, Args... args)
	{
		// Text is a template argument, so each name gives a separate function that can be
		// registered by address. Args are spelled out at the registration, because there is no
		// call there from which they could be deduced.
		UnprovidedNative<UGC, Text, Args...>(self, args...);
	}

	// Needs a function of its own because it has a result: the script receives a defined 0
	// although nothing was pushed.
	void PushGC(UObject* self, int32_t& result)
	{
		Unprovided<"GC.PushGC">(self);
		result = 0;
	}

	using OptBool = std::optional<bool>;
	using OptFloat = std::optional<float>;

	// The element of a fixed object array that the reference points at: the
	// array must lie in the locals or the object of a running frame, so that
	// its start is known. -1 when it does not.
	int64_t ElementIndexInFrames(const ExpressionValue& value, UProperty* property)
	{
		const uint8_t* at = static_cast<const uint8_t*>(value.GetValuePtr());
		const uint64_t stride = property->GetElementStride();
		const uint64_t extent = stride * uint64_t(property->ArrayDimension);
		// Tests one memory block. For example, with stride 8, nine elements and a data offset of
		// 16, an address 40 bytes into the block gives (40 - 16) / 8 = element 3.
		auto indexIn = [&](const void* block, uint64_t size) -> int64_t {
			// The offset is compared with the size first, so that the subtraction after it can't
			// wrap below zero.
			if (!block || property->DataOffset > size || extent > size - property->DataOffset)
				return -1;
			const uint8_t* first = static_cast<const uint8_t*>(block) + property->DataOffset;
			// An address between two element starts is refused as well. The stride is tested for
			// zero before it serves as a divisor.
			if (at < first || at >= first + extent || stride == 0 || uint64_t(at - first) % stride != 0)
				return -1;
			return int64_t(uint64_t(at - first) / stride);
		};
		// Runs from the last frame to the first; testing before decrementing keeps the unsigned
		// counter from wrapping when the stack is empty. In each frame the locals are tried before
		// the object's properties.
		for (size_t i = FrameStack.Count; i-- > 0;)
		{
			Frame* frame = FrameStack.Data[i];
			if (int64_t index = indexIn(frame->Locals, frame->LocalsSize()); index >= 0)
				return index;
			if (frame->Object)
			{
				const PropertyDataBlock& block = frame->Object->PropertyData;
				if (int64_t index = indexIn(block.Data, block.Size); index >= 0)
					return index;
			}
		}
		return -1;
	}

	// Hand-written: the ninth value is the caller's variable itself, the
	// first of nine textures in a row.
	void DrawBorders(UObject* self, ExpressionValue* values)
	{
		UGC* gc = Self(self);
		float numbers[8];
		for (int i = 0; i < 8; i++)
			numbers[i] = values[i].ToFloat();
		const ExpressionValue& borders = values[8];
		if (borders.IsNone())
			RaiseScriptError("Accessed None");
		UProperty* property = borders.GetOwner();
		// A null property fails the dynamic_cast too, so from here on the property can be
		// dereferenced.
		if (!borders.IsReference() || !dynamic_cast<UObjectProperty*>(property) || !borders.GetValuePtr())
			RaiseScriptError("DrawBorders needs a variable of nine textures");
		const int64_t index = ElementIndexInFrames(borders, property);
		// Nine elements must remain from the given one on, or the copying below would read past
		// the array. With a dimension of 12, index 3 is the last that passes (3 + 9 = 12); index 4
		// raises.
		if (index < 0 || index + 9 > property->ArrayDimension)
			RaiseScriptError("DrawBorders needs nine textures in a row from the given one");
		UObject* pieces[9];
		const uint8_t* first = static_cast<const uint8_t*>(borders.GetValuePtr());
		// Steps by the property's own stride, the same one the index was worked out with. Null
		// elements are copied as they are, so the context has to cope with missing pieces.
		for (int i = 0; i < 9; i++)
			pieces[i] = *reinterpret_cast<UObject* const*>(first + size_t(i) * property->GetElementStride());
		// Left empty when the script omits the argument, which the context can tell apart from an
		// explicit false.
		std::optional<bool> flag1;
		std::optional<bool> flag2;
		if (!values[9].IsNone())
			flag1 = values[9].ToBool();
		if (!values[10].IsNone())
			flag2 = values[10].ToBool();
		gc->DrawBorders(numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5], numbers[6], numbers[7], pieces, flag1, flag2);
	}
}

// The digit in a macro's name counts the parameters after self, outputs and result included:
// GetTextExtent has one input width, two outputs and the text, hence 4. The last argument is the
// native number, and each number occurs once in this list.
void RegisterGCNatives()
{
	const char* const G = "GC";
	RegisterVMNativeFunc_0(G, "ClearZ", &ClearZ, 1295);
	RegisterVMNativeFunc_1(G, "CopyGC", &Unprovided<"GC.CopyGC", UObject*>, 1270);
	RegisterVMNativeFunc_7(G, "DrawActor", &Unprovided<"GC.DrawActor", UObject*, OptBool, OptBool, OptBool, OptFloat, OptFloat, std::optional<UObject*>>, 1288);
	// Registered through a body thunk, as the function takes the value array itself instead of
	// converted arguments.
	NativeBinding::Register(G, "DrawBorders", NativeFunc(&DrawBorders), NativeBinding::MakeBodyThunk(&DrawBorders), 1289);
	RegisterVMNativeFunc_8(G, "DrawBox", &DrawBox, 1286);
	RegisterVMNativeFunc_3(G, "DrawIcon", &DrawIcon, 1283);
	RegisterVMNativeFunc_7(G, "DrawPattern", &DrawPattern, 1285);
	RegisterVMNativeFunc_9(G, "DrawStretchedTexture", &DrawStretchedTexture, 1287);
	RegisterVMNativeFunc_5(G, "DrawText", &DrawText, 1282);
	// Shares its function with DrawPattern under a number of its own, so a change to that function
	// affects both script calls.
	RegisterVMNativeFunc_7(G, "DrawTexture", &DrawPattern, 1284);
	RegisterBoolNative(G, "EnableDrawing", &EnableDrawing, 1214);
	RegisterBoolNative(G, "EnableMasking", &EnableMasking, 1216);
	RegisterBoolNative(G, "EnableModulation", &EnableModulation, 1220);
	RegisterBoolNative(G, "EnableSmoothing", &EnableSmoothing, 1210);
	RegisterBoolNative(G, "EnableSpecialText", &EnableSpecialText, 1260);
	RegisterBoolNative(G, "EnableTranslucency", &EnableTranslucency, 1218);
	RegisterBoolNative(G, "EnableTranslucentText", &EnableTranslucentText, 1247);
	RegisterBoolNative(G, "EnableWordWrap", &EnableWordWrap, 1258);
	RegisterVMNativeFunc_2(G, "GetAlignments", &GetAlignments, 1257);
	RegisterVMNativeFunc_2(G, "GetFontHeight", &GetFontHeight, 1281);
	RegisterVMNativeFunc_2(G, "GetFonts", &GetFonts, 1246);
	RegisterVMNativeFunc_1(G, "GetHorizontalAlignment", &GetHorizontalAlignment, 1253);
	RegisterVMNativeFunc_1(G, "GetStyle", &GetStyle, 1213);
	RegisterVMNativeFunc_1(G, "GetTextColor", &GetTextColor, 1241);
	RegisterVMNativeFunc_4(G, "GetTextExtent", &GetTextExtent, 1280);
	RegisterVMNativeFunc_1(G, "GetTextVSpacing", &GetTextVSpacing, 1251);
	RegisterVMNativeFunc_1(G, "GetTileColor", &GetTileColor, 1231);
	RegisterVMNativeFunc_1(G, "GetVerticalAlignment", &GetVerticalAlignment, 1255);
	RegisterVMNativeFunc_4(G, "Intersect", &Unprovided<"GC.Intersect", float, float, float, float>, 1200);
	RegisterVMNativeFunc_1(G, "IsDrawingEnabled", &IsDrawingEnabled, 1215);
	RegisterVMNativeFunc_1(G, "IsMaskingEnabled", &IsMaskingEnabled, 1217);
	RegisterVMNativeFunc_1(G, "IsModulationEnabled", &IsModulationEnabled, 1221);
	RegisterVMNativeFunc_1(G, "IsSmoothingEnabled", &IsSmoothingEnabled, 1211);
	RegisterVMNativeFunc_1(G, "IsSpecialTextEnabled", &IsSpecialTextEnabled, 1261);
	RegisterVMNativeFunc_1(G, "IsTranslucencyEnabled", &IsTranslucencyEnabled, 1219);
	RegisterVMNativeFunc_1(G, "IsTranslucentTextEnabled", &IsTranslucentTextEnabled, 1248);
	RegisterVMNativeFunc_1(G, "IsWordWrapEnabled", &IsWordWrapEnabled, 1259);
	RegisterVMNativeFunc_1(G, "PopGC", &Unprovided<"GC.PopGC", std::optional<int32_t>>, 1272);
	RegisterVMNativeFunc_1(G, "PushGC", &PushGC, 1271);
	RegisterVMNativeFunc_2(G, "SetAlignments", &SetAlignments, 1256);
	RegisterVMNativeFunc_2(G, "SetBaselineData", &SetBaselineData, 1262);
	RegisterVMNativeFunc_1(G, "SetBoldFont", &SetBoldFont, 1244);
	RegisterVMNativeFunc_1(G, "SetFont", &SetFont, 1242);
	RegisterVMNativeFunc_2(G, "SetFonts", &SetFonts, 1245);
	RegisterVMNativeFunc_1(G, "SetHorizontalAlignment", &SetHorizontalAlignment, 1252);
	RegisterVMNativeFunc_1(G, "SetNormalFont", &SetNormalFont, 1243);
	RegisterVMNativeFunc_1(G, "SetStyle", &SetStyle, 1212);
	RegisterVMNativeFunc_1(G, "SetTextColor", &SetTextColor, 1240);
	RegisterVMNativeFunc_1(G, "SetTextVSpacing", &SetTextVSpacing, 1250);
	RegisterVMNativeFunc_1(G, "SetTileColor", &SetTileColor, 1230);
	RegisterVMNativeFunc_1(G, "SetVerticalAlignment", &SetVerticalAlignment, 1254);
}
