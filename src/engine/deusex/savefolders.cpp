/*
 * Builds the folder name by padding the number's decimal text, in which a minus sign counts as a
 * character.
 */
#include "deusex/savefolders.h"

#include "core/errors.h"

std::string DeusExSaveFolderName(int32_t number, LongerSaveNumbers longer)
{
	std::string text = std::to_string(number);
	// So -1000, five characters long, raises just as 12345 does.
	if (text.size() > 4 && longer == LongerSaveNumbers::Raise)
		ThrowError("The save number " + text + " has no folder name: it is longer than four characters");
	if (text.size() < 4)
		text.insert(0, 4 - text.size(), '0');
	return "Save" + text;
}
