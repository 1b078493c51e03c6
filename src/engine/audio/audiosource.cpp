// Opening a music or speech file by its extension.

#include "audio/audiosource.h"

#include "core/file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

// Chooses the decoder by the lowercased extension alone, so the content is not examined before
// that decoder opens it. Exceptions from the read or from a decoder's constructor end in the
// catch-all, so callers have only a null pointer to test.
std::unique_ptr<AudioSource> AudioSource::CreateFromFile(const std::string& filename, bool loop)
{
	try
	{
		std::string extension = std::filesystem::path(filename).extension().string();
		std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
		// Checked before the read, so an unsupported file is not loaded.
		if (extension != ".mp3" && extension != ".mp2" && extension != ".ogg" && extension != ".flac" && extension != ".wav")
			return nullptr;
		Array<uint8_t> data = File::ReadAllBytes(filename);
		if (extension == ".mp3" || extension == ".mp2")
			return CreateMp3(std::move(data));
		if (extension == ".ogg")
			return CreateOgg(std::move(data), loop);
		if (extension == ".flac")
			return CreateFlac(std::move(data));
		return CreateWav(std::move(data));
	}
	catch (...)
	{
		return nullptr;
	}
}
