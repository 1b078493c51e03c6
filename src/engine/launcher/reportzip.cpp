/*
 * Builds a zip archive in memory by giving minizip file callbacks that work on a MemoryStream.
 * BuildReportZip owns the stream, passes it as opaque and adds the entries one after the other
 * through AddEntry. Closing the archive writes its directory, so the bytes are copied out after
 * that. An exception must not pass through the C library, so a failed write is kept in Failed and
 * raised once control is back in this code.
 */
#include "launcher/reportzip.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <vector>

namespace
{
	// A growing byte buffer that minizip reads, writes and seeks in as if it
	// were a file.
	struct MemoryStream
	{
		std::vector<uint8_t> Bytes;
		uint64_t Position = 0;
		bool Failed = false;
	};

	voidpf ZCALLBACK OpenStream(voidpf opaque, const void*, int)
	{
		return opaque;
	}

	uLong ZCALLBACK ReadStream(voidpf, voidpf stream, void* buf, uLong size)
	{
		auto* s = static_cast<MemoryStream*>(stream);
		if (s->Position >= s->Bytes.size())
			return 0;
		uLong count = (uLong)std::min<uint64_t>(size, s->Bytes.size() - s->Position);
		std::memcpy(buf, s->Bytes.data() + s->Position, count);
		s->Position += count;
		return count;
	}

	// Writes may land in the middle, since the zip writer seeks back to fill in an entry's sizes:
	// with 100 bytes held, 12 bytes written at position 14 end at 26 and the buffer keeps its
	// length.
	uLong ZCALLBACK WriteStream(voidpf, voidpf stream, const void* buf, uLong size)
	{
		auto* s = static_cast<MemoryStream*>(stream);
		try
		{
			uint64_t end = s->Position + size;
			if (end > s->Bytes.size())
				s->Bytes.resize(end);
			std::memcpy(s->Bytes.data() + s->Position, buf, size);
			s->Position = end;
			return size;
		}
		catch (...)
		{
			s->Failed = true;
			return 0;
		}
	}

	ZPOS64_T ZCALLBACK TellStream(voidpf, voidpf stream)
	{
		return static_cast<MemoryStream*>(stream)->Position;
	}

	long ZCALLBACK SeekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin)
	{
		auto* s = static_cast<MemoryStream*>(stream);
		uint64_t base = 0;
		if (origin == ZLIB_FILEFUNC_SEEK_CUR)
			base = s->Position;
		else if (origin == ZLIB_FILEFUNC_SEEK_END)
			base = s->Bytes.size();
		uint64_t target = base + offset;
		// Refusing a target past the end keeps Position within Bytes, so a write can't leave a
		// gap.
		if (target > s->Bytes.size())
			return -1;
		s->Position = target;
		return 0;
	}

	int ZCALLBACK CloseStream(voidpf, voidpf)
	{
		// The buffer must survive the close, because BuildReportZip copies it afterwards.
		return 0;
	}

	int ZCALLBACK StreamError(voidpf, voidpf stream)
	{
		return static_cast<MemoryStream*>(stream)->Failed ? 1 : 0;
	}

	zip_fileinfo EntryInfo()
	{
		zip_fileinfo info = {};
		std::time_t now = std::time(nullptr);
		std::tm local = {};
		if (localtime_r(&now, &local))
		{
			info.tmz_date.tm_sec = (uInt)local.tm_sec;
			info.tmz_date.tm_min = (uInt)local.tm_min;
			info.tmz_date.tm_hour = (uInt)local.tm_hour;
			info.tmz_date.tm_mday = (uInt)local.tm_mday;
			info.tmz_date.tm_mon = (uInt)local.tm_mon;
			// tm_year counts from 1900 and the entry takes the full year: 124 becomes 2024.
			info.tmz_date.tm_year = (uInt)(local.tm_year + 1900);
		}
		return info;
	}

	void AddEntry(zipFile zip, const char* name, const uint8_t* data, uint64_t size)
	{
		zip_fileinfo info = EntryInfo();
		// Zip64 has to be chosen before the data is written, so the uncompressed size decides.
		int large = size >= 0xffffffffu ? 1 : 0;
		if (zipOpenNewFileInZip64(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, large) != ZIP_OK)
			throw std::runtime_error(std::string("Could not add ") + name + " to the zip file");
		// The writer takes at most 4 GiB - 1 per call.
		const uint64_t chunk = 1u << 30;
		// 2.5 GiB goes in as 1, 1 and 0.5 GiB. With size 0 the loop doesn't run and the entry is
		// empty.
		for (uint64_t offset = 0; offset < size; offset += chunk)
		{
			unsigned count = (unsigned)std::min(chunk, size - offset);
			if (zipWriteInFileInZip(zip, data + offset, count) != ZIP_OK)
			{
				zipCloseFileInZip(zip);
				throw std::runtime_error(std::string("Could not compress ") + name + " into the zip file");
			}
		}
		if (zipCloseFileInZip(zip) != ZIP_OK)
			throw std::runtime_error(std::string("Could not finish ") + name + " in the zip file");
	}
}

Array<uint8_t> BuildReportZip(const Array<uint8_t>& dump, const std::string& reportText)
{
	MemoryStream stream;
	// Reserves at most 16 MiB up front; a larger archive still grows as it is written.
	stream.Bytes.reserve(std::min<uint64_t>(dump.Size() + reportText.size() + 4096, 0x1000000));

	zlib_filefunc64_def functions = {};
	functions.zopen64_file = OpenStream;
	functions.zread_file = ReadStream;
	functions.zwrite_file = WriteStream;
	functions.ztell64_file = TellStream;
	functions.zseek64_file = SeekStream;
	functions.zclose_file = CloseStream;
	functions.zerror_file = StreamError;
	functions.opaque = &stream;

	zipFile zip = zipOpen2_64("CrashReport.zip", APPEND_STATUS_CREATE, nullptr, &functions);
	if (!zip)
		throw std::runtime_error("Could not start the zip file");
	try
	{
		AddEntry(zip, "minidump.dmp", dump.Data, dump.Size());
		AddEntry(zip, "log.txt", reinterpret_cast<const uint8_t*>(reportText.data()), reportText.size());
	}
	catch (...)
	{
		// Frees the writer. Its result is ignored so that the first error is the one raised.
		zipClose(zip, nullptr);
		throw;
	}
	if (zipClose(zip, nullptr) != ZIP_OK || stream.Failed)
		throw std::runtime_error("Could not finish the zip file");

	Array<uint8_t> bytes;
	bytes.Resize(stream.Bytes.size());
	if (!stream.Bytes.empty())
		std::memcpy(bytes.Data, stream.Bytes.data(), stream.Bytes.size());
	return bytes;
}
