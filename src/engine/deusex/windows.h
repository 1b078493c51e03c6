#pragma once

#include "core/array.h"
#include "core/color.h"
#include "core/rotator.h"
#include "core/vec.h"
#include "deusex/extension.h"
#include "deusex/propertyoffsets_deusex.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class UFont;
class UGC;
class UTexture;
class URootWindow;
class UModalWindow;
class UTabGroupWindow;

// The extension window system's window classes and the engine-side state they
// keep beside their script properties.

// A timer of a window: the function it calls, its interval, whether it loops,
// its client data and the time left.
struct WindowTimer
{
	NameString Function;
	float Interval = 0.0f;
	bool Loop = false;
	int32_t ClientData = 0;
	float TimeLeft = 0.0f;
};

class UWindow : public UExtensionObject
{
	QE_NATIVE_CLASS(UWindow)
public:
	using UExtensionObject::UExtensionObject;

	// The tree. NewChild makes a window of the class in the Transient package
	// as the new top child (None makes nothing and returns None), raises
	// InitWindow on it, ChildAdded on this window and DescendantAdded on each
	// window above this one.
	UWindow* NewChild(UClass* windowClass, bool show = true);
	// Clears the root's references into this subtree and the modal windows'
	// preferred focus in it (no events), unlinks the window, raises
	// ChildRemoved on the parent, DescendantRemoved on the parent and each
	// window above it, then DestroyWindow on the window. Its children stay
	// linked under it.
	void Destroy();
	void DestroyAllChildren();
	// Moves the window to the top or the bottom of its parent's children.
	void Raise();
	void Lower();
	// Unlinks the window from its parent and siblings; raises nothing.
	void DetachFromParent();

	// Queries; None when there is nothing to return.
	UWindow* GetParent() { return UObject::TryCast<UWindow>(parentOwner()); }
	// The top window of the tree when it is a root window.
	URootWindow* GetRootWindow();
	UModalWindow* GetModalWindow();
	UTabGroupWindow* GetTabGroupWindow();
	UObject* GetPlayerPawn();
	UWindow* GetTopChild(bool visibleOnly = true);
	UWindow* GetBottomChild(bool visibleOnly = true);
	UWindow* GetHigherSibling(bool visibleOnly = true);
	UWindow* GetLowerSibling(bool visibleOnly = true);

	// Visibility and sensitivity.
	void Show(bool show = true);
	void Hide() { Show(false); }
	bool IsVisible(bool recurse = false);
	void SetSensitivity(bool sensitive);
	void EnableWindow(bool enable = true) { SetSensitivity(enable); }
	void DisableWindow() { SetSensitivity(false); }
	bool IsSensitive(bool recurse = false);

	// Layout, in window units. ApplyAlignment lays out this window and its
	// visible subtree: sizes, alignment offsets (AlignOffsetX/Y),
	// ConfigurationChanged where a size changed and WindowReady on a
	// window's first pass.
	void ApplyAlignment();
	// An explicit configuration from the parent: hard-coded sizes win, full
	// alignment takes the parent's size, centring turns to left and top.
	void ConfigureChild(float x, float y, float width, float height);
	// The setters store and mark the window for reconfiguration; the next
	// pass applies them.
	void SetConfiguration(float x, float y, float width, float height);
	void SetPos(float x, float y);
	void SetSize(float width, float height);
	void SetWidth(float width);
	void SetHeight(float height);
	void ResetSize();
	void ResetWidth();
	void ResetHeight();
	void ResizeChild();
	// An absent right or bottom margin takes the given left or top one.
	void SetWindowAlignments(uint8_t hAlign, uint8_t vAlign, std::optional<float> hMargin0 = {}, std::optional<float> vMargin0 = {},
		std::optional<float> hMargin1 = {}, std::optional<float> vMargin1 = {});
	// The preferred size: the background's size, then the script's answer,
	// hard-coded sizes winning.
	void QueryPreferredSize(float& width, float& height);
	float QueryPreferredWidth(float height);
	float QueryPreferredHeight(float width);
	// Marks and asks each window above, nearest first, until one answers true.
	void AskParentForReconfigure();
	// Absent values are the window's own position and size.
	void AskParentToShowArea(std::optional<float> x = {}, std::optional<float> y = {}, std::optional<float> width = {}, std::optional<float> height = {});

	// Focus. Without a root the queries answer None or false and nothing moves.
	UWindow* GetFocusWindow();
	bool IsFocusWindow();
	// The root's focus change; false without a root.
	bool SetFocusWindow(UWindow* newFocus);
	// Focuses the first selectable, sensitive window of the subtree, depth
	// first, the window itself before its children.
	bool FocusFirstSelectable();
	// Direction 2 walks the focus window's lower siblings, 3 its higher ones;
	// without a focus window the root picks one. The focus window afterwards.
	UWindow* MoveFocus(uint8_t direction);
	UWindow* MoveFocusUp() { return MoveFocus(2); }
	UWindow* MoveFocusDown() { return MoveFocus(3); }
	// Lets the root pick a focus window when there is none; moves nothing else.
	UWindow* MoveFocusLeft();
	void SetbIsSelectable(bool selectable) { bIsSelectable() = selectable; }
	// The character after the first "|&" becomes the accelerator key; a new
	// key marks the nearest modal window's accelerators dirty.
	void SetAcceleratorText(const std::string& text);

	// Coordinates, relative to a window's top-left corner in window units.
	// The point relative to this window's top window, or to this window.
	vec2 ToTopWindow(vec2 point);
	vec2 FromTopWindow(vec2 point);
	// The deepest visible window of the whole tree under the point (given in
	// this window's coordinates), topmost first, with the point relative to
	// it; the top window when no child holds it.
	UWindow* FindWindow(float x, float y, float& relX, float& relY);
	bool IsPointInWindow(float x, float y) { return x >= 0.0f && x < Width() && y >= 0.0f && y < Height(); }
	// The root's pointer in this window's coordinates; 0, 0 without a root.
	void GetCursorPos(float& x, float& y);
	// Moves the root's pointer to the point given in this window's
	// coordinates; nothing without a root.
	void SetCursorPos(float x, float y);
	// A world location projected by the scene the renderer drew last onto
	// the root's 4:3 area, in this window's coordinates; true when the point
	// lies in the window. Behind or too close to the eye, without a root or
	// without a viewport: false, the outputs unwritten.
	bool ConvertVectorToCoordinates(const vec3& location, float& relX, float& relY);
	// Stores the cursor this window supplies and each part given; the base
	// window's cursor queries answer without them.
	void SetDefaultCursor(UObject* cursor, std::optional<UObject*> shadow = {}, std::optional<float> hotX = {}, std::optional<float> hotY = {},
		std::optional<Color> color = {});
	// Mouse input goes to this window until the grab is released (by any
	// window); nothing without a root.
	void GrabMouse();
	void UngrabMouse();

	// Services. The actor references that windows show, kept by the player
	// (the root's parentPawn); nothing without one.
	void AddActorRef(UObject* actor);
	void RemoveActorRef(UObject* actor);
	bool IsActorValid(UObject* actor);
	// Plays the sound for the player at its location (x and y replaced when
	// given) in sound slot 1, radius (SoundRadius + 1) * 25.
	void PlaySound(UObject* sound, float volume = 1.0f, float pitch = 1.0f, std::optional<float> posX = {}, std::optional<float> posY = {});
	// The game window's key state; false without one.
	bool IsKeyDown(uint8_t key);
	// The Engine's graphics context; None without one.
	UObject* GetGC();
	static std::string CarriageReturn() { return "\r\n"; }
	static std::string ConvertScriptString(const std::string& text) { return text; }
	// Not implemented: each reports so once.
	float GetTickOffset();
	void SetChildVisibility();

	// Drawing properties and text switches; fonts are cast to Font, sounds
	// to Sound (None stays None, another class raises). SetBackground also
	// turns on the native background drawing, with None too.
	void SetBackground(UObject* texture);
	void SetBackgroundStyle(uint8_t style) { backgroundStyle() = style; }
	void SetbSmoothBackground(bool smooth) { bSmoothBackground() = smooth; }
	void SetbStretchBackground(bool stretch) { bStretchBackground() = stretch; }
	void SetSoundVolume(float volume) { SoundVolume() = volume; }
	void SetTextColor(const Color& color) { TextColor() = color; }
	void SetTileColor(const Color& color) { tileColor() = color; }
	void SetFont(UObject* font);
	void SetFonts(UObject* normal, UObject* bold);
	void SetNormalFont(UObject* font);
	void SetBoldFont(UObject* font);
	void EnableSpecialText(bool enable = true) { bSpecialText() = enable; }
	void EnableTranslucentText(bool enable = true) { bTextTranslucent() = enable; }
	// Each value only when given.
	void SetBaselineData(std::optional<float> baseline = {}, std::optional<float> underline = {});
	void SetFocusSounds(std::optional<UObject*> focus = {}, std::optional<UObject*> unfocus = {});
	void SetVisibilitySounds(std::optional<UObject*> visible = {}, std::optional<UObject*> invisible = {});
	void SetClientObject(UObject* object) { clientObject() = object; }
	UObject* GetClientObject() { return clientObject(); }
	// StyleChanged on every window of the tree, from the top, each window
	// before its children.
	void ChangeStyle();

	// Timers: a function called by name with the client data when the time
	// runs out; a looping one comes back by its interval. Without a function
	// name nothing is added and the id is -1; ids start at 0 and are never
	// reused. Removing an unknown id does nothing.
	int32_t AddTimer(float timeout, bool loop = false, int32_t clientData = 0, std::optional<NameString> function = {});
	void RemoveTimer(int32_t id) { Timers.erase(id); }
	// Counts the timers down by the seconds and fires those run out, in id
	// order.
	void TickTimers(float seconds);
	// The timers, then Tick on each child, visible or not (Tick runs it
	// after the script's Tick).
	void TickTree(float seconds);

	// The base drawing: the background when SetBackground turned it on,
	// tiled or stretched over the window in its style and colour.
	void DrawBackground(UGC* gc);
	// The window's outline in opaque white, one device line a side.
	void DrawOutline(UGC* gc);

	// The script events, in slot order: each raises the event of its name on
	// the window (out floats as references to the caller's variables) and
	// answers the script's bool where it has a result (false when the script
	// does not answer).
	virtual void InitWindow();
	virtual void DestroyWindow();
	virtual void WindowReady();
	virtual void ParentRequestedPreferredSize(bool widthGiven, float* width, bool heightGiven, float* height);
	virtual void ParentRequestedGranularity(float* horizontal, float* vertical);
	virtual void ChildRequestedVisibilityChange(UWindow* child, bool visible);
	virtual bool ChildRequestedReconfiguration(UWindow* child);
	virtual void ChildRequestedShowArea(UWindow* child, float x, float y, float width, float height);
	virtual void ConfigurationChanged();
	virtual void VisibilityChanged(bool visible);
	virtual void SensitivityChanged(bool sensitive);
	virtual void MouseMoved(float x, float y);
	virtual bool RawMouseButtonPressed(float x, float y, uint8_t key, uint8_t state);
	virtual bool RawKeyPressed(uint8_t key, uint8_t state, bool repeat);
	virtual bool MouseButtonPressed(float x, float y, uint8_t key, int32_t count);
	virtual bool MouseButtonReleased(float x, float y, uint8_t key, int32_t count);
	virtual bool KeyPressed(const std::string& text);
	virtual bool AcceleratorKeyPressed(const std::string& key);
	virtual bool VirtualKeyPressed(uint8_t key, bool repeat);
	virtual void MouseEnteredWindow();
	virtual void MouseLeftWindow();
	virtual void FocusEnteredWindow();
	virtual void FocusLeftWindow();
	virtual void FocusEnteredDescendant(UWindow* window);
	virtual void FocusLeftDescendant(UWindow* window);
	virtual bool ButtonActivated(UWindow* button);
	virtual bool ToggleChanged(UWindow* button, bool state);
	virtual bool BoxOptionSelected(UWindow* box, int32_t option);
	virtual bool ScalePositionChanged(UWindow* scale, int32_t position, float value, bool final);
	virtual bool ScaleRangeChanged(UWindow* scale, int32_t from, int32_t to, float fromValue, float toValue, bool final);
	virtual bool ScaleNotify(UWindow* scale, int32_t a, int32_t b, int32_t c);
	virtual bool ClipAttributesChanged(UWindow* clip, int32_t a, int32_t b, int32_t c, int32_t d);
	virtual bool ListRowActivated(UWindow* list, int32_t row);
	virtual bool ListSelectionChanged(UWindow* list, int32_t count, int32_t focusRow);
	virtual bool TextChanged(UWindow* edit, bool modified);
	virtual bool EditActivated(UWindow* edit, bool modified);
	// Draws the background (DrawBackground), then raises DrawWindow.
	virtual void DrawWindow(UObject* gc);
	virtual void PostDrawWindow(UObject* gc);
	virtual void ChildAdded(UWindow* child);
	virtual void ChildRemoved(UWindow* child);
	virtual void DescendantAdded(UWindow* descendant);
	virtual void DescendantRemoved(UWindow* descendant);
	// Raises Tick when bTickEnabled is set, then runs TickTree.
	virtual void Tick(float seconds);
	// The cursor this window supplies: none, opaque white, no shadow, hot
	// spot 0, 0.
	virtual UObject* GetCursor() { return nullptr; }
	virtual Color GetCursorColor() { return Color(255, 255, 255, 255); }
	virtual UObject* GetCursorShadow() { return nullptr; }
	virtual float GetCursorHotX() { return 0.0f; }
	virtual float GetCursorHotY() { return 0.0f; }

	// Script properties.
	UObject*& parentOwner() { return PropertyRef<UObject*>(this, PropOffsets_Window.parentOwner); }
	UObject*& firstChild() { return PropertyRef<UObject*>(this, PropOffsets_Window.firstChild); }
	UObject*& lastChild() { return PropertyRef<UObject*>(this, PropOffsets_Window.lastChild); }
	UObject*& nextSibling() { return PropertyRef<UObject*>(this, PropOffsets_Window.nextSibling); }
	UObject*& prevSibling() { return PropertyRef<UObject*>(this, PropOffsets_Window.prevSibling); }
	BitfieldBool bIsVisible() { return PropertyBool(this, PropOffsets_Window.bIsVisible); }
	BitfieldBool bIsSensitive() { return PropertyBool(this, PropOffsets_Window.bIsSensitive); }
	BitfieldBool bIsSelectable() { return PropertyBool(this, PropOffsets_Window.bIsSelectable); }
	BitfieldBool bTickEnabled() { return PropertyBool(this, PropOffsets_Window.bTickEnabled); }
	Color& TextColor() { return PropertyRef<Color>(this, PropOffsets_Window.TextColor); }
	Color& tileColor() { return PropertyRef<Color>(this, PropOffsets_Window.tileColor); }
	Color& defaultCursorColor() { return PropertyRef<Color>(this, PropOffsets_Window.defaultCursorColor); }
	uint8_t& backgroundStyle() { return PropertyRef<uint8_t>(this, PropOffsets_Window.backgroundStyle); }
	int32_t& acceleratorKey() { return PropertyRef<int32_t>(this, PropOffsets_Window.acceleratorKey); }
	UObject*& focusSound() { return PropertyRef<UObject*>(this, PropOffsets_Window.focusSound); }
	UObject*& unfocusSound() { return PropertyRef<UObject*>(this, PropOffsets_Window.unfocusSound); }
	UObject*& Background() { return PropertyRef<UObject*>(this, PropOffsets_Window.Background); }
	UObject*& defaultCursor() { return PropertyRef<UObject*>(this, PropOffsets_Window.defaultCursor); }
	UObject*& defaultCursorShadow() { return PropertyRef<UObject*>(this, PropOffsets_Window.defaultCursorShadow); }
	float& defaultHotX() { return PropertyRef<float>(this, PropOffsets_Window.defaultHotX); }
	float& defaultHotY() { return PropertyRef<float>(this, PropOffsets_Window.defaultHotY); }
	float& X() { return PropertyRef<float>(this, PropOffsets_Window.X); }
	float& Y() { return PropertyRef<float>(this, PropOffsets_Window.Y); }
	float& Width() { return PropertyRef<float>(this, PropOffsets_Window.Width); }
	float& Height() { return PropertyRef<float>(this, PropOffsets_Window.Height); }
	uint8_t& winHAlign() { return PropertyRef<uint8_t>(this, PropOffsets_Window.winHAlign); }
	uint8_t& winVAlign() { return PropertyRef<uint8_t>(this, PropOffsets_Window.winVAlign); }
	float& hMargin0() { return PropertyRef<float>(this, PropOffsets_Window.hMargin0); }
	float& hMargin1() { return PropertyRef<float>(this, PropOffsets_Window.hMargin1); }
	float& vMargin0() { return PropertyRef<float>(this, PropOffsets_Window.vMargin0); }
	float& vMargin1() { return PropertyRef<float>(this, PropOffsets_Window.vMargin1); }
	float& hardcodedWidth() { return PropertyRef<float>(this, PropOffsets_Window.hardcodedWidth); }
	float& hardcodedHeight() { return PropertyRef<float>(this, PropOffsets_Window.hardcodedHeight); }
	float& lastQueryWidth() { return PropertyRef<float>(this, PropOffsets_Window.lastQueryWidth); }
	float& lastQueryHeight() { return PropertyRef<float>(this, PropOffsets_Window.lastQueryHeight); }
	BitfieldBool bConfigured() { return PropertyBool(this, PropOffsets_Window.bConfigured); }
	BitfieldBool bDrawRawBackground() { return PropertyBool(this, PropOffsets_Window.bDrawRawBackground); }
	BitfieldBool bSmoothBackground() { return PropertyBool(this, PropOffsets_Window.bSmoothBackground); }
	BitfieldBool bStretchBackground() { return PropertyBool(this, PropOffsets_Window.bStretchBackground); }
	BitfieldBool bSpecialText() { return PropertyBool(this, PropOffsets_Window.bSpecialText); }
	BitfieldBool bTextTranslucent() { return PropertyBool(this, PropOffsets_Window.bTextTranslucent); }
	UObject*& normalFont() { return PropertyRef<UObject*>(this, PropOffsets_Window.normalFont); }
	UObject*& boldFont() { return PropertyRef<UObject*>(this, PropOffsets_Window.boldFont); }
	float& textVSpacing() { return PropertyRef<float>(this, PropOffsets_Window.textVSpacing); }
	float& SoundVolume() { return PropertyRef<float>(this, PropOffsets_Window.SoundVolume); }
	UObject*& clientObject() { return PropertyRef<UObject*>(this, PropOffsets_Window.clientObject); }
	UObject*& visibleSound() { return PropertyRef<UObject*>(this, PropOffsets_Window.visibleSound); }
	UObject*& invisibleSound() { return PropertyRef<UObject*>(this, PropOffsets_Window.invisibleSound); }
	BitfieldBool bNeedsReconfigure() { return PropertyBool(this, PropOffsets_Window.bNeedsReconfigure); }

	// The first alignment pass clears it and raises WindowReady once.
	bool WindowReadyPending = true;
	// Set while the script has fixed the width or height.
	bool WidthHardcoded = false;
	bool HeightHardcoded = false;
	// The offset written by the alignment pass.
	float AlignOffsetX = 0.0f;
	float AlignOffsetY = 0.0f;
	std::map<int32_t, WindowTimer> Timers;
	// The id of the next timer added (the first gets 0).
	int32_t NextTimerId = 0;
	// The text baseline data that SetBaselineData stores and the drawing
	// pass hands to the graphics context.
	float baselineOffset = 0.0f;
	float underlineHeight = 0.0f;
};

// A window showing the 3D scene from an actor or a location inside its
// rectangle.
class UViewportWindow : public UWindow
{
	QE_NATIVE_CLASS(UViewportWindow)
public:
	using UWindow::UWindow;

	UObject*& originActor() { return PropertyRef<UObject*>(this, PropOffsets_ViewportWindow.originActor); }
	UObject*& watchActor() { return PropertyRef<UObject*>(this, PropOffsets_ViewportWindow.watchActor); }
	vec3& Location() { return PropertyRef<vec3>(this, PropOffsets_ViewportWindow.Location); }
	Rotator& Rotation() { return PropertyRef<Rotator>(this, PropOffsets_ViewportWindow.Rotation); }
	vec3& relLocation() { return PropertyRef<vec3>(this, PropOffsets_ViewportWindow.relLocation); }
	Rotator& relRotation() { return PropertyRef<Rotator>(this, PropOffsets_ViewportWindow.relRotation); }
	float& FOV() { return PropertyRef<float>(this, PropOffsets_ViewportWindow.FOV); }
	UObject*& DefaultTexture() { return PropertyRef<UObject*>(this, PropOffsets_ViewportWindow.DefaultTexture); }
	Color& DefaultColor() { return PropertyRef<Color>(this, PropOffsets_ViewportWindow.DefaultColor); }
	BitfieldBool bEnableViewport() { return PropertyBool(this, PropOffsets_ViewportWindow.bEnableViewport); }
	BitfieldBool bClearZ() { return PropertyBool(this, PropOffsets_ViewportWindow.bClearZ); }
	BitfieldBool bShowActor() { return PropertyBool(this, PropOffsets_ViewportWindow.bShowActor); }
	BitfieldBool bShowWeapons() { return PropertyBool(this, PropOffsets_ViewportWindow.bShowWeapons); }
	BitfieldBool bUseEyeHeight() { return PropertyBool(this, PropOffsets_ViewportWindow.bUseEyeHeight); }
	BitfieldBool bWatchEyeHeight() { return PropertyBool(this, PropOffsets_ViewportWindow.bWatchEyeHeight); }

	// Sets the switch that clears the depth buffer before each scene, then
	// the base's.
	void InitWindow() override;
	// While enabled, the renderer draws the scene into the window's
	// rectangle first; then the base drawing.
	void DrawWindow(UObject* gc) override;

	// Each value only when given; actors and textures are cast, None stays
	// None. An absent switch counts as true.
	void SetViewportActor(std::optional<UObject*> actor, std::optional<bool> eyeHeight, std::optional<bool> enable);
	void SetViewportLocation(const vec3& location, std::optional<bool> enable);
	void SetWatchActor(std::optional<UObject*> actor, std::optional<bool> eyeHeight);
	void SetRotation(std::optional<Rotator> rotation);
	void EnableViewport(std::optional<bool> enable) { bEnableViewport() = enable.value_or(true); }
	void SetFOVAngle(std::optional<float> fov);
	void ShowViewportActor(std::optional<bool> show) { bShowActor() = show.value_or(true); }
	void ShowWeapons(std::optional<bool> show) { bShowWeapons() = show.value_or(true); }
	void SetRelativeLocation(std::optional<vec3> location);
	void SetRelativeRotation(std::optional<Rotator> rotation);
	void SetDefaultTexture(std::optional<UObject*> texture, std::optional<Color> color);
	void ClearZBuffer(std::optional<bool> clear) { bClearZ() = clear.value_or(true); }
};

// A window showing one text inside its margins, asking its parent for a
// size that fits the text. Lengths and positions count bytes.
class UTextWindow : public UWindow
{
	QE_NATIVE_CLASS(UTextWindow)
public:
	using UWindow::UWindow;

	std::string& Text() { return PropertyRef<std::string>(this, PropOffsets_TextWindow.Text); }
	uint8_t& HAlign() { return PropertyRef<uint8_t>(this, PropOffsets_TextWindow.HAlign); }
	uint8_t& VAlign() { return PropertyRef<uint8_t>(this, PropOffsets_TextWindow.VAlign); }
	float& hMargin() { return PropertyRef<float>(this, PropOffsets_TextWindow.hMargin); }
	float& vMargin() { return PropertyRef<float>(this, PropOffsets_TextWindow.vMargin); }
	float& MinWidth() { return PropertyRef<float>(this, PropOffsets_TextWindow.MinWidth); }
	int32_t& minLines() { return PropertyRef<int32_t>(this, PropOffsets_TextWindow.minLines); }
	int32_t& MaxLines() { return PropertyRef<int32_t>(this, PropOffsets_TextWindow.MaxLines); }
	BitfieldBool bWordWrap() { return PropertyBool(this, PropOffsets_TextWindow.bWordWrap); }
	BitfieldBool bTextIsAccelerator() { return PropertyBool(this, PropOffsets_TextWindow.bTextIsAccelerator); }

	// Both fonts become the Engine canvas's SmallFont, then the script hears
	// InitWindow.
	void InitWindow() override;
	// The text (a space when empty) measured in the window's fonts by the
	// Engine's graphics context, held between minLines and MaxLines lines
	// of the normal font's "X", at least MinWidth wide, plus the margins.
	void ParentRequestedPreferredSize(bool widthGiven, float* width, bool heightGiven, float* height) override;
	// The text inside the margins in the window's alignments, then the base
	// drawing and the script's.
	void DrawWindow(UObject* gc) override;
	// Called when SetText or AppendText changed the text; nothing here.
	virtual void TextAssigned() {}
	// The height held between minLines and MaxLines lines of the normal
	// font's "X" (reckoned in 64 bits); as it is without a font, without a
	// positive maximum or with the minimum above it.
	float HeldToLineLimits(float height);
	// The text measured by the Engine's graphics context in the window's
	// fonts at the wrap width of the preferred size, held to the line limits
	// and at least MinWidth wide.
	void MeasureText(const std::string& text, bool widthGiven, float givenWidth, float& width, float& height);

	// SetText of the same text does nothing; AppendText of "" only appends.
	// A change calls TextAssigned, then asks the parent to lay out again.
	void SetText(const std::string& text);
	void AppendText(const std::string& text);
	std::string GetText() { return Text(); }
	int32_t GetTextLength() { return static_cast<int32_t>(Text().size()); }
	// From max(start, 0) up to start + count, the rest of the text when
	// that end lies before the beginning; returns part's length. A start
	// past the end raises "invalid string position".
	int32_t GetTextPart(int32_t start, int32_t count, std::string& part);
	// Each setter stores what differs and then asks for a new layout.
	void SetWordWrap(bool wrap);
	void SetTextAlignments(uint8_t horizontal, uint8_t vertical);
	void SetTextMargins(float horizontal, float vertical);
	void SetLines(int32_t minimum, int32_t maximum);
	void SetMinLines(int32_t minimum);
	void SetMaxLines(int32_t maximum);
	void ResetLines();
	void SetMinWidth(float width);
	void ResetMinWidth();
	// The key after the text's "|&" becomes the accelerator (absent: true);
	// false clears it.
	void EnableTextAsAccelerator(std::optional<bool> enable);
};

// The colours and texture of one button state.
struct ButtonStateLook
{
	Color Tint{ 255, 255, 255, 255 };
	UTexture* Texture = nullptr;
	Color TextColor{ 255, 255, 255, 255 };
};

// A text window the player presses with the mouse: pressed while the button
// is held over it, activated when released over it.
class UButtonWindow : public UTextWindow
{
	QE_NATIVE_CLASS(UButtonWindow)
public:
	using UTextWindow::UTextWindow;

	BitfieldBool bButtonPressed() { return PropertyBool(this, PropOffsets_ButtonWindow.bButtonPressed); }
	BitfieldBool bMousePressed() { return PropertyBool(this, PropOffsets_ButtonWindow.bMousePressed); }
	BitfieldBool bAutoRepeat() { return PropertyBool(this, PropOffsets_ButtonWindow.bAutoRepeat); }
	BitfieldBool bEnableRightMouseClick() { return PropertyBool(this, PropOffsets_ButtonWindow.bEnableRightMouseClick); }
	float& initialDelay() { return PropertyRef<float>(this, PropOffsets_ButtonWindow.initialDelay); }
	float& repeatRate() { return PropertyRef<float>(this, PropOffsets_ButtonWindow.repeatRate); }
	float& repeatTime() { return PropertyRef<float>(this, PropOffsets_ButtonWindow.repeatTime); }
	float& activateDelay() { return PropertyRef<float>(this, PropOffsets_ButtonWindow.activateDelay); }
	UObject*& pressSound() { return PropertyRef<UObject*>(this, PropOffsets_ButtonWindow.pressSound); }
	UObject*& clickSound() { return PropertyRef<UObject*>(this, PropOffsets_ButtonWindow.clickSound); }

	// Selectable, then the text window's.
	void InitWindow() override;
	// While pressed, whether the pointer is inside decides the pressed look.
	void MouseMoved(float x, float y) override;
	// Takes the focus; unless the script takes the press, the button is
	// pressed and grabs the mouse.
	bool MouseButtonPressed(float x, float y, uint8_t key, int32_t count) override;
	// Ends a press, activating the button when released inside.
	bool MouseButtonReleased(float x, float y, uint8_t key, int32_t count) override;
	void MouseEnteredWindow() override;
	// The state record's texture (record 1's when it has none) in its
	// colour, the text in its text colour, then the base drawing.
	void DrawWindow(UObject* gc) override;

	// The record (0 to 5) the button draws with now.
	int StateLookIndex();
	// ButtonActivated(this) on the button, then up its owners until one
	// answers true. The key goes nowhere.
	void ActivateButton(uint8_t key);
	void PressButton(std::optional<uint8_t> key) { ActivateButton(key.value_or(1)); }
	void SetActivateDelay(std::optional<float> delay);
	// Each given value goes to its record, in record order.
	void SetButtonTextures(const std::optional<UObject*> (&textures)[6]);
	void SetButtonColors(const std::optional<Color> (&colors)[6]);
	void SetTextColors(const std::optional<Color> (&colors)[6]);
	void EnableAutoRepeat(std::optional<bool> enable, std::optional<float> delay, std::optional<float> rate);
	void EnableRightMouseClick(std::optional<bool> enable) { bEnableRightMouseClick() = enable.value_or(true); }
	// Each given one must be a sound; the press sound is stored first.
	void SetButtonSounds(std::optional<UObject*> press, std::optional<UObject*> click);

	// Filled by SetButtonColors, SetTextColors and SetButtonTextures in
	// argument order.
	ButtonStateLook StateLooks[6];
};

// A button with an on or off state that only its operations change.
class UToggleWindow : public UButtonWindow
{
	QE_NATIVE_CLASS(UToggleWindow)
public:
	using UButtonWindow::UButtonWindow;

	UObject*& enableSound() { return PropertyRef<UObject*>(this, PropOffsets_ToggleWindow.enableSound); }
	UObject*& disableSound() { return PropertyRef<UObject*>(this, PropOffsets_ToggleWindow.disableSound); }

	bool GetToggle() const { return ToggleState; }
	// A new state is stored and announced: ToggleChanged(this, state) on
	// the toggle, then up its owners until one answers true. The same state
	// changes nothing.
	void SetToggle(bool state);
	void ChangeToggle() { SetToggle(!ToggleState); }
	// Each given one must be a sound; the engine does not play them.
	void SetToggleSounds(std::optional<UObject*> enable, std::optional<UObject*> disable);

	bool ToggleState = false;

protected:
	// ToggleChanged(this, state) up from the toggle until one answers true.
	void AnnounceToggle(bool state);
};

// A toggle drawing a box beside its text, flipped by a click.
class UCheckboxWindow : public UToggleWindow
{
	QE_NATIVE_CLASS(UCheckboxWindow)
public:
	using UToggleWindow::UToggleWindow;

	UObject*& toggleOn() { return PropertyRef<UObject*>(this, PropOffsets_CheckboxWindow.toggleOn); }
	UObject*& toggleOff() { return PropertyRef<UObject*>(this, PropOffsets_CheckboxWindow.toggleOff); }
	BitfieldBool bRightSide() { return PropertyBool(this, PropOffsets_CheckboxWindow.bRightSide); }
	float& checkboxSpacing() { return PropertyRef<float>(this, PropOffsets_CheckboxWindow.checkboxSpacing); }
	uint8_t& checkboxStyle() { return PropertyRef<uint8_t>(this, PropOffsets_CheckboxWindow.checkboxStyle); }
	Color& checkboxColor() { return PropertyRef<Color>(this, PropOffsets_CheckboxWindow.checkboxColor); }
	float& textureWidth() { return PropertyRef<float>(this, PropOffsets_CheckboxWindow.textureWidth); }
	float& textureHeight() { return PropertyRef<float>(this, PropOffsets_CheckboxWindow.textureHeight); }

	// Takes the focus only.
	bool MouseButtonPressed(float x, float y, uint8_t key, int32_t count) override;
	// Flips the state (announced by SetToggle), then announces the new
	// state once more.
	bool MouseButtonReleased(float x, float y, uint8_t key, int32_t count) override;
	// The base drawing, then the text and the box of the state beside it.
	void DrawWindow(UObject* gc) override;
	// As the text window's (an empty text measured as it is), widened by
	// the box and its spacing and at least the box's height.
	void ParentRequestedPreferredSize(bool widthGiven, float* width, bool heightGiven, float* height) override;

	// What is given, in order; the two box pictures must be textures.
	void SetCheckboxTextures(std::optional<UObject*> off, std::optional<UObject*> on, std::optional<float> width, std::optional<float> height);
	void SetCheckboxSpacing(float spacing) { checkboxSpacing() = spacing; }
	void ShowCheckboxOnRightSide(std::optional<bool> right) { bRightSide() = right.value_or(true); }
	void SetCheckboxStyle(uint8_t style) { checkboxStyle() = style; }
	void SetCheckboxColor(const Color& color) { checkboxColor() = color; }

	// The box texture of the current state, or null.
	UTexture* BoxTexture();
};
// A window lining its visible children up in one line along x or y, each
// at its preferred length and stretched across the line inside the margins.
class UTileWindow : public UWindow
{
	QE_NATIVE_CLASS(UTileWindow)
public:
	using UWindow::UWindow;

	uint8_t& orientation() { return PropertyRef<uint8_t>(this, PropOffsets_TileWindow.orientation); }
	uint8_t& hDirection() { return PropertyRef<uint8_t>(this, PropOffsets_TileWindow.hDirection); }
	uint8_t& vDirection() { return PropertyRef<uint8_t>(this, PropOffsets_TileWindow.vDirection); }
	float& hMargin() { return PropertyRef<float>(this, PropOffsets_TileWindow.hMargin); }
	float& vMargin() { return PropertyRef<float>(this, PropOffsets_TileWindow.vMargin); }
	float& minorSpacing() { return PropertyRef<float>(this, PropOffsets_TileWindow.minorSpacing); }
	float& majorSpacing() { return PropertyRef<float>(this, PropOffsets_TileWindow.majorSpacing); }
	BitfieldBool bWrap() { return PropertyBool(this, PropOffsets_TileWindow.bWrap); }
	BitfieldBool bFillParent() { return PropertyBool(this, PropOffsets_TileWindow.bFillParent); }
	BitfieldBool bEqualWidth() { return PropertyBool(this, PropOffsets_TileWindow.bEqualWidth); }
	BitfieldBool bEqualHeight() { return PropertyBool(this, PropOffsets_TileWindow.bEqualHeight); }
	uint8_t& hChildAlign() { return PropertyRef<uint8_t>(this, PropOffsets_TileWindow.hChildAlign); }
	uint8_t& vChildAlign() { return PropertyRef<uint8_t>(this, PropOffsets_TileWindow.vChildAlign); }

	// The line's length from the children's preferred lengths; margins only
	// on an axis not given. The script does not hear of it.
	void ParentRequestedPreferredSize(bool widthGiven, float* width, bool heightGiven, float* height) override;
	// Asks its own parent first, then the base's.
	bool ChildRequestedReconfiguration(UWindow* child) override;
	// Places the visible children, then the base's.
	void ConfigurationChanged() override;
	// A child added or removed makes the parent size the tile again; the
	// script does not hear of it.
	void ChildAdded(UWindow* child) override;
	void ChildRemoved(UWindow* child) override;

	// Plain writes: the next layout of the tile shows them.
	void SetMargins(float horizontal, float vertical);
	void SetOrientation(uint8_t value) { orientation() = value; }
	void SetDirections(uint8_t horizontal, uint8_t vertical);
	// Orientation, directions and wrapping by the order code (codes past 11
	// only wrap), then a new layout.
	void SetOrder(uint8_t order);
	void SetMinorSpacing(float spacing) { minorSpacing() = spacing; }
	void SetMajorSpacing(float spacing) { majorSpacing() = spacing; }
	void SetChildAlignments(uint8_t horizontal, uint8_t vertical);
	void EnableWrapping(bool wrap) { bWrap() = wrap; }
	void FillParent(bool fill) { bFillParent() = fill; }
	void MakeWidthsEqual(bool equal) { bEqualWidth() = equal; }
	void MakeHeightsEqual(bool equal) { bEqualHeight() = equal; }
};

// One line of a text log window, its colour and when it expires.
struct TextLogLine
{
	std::string Text;
	Color TextColor;
	float ExpiryTime = 0.0f;
};

// A text window showing timed lines, oldest on top, each leaving once the
// log's clock passes its expiry. It does not show its Text.
class UTextLogWindow : public UTextWindow
{
	QE_NATIVE_CLASS(UTextLogWindow)
public:
	using UTextWindow::UTextWindow;

	float& textTimeout() { return PropertyRef<float>(this, PropOffsets_TextLogWindow.textTimeout); }
	BitfieldBool bPaused() { return PropertyBool(this, PropOffsets_TextLogWindow.bPaused); }

	// The line expires textTimeout seconds of unpaused ticks from now.
	void AddLog(const std::string& text, const Color& color);
	// Removes the lines; their storage stays.
	void ClearLog() { Lines.Clear(); }
	// For the lines added from now on.
	void SetTextTimeout(float seconds) { textTimeout() = seconds; }
	void PauseLog(bool pause) { bPaused() = pause; }

	// The base tick, then, unless paused, the clock advances and the first
	// lines leave while the clock is past their expiry.
	void Tick(float seconds) override;
	// The base drawing, then the lines one below the other in their colours.
	void DrawWindow(UObject* gc) override;
	// The lines' extents summed, held between the line limits, plus the
	// margins; MinWidth does not widen it.
	void ParentRequestedPreferredSize(bool widthGiven, float* width, bool heightGiven, float* height) override;

	Array<TextLogLine> Lines;
	// Advanced by the frame time on every tick unless paused.
	float Time = 0.0f;
};

class ULargeTextWindow : public UTextWindow
{
	QE_NATIVE_CLASS(ULargeTextWindow)
public:
	using UTextWindow::UTextWindow;

	// Not provided: logged once a run.
	void SetVerticalSpacing();
};

// The text window the player types into: a caret, a selection, insertion,
// deletion, caret moves and the clipboard. Positions are byte offsets.
class UEditWindow : public ULargeTextWindow
{
	QE_NATIVE_CLASS(UEditWindow)
public:
	using ULargeTextWindow::ULargeTextWindow;

	int32_t& insertPos() { return PropertyRef<int32_t>(this, PropOffsets_EditWindow.insertPos); }
	int32_t& selectStart() { return PropertyRef<int32_t>(this, PropOffsets_EditWindow.selectStart); }
	int32_t& selectEnd() { return PropertyRef<int32_t>(this, PropOffsets_EditWindow.selectEnd); }
	BitfieldBool bEditable() { return PropertyBool(this, PropOffsets_EditWindow.bEditable); }
	BitfieldBool bSingleLine() { return PropertyBool(this, PropOffsets_EditWindow.bSingleLine); }
	BitfieldBool bUppercaseOnly() { return PropertyBool(this, PropOffsets_EditWindow.bUppercaseOnly); }
	UObject*& editCursor() { return PropertyRef<UObject*>(this, PropOffsets_EditWindow.editCursor); }
	UObject*& editCursorShadow() { return PropertyRef<UObject*>(this, PropOffsets_EditWindow.editCursorShadow); }
	Color& editCursorColor() { return PropertyRef<Color>(this, PropOffsets_EditWindow.editCursorColor); }
	UObject*& insertTexture() { return PropertyRef<UObject*>(this, PropOffsets_EditWindow.insertTexture); }
	Color& insertColor() { return PropertyRef<Color>(this, PropOffsets_EditWindow.insertColor); }
	uint8_t& insertType() { return PropertyRef<uint8_t>(this, PropOffsets_EditWindow.insertType); }
	float& insertPrefWidth() { return PropertyRef<float>(this, PropOffsets_EditWindow.insertPrefWidth); }
	float& insertPrefHeight() { return PropertyRef<float>(this, PropOffsets_EditWindow.insertPrefHeight); }
	UObject*& selectTexture() { return PropertyRef<UObject*>(this, PropOffsets_EditWindow.selectTexture); }
	Color& selectColor() { return PropertyRef<Color>(this, PropOffsets_EditWindow.selectColor); }
	float& blinkStart() { return PropertyRef<float>(this, PropOffsets_EditWindow.blinkStart); }
	int32_t& maxSize() { return PropertyRef<int32_t>(this, PropOffsets_EditWindow.maxSize); }
	int32_t& maxUndos() { return PropertyRef<int32_t>(this, PropOffsets_EditWindow.maxUndos); }
	UObject*& typeSound() { return PropertyRef<UObject*>(this, PropOffsets_EditWindow.typeSound); }
	UObject*& deleteSound() { return PropertyRef<UObject*>(this, PropOffsets_EditWindow.deleteSound); }
	UObject*& enterSound() { return PropertyRef<UObject*>(this, PropOffsets_EditWindow.enterSound); }
	UObject*& moveSound() { return PropertyRef<UObject*>(this, PropOffsets_EditWindow.moveSound); }
	float& blinkDelay() { return PropertyRef<float>(this, PropOffsets_EditWindow.blinkDelay); }
	float& blinkPeriod() { return PropertyRef<float>(this, PropOffsets_EditWindow.blinkPeriod); }

	// The text window's, then selectable, editable, multi-line, blinking
	// every half second.
	void InitWindow() override;
	// Takes the focus; the press is always taken.
	bool MouseButtonPressed(float x, float y, uint8_t key, int32_t count) override;
	bool MouseButtonReleased(float x, float y, uint8_t key, int32_t count) override;
	// Unless the script takes it: printable keys are inserted while
	// editable, control keys and bytes of 128 or more are swallowed.
	bool KeyPressed(const std::string& key) override;
	// The caret's blink clock.
	void Tick(float seconds) override;
	// The base drawing, then the text with its selection highlighted and,
	// while focused and shown, the caret.
	void DrawWindow(UObject* gc) override;
	// The caret goes to the end, the selection empty.
	void TextAssigned() override;
	// The edit cursor, its colour and shadow, at the window's hot spot.
	UObject* GetCursor() override { return editCursor(); }
	Color GetCursorColor() override { return editCursorColor(); }
	UObject* GetCursorShadow() override { return editCursorShadow(); }
	float GetCursorHotX() override { return defaultHotX(); }
	float GetCursorHotY() override { return defaultHotY(); }

	// The caret clamped into the text; the anchor stays only when selecting.
	void SetInsertionPoint(int32_t position, std::optional<bool> select);
	// Moves 2 and 3 by a byte, 4 and 5 by a word, 6 and 7 to the ends of a
	// single line, 10 and 11 to the ends of the text; others do nothing.
	void MoveInsertionPoint(uint8_t move, std::optional<bool> select);
	int32_t GetInsertionPoint() { return insertPos(); }
	void SetSelectedArea(int32_t start, int32_t count);
	void GetSelectedArea(int32_t& start, int32_t& count);
	// The selection, else the byte before (backwards) or at the caret;
	// the text is stored and TextChanged raised even when nothing went.
	void DeleteChar(std::optional<bool> backwards);
	// Replaces the selection by the text at the caret; "|n" on a single
	// line raises EditActivated instead. Always true.
	bool InsertText(std::optional<std::string> text);
	// The selection, or the whole text when it is empty, to the clipboard.
	void Copy();
	// Copy, then the selection deleted when there is one.
	void Cut();
	// The clipboard's text inserted as InsertText inserts.
	void Paste();
	void Undo();
	void Redo();
	void ClearUndo();

	// Setters: each optional value is stored only when given, an absent
	// bool counting as true.
	void EnableEditing(std::optional<bool> enable) { bEditable() = enable.value_or(true); }
	bool IsEditingEnabled() { return bEditable(); }
	void EnableSingleLineEditing(std::optional<bool> enable) { bSingleLine() = enable.value_or(true); }
	bool IsSingleLineEditingEnabled() { return bSingleLine(); }
	void EnableUppercaseOnly(std::optional<bool> enable) { bUppercaseOnly() = enable.value_or(true); }
	void ClearTextChangedFlag() { Modified = false; }
	void SetTextChangedFlag(std::optional<bool> changed) { Modified = changed.value_or(true); }
	bool HasTextChanged() { return Modified; }
	void SetMaxSize(int32_t size) { maxSize() = size; }
	void SetMaxUndos(int32_t count) { maxUndos() = count; }
	void SetInsertionPointBlinkRate(std::optional<float> start, std::optional<float> period);
	void SetInsertionPointTexture(std::optional<UObject*> texture, std::optional<Color> color);
	void SetInsertionPointType(uint8_t type, std::optional<float> width, std::optional<float> height);
	void SetSelectedAreaTexture(std::optional<UObject*> texture, std::optional<Color> color);
	void SetSelectedAreaTextColor(std::optional<Color> color);
	void SetEditCursor(std::optional<UObject*> cursor, std::optional<UObject*> shadow, std::optional<Color> color);
	void SetEditSounds(std::optional<UObject*> type, std::optional<UObject*> remove, std::optional<UObject*> enter, std::optional<UObject*> move);
	void PlayEditSound(UObject* sound, std::optional<float> volume, std::optional<float> pitch);

	// The text changed flag; set by every edit, handed on by EditActivated.
	bool Modified = false;

private:
	// insertPos, selectStart and selectEnd clamped into the text: scripts
	// and saves set them.
	void ClampPositions();
	// Removes a non-empty selection and moves the caret with the text.
	void RemoveSelection(std::string& text);
	// Stores the edited text as SetText does but keeps the caret, sets the
	// flag and raises TextChanged up the owners.
	void StoreEdit(const std::string& text);
	// The event on the window, then up its owners until one answers true.
	void RaiseUp(bool (UWindow::*event)(UWindow*, bool));
};

QE_DECLARE_NATIVE_CLASS(UTabGroupWindow, UWindow)

class UModalWindow : public UTabGroupWindow
{
	QE_NATIVE_CLASS(UModalWindow)
public:
	using UTabGroupWindow::UTabGroupWindow;

	// The window's default cursor, its colour, shadow and hot spot.
	UObject* GetCursor() override { return defaultCursor(); }
	Color GetCursorColor() override { return defaultCursorColor(); }
	UObject* GetCursorShadow() override { return defaultCursorShadow(); }
	float GetCursorHotX() override { return defaultHotX(); }
	float GetCursorHotY() override { return defaultHotY(); }

	UObject*& preferredFocus() { return PropertyRef<UObject*>(this, PropOffsets_ModalWindow.preferredFocus); }
	BitfieldBool bDirtyAccelerators() { return PropertyBool(this, PropOffsets_ModalWindow.bDirtyAccelerators); }
	uint8_t& focusMode() { return PropertyRef<uint8_t>(this, PropOffsets_ModalWindow.focusMode); }

	// Stored for the scripts; native code does not read it.
	void SetFocusMode(uint8_t mode) { focusMode() = mode; }
	// Whether this window is the topmost visible modal child of its root:
	// the root's children from the top, passing over hidden ones and those
	// that are no modal windows. False without a root.
	bool IsCurrentModal();
};

class URootWindow : public UModalWindow
{
	QE_NATIVE_CLASS(URootWindow)
public:
	using UModalWindow::UModalWindow;

	UObject*& FocusWindow() { return PropertyRef<UObject*>(this, PropOffsets_RootWindow.FocusWindow); }
	UObject*& grabbedWindow() { return PropertyRef<UObject*>(this, PropOffsets_RootWindow.grabbedWindow); }
	UObject*& lastButtonWindow() { return PropertyRef<UObject*>(this, PropOffsets_RootWindow.lastButtonWindow); }
	UObject*& lastMouseWindow() { return PropertyRef<UObject*>(this, PropOffsets_RootWindow.lastMouseWindow); }
	UObject*& parentPawn() { return PropertyRef<UObject*>(this, PropOffsets_RootWindow.parentPawn); }
	float& MouseX() { return PropertyRef<float>(this, PropOffsets_RootWindow.MouseX); }
	float& MouseY() { return PropertyRef<float>(this, PropOffsets_RootWindow.MouseY); }

	bool RenderViewportSet = false;

	// Input from the Engine; each answers whether the window system took it.
	// While a modal window is open every entry answers true.
	bool OnKeyChar(const std::string& text);
	bool OnKeyDown(uint8_t key);
	bool OnKeyUp(uint8_t key);
	bool OnMouseButtonDown(uint8_t button);
	bool OnMouseButtonUp(uint8_t button);
	// A press and, only when the press was taken, the release.
	bool OnMouseWheel(uint8_t key);
	bool CapturesMouse() { return HasModalWindow(); }

	// The window that receives mouse input, and the pointer in its
	// coordinates: the grabbed window, else the window under the pointer.
	UWindow* GetMouseTarget(float& x, float& y);

	// The pointer moves to the point (root coordinates), kept on the
	// screen, which may reach left and right of the root (MouseX then goes
	// below 0 or past the root's width); the root is placed again first.
	// The windows it leaves and enters hear of it, then the window under it
	// gets MouseMoved.
	void MoveMouse(float x, float y);
	// Makes the root visible and sensitive and the cursor visible, then the
	// base's colours and the script's InitWindow.
	void InitWindow() override;
	// Centres the pointer on the root, then the script's WindowReady.
	void WindowReady() override;
	BitfieldBool bCursorVisible() { return PropertyBool(this, PropOffsets_RootWindow.bCursorVisible); }
	// Whether a direct child is a modal window and bCursorVisible is set.
	bool IsCursorShown();
	// Relative motion from the Engine, in pixels: the pointer follows it by
	// the window scale while the cursor is shown. Answers whether a modal
	// window is open (the motion is then the window system's).
	bool OnRawMouseMove(int32_t dx, int32_t dy);
	// The script's drawing, then, while the cursor is shown, the cursor of
	// the nearest window under the pointer that has one (else the first
	// modal child's, else the root's own in white), its shadow first.
	void PostDrawWindow(UObject* gc) override;
	float& prevMouseX() { return PropertyRef<float>(this, PropOffsets_RootWindow.prevMouseX); }
	float& prevMouseY() { return PropertyRef<float>(this, PropOffsets_RootWindow.prevMouseY); }

	// The 3D view area in root coordinates, drawn into while
	// RenderViewportSet holds. The reset keeps the four values.
	void SetRenderViewport(float x, float y, float width, float height);
	void ResetRenderViewport() { RenderViewportSet = false; }

	// Settings the game's scripts keep on the root; native code only stores
	// them. An absent texture or colour leaves its property as it is, an
	// absent switch counts as true; textures must be textures.
	void SetDefaultEditCursor(std::optional<UObject*> cursor);
	void SetDefaultMovementCursors(std::optional<UObject*> move, std::optional<UObject*> horizontal = {}, std::optional<UObject*> vertical = {},
		std::optional<UObject*> topLeft = {}, std::optional<UObject*> topRight = {});
	void EnableRendering(std::optional<bool> enable = {});
	bool IsRenderingEnabled();
	void SetRawBackground(std::optional<UObject*> texture, std::optional<Color> color = {});
	void SetRawBackgroundSize(float width, float height);
	void StretchRawBackground(std::optional<bool> stretch = {});
	void EnablePositionalSound(std::optional<bool> enable = {});
	bool IsPositionalSoundEnabled();
	void ShowCursor(std::optional<bool> show = {});
	// Not offered: each logs its notice once and does nothing else.
	void LockMouse(std::optional<bool> button = {}, std::optional<bool> move = {});
	void SetSnapshotSize();
	UObject* GenerateSnapshot(std::optional<bool> filtered = {});

	// Whether a direct child is a modal window, visible or not.
	bool HasModalWindow();
	// Without a focus window: the topmost visible modal child's preferred
	// focus, else its first selectable window.
	void EnsureFocus();
	// Moves the focus with the focus events and the old window's unfocus and
	// the new one's focus sound (nothing for the same window); always true.
	bool SetRootFocusWindow(UWindow* newFocus);
};

// A point of one window in another's coordinates (both of one tree); a None
// window counts as a top window.
vec2 ConvertCoordinates(UWindow* from, vec2 point, UWindow* to);

// The deepest window that is a or above it and also b or above it; None
// when they are in different trees or either is None.
UWindow* FindCommonAncestor(UWindow* a, UWindow* b);

// A tab group lining its children up side by side.
class URadioBoxWindow : public UTabGroupWindow
{
	QE_NATIVE_CLASS(URadioBoxWindow)
public:
	using UTabGroupWindow::UTabGroupWindow;

	BitfieldBool bSizeChildrenToParent() { return PropertyBool(this, PropOffsets_TabGroupWindow.bSizeChildrenToParent); }
	BitfieldBool bSizeParentToChildren() { return PropertyBool(this, PropOffsets_TabGroupWindow.bSizeParentToChildren); }

	// The children's preferred widths summed, the tallest height; the script
	// does not hear of it.
	void ParentRequestedPreferredSize(bool widthGiven, float* width, bool heightGiven, float* height) override;
	// Sized to the box, the visible children share its width (without one,
	// nothing happens at all); else, unless the box follows its children,
	// each child at its preferred size after the one before. Then the
	// base's.
	void ConfigurationChanged() override;
};

// A view onto its first child, which it places at a position of its own
// (negative values scroll it up or left) and sizes to the view or to the
// child's preferred size; the drawing pass clips the child to the view.
class UClipWindow : public UTabGroupWindow
{
	QE_NATIVE_CLASS(UClipWindow)
public:
	using UTabGroupWindow::UTabGroupWindow;

	BitfieldBool bForceChildWidth() { return PropertyBool(this, PropOffsets_ClipWindow.bForceChildWidth); }
	BitfieldBool bForceChildHeight() { return PropertyBool(this, PropOffsets_ClipWindow.bForceChildHeight); }

	// The position of the clipped child.
	float ChildX = 0.0f;
	float ChildY = 0.0f;

	// The first child as a window (another class raises the cast error);
	// None without one.
	UWindow* GetChild();
	// The largest preferred width and height among all the children, then
	// the script's answer.
	void ParentRequestedPreferredSize(bool widthGiven, float* width, bool heightGiven, float* height) override;
	// Sizes and places the first child, then the base's.
	void ConfigurationChanged() override;
	// The focus goes to the first child (cleared without one); the click is
	// always taken and the script does not hear of it.
	bool MouseButtonPressed(float x, float y, uint8_t key, int32_t count) override;
	// The first child's cursor, its colour, shadow and hot spot; without a
	// child, or through a chain of clip windows that comes back to one, the
	// plain window's answers.
	UObject* GetCursor() override;
	Color GetCursorColor() override;
	UObject* GetCursorShadow() override;
	float GetCursorHotX() override;
	float GetCursorHotY() override;

	// Stored only: the child moves at the next layout.
	void SetChildPosition(int32_t x, int32_t y);
	// The position rounded, halves away from zero; 0, 0 without a child.
	void GetChildPosition(int32_t& x, int32_t& y);
	// Each switch only when given.
	void ForceChildSize(std::optional<bool> width, std::optional<bool> height);

private:
	// The window whose cursor the clip window shows: down the first
	// children through clip windows; None for the plain window's answers.
	UWindow* CursorSource();
};

class UScaleWindow;
class UScaleManagerWindow;

// A child of a clip window with a scroll bar beside it on the right and
// one below, each a scale manager with a scale between two arrow buttons.
class UScrollAreaWindow : public UWindow
{
	QE_NATIVE_CLASS(UScrollAreaWindow)
public:
	using UWindow::UWindow;

	UObject*& ClipWindow() { return PropertyRef<UObject*>(this, PropOffsets_ScrollAreaWindow.ClipWindow); }
	UObject*& hScaleMgr() { return PropertyRef<UObject*>(this, PropOffsets_ScrollAreaWindow.hScaleMgr); }
	UObject*& vScaleMgr() { return PropertyRef<UObject*>(this, PropOffsets_ScrollAreaWindow.vScaleMgr); }
	UObject*& hScale() { return PropertyRef<UObject*>(this, PropOffsets_ScrollAreaWindow.hScale); }
	UObject*& vScale() { return PropertyRef<UObject*>(this, PropOffsets_ScrollAreaWindow.vScale); }
	UObject*& LeftButton() { return PropertyRef<UObject*>(this, PropOffsets_ScrollAreaWindow.LeftButton); }
	UObject*& RightButton() { return PropertyRef<UObject*>(this, PropOffsets_ScrollAreaWindow.RightButton); }
	UObject*& UpButton() { return PropertyRef<UObject*>(this, PropOffsets_ScrollAreaWindow.UpButton); }
	UObject*& DownButton() { return PropertyRef<UObject*>(this, PropOffsets_ScrollAreaWindow.DownButton); }
	BitfieldBool bHideScrollbars() { return PropertyBool(this, PropOffsets_ScrollAreaWindow.bHideScrollbars); }
	float& marginWidth() { return PropertyRef<float>(this, PropOffsets_ScrollAreaWindow.marginWidth); }
	float& marginHeight() { return PropertyRef<float>(this, PropOffsets_ScrollAreaWindow.marginHeight); }
	float& scrollbarDistance() { return PropertyRef<float>(this, PropOffsets_ScrollAreaWindow.scrollbarDistance); }

	// Makes the seven parts (the clip window, the two managers with their
	// scales, the down, left, right and up buttons), then the base's.
	void InitWindow() override;
	// The clip window's preferred size with room for both bars; the script
	// does not hear of it.
	void ParentRequestedPreferredSize(bool widthGiven, float* width, bool heightGiven, float* height) override;
	// Places the parts of the shown bars and the clip window beside them,
	// then the base's.
	void ConfigurationChanged() override;
	// Brings both scales in line with the clipped child's size and
	// position, then the base's.
	void DrawWindow(UObject* gc) override;

	// Shows or hides the given bars; the clip window forces the child's
	// size along a hidden bar. Then a new layout.
	void EnableScrolling(std::optional<bool> horizontal, std::optional<bool> vertical);
	void SetScrollbarDistance(float distance) { scrollbarDistance() = distance; }
	void SetAreaMargins(float width, float height);
	void AutoHideScrollbars(std::optional<bool> hide);

	// The parts as their classes; None for a part a script set to None.
	// A part of another class raises the cast error.
	UClipWindow* ClipPart();
	UScaleManagerWindow* ScaleManagerPart(bool vertical);
	UScaleWindow* ScalePart(bool vertical);
	UButtonWindow* ButtonPart(UObject* part);
};

// A slider: a value between fromValue and toValue in a number of positions,
// each with an optional label, drawn as a thumb at a point or over a span.
class UScaleWindow : public UWindow
{
	QE_NATIVE_CLASS(UScaleWindow)
public:
	using UWindow::UWindow;

	// One label per position ("" when none was set): its count is the
	// number of positions.
	Array<std::string> EnumLabels;
	float currentValue = 0.0f;

	uint8_t& orientation() { return PropertyRef<uint8_t>(this, PropOffsets_ScaleWindow.orientation); }
	float& fromValue() { return PropertyRef<float>(this, PropOffsets_ScaleWindow.fromValue); }
	float& toValue() { return PropertyRef<float>(this, PropOffsets_ScaleWindow.toValue); }
	BitfieldBool bSpanThumb() { return PropertyBool(this, PropOffsets_ScaleWindow.bSpanThumb); }
	int32_t& spanRange() { return PropertyRef<int32_t>(this, PropOffsets_ScaleWindow.spanRange); }
	UObject*& scaleTexture() { return PropertyRef<UObject*>(this, PropOffsets_ScaleWindow.scaleTexture); }
	Color& scaleColor() { return PropertyRef<Color>(this, PropOffsets_ScaleWindow.scaleColor); }
	uint8_t& scaleStyle() { return PropertyRef<uint8_t>(this, PropOffsets_ScaleWindow.scaleStyle); }
	UObject*& thumbTexture() { return PropertyRef<UObject*>(this, PropOffsets_ScaleWindow.thumbTexture); }
	Color& thumbColor() { return PropertyRef<Color>(this, PropOffsets_ScaleWindow.thumbColor); }
	uint8_t& thumbStyle() { return PropertyRef<uint8_t>(this, PropOffsets_ScaleWindow.thumbStyle); }
	float& ThumbWidth() { return PropertyRef<float>(this, PropOffsets_ScaleWindow.ThumbWidth); }
	float& ThumbHeight() { return PropertyRef<float>(this, PropOffsets_ScaleWindow.ThumbHeight); }
	UObject*& preCapTexture() { return PropertyRef<UObject*>(this, PropOffsets_ScaleWindow.preCapTexture); }
	float& preCapWidth() { return PropertyRef<float>(this, PropOffsets_ScaleWindow.preCapWidth); }
	float& preCapHeight() { return PropertyRef<float>(this, PropOffsets_ScaleWindow.preCapHeight); }
	UObject*& postCapTexture() { return PropertyRef<UObject*>(this, PropOffsets_ScaleWindow.postCapTexture); }
	float& postCapWidth() { return PropertyRef<float>(this, PropOffsets_ScaleWindow.postCapWidth); }
	float& postCapHeight() { return PropertyRef<float>(this, PropOffsets_ScaleWindow.postCapHeight); }
	float& startOffset() { return PropertyRef<float>(this, PropOffsets_ScaleWindow.startOffset); }
	float& endOffset() { return PropertyRef<float>(this, PropOffsets_ScaleWindow.endOffset); }
	UObject*& tickTexture() { return PropertyRef<UObject*>(this, PropOffsets_ScaleWindow.tickTexture); }
	Color& tickColor() { return PropertyRef<Color>(this, PropOffsets_ScaleWindow.tickColor); }
	uint8_t& tickStyle() { return PropertyRef<uint8_t>(this, PropOffsets_ScaleWindow.tickStyle); }
	float& tickWidth() { return PropertyRef<float>(this, PropOffsets_ScaleWindow.tickWidth); }
	float& tickHeight() { return PropertyRef<float>(this, PropOffsets_ScaleWindow.tickHeight); }
	BitfieldBool bDrawEndTicks() { return PropertyBool(this, PropOffsets_ScaleWindow.bDrawEndTicks); }
	float& scaleWidth() { return PropertyRef<float>(this, PropOffsets_ScaleWindow.scaleWidth); }
	float& scaleHeight() { return PropertyRef<float>(this, PropOffsets_ScaleWindow.scaleHeight); }
	float& scaleBorderSize() { return PropertyRef<float>(this, PropOffsets_ScaleWindow.scaleBorderSize); }
	Color& scaleBorderColor() { return PropertyRef<Color>(this, PropOffsets_ScaleWindow.scaleBorderColor); }
	float& thumbBorderSize() { return PropertyRef<float>(this, PropOffsets_ScaleWindow.thumbBorderSize); }
	Color& thumbBorderColor() { return PropertyRef<Color>(this, PropOffsets_ScaleWindow.thumbBorderColor); }
	UObject*& borderPattern() { return PropertyRef<UObject*>(this, PropOffsets_ScaleWindow.borderPattern); }
	float& marginWidth() { return PropertyRef<float>(this, PropOffsets_ScaleWindow.marginWidth); }
	float& marginHeight() { return PropertyRef<float>(this, PropOffsets_ScaleWindow.marginHeight); }
	BitfieldBool bStretchScale() { return PropertyBool(this, PropOffsets_ScaleWindow.bStretchScale); }
	int32_t& thumbStep() { return PropertyRef<int32_t>(this, PropOffsets_ScaleWindow.thumbStep); }
	std::string& valueFmt() { return PropertyRef<std::string>(this, PropOffsets_ScaleWindow.valueFmt); }
	UObject*& setSound() { return PropertyRef<UObject*>(this, PropOffsets_ScaleWindow.setSound); }
	UObject*& clickSound() { return PropertyRef<UObject*>(this, PropOffsets_ScaleWindow.clickSound); }
	UObject*& dragSound() { return PropertyRef<UObject*>(this, PropOffsets_ScaleWindow.dragSound); }

	// Span mode with style 2 for scale, ticks and thumb, then the base's.
	void InitWindow() override;
	// Takes the focus; the click is always taken, whatever the script says.
	bool MouseButtonPressed(float x, float y, uint8_t key, int32_t count) override;
	bool MouseButtonReleased(float x, float y, uint8_t key, int32_t count) override;
	// The base drawing, then the scale's texture and its thumb.
	void DrawWindow(UObject* gc) override;

	int32_t GetNumTicks() { return int32_t(EnumLabels.Size()); }
	// Resizes the positions (new labels ""); a negative count, or one the
	// memory cannot hold, is a script error and changes nothing.
	void SetNumTicks(int32_t count);
	// The position of the value, rounded, halves away from zero; 0 without
	// positions, with one, or with an empty range.
	int32_t GetTickPosition();
	// The value clamped into the range and announced.
	void SetValue(float value);
	// The value of the position (fromValue with fewer than two positions),
	// clamped and announced.
	void SetTickPosition(int32_t position);
	// 0 and 6 to the first position, 1 and 7 to the last, 2 and 4 one back,
	// 3 and 5 one on; other codes do nothing.
	void MoveThumb(uint8_t move);
	// Labels a position, adding positions up to it; a negative one is
	// logged and changes nothing.
	void SetEnumeration(int32_t position, const std::string& text);
	void ClearAllEnumerations() { EnumLabels.Clear(); }
	// The label of the value's position; "" outside the positions.
	std::string GetValueString();
	float GetValue() { return currentValue; }
	void GetValues(float& from, float& to);
	// Neither clamps nor announces the value.
	void SetValueRange(float from, float to);
	// When given: the span and span mode for a span of 1 or more.
	void SetThumbSpan(std::optional<int32_t> span);
	int32_t GetSpanRange() { return spanRange(); }

	// Property setters: each optional value only when given; textures and
	// sounds are cast.
	void SetOrientation(uint8_t value) { orientation() = value; }
	void SetScaleTexture(UObject* texture, std::optional<float> width, std::optional<float> height, std::optional<float> start, std::optional<float> end);
	void SetThumbTexture(UObject* texture, std::optional<float> width, std::optional<float> height);
	void SetTickTexture(UObject* texture, std::optional<bool> drawEnds, std::optional<float> width, std::optional<float> height);
	void SetThumbCaps(UObject* pre, UObject* post, std::optional<float> preWidth, std::optional<float> preHeight, std::optional<float> postWidth,
		std::optional<float> postHeight);
	void EnableStretchedScale(std::optional<bool> stretch) { bStretchScale() = stretch.value_or(true); }
	void SetBorderPattern(UObject* texture);
	void SetScaleBorder(std::optional<float> size, std::optional<Color> color);
	void SetThumbBorder(std::optional<float> size, std::optional<Color> color);
	void SetScaleStyle(uint8_t style) { scaleStyle() = style; }
	void SetThumbStyle(uint8_t style) { thumbStyle() = style; }
	void SetTickStyle(uint8_t style) { tickStyle() = style; }
	void SetScaleColor(const Color& color) { scaleColor() = color; }
	void SetThumbColor(const Color& color) { thumbColor() = color; }
	void SetTickColor(const Color& color) { tickColor() = color; }
	void SetScaleMargins(std::optional<float> width, std::optional<float> height);
	void SetThumbStep(int32_t step) { thumbStep() = step; }
	void SetValueFormat(const std::string& format) { valueFmt() = format; }
	void SetScaleSounds(std::optional<UObject*> set, std::optional<UObject*> click, std::optional<UObject*> drag);

private:
	// ScalePositionChanged up from the scale until a window answers true.
	void Announce();
	// The value clamped into the range and stored.
	void StoreClamped(float value);
	void DrawSpanThumb(UGC* gc);
	void DrawTickThumb(UGC* gc);
};

// The frame of a scale with its buttons and value field; it makes the
// scale fill it.
class UScaleManagerWindow : public UWindow
{
	QE_NATIVE_CLASS(UScaleManagerWindow)
public:
	using UWindow::UWindow;

	UObject*& Scale() { return PropertyRef<UObject*>(this, PropOffsets_ScaleManagerWindow.Scale); }
	UObject*& valueField() { return PropertyRef<UObject*>(this, PropOffsets_ScaleManagerWindow.valueField); }
	UObject*& decButton() { return PropertyRef<UObject*>(this, PropOffsets_ScaleManagerWindow.decButton); }
	UObject*& incButton() { return PropertyRef<UObject*>(this, PropOffsets_ScaleManagerWindow.incButton); }
	uint8_t& orientation() { return PropertyRef<uint8_t>(this, PropOffsets_ScaleManagerWindow.orientation); }
	uint8_t& childHAlign() { return PropertyRef<uint8_t>(this, PropOffsets_ScaleManagerWindow.childHAlign); }
	uint8_t& childVAlign() { return PropertyRef<uint8_t>(this, PropOffsets_ScaleManagerWindow.childVAlign); }
	float& marginWidth() { return PropertyRef<float>(this, PropOffsets_ScaleManagerWindow.marginWidth); }
	float& marginHeight() { return PropertyRef<float>(this, PropOffsets_ScaleManagerWindow.marginHeight); }
	float& Spacing() { return PropertyRef<float>(this, PropOffsets_ScaleManagerWindow.Spacing); }
	BitfieldBool bStretchScaleField() { return PropertyBool(this, PropOffsets_ScaleManagerWindow.bStretchScaleField); }
	BitfieldBool bStretchValueField() { return PropertyBool(this, PropOffsets_ScaleManagerWindow.bStretchValueField); }

	// The scale's preferred size, then the script's answer.
	void ParentRequestedPreferredSize(bool widthGiven, float* width, bool heightGiven, float* height) override;
	// The scale fixed to the manager's whole area, then the base's.
	void ConfigurationChanged() override;

	// Each button only when not None.
	void SetScaleButtons(UObject* decrement, UObject* increment);
	void SetValueField(UObject* field);
	void SetScale(UObject* scale);
	void SetOrientation(uint8_t value) { orientation() = value; }
	void StretchScaleField(std::optional<bool> stretch) { bStretchScaleField() = stretch.value_or(true); }
	void StretchValueField(std::optional<bool> stretch) { bStretchValueField() = stretch.value_or(true); }
	void SetManagerMargins(std::optional<float> width, std::optional<float> height);
	void SetSpacing(std::optional<float> spacing);
	void SetManagerAlignments(uint8_t horizontal, uint8_t vertical);

	// Scale as a scale window (another class raises); None without one.
	UScaleWindow* ScaleOf();
};

// A column of a list window.
struct ListColumn
{
	uint8_t alignment = 0;
	// Stored and returned only.
	Color color{ 0, 0, 0, 0 };
	// None: the window's normalFont.
	UFont* font = nullptr;
	std::string title;
	uint8_t type = 0;
	std::optional<std::string> format;
	float width = 0.0f;
	bool bHidden = false;
};

// A row of a list window: its fields, one per column position.
struct ListRow
{
	int32_t id = 0;
	std::vector<std::string> fields;
	int32_t clientInt = 0;
	// Not owned.
	UObject* clientObject = nullptr;
	bool bSelected = false;
};

// A list of text rows in columns, with a focus row and selected rows,
// picked by a click.
class UListWindow : public UWindow
{
	QE_NATIVE_CLASS(UListWindow)
public:
	using UWindow::UWindow;

	std::vector<ListColumn> Columns;
	std::vector<ListRow> Rows;
	// The id the next added row gets.
	int32_t nextRowId = 1;
	// The next drawing measures the columns when their widths follow the
	// texts.
	bool ColumnsNeedSizing = true;
	Color HighlightTextColor{ 255, 255, 255, 255 };

	int32_t& focusLine() { return PropertyRef<int32_t>(this, PropOffsets_ListWindow.focusLine); }
	int32_t& anchorLine() { return PropertyRef<int32_t>(this, PropOffsets_ListWindow.anchorLine); }
	int32_t& lastIndex() { return PropertyRef<int32_t>(this, PropOffsets_ListWindow.lastIndex); }
	float& lineSize() { return PropertyRef<float>(this, PropOffsets_ListWindow.lineSize); }
	float& colMargin() { return PropertyRef<float>(this, PropOffsets_ListWindow.colMargin); }
	float& rowMargin() { return PropertyRef<float>(this, PropOffsets_ListWindow.rowMargin); }
	BitfieldBool bAutoExpandColumns() { return PropertyBool(this, PropOffsets_ListWindow.bAutoExpandColumns); }
	Color& focusColor() { return PropertyRef<Color>(this, PropOffsets_ListWindow.focusColor); }
	UObject*& focusTexture() { return PropertyRef<UObject*>(this, PropOffsets_ListWindow.focusTexture); }
	float& focusThickness() { return PropertyRef<float>(this, PropOffsets_ListWindow.focusThickness); }
	Color& highlightColor() { return PropertyRef<Color>(this, PropOffsets_ListWindow.highlightColor); }
	UObject*& highlightTexture() { return PropertyRef<UObject*>(this, PropOffsets_ListWindow.highlightTexture); }
	BitfieldBool bMultiSelect() { return PropertyBool(this, PropOffsets_ListWindow.bMultiSelect); }
	BitfieldBool bAutoSort() { return PropertyBool(this, PropOffsets_ListWindow.bAutoSort); }
	BitfieldBool bHotKeys() { return PropertyBool(this, PropOffsets_ListWindow.bHotKeys); }
	int32_t& hotKeyCol() { return PropertyRef<int32_t>(this, PropOffsets_ListWindow.hotKeyCol); }
	UObject*& ActivateSound() { return PropertyRef<UObject*>(this, PropOffsets_ListWindow.ActivateSound); }
	UObject*& moveSound() { return PropertyRef<UObject*>(this, PropOffsets_ListWindow.moveSound); }
	std::string& Delimiter() { return PropertyRef<std::string>(this, PropOffsets_ListWindow.Delimiter); }

	// Selectable, no focus, anchor or last index, multiple selection, a
	// focus frame of 1, then the base's.
	void InitWindow() override;
	// The columns' widths summed and a line per row, then the script's
	// answer.
	void ParentRequestedPreferredSize(bool widthGiven, float* width, bool heightGiven, float* height) override;
	// Takes the focus; unless the script takes the click, a click on a row
	// selects it alone, focuses it and announces the selection. Always
	// taken.
	bool MouseButtonPressed(float x, float y, uint8_t key, int32_t count) override;
	// The rows, measuring the columns first where they follow the texts;
	// neither the background nor the script's drawing.
	void DrawWindow(UObject* gc) override;

	// The fields of a row text: cut at each ";", a last empty piece left out.
	static std::vector<std::string> SplitFields(const std::string& text);

	// Rows, by id (a linear search) or by index; an unknown id or index
	// changes nothing and reads the empty answer.
	int32_t AddRow(const std::string& text, std::optional<int32_t> clientInt);
	void DeleteRow(int32_t id);
	void ModifyRow(int32_t id, const std::string& text);
	void DeleteAllRows();
	void SetField(int32_t id, int32_t column, const std::string& text);
	std::string GetField(int32_t id, int32_t column);
	void SetFieldValue(int32_t id, int32_t column, float value);
	float GetFieldValue(int32_t id, int32_t column);
	int32_t GetNumRows() { return int32_t(Rows.size()); }
	int32_t IndexToRowId(int32_t index);
	int32_t RowIdToIndex(int32_t id);
	void SetRowClientInt(int32_t id, int32_t value);
	int32_t GetRowClientInt(int32_t id);
	void SetRowClientObject(int32_t id, UObject* object);
	UObject* GetRowClientObject(int32_t id);

	// Selection and focus; none raises an event.
	void SelectRow(int32_t id, std::optional<bool> select);
	void SelectAllRows(std::optional<bool> select);
	void ToggleRowSelection(int32_t id);
	bool IsRowSelected(int32_t id);
	int32_t GetSelectedRow();
	int32_t GetNumSelectedRows();
	void SetRow(int32_t id, std::optional<bool> select, std::optional<bool> clearOthers);
	void SetFocusRow(int32_t id);
	int32_t GetFocusRow();

	// Columns; a setter given no column changes nothing, a getter answers
	// the default. A negative count, or one the memory cannot hold, is a
	// script error and changes nothing.
	void SetNumColumns(int32_t count);
	int32_t GetNumColumns() { return int32_t(Columns.size()); }
	void SetColumnTitle(int32_t column, const std::string& title);
	std::string GetColumnTitle(int32_t column);
	void SetColumnWidth(int32_t column, float width);
	float GetColumnWidth(int32_t column);
	void SetColumnAlignment(int32_t column, uint8_t alignment);
	uint8_t GetColumnAlignment(int32_t column);
	void SetColumnColor(int32_t column, const Color& color);
	Color GetColumnColor(int32_t column);
	// The font is cast only for a column that exists.
	void SetColumnFont(int32_t column, UObject* font);
	UObject* GetColumnFont(int32_t column);
	void SetColumnType(int32_t column, uint8_t type, std::optional<std::string> format);
	uint8_t GetColumnType(int32_t column);
	void HideColumn(int32_t column, std::optional<bool> hide);
	bool IsColumnHidden(int32_t column);

	// Settings; textures and sounds are cast.
	void SetFieldMargins(float column, float row);
	void SetHighlightTexture(UObject* texture);
	void SetFocusTexture(UObject* texture);
	void SetListSounds(std::optional<UObject*> activate, std::optional<UObject*> move);
	// Stores the switch; sorting is not provided and says so once a run.
	void EnableAutoSort(std::optional<bool> sort);

	// Each column's width from the widest of its fields, measured in the
	// window's normal font by the Engine's graphics context.
	void MeasureColumns();

	// The rows' client objects and the columns' fonts as well.
	GCBlock* MarkReferences(GCBlock* head) override;

private:
	ListRow* FindRow(int32_t id);
	ListColumn* FindColumn(int32_t column);
};

class UComputerWindow : public UWindow
{
	QE_NATIVE_CLASS(UComputerWindow)
public:
	using UWindow::UWindow;

	UObject*& textFont() { return PropertyRef<UObject*>(this, PropOffsets_ComputerWindow.textFont); }
	int32_t& textCols() { return PropertyRef<int32_t>(this, PropOffsets_ComputerWindow.textCols); }
	int32_t& textRows() { return PropertyRef<int32_t>(this, PropOffsets_ComputerWindow.textRows); }
	Color& FontColor() { return PropertyRef<Color>(this, PropOffsets_ComputerWindow.FontColor); }
	Color& cursorColor() { return PropertyRef<Color>(this, PropOffsets_ComputerWindow.cursorColor); }
	float& cursorBlinkSpeed() { return PropertyRef<float>(this, PropOffsets_ComputerWindow.cursorBlinkSpeed); }
	float& fadeSpeed() { return PropertyRef<float>(this, PropOffsets_ComputerWindow.fadeSpeed); }
	float& eventTimeInterval() { return PropertyRef<float>(this, PropOffsets_ComputerWindow.eventTimeInterval); }
	BitfieldBool bShowCursor() { return PropertyBool(this, PropOffsets_ComputerWindow.bShowCursor); }

	// The whole buffer word-wrapped over the window in textFont, then the
	// base drawing.
	void DrawWindow(UObject* gc) override;
	// textCols by textRows cells of textFont's "X", where not given.
	void ParentRequestedPreferredSize(bool widthGiven, float* width, bool heightGiven, float* height) override;

	// Appends the text, and a line feed when newLine is true.
	void Print(const std::string& text, std::optional<bool> newLine);
	void ClearScreen() { Text.clear(); }
	void SetTextSize(int32_t cols, int32_t rows);
	// Raises the cast error for an object that is no font.
	void SetTextFont(UObject* font);
	void SetFontColor(const Color& color) { FontColor() = color; }
	void SetTextTiming(float seconds) { eventTimeInterval() = seconds; }
	void SetFadeSpeed(float speed) { fadeSpeed() = speed; }
	void SetCursorColor(const Color& color) { cursorColor() = color; }
	void SetCursorBlinkSpeed(float speed) { cursorBlinkSpeed() = speed; }
	void ShowTextCursor(std::optional<bool> show) { bShowCursor() = show.value_or(true); }
	// The text is always wrapped: nothing changes.
	void EnableWordWrap(std::optional<bool> /*wrap*/) {}
	// The operations the terminal does not provide log
	// "ComputerWindow.<name>" once a run and change nothing; those with a
	// result answer false or 0.
	void LogUnprovided(const char* name);
	bool IsBufferFlushed();
	bool IsPaused();
	float GetThrottle();

	// The terminal text the window draws: everything printed since the
	// last ClearScreen.
	std::string Text;
};

// A window framing its children with nine texture pieces and stacking them
// inside its margins.
class UBorderWindow : public UWindow
{
	QE_NATIVE_CLASS(UBorderWindow)
public:
	using UWindow::UWindow;

	UObject*& borderTopLeft() { return PropertyRef<UObject*>(this, PropOffsets_BorderWindow.borderTopLeft); }
	UObject*& borderTopRight() { return PropertyRef<UObject*>(this, PropOffsets_BorderWindow.borderTopRight); }
	UObject*& borderBottomLeft() { return PropertyRef<UObject*>(this, PropOffsets_BorderWindow.borderBottomLeft); }
	UObject*& borderBottomRight() { return PropertyRef<UObject*>(this, PropOffsets_BorderWindow.borderBottomRight); }
	UObject*& borderLeft() { return PropertyRef<UObject*>(this, PropOffsets_BorderWindow.borderLeft); }
	UObject*& borderRight() { return PropertyRef<UObject*>(this, PropOffsets_BorderWindow.borderRight); }
	UObject*& borderTop() { return PropertyRef<UObject*>(this, PropOffsets_BorderWindow.borderTop); }
	UObject*& borderBottom() { return PropertyRef<UObject*>(this, PropOffsets_BorderWindow.borderBottom); }
	UObject*& center() { return PropertyRef<UObject*>(this, PropOffsets_BorderWindow.center); }
	float& childLeftMargin() { return PropertyRef<float>(this, PropOffsets_BorderWindow.childLeftMargin); }
	float& childRightMargin() { return PropertyRef<float>(this, PropOffsets_BorderWindow.childRightMargin); }
	float& childTopMargin() { return PropertyRef<float>(this, PropOffsets_BorderWindow.childTopMargin); }
	float& childBottomMargin() { return PropertyRef<float>(this, PropOffsets_BorderWindow.childBottomMargin); }

	// The widest child and the children's heights summed, with the margins;
	// then the script's answer.
	void ParentRequestedPreferredSize(bool widthGiven, float* width, bool heightGiven, float* height) override;
	// Stacks every child from the top margin down, then the base's.
	void ConfigurationChanged() override;
	// The border pieces, the base drawing, then the outline.
	void DrawWindow(UObject* gc) override;
};
