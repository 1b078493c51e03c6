// Deus Ex's text mark-up parser: the tokenising steps, the pieces they make
// and the parser object that walks an ExtString's text with them.

#include "deusex/textparser.h"

#include "deusex/deusexclasses.h"
#include "deusex/propertyoffsets_deusex.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/propertyoffset.h"

#include <limits>

namespace TextMarkup
{
	namespace
	{
		bool IsBlank(char c)
		{
			return c == ' ' || c == '\t' || c == '\r' || c == '\n';
		}

		// "/" counts as part of the name, so "/B" is read as one name. Case is kept, and the tag
		// names are compared exactly, so "<b>" is not the bold tag.
		bool IsTagNameCharacter(char c)
		{
			return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '/';
		}

		// A tag without fields: ">" right after its name.
		bool ReadBareTag(std::string_view text, size_t& pos)
		{
			return MatchLiteral(text, pos, ">");
		}
	}

	bool SkipWhitespace(std::string_view text, size_t& pos)
	{
		while (pos < text.size() && IsBlank(text[pos]))
			pos++;
		return pos < text.size();
	}

	bool MatchLiteral(std::string_view text, size_t& pos, std::string_view literal)
	{
		// The first test must come first: with pos beyond the end, the unsigned subtraction would
		// wrap round and substr would throw. On failure pos stays put, so a caller can try
		// something else from there.
		if (pos > text.size() || text.size() - pos < literal.size() || text.substr(pos, literal.size()) != literal)
			return false;
		pos += literal.size();
		return true;
	}

	bool ReadTagName(std::string_view text, size_t& pos, std::string& name)
	{
		name.clear();
		while (pos < text.size() && IsTagNameCharacter(text[pos]))
			name.push_back(text[pos++]);
		// Swallowing "=" here leaves pos on the first field: "DC=255,0,0>" goes on at "2", while
		// "P>" goes on at ">".
		if (pos < text.size() && text[pos] == '=')
			pos++;
		return !name.empty() && pos < text.size();
	}

	bool ReadPlainText(std::string_view text, size_t& pos, std::string& out)
	{
		SkipWhitespace(text, pos);
		out.clear();
		size_t end = pos < text.size() ? text.find('<', pos) : std::string_view::npos;
		if (end == std::string_view::npos)
		{
			// A last run with no tag after it ends up here and returns false although out is
			// filled. ReadPiece then takes the text again from its own start, so that final run
			// keeps its trailing blanks.
			if (pos < text.size())
				out.assign(text.substr(pos));
			pos = text.size();
			return false;
		}
		out.assign(text.substr(pos, end - pos));
		pos = end;
		// Tabs are not in this list, unlike in IsBlank, so a trailing tab stays and also keeps the
		// blanks in front of it.
		while (!out.empty() && (out.back() == ' ' || out.back() == '\r' || out.back() == '\n'))
			out.pop_back();
		return !out.empty();
	}

	// A field may be empty: with the stop character already at pos, out is empty and the result is
	// true. The stop is left for the caller to match.
	bool ReadUntil(std::string_view text, size_t& pos, char stop, std::string& out)
	{
		out.clear();
		size_t end = pos < text.size() ? text.find(stop, pos) : std::string_view::npos;
		if (end == std::string_view::npos)
		{
			if (pos < text.size())
				out.assign(text.substr(pos));
			pos = text.size();
			return false;
		}
		out.assign(text.substr(pos, end - pos));
		pos = end;
		return true;
	}

	bool ReadNumber(std::string_view text, size_t& pos, uint8_t& target)
	{
		// Counted in 8 bits all the way: the byte it lands in keeps the low
		// 8 bits of the number, however many digits it has.
		uint8_t value = 0;
		size_t start = pos;
		// For "300" the value runs 3, 30, then 300 cut to 8 bits, which is 44.
		while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
			value = uint8_t(value * 10 + (text[pos++] - '0'));
		if (pos == start)
			return false;
		target = value;
		return true;
	}

	bool ReadColor(std::string_view text, size_t& pos, Color& target)
	{
		// Nothing but the comma may stand between the numbers: "255, 0,0" fails at the blank,
		// because ReadNumber needs a digit at once.
		if (!ReadNumber(text, pos, target.R) || !MatchLiteral(text, pos, ","))
			return false;
		if (!ReadNumber(text, pos, target.G) || !MatchLiteral(text, pos, ","))
			return false;
		if (!ReadNumber(text, pos, target.B))
			return false;
		target.A = 255;
		return true;
	}

	bool ReadEmailFields(std::string_view text, size_t& pos, std::string* const (&targets)[5])
	{
		// Only a comma ends the first four fields, so a ">" inside one is taken as text. The fifth
		// ends at ">" and may hold commas.
		for (int i = 0; i < 4; i++)
		{
			if (!ReadUntil(text, pos, ',', *targets[i]) || !MatchLiteral(text, pos, ","))
				return false;
		}
		return ReadUntil(text, pos, '>', *targets[4]);
	}

	bool ReadPiece(std::string_view text, int32_t& textPos, const PieceFields& fields)
	{
		// Positions are kept in an int: a longer text is read up to there.
		if (text.size() > size_t(std::numeric_limits<int32_t>::max()))
			text = text.substr(0, size_t(std::numeric_limits<int32_t>::max()));
		const size_t n = text.size();
		// Through uint32_t a position of -1 becomes 4294967295, which is beyond any n after the
		// cut above, so the next test rejects it.
		size_t pos = uint32_t(textPos);
		if (pos >= n)
			return false;
		if (!SkipWhitespace(text, pos))
		{
			// Only blanks were left. Moving to the end lets IsEOF become true even though no piece
			// was read.
			textPos = int32_t(pos);
			return false;
		}
		const size_t start = pos;

		// textPos is committed only here or in the fallback at the end. The attempts below move
		// just the local pos, so a failed one does not lose its place.
		auto accept = [&](uint8_t code) {
			fields.lastTag = code;
			textPos = int32_t(pos);
			return true;
		};

		if (!MatchLiteral(text, pos, "<"))
		{
			// The character at pos is neither blank nor "<", so the run cannot be empty; this
			// fails only when no "<" follows.
			if (ReadPlainText(text, pos, fields.lastText))
				return accept(PlainText);
		}
		else
		{
			std::string name;
			if (ReadTagName(text, pos, name))
			{
				struct BareTag
				{
					std::string_view Name;
					uint8_t Code;
				};
				static const BareTag bareTags[] = {
					{ "P", ParagraphTag }, { "B", BoldTag }, { "/B", BoldEndTag }, { "I", ItalicTag }, { "/I", ItalicEndTag }, { "U", UnderlineTag },
					{ "/U", UnderlineEndTag }, { "JC", JustifyTag }, { "JR", JustifyTag }, { "PLAYERNAME", PlayerNameTag },
					{ "PLAYERFIRSTNAME", PlayerFirstNameTag }, { "COMMENT", CommentTag }, { "/COMMENT", CommentEndTag },
				};
				if (name == "DC")
				{
					if (ReadColor(text, pos, fields.DefaultColor) && MatchLiteral(text, pos, ">"))
					{
						// lastColor changes only after the closing ">" has matched, whereas
						// DefaultColor is written while the numbers are being read.
						fields.lastColor = fields.DefaultColor;
						return accept(ColorTag);
					}
				}
				else if (name == "FILE")
				{
					if (ReadUntil(text, pos, ',', fields.lastFileName) && MatchLiteral(text, pos, ",") && ReadUntil(text, pos, '>', fields.lastFileDescription)
						&& MatchLiteral(text, pos, ">"))
						return accept(FileTag);
				}
				else if (name == "EMAIL")
				{
					if (ReadEmailFields(text, pos, fields.lastEmail) && MatchLiteral(text, pos, ">"))
						return accept(EmailTag);
				}
				else
				{
					for (const BareTag& tag : bareTags)
					{
						if (name != tag.Name)
							continue;
						// "<P=5>" fails here because "5" stands where ">" must be, while "<P=>"
						// passes, its "=" already taken by ReadTagName.
						if (ReadBareTag(text, pos))
						{
							// Only the two player tags set lastText; after the other bare tags it
							// still holds the text of an earlier piece.
							if (tag.Code == PlayerNameTag)
								fields.lastText = fields.PlayerName;
							else if (tag.Code == PlayerFirstNameTag)
								fields.lastText = fields.playerFirstName;
							return accept(tag.Code);
						}
						break;
					}
				}
			}
		}

		// Nothing formed: the rest of the text is one plain-text piece.
		fields.lastTag = PlainText;
		// start lies before the "<", so "<X>abc<P>" comes out whole as one piece and the valid tag
		// inside it is not read separately.
		fields.lastText.assign(text.substr(start));
		textPos = int32_t(n);
		return true;
	}

	Color TagColor(uint8_t tag, const Color& lastColor, const Color& defaultColor)
	{
		// The ranges cover every code: plain text (0) and the file, e-mail, comment and player
		// tags fall in the first, ColorTag (15) gets the colour last read, and ParagraphTag (18)
		// and above get the last one.
		if (tag <= 14)
			return Color(255, 127, 127, 255);
		if (tag <= 16)
			return lastColor;
		if (tag == 17)
			return defaultColor;
		return Color(127, 127, 255, 255);
	}
}

namespace
{
	template<typename T>
	T& Property(UObject* object, const PropertyOffset& offset)
	{
		return PropertyRef<T>(object, offset);
	}

	const PropertyOffsets_DeusExTextParser& P() { return PropOffsets_DeusExTextParser; }
}

void UDXTextParser::CloseText()
{
	// Without a text object, ProcessText returns false and IsEOF true. The tag, text and colours
	// of the last piece are left alone and can still be queried.
	textObject = nullptr;
	Property<int32_t>(this, P().Text) = 0;
	Property<int32_t>(this, P().textPos) = 0;
	Property<int32_t>(this, P().tagEndPos) = 0;
}

bool UDXTextParser::OpenText(const NameString& textName, const std::string& packageName)
{
	// Closing first means that a failed lookup, or the error below, leaves the parser closed
	// instead of still on the previous text.
	CloseText();
	NameString name = textName.IsNone() ? NameString("DeusExQuotes") : textName;
	NameString packageTitle(packageName.empty() ? std::string("DeusExText") : packageName);
	PackageManager* manager = Package ? Package->GetPackageManager() : nullptr;
	if (!manager)
		ThrowError("DeusExTextParser " + Name.ToString() + " has no package manager to open " + packageTitle.ToString() + " with");
	UDXExtString* found = nullptr;
	if (::Package* package = manager->GetPackage(packageTitle))
		found = UObject::Cast<UDXExtString>(package->GetUObject(NameString("ExtString"), name));
	textObject = found;
	Property<int32_t>(this, P().Text) = found ? 1 : 0;
	return found != nullptr;
}

const std::string* UDXTextParser::OpenString()
{
	if (!textObject)
		return nullptr;
	// This points into the ExtString's own property, not to a copy, so callers fetch it afresh on
	// each call and do not store it.
	return &PropertyRef<std::string>(textObject, PropOffsets_ExtString.Text);
}

bool UDXTextParser::ProcessText()
{
	const std::string* text = OpenString();
	if (!text)
		return false;
	// The members are references, so ReadPiece writes straight into the script properties. They
	// are matched by position: the initialisers must keep the order of PieceFields, as two swapped
	// strings would still compile.
	TextMarkup::PieceFields fields{
		Property<uint8_t>(this, P().lastTag),
		Property<std::string>(this, P().lastText),
		Property<Color>(this, P().lastColor),
		Property<Color>(this, P().DefaultColor),
		Property<std::string>(this, P().lastFileName),
		Property<std::string>(this, P().lastFileDescription),
		{ &Property<std::string>(this, P().lastEmailName), &Property<std::string>(this, P().lastEmailSubject), &Property<std::string>(this, P().lastEmailFrom),
			&Property<std::string>(this, P().lastEmailTo), &Property<std::string>(this, P().lastEmailCC) },
		Property<std::string>(this, P().PlayerName),
		Property<std::string>(this, P().playerFirstName),
	};
	return TextMarkup::ReadPiece(*text, Property<int32_t>(this, P().textPos), fields);
}

bool UDXTextParser::IsEOF()
{
	const std::string* text = OpenString();
	if (!text)
		return true;
	// Trailing blanks are not yet the end: after the tag in "<P>  " the position is 3 of 5, and it
	// takes one more ProcessText, which returns false, to reach 5. A loop must therefore check
	// that result too.
	return uint64_t(uint32_t(Property<int32_t>(this, P().textPos))) == text->size();
}

uint8_t UDXTextParser::GetTag()
{
	return Property<uint8_t>(this, P().lastTag);
}

std::string UDXTextParser::GetText()
{
	return Property<std::string>(this, P().lastText);
}

NameString UDXTextParser::GetName()
{
	if (GetTag() == 26)
		return NameString();
	return Property<NameString>(this, P().lastName);
}

Color UDXTextParser::GetColor()
{
	return TextMarkup::TagColor(GetTag(), Property<Color>(this, P().lastColor), Property<Color>(this, P().DefaultColor));
}

void UDXTextParser::GetEmailInfo(std::string& name, std::string& subject, std::string& from, std::string& to, std::string& cc)
{
	// Cleared before the tag is checked, so that a piece of another kind gives empty strings and
	// not the fields left over from an earlier e-mail.
	name.clear();
	subject.clear();
	from.clear();
	to.clear();
	cc.clear();
	if (GetTag() != TextMarkup::EmailTag)
		return;
	name = Property<std::string>(this, P().lastEmailName);
	subject = Property<std::string>(this, P().lastEmailSubject);
	from = Property<std::string>(this, P().lastEmailFrom);
	to = Property<std::string>(this, P().lastEmailTo);
	cc = Property<std::string>(this, P().lastEmailCC);
}

void UDXTextParser::GetFileInfo(std::string& fileName, std::string& description)
{
	fileName.clear();
	description.clear();
	// The stored file fields outlive their piece, so the current tag decides whether they are
	// handed out.
	if (GetTag() != TextMarkup::FileTag)
		return;
	fileName = Property<std::string>(this, P().lastFileName);
	description = Property<std::string>(this, P().lastFileDescription);
}

void UDXTextParser::SetPlayerName(const std::string& name)
{
	// This affects player name tags read from now on; a name already copied into lastText stays as
	// it was.
	Property<std::string>(this, P().PlayerName) = name;
}
