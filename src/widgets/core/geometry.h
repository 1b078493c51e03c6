/*
 * Plain value types for positions, sizes, rectangles and colours, with the free operators that
 * combine them. Rect keeps an origin and an extent and works out its right and bottom edges on
 * request, so changing x or y moves the whole rectangle. Nothing is checked or normalised:
 * negative sizes and colour channels outside the range are stored as given.
 */
#pragma once

// Toolkit geometry and colour. Lengths are doubles in device-independent
// units: one unit is one pixel at 96 DPI.

struct Point
{
	Point() = default;
	Point(double x, double y) : x(x), y(y) {}

	double x = 0.0;
	double y = 0.0;

	Point& operator+=(const Point& p) { x += p.x; y += p.y; return *this; }
	Point& operator-=(const Point& p) { x -= p.x; y -= p.y; return *this; }
};

inline Point operator+(const Point& a, const Point& b) { return Point(a.x + b.x, a.y + b.y); }
inline Point operator-(const Point& a, const Point& b) { return Point(a.x - b.x, a.y - b.y); }
inline Point operator*(const Point& a, double s) { return Point(a.x * s, a.y * s); }
inline Point operator/(const Point& a, double s) { return Point(a.x / s, a.y / s); }
// Compares the doubles exactly, with no tolerance: a coordinate computed as 0.1 + 0.2 does not
// equal 0.3.
inline bool operator==(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }
inline bool operator!=(const Point& a, const Point& b) { return !(a == b); }

struct Size
{
	Size() = default;
	Size(double width, double height) : width(width), height(height) {}

	double width = 0.0;
	double height = 0.0;
};

inline Size operator*(const Size& a, double s) { return Size(a.width * s, a.height * s); }
inline Size operator/(const Size& a, double s) { return Size(a.width / s, a.height / s); }
inline bool operator==(const Size& a, const Size& b) { return a.width == b.width && a.height == b.height; }
inline bool operator!=(const Size& a, const Size& b) { return !(a == b); }

struct Rect
{
	Rect() = default;
	Rect(double x, double y, double width, double height) : x(x), y(y), width(width), height(height) {}
	Rect(const Point& p, const Size& s) : x(p.x), y(p.y), width(s.width), height(s.height) {}

	static Rect xywh(double x, double y, double width, double height) { return Rect(x, y, width, height); }
	// Converts edges to origin and extent: ltrb(10, 20, 30, 50) is stored with width 20 and height
	// 30. Edges given the wrong way round leave a negative extent.
	static Rect ltrb(double left, double top, double right, double bottom) { return Rect(left, top, right - left, bottom - top); }

	Point pos() const { return Point(x, y); }
	Size size() const { return Size(width, height); }
	Point topLeft() const { return Point(x, y); }
	Point bottomRight() const { return Point(x + width, y + height); }
	double left() const { return x; }
	double top() const { return y; }
	double right() const { return x + width; }
	double bottom() const { return y + height; }

	// The left and top edges are inside and the right and bottom edges are not, so a point on the
	// border between two adjoining rectangles is in only one of them. A rectangle whose width or
	// height is zero or negative contains no point.
	bool contains(const Point& p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }

	double x = 0.0;
	double y = 0.0;
	double width = 0.0;
	double height = 0.0;
};

inline bool operator==(const Rect& a, const Rect& b) { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; }
inline bool operator!=(const Rect& a, const Rect& b) { return !(a == b); }

// An RGBA colour, each channel 0 to 1, alpha not premultiplied.
struct Colorf
{
	// Gives transparent black, since alpha starts at 0, while the constructor below makes a colour
	// opaque when no alpha is passed.
	Colorf() = default;
	Colorf(float r, float g, float b, float a = 1.0f) : r(r), g(g), b(b), a(a) {}

	static Colorf transparent() { return Colorf(0.0f, 0.0f, 0.0f, 0.0f); }
	// Divides by 255, so 51 becomes 0.2; the values are not clamped.
	static Colorf fromRgba8(int r, int g, int b, int a = 255) { return Colorf(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f); }

	float r = 0.0f;
	float g = 0.0f;
	float b = 0.0f;
	float a = 0.0f;
};

inline bool operator==(const Colorf& a, const Colorf& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
inline bool operator!=(const Colorf& a, const Colorf& b) { return !(a == b); }

// What a native window is: a child lives in its parent; every other type owns
// a native window. A popup takes no activation.
enum class WidgetType
{
	Child = 0,
	Window = 1,
	Popup = 2,
	Dialog = 3
};

// Who draws a top-level window: 0 and 1 the toolkit's software canvas.
enum class RenderAPI : int
{
	Unspecified = 0,
	Bitmap = 1,
	Vulkan = 2,
	OpenGL = 3,
	D3D11 = 4,
	D3D12 = 5
};
