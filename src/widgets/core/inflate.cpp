/*
 * Decompresses DEFLATE data, bare or behind a two-byte zlib header, into a byte vector whose size
 * is capped by the caller. The public functions end in InflateInto, which runs an Inflater over
 * the input and empties the output on failure. Run takes block after block: stored bytes are
 * copied, while compressed blocks are decoded symbol by symbol through Huffman trees, either the
 * fixed ones or ones read from the block itself. The methods share two cursors, Bp for input bits
 * and Pos for output bytes. ReadBits checks nothing, so its callers must first make sure that the
 * bits exist.
 */
#include "widgets/core/inflate.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{
	constexpr unsigned MaxSymbols = 288;
	// Larger than any real entry: symbols and node links both stay far below it, so it can't be
	// mistaken for either.
	constexpr uint16_t EmptyEntry = 32767;
	constexpr unsigned FastBits = 10;

	constexpr unsigned LengthBase[29] = { 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258 };
	constexpr unsigned LengthExtra[29] = { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0 };
	constexpr unsigned DistanceBase[30] = { 1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577 };
	constexpr unsigned DistanceExtra[30] = { 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13 };
	constexpr unsigned CodeLengthOrder[19] = { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 };

	// A canonical Huffman code for an alphabet of n symbols, as n - 1 node
	// pairs: node k uses entries 2k (bit 0) and 2k + 1 (bit 1). An entry below
	// n is a symbol, an entry of n or more leads to node (entry - n), and
	// EmptyEntry is no code at all. Beside it, a table of the codes of at most
	// FastBits bits, indexed by the next FastBits bits of the data (first bit
	// lowest): symbol | (code length << 16), 0 where the tree must be walked.
	class HuffmanTree
	{
	public:
		// Codes of one length are consecutive numbers in symbol order, and each length starts
		// where the shorter ones left off. Lengths 2, 1, 3, 3 for symbols 0 to 3 give symbol 1 the
		// code 0, symbol 0 the code 10, and symbols 2 and 3 the codes 110 and 111. No length may
		// exceed longest, and longest may not exceed 15, the last index of count and nextCode. A
		// code that leaves bit patterns unused is accepted; those patterns stay EmptyEntry.
		int MakeFromLengths(const uint8_t* lengths, unsigned n, unsigned longest)
		{
			NumSymbols = n;
			unsigned count[16] = {};
			for (unsigned s = 0; s < n; s++)
				count[lengths[s]]++;
			// Symbols of length 0 have no code; counted, they would shift the first code of length
			// 1.
			count[0] = 0;

			// Lengths that promise more codes than the bits can hold.
			int left = 1;
			// left is the number of codes still free at this length. Each extra bit doubles it:
			// three codes of length 1 give 2 - 3 = -1.
			for (unsigned len = 1; len <= longest; len++)
			{
				left = left * 2 - (int)count[len];
				if (left < 0)
					return PngErrorOversubscribed;
			}

			unsigned nextCode[16] = {};
			unsigned code = 0;
			for (unsigned len = 1; len <= longest; len++)
			{
				code = (code + count[len - 1]) << 1;
				nextCode[len] = code;
			}

			std::fill(Tree.begin(), Tree.begin() + 2 * n, EmptyEntry);
			std::fill(Fast.begin(), Fast.end(), 0);
			unsigned nodeCount = 0;
			for (unsigned s = 0; s < n; s++)
			{
				unsigned len = lengths[s];
				if (len == 0)
					continue;
				unsigned symbolCode = nextCode[len]++;
				unsigned node = 0;
				for (unsigned i = 0; i < len; i++)
				{
					unsigned bit = (symbolCode >> (len - 1 - i)) & 1;
					// Node n - 2 is the last one. This check stops both a wrapped leaf and a chain
					// that needs more nodes than the table has, before Tree is indexed.
					if (node > n - 2)
						return PngErrorOversubscribed;
					uint16_t& entry = Tree[2 * node + bit];
					if (entry == EmptyEntry)
					{
						if (i + 1 == len)
						{
							entry = (uint16_t)s;
						}
						else
						{
							nodeCount++;
							entry = (uint16_t)(n + nodeCount);
							node = nodeCount;
						}
					}
					else
					{
						node = (unsigned)entry - n; // wraps for a leaf: caught at the next bit
					}
				}

				if (len <= FastBits)
				{
					unsigned reversed = 0;
					// Codes arrive highest bit first, but Peek puts the first bit lowest, so the
					// index needs the code reversed: 110 becomes 011, which is 3. The bits after
					// the code can be anything, so entries 3, 11, 19 and so on are filled too.
					for (unsigned i = 0; i < len; i++)
						reversed |= ((symbolCode >> i) & 1) << (len - 1 - i);
					for (unsigned index = reversed; index < (1u << FastBits); index += 1u << len)
						Fast[index] = s | (len << 16);
				}
			}
			return PngOk;
		}

		unsigned NumSymbols = 0;
		// Neither table has contents until MakeFromLengths fills it, and a tree may be decoded
		// with only after that returned PngOk.
		std::array<uint16_t, 2 * MaxSymbols> Tree;
		std::array<uint32_t, 1u << FastBits> Fast;
	};

	template<typename Buffer>
	class Inflater
	{
	public:
		static constexpr uint64_t MaxExpansion = 1032;

		Inflater(Buffer& out, const uint8_t* data, size_t size, size_t maxOutput)
			: Out(out), Data(data), Size(size), TotalBits((uint64_t)size * 8), Cap(maxOutput)
		{
		}

		int Run()
		{
			// Room for all the output at once: the cap, or less when the input
			// cannot produce that much (DEFLATE expands a byte to at most 1032,
			// a 258-byte match in two bits), so a tiny stream can't claim much.
			// Growing by doubling stays as the fallback. The buffer's old bytes
			// are overwritten, not cleared first: a reused buffer of the right
			// size costs nothing here.
			Out.resize(std::min<uint64_t>(Cap, (uint64_t)Size * MaxExpansion + 65536));
			bool final = false;
			// Reaching the cap ends the loop as a success, and the rest of the stream is not
			// looked at.
			while (!final && !Full)
			{
				if (Bp >= TotalBits || TotalBits - Bp < 3)
					return PngErrorBlockHeader;
				final = ReadBits(1) != 0;
				unsigned type = ReadBits(2);
				int result = PngOk;
				if (type == 0)
				{
					result = StoredBlock();
				}
				else if (type == 1)
				{
					// The fixed trees are the same for every block, so they are built at first use
					// and kept. The dynamic ones are rebuilt for each block.
					if (!FixedBuilt)
					{
						BuildFixedTrees();
						FixedBuilt = true;
					}
					result = HuffmanBlock(FixedLiteral, FixedDistance);
				}
				else if (type == 2)
				{
					result = ReadDynamicTrees();
					if (result == PngOk)
						result = HuffmanBlock(DynamicLiteral, DynamicDistance);
				}
				else
				{
					result = PngErrorBlockType;
				}
				if (result != PngOk)
					return result;
			}
			// Until here the size of Out is only an upper estimate; Pos is what was really
			// produced.
			Out.resize(Pos);
			return PngOk;
		}

	private:
		// At least 25 bits from the bit position on; zero past the end of the data.
		uint32_t Peek() const
		{
			size_t byte = (size_t)(Bp >> 3);
			uint32_t value = 0;
			if (byte + 4 <= Size)
			{
				const uint8_t* p = Data + byte;
				value = (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
			}
			else
			{
				for (size_t i = 0; byte + i < Size && i < 4; i++)
					value |= (uint32_t)Data[byte + i] << (8 * i);
			}
			return value >> (Bp & 7);
		}

		// n bits (at most 16), least significant first. The caller has checked
		// that they lie within the data.
		unsigned ReadBits(unsigned n)
		{
			// With n = 0 the mask is 0: the value is 0 and Bp stays, which the length and distance
			// codes without extra bits rely on.
			unsigned value = Peek() & ((1u << n) - 1);
			Bp += n;
			return value;
		}

		bool HasBits(uint64_t n) const
		{
			// At the very end of the data this is false even for n = 0. A valid block still has at
			// least its end symbol to come there.
			return Bp < TotalBits && TotalBits - Bp >= n;
		}

		// Tries the table first and walks the tree bit by bit for longer codes. Peek pads with
		// zeros past the end, so a table hit counts only if its whole code lies in the remaining
		// bits. Otherwise the walk starts from the same bit and finds the end itself.
		int DecodeSymbol(const HuffmanTree& tree, unsigned& symbol)
		{
			uint64_t remaining = TotalBits - Bp;
			if (remaining > 0)
			{
				uint32_t entry = tree.Fast[Peek() & ((1u << FastBits) - 1)];
				if (entry != 0 && (entry >> 16) <= remaining)
				{
					Bp += entry >> 16;
					symbol = entry & 0xFFFF;
					return PngOk;
				}
			}

			unsigned n = tree.NumSymbols;
			unsigned node = 0;
			for (;;)
			{
				if (Bp >= TotalBits)
					return PngErrorSymbolPastEnd;
				// An EmptyEntry taken on the previous bit lands here: with 288 symbols it gives
				// node 32479.
				if (node >= n)
					return PngErrorCodeOutsideTree;
				unsigned entry = tree.Tree[2 * node + ReadBits(1)];
				if (entry < n)
				{
					symbol = entry;
					return PngOk;
				}
				node = entry - n;
			}
		}

		// Makes room for up to want more bytes and returns how many fit under
		// the cap.
		size_t Room(size_t want)
		{
			// Pos never exceeds Cap, so the subtraction can't wrap. Pos itself is moved by the
			// caller after writing. The resize may move the buffer, so pointers into Out must be
			// taken after this call.
			size_t fits = std::min(want, Cap - Pos);
			if (Pos + fits > Out.size())
			{
				size_t grown = std::max(Pos + fits, Out.size() * 2);
				Out.resize(std::min(grown, Cap));
			}
			return fits;
		}

		int StoredBlock()
		{
			// Stored data starts on a byte boundary: from bit 13 the position moves to 16.
			Bp = (Bp + 7) & ~(uint64_t)7;
			size_t p = (size_t)(Bp >> 3);
			if (p + 4 > Size)
				return PngErrorBlockHeader;
			unsigned len = Data[p] | (Data[p + 1] << 8);
			unsigned nlen = Data[p + 2] | (Data[p + 3] << 8);
			// The second number is the first with all bits flipped, so they add up to 65535, as 5
			// and 65530 do.
			if (len + nlen != 65535)
				return PngErrorStoredLength;
			p += 4;
			if (len > Size - p)
				return PngErrorStoredPastEnd;
			size_t n = Room(len);
			if (n > 0)
				std::memcpy(Out.data() + Pos, Data + p, n);
			Pos += n;
			if (n < len)
				Full = true;
			Bp = (uint64_t)(p + len) * 8;
			return PngOk;
		}

		// Returns PngOk both at the end symbol and at the cap; Run tells them apart by Full.
		int HuffmanBlock(const HuffmanTree& literals, const HuffmanTree& distances)
		{
			for (;;)
			{
				unsigned symbol = 0;
				int result = DecodeSymbol(literals, symbol);
				if (result != PngOk)
					return result;

				if (symbol < 256)
				{
					if (Pos >= Out.size() && Room(1) == 0)
					{
						Full = true;
						return PngOk;
					}
					Out[Pos++] = (uint8_t)symbol;
				}
				else if (symbol == 256)
				{
					return PngOk;
				}
				else if (symbol <= 285)
				{
					// A length is a base plus extra bits: symbol 266 has index 9, base 13 and one
					// extra bit, so it means 13 or 14. Distances work the same way.
					unsigned index = symbol - 257;
					if (!HasBits(LengthExtra[index]))
						return PngErrorLengthDistanceBits;
					size_t length = LengthBase[index] + ReadBits(LengthExtra[index]);

					unsigned distanceSymbol = 0;
					result = DecodeSymbol(distances, distanceSymbol);
					if (result != PngOk)
						return result;
					// The distance alphabet has 32 symbols, but the tables end at 29.
					if (distanceSymbol > 29)
						return PngErrorDistanceSymbol;
					if (!HasBits(DistanceExtra[distanceSymbol]))
						return PngErrorLengthDistanceBits;
					size_t distance = DistanceBase[distanceSymbol] + ReadBits(DistanceExtra[distanceSymbol]);
					if (distance > Pos)
						return PngErrorDistanceTooFar;

					size_t n = Room(length);
					if (n > 0)
					{
						uint8_t* dest = Out.data() + Pos;
						const uint8_t* src = dest - distance;
						// memcpy needs ranges that don't overlap. A shorter distance repeats bytes
						// just written, so it must be copied forwards: distance 2 and length 5
						// after "ab" give "ababa".
						if (distance >= n)
						{
							std::memcpy(dest, src, n);
						}
						else if (distance == 1)
						{
							std::memset(dest, *src, n);
						}
						else
						{
							for (size_t i = 0; i < n; i++)
								dest[i] = src[i]; // the copy may overlap itself
						}
					}
					Pos += n;
					if (n < length)
					{
						Full = true;
						return PngOk;
					}
				}
				// 286 and 287 produce nothing.
			}
		}

		int ReadDynamicTrees()
		{
			if (!HasBits(14))
				return PngErrorDynamicHeader;
			unsigned hlit = ReadBits(5) + 257;
			unsigned hdist = ReadBits(5) + 1;
			unsigned hclen = ReadBits(4) + 4;
			if (!HasBits(3 * hclen))
				return PngErrorDynamicHeader;

			uint8_t codeLengthLengths[19] = {};
			for (unsigned i = 0; i < hclen; i++)
				codeLengthLengths[CodeLengthOrder[i]] = (uint8_t)ReadBits(3);
			int result = CodeLengths.MakeFromLengths(codeLengthLengths, 19, 7);
			if (result != PngOk)
				return result;

			// Room for the largest counts the header can express, 288 literal and 32 distance
			// lengths.
			uint8_t lengths[MaxSymbols + 32] = {};
			// Both lists are read as one run, so a repeat may cross from the literal lengths into
			// the distance lengths.
			unsigned total = hlit + hdist;
			unsigned i = 0;
			while (i < total)
			{
				unsigned symbol = 0;
				result = DecodeSymbol(CodeLengths, symbol);
				if (result != PngOk)
					return result;
				if (symbol < 16)
				{
					lengths[i++] = (uint8_t)symbol;
					continue;
				}

				unsigned bits, base;
				int pastEnd;
				uint8_t value = 0;
				if (symbol == 16)
				{
					if (i == 0)
						return PngErrorRepeatWithoutLength;
					value = lengths[i - 1];
					bits = 2;
					base = 3;
					pastEnd = PngErrorRepeat16PastEnd;
				}
				else if (symbol == 17)
				{
					bits = 3;
					base = 3;
					pastEnd = PngErrorRepeat17PastEnd;
				}
				else
				{
					bits = 7;
					base = 11;
					pastEnd = PngErrorRepeat18PastEnd;
				}
				if (!HasBits(bits))
					return PngErrorRepeatBits;
				unsigned count = base + ReadBits(bits);
				// Checked before the memset, which would otherwise write past the announced
				// lengths.
				if (i + count > total)
					return pastEnd;
				std::memset(lengths + i, value, count);
				i += count;
			}

			uint8_t literalLengths[MaxSymbols] = {};
			uint8_t distanceLengths[32] = {};
			std::memcpy(literalLengths, lengths, hlit);
			std::memcpy(distanceLengths, lengths + hlit, hdist);
			if (literalLengths[256] == 0)
				return PngErrorNoEndOfBlock;

			// Symbols beyond hlit and hdist keep length 0 and get no code. A block without
			// distance codes still builds; only decoding a distance from it fails.
			result = DynamicLiteral.MakeFromLengths(literalLengths, MaxSymbols, 15);
			if (result != PngOk)
				return result;
			return DynamicDistance.MakeFromLengths(distanceLengths, 32, 15);
		}

		void BuildFixedTrees()
		{
			uint8_t literalLengths[MaxSymbols];
			for (unsigned i = 0; i < MaxSymbols; i++)
				literalLengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
			uint8_t distanceLengths[32];
			std::fill(std::begin(distanceLengths), std::end(distanceLengths), 5);
			// The results can be ignored: both sets of lengths use up the code space exactly.
			FixedLiteral.MakeFromLengths(literalLengths, MaxSymbols, 15);
			FixedDistance.MakeFromLengths(distanceLengths, 32, 15);
		}

		Buffer& Out;
		const uint8_t* Data;
		size_t Size;
		uint64_t TotalBits;
		// Bits consumed so far, never more than TotalBits.
		uint64_t Bp = 0;
		size_t Cap;
		size_t Pos = 0;
		bool Full = false;

		bool FixedBuilt = false;
		HuffmanTree FixedLiteral, FixedDistance;
		HuffmanTree DynamicLiteral, DynamicDistance;
		HuffmanTree CodeLengths;
	};
}

namespace
{
	template<typename Buffer>
	int InflateInto(Buffer& out, const uint8_t* data, size_t size, size_t maxOutput)
	{
		// The five trees make this temporary about 26 KB of stack. data must not point into out,
		// which is resized before the input is read.
		int result = Inflater<Buffer>(out, data, size, maxOutput).Run();
		if (result != PngOk)
		{
			out.clear();
			out.shrink_to_fit();
		}
		return result;
	}

	int CheckZlibHeader(const uint8_t* data, size_t size)
	{
		if (data == nullptr || size < 2)
			return PngErrorStreamTooShort;
		unsigned cmf = data[0];
		unsigned flg = data[1];
		// The header bytes 0x78 0x9C pass: 120 * 256 + 156 = 30876 = 31 * 996.
		if ((cmf * 256 + flg) % 31 != 0)
			return PngErrorZlibCheck;
		if ((cmf & 15) != 8 || (cmf >> 4) > 7)
			return PngErrorZlibMethod;
		if (flg & 32)
			return PngErrorZlibDictionary;
		return PngOk;
	}

	template<typename Buffer>
	int ZlibDecompressInto(Buffer& out, const uint8_t* data, size_t size, size_t maxOutput)
	{
		int result = CheckZlibHeader(data, size);
		if (result != PngOk)
		{
			out.clear();
			return result;
		}
		return InflateInto(out, data + 2, size - 2, maxOutput);
	}
}

int Inflate(std::vector<uint8_t>& out, const uint8_t* data, size_t size, size_t maxOutput)
{
	return InflateInto(out, data, size, maxOutput);
}

// Differs from the vector overload only in the buffer type, whose resize leaves new bytes unset
// instead of zeroing them.
int Inflate(InflateBuffer& out, const uint8_t* data, size_t size, size_t maxOutput)
{
	return InflateInto(out, data, size, maxOutput);
}

int ZlibDecompress(std::vector<uint8_t>& out, const uint8_t* data, size_t size, size_t maxOutput)
{
	return ZlibDecompressInto(out, data, size, maxOutput);
}

int ZlibDecompress(InflateBuffer& out, const uint8_t* data, size_t size, size_t maxOutput)
{
	return ZlibDecompressInto(out, data, size, maxOutput);
}
