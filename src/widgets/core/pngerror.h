#pragma once

// The result codes of the PNG decoder and of its zlib/DEFLATE reader. 0 is
// success; every other code names the first fault found in the input.
enum PngError : int
{
	PngOk = 0,

	// DEFLATE data
	PngErrorSymbolPastEnd = 10,          // the data end while a Huffman symbol is being read
	PngErrorCodeOutsideTree = 11,        // a code leads outside its Huffman tree
	PngErrorRepeat16PastEnd = 13,        // length code 16 repeats past the declared number of lengths
	PngErrorRepeat17PastEnd = 14,        // length code 17 repeats past the declared number of lengths
	PngErrorRepeat18PastEnd = 15,        // length code 18 repeats past the declared number of lengths
	PngErrorDistanceSymbol = 18,         // distance symbol 30 or 31
	PngErrorBlockType = 20,              // block type 3
	PngErrorStoredLength = 21,           // stored block: NLEN is not the complement of LEN
	PngErrorStoredPastEnd = 23,          // stored block: its bytes run past the data

	// zlib header
	PngErrorZlibCheck = 24,              // CMF x 256 + FLG is not a multiple of 31
	PngErrorZlibMethod = 25,             // method not 8, or window field above 7
	PngErrorZlibDictionary = 26,         // preset dictionary

	// PNG file
	PngErrorFileTooShort = 27,           // shorter than 29 bytes
	PngErrorSignature = 28,              // bad signature
	PngErrorNoHeader = 29,               // first chunk is not IHDR
	PngErrorNoChunkRoom = 30,            // no room for the next chunk header (also a missing IEND)
	PngErrorColorType = 31,              // colour type other than 0, 2, 3, 4, 6
	PngErrorCompressionMethod = 32,      // compression method not 0
	PngErrorFilterMethod = 33,           // filter method not 0
	PngErrorInterlaceMethod = 34,        // interlace method above 1
	PngErrorChunkPastEnd = 35,           // chunk data run past the end of the file
	PngErrorFilterType = 36,             // scanline filter type above 4
	PngErrorBitDepth = 37,               // bit depth not allowed for the colour type
	PngErrorPaletteSize = 38,            // PLTE with more than 256 entries
	PngErrorTrnsPalette = 39,            // tRNS longer than the palette
	PngErrorTrnsGrey = 40,               // tRNS of a grey image not 2 bytes long
	PngErrorTrnsRgb = 41,                // tRNS of an RGB image not 6 bytes long
	PngErrorTrnsAlpha = 42,              // tRNS in an image with an alpha channel
	PngErrorPaletteIndex8 = 46,          // palette index out of range, 8-bit indexed image
	PngErrorPaletteIndexSmall = 47,      // palette index out of range, 1, 2 or 4-bit indexed image
	PngErrorNoInput = 48,                // no input

	// DEFLATE data, continued
	PngErrorDynamicHeader = 49,          // dynamic block header runs past the data
	PngErrorRepeatBits = 50,             // extra bits of a length-repeat code run past the data
	PngErrorLengthDistanceBits = 51,     // extra bits of a length or distance run past the data
	PngErrorBlockHeader = 52,            // block header, or LEN and NLEN of a stored block, run past the data
	PngErrorStreamTooShort = 53,         // compressed stream shorter than 2 bytes (also no IDAT)
	PngErrorOversubscribed = 55,         // code lengths that do not fit a tree
	PngErrorChunkLength = 63,            // chunk length above 2147483647
	PngErrorNoEndOfBlock = 64,           // dynamic block without a code for the end-of-block symbol
	PngErrorCriticalChunk = 69,          // unrecognised or malformed critical chunk

	// Hostile input that the format leaves unguarded
	PngErrorDistanceTooFar = 70,         // a back-reference reaches before the start of the output
	PngErrorRepeatWithoutLength = 71,    // length code 16 with no previous length to repeat
	PngErrorImageDataShort = 72,         // the inflated data are shorter than the scanlines need
	PngErrorImageTooLarge = 73,          // width x height x bits per pixel, or x 4 bytes, does not fit in 32 bits
	PngErrorZeroSize = 74                // width or height 0 (the rows of a width would still be allocated)
};
