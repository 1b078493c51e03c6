#pragma once

#include "widgets/core/geometry.h"
#include "widgets/core/image.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <variant>

// The look of the widgets: one process-wide theme holding a style per style
// class ("widget", "pushbutton", "lineedit", ...). A style keeps named
// properties per style state (empty, "hover", "down", "selected", "active",
// "root"). A lookup tries (class, state), (class, empty state), then the same
// two on the "widget" style. An absent property reads as false, 0, the colour
// (0, 0, 0, 0) or no image; a property of another kind than the one asked for
// raises std::bad_variant_access.

class Canvas;
class Font;

// One property value: a flag, a number, a text, a colour or an image.
class StyleValue
{
public:
	enum class Kind
	{
		Bool = 0,
		Number = 1,
		String = 2,
		Color = 3,
		Image = 4
	};

	explicit StyleValue(bool value) : Value(value) {}
	explicit StyleValue(double value) : Value(value) {}
	explicit StyleValue(std::string value) : Value(std::move(value)) {}
	explicit StyleValue(const char* value) : Value(std::string(value)) {}
	explicit StyleValue(const Colorf& value) : Value(value) {}
	explicit StyleValue(std::shared_ptr<Image> value) : Value(std::move(value)) {}

	Kind GetKind() const { return (Kind)Value.index(); }

	// Each raises std::bad_variant_access when the value is of another kind.
	bool GetBool() const { return std::get<bool>(Value); }
	double GetNumber() const { return std::get<double>(Value); }
	const std::string& GetString() const { return std::get<std::string>(Value); }
	const Colorf& GetColor() const { return std::get<Colorf>(Value); }
	const std::shared_ptr<Image>& GetImage() const { return std::get<std::shared_ptr<Image>>(Value); }

private:
	std::variant<bool, double, std::string, Colorf, std::shared_ptr<Image>> Value;
};

// What a style reads while it paints a box: the painted widget's own style
// getters, which answer from the widget's overrides first and then from the
// theme for the widget's class and state, and the widget's grid fitting of
// lengths to device pixels.
class StyleSource
{
public:
	virtual ~StyleSource() = default;

	virtual bool GetStyleBool(const std::string& name) const = 0;
	virtual double GetStyleDouble(const std::string& name) const = 0;
	virtual Colorf GetStyleColor(const std::string& name) const = 0;
	virtual std::shared_ptr<Image> GetStyleImage(const std::string& name) const = 0;
	// 0 for a length of 0 or less; otherwise whole device pixels, at least one.
	virtual double SnapSizeToPixels(double length) const = 0;
};

// The style of one style class.
class WidgetStyle
{
public:
	using PropertyMap = std::unordered_map<std::string, StyleValue>;
	using StateMap = std::unordered_map<std::string, PropertyMap>;

	// The parent is not owned; null for the "widget" style.
	explicit WidgetStyle(WidgetStyle* parent = nullptr) : Parent(parent) {}
	virtual ~WidgetStyle();

	WidgetStyle(const WidgetStyle&) = delete;
	WidgetStyle& operator=(const WidgetStyle&) = delete;

	// Paints a box of the given size with the canvas origin at its top-left
	// corner, reading every property through the source.
	virtual void Paint(const StyleSource& source, Canvas* canvas, const Size& size) = 0;

	WidgetStyle* GetParent() const { return Parent; }

	// The value for the state, falling back to the empty state and then to
	// the parent style; null when no style has it.
	const StyleValue* FindProperty(const std::string& state, const std::string& name) const;

	bool GetBool(const std::string& state, const std::string& name) const;
	double GetNumber(const std::string& state, const std::string& name) const;
	std::string GetString(const std::string& state, const std::string& name) const;
	Colorf GetColor(const std::string& state, const std::string& name) const;
	std::shared_ptr<Image> GetImage(const std::string& state, const std::string& name) const;

	// Stores a value, replacing what the state held under the name.
	void SetValue(const std::string& state, const std::string& name, StyleValue value);
	void SetNumber(const std::string& state, const std::string& name, double number);

	// The font of "font-family" and "font-size" for the state, built on the
	// first request and kept: later property changes do not reach it.
	std::shared_ptr<Font> GetFont(const std::string& state);

	// This style's own values, by state.
	const StateMap& GetProperties() const { return Properties; }

private:
	WidgetStyle* Parent = nullptr;
	StateMap Properties;
	std::unordered_map<std::string, std::shared_ptr<Font>> Fonts;
};

// Paints the box: background colour, one-pixel border lines and a nine-slice
// border image.
class BasicWidgetStyle : public WidgetStyle
{
public:
	using WidgetStyle::WidgetStyle;

	void Paint(const StyleSource& source, Canvas* canvas, const Size& size) override;
};

// A nine-slice image for a box: widths in units, slices in image pixels.
struct BorderImage
{
	std::shared_ptr<Image> image;
	double topWidth = 0.0;
	double bottomWidth = 0.0;
	double leftWidth = 0.0;
	double rightWidth = 0.0;
	bool fill = false; // draw the centre cell too
	double topSlice = 0.0;
	double bottomSlice = 0.0;
	double leftSlice = 0.0;
	double rightSlice = 0.0;
};

// Draws the nine cells of the image stretched over the box.
void DrawBorderImage(Canvas* canvas, const Rect& box, const BorderImage& border);

// A style source that reads one style of the theme in one state, without
// widget overrides, snapping lengths at a given DPI scale.
class ThemeStyleSource : public StyleSource
{
public:
	ThemeStyleSource(const WidgetStyle* style, std::string state, double dpiScale = 1.0) : Style(style), State(std::move(state)), DpiScale(dpiScale) {}

	bool GetStyleBool(const std::string& name) const override;
	double GetStyleDouble(const std::string& name) const override;
	Colorf GetStyleColor(const std::string& name) const override;
	std::shared_ptr<Image> GetStyleImage(const std::string& name) const override;
	double SnapSizeToPixels(double length) const override;

private:
	const WidgetStyle* Style = nullptr;
	std::string State;
	double DpiScale = 1.0;
};

// The set of styles, one per style class.
class WidgetTheme
{
public:
	WidgetTheme() = default;
	virtual ~WidgetTheme();

	WidgetTheme(const WidgetTheme&) = delete;
	WidgetTheme& operator=(const WidgetTheme&) = delete;

	// The style registered under the name; else the "widget" style; null when
	// there is neither.
	WidgetStyle* GetStyle(const std::string& name) const;
	// The style registered under exactly this name, or null.
	WidgetStyle* FindStyle(const std::string& name) const;
	// Stores the style under the name, deleting one stored there before.
	WidgetStyle* RegisterStyle(std::unique_ptr<WidgetStyle> style, const std::string& name);

	const std::unordered_map<std::string, std::unique_ptr<WidgetStyle>>& GetStyles() const { return Styles; }

	// The installed theme: null until one is set. Setting one deletes the
	// previous theme; null removes it.
	static void SetTheme(std::unique_ptr<WidgetTheme> theme);
	static WidgetTheme* GetTheme();

private:
	std::unordered_map<std::string, std::unique_ptr<WidgetStyle>> Styles;
};
