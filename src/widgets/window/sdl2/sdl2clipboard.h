#pragma once

#include <string>

// The system clipboard's text through SDL, UTF-8. SDL's video must be open.

// Empty when the clipboard holds no text.
std::string ReadClipboardText();
// Raises "Unable to set clipboard data: " and SDL's reason on failure.
void WriteClipboardText(const std::string& text);
