/*
 * Turns a GIF file in memory into decoded 8-bit frames, then lays those frames out as packed DIBs
 * and 1-bit masks. Parse checks the header and the logical screen, then walks the blocks twice
 * with WalkBlocks. The first walk only counts frames and pixels against Limits. The second hands
 * each frame's sub-block data to LzwDecode and reorders interlaced rows. Both walks copy one
 * bounds-checked Reader positioned after the global table, so each starts at the same byte.
 * GetFrameInfo unpacks the graphic control word kept with each frame. PackedDib, MaskBits and
 * ClipToScreen only read finished frames, and rely on pixels holding width times height entries as
 * Parse builds them.
 */
#include "gifreel/core/gif_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace gif {

// Every enumerator has its own case; the trailing return covers a value cast from outside the
// enumeration.
const char* StatusText(Status status) {
    switch (status) {
        case Status::Ok: return "ok";
        case Status::BadHeader: return "not a GIF file";
        case Status::Truncated: return "truncated";
        case Status::BadControlExtension: return "bad graphic control extension";
        case Status::BadCodeSize: return "bad LZW code size";
        case Status::BadLzwCode: return "bad LZW code";
        case Status::TooLarge: return "image too large";
        case Status::TooManyFrames: return "too many frames";
        case Status::OutOfMemory: return "out of memory";
    }
    return "unknown";
}

namespace {

// GIF codes never grow past 12 bits, which fixes the string table at 4096 codes.
constexpr int kMaxBits = 12;
// Marks a root entry's missing prefix, and "no previous code" right after a clear code. It can
// never be a real code, since codes stay below 4097.
constexpr unsigned kNoCode = 0xFFFF;

// A bounds-checked cursor over the file.
class Reader {
public:
    // pos_ starts at 0 and only moves forward past bytes that a length check has just proved
    // present, so pos_ never exceeds size_ and remaining() cannot wrap.
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::size_t remaining() const { return size_ - pos_; }
    std::size_t position() const { return pos_; }
    bool atEnd() const { return pos_ >= size_; }
    std::uint8_t peek() const { return data_[pos_]; }
    bool byte(std::uint8_t* out) {
        if (remaining() < 1) return false;
        *out = data_[pos_++];
        return true;
    }
    bool word(std::uint16_t* out) {
        if (remaining() < 2) return false;
        *out = static_cast<std::uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return true;
    }
    bool copy(std::uint8_t* out, std::size_t n) {
        if (remaining() < n) return false;
        std::memcpy(out, data_ + pos_, n);
        pos_ += n;
        return true;
    }
    // Reads a run of sub-blocks into acc (emptied first), or only skips it
    // when acc is null; false, with acc empty, when the run is cut off.
    bool subBlocks(std::vector<std::uint8_t>* acc) {
        // Clearing first means that a successful run of zero blocks, just the terminator, leaves
        // acc empty rather than holding the previous block's bytes.
        if (acc) acc->clear();
        for (;;) {
            std::uint8_t n;
            if (!byte(&n)) break;
            if (n == 0) return true;
            if (remaining() < n) break;
            if (acc) acc->insert(acc->end(), data_ + pos_, data_ + pos_ + n);
            pos_ += n;
        }
        if (acc) acc->clear();
        return false;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// One string of the LZW table, stored as a back-pointer chain: prefix is the code for all but the
// last byte, suffix is that last byte. first caches the chain's first byte, and length its byte
// count, so a string can be written end-first without walking the chain twice.
struct TableEntry {
    std::uint16_t prefix;  // kNoCode for a root
    std::uint16_t length;
    std::uint8_t suffix;
    std::uint8_t first;
};

// Rows of an interlaced image in the order they arrive.
void Deinterlace(std::vector<std::uint8_t>& pixels, std::size_t width, std::size_t height) {
    // With fewer than two rows, or zero-width rows, the pass order equals the natural order, so
    // there is nothing to move.
    if (height < 2 || width == 0) return;
    std::vector<std::uint8_t> natural(pixels.size());
    // k counts arriving rows across all four passes. For height 5 the passes take rows 0; 4; 2; 1
    // and 3. Arriving rows 0,1,2,3,4 therefore land on natural rows 0,4,2,1,3.
    static const std::size_t start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    std::size_t k = 0;
    for (int pass = 0; pass < 4; ++pass)
        for (std::size_t r = start[pass]; r < height; r += step[pass], ++k)
            std::memcpy(&natural[r * width], &pixels[k * width], width);
    pixels.swap(natural);
}

}  // namespace

// Codes are read least significant bit first, directly from the concatenated sub-block bytes.
// Decoding stops at the end code or when the bits run out, and both count as success.
bool LzwDecode(unsigned minCodeSize, const std::uint8_t* data, std::size_t size, std::uint8_t* out,
               std::size_t outSize) {
    // Nine or more would make the clear code 512 or above and push the first code size past what
    // the table and the 3-byte window can hold.
    if (minCodeSize >= 9) return false;
    static_assert(kMaxBits == 12, "table size below assumes 12-bit codes");
    // Root entries occupy 0..clear-1; clear and end are never looked up; built strings start at
    // clear+2.
    TableEntry table[4097];
    // Example: minimum code size 8 gives clear 256, end 257, first free code 258, codes 9 bits
    // wide, and the width grows when next reaches 512.
    const unsigned clear = 1u << minCodeSize;
    const unsigned end = clear + 1;
    for (unsigned i = 0; i < clear; ++i)
        table[i] = TableEntry{static_cast<std::uint16_t>(kNoCode), 1, static_cast<std::uint8_t>(i),
                              static_cast<std::uint8_t>(i)};
    unsigned codeSize = minCodeSize + 1;
    unsigned limit = 1u << codeSize;
    unsigned next = clear + 2;
    unsigned previous = kNoCode;
    // Counted in 64 bits so that eight times a size_t size cannot overflow.
    const std::uint64_t totalBits = std::uint64_t(size) * 8;
    std::uint64_t bit = 0;
    std::size_t pos = 0;

    for (;;) {
        if (bit >= totalBits) return true;
        // Three bytes hold any 12-bit code at any bit offset; bytes past the
        // end read as zero.
        const std::size_t at = static_cast<std::size_t>(bit >> 3);
        // Example: at bit 13 with 9-bit codes, at is 1, bytes 1 to 3 are combined, and the code is
        // (word >> 5) & 0x1FF.
        std::uint32_t word;
        if (at + 3 <= size) {
            word = data[at] | (data[at + 1] << 8) | (data[at + 2] << 16);
        } else {
            word = data[at];
            if (at + 1 < size) word |= data[at + 1] << 8;
        }
        // The mask uses the current codeSize, so a code always has the width in force before the
        // entry that follows it is added.
        const unsigned code = (word >> (bit & 7)) & ((1u << codeSize) - 1);
        bit += codeSize;

        // A clear code resets the width and the next free code. Older entries stay in the array
        // but become unreachable, because any code at or above next is refused.
        if (code == clear) {
            codeSize = minCodeSize + 1;
            limit = 1u << codeSize;
            next = clear + 2;
            previous = kNoCode;
            continue;
        }
        if (code == end) return true;

        // The first code after a clear code adds no entry; it must already be in the table, which
        // is checked below.
        if (previous != kNoCode) {
            std::uint8_t suffix;
            // A code equal to next is the string not yet built: the previous string plus its own
            // first byte. Its suffix comes from previous because table[code] does not exist yet.
            if (code < next)
                suffix = table[code].first;
            else if (code == next)
                suffix = table[previous].first;
            else
                return false;
            // Slot 4096 exists only so that this addition can be refused below.
            table[next] = TableEntry{static_cast<std::uint16_t>(previous),
                                     static_cast<std::uint16_t>(table[previous].length + 1), suffix,
                                     table[previous].first};
            // At 12 bits, limit stays at 4096. A stream that needs a 4097th entry without a clear
            // code writes slot 4096, and is then refused here.
            if (++next > limit) return false;
            if (next == limit && codeSize < kMaxBits) {
                ++codeSize;
                limit <<= 1;
            }
        } else if (code >= next) {
            // Refuses a first code after a clear code that names no built entry, since without a
            // previous string it has nothing to stand for.
            return false;
        }

        const std::size_t length = table[code].length;
        // pos never exceeds outSize, so the subtraction cannot wrap. A string that does not fit is
        // skipped without moving pos, and decoding continues with the codes after it.
        if (length <= outSize - pos) {
            std::size_t p = pos + length;
            // Writes the string backwards from its end, following prefix links until the root
            // entry, whose prefix is kNoCode.
            for (unsigned c = code; c != kNoCode; c = table[c].prefix) out[--p] = table[c].suffix;
            pos += length;
        }
        previous = code;
    }
}

namespace {

// One pass over the blocks after the logical screen. The first pass only
// checks the structure and adds up what the frames will cost, so that a file
// beyond the limits is refused before any pixel is allocated; the second
// decodes.
Status WalkBlocks(Reader in, Image& image, const Limits& limits, bool decode) {
    std::vector<std::uint8_t> acc;
    // In the counting pass, image data is only skipped. Extension data still goes through acc in
    // both passes, because a graphic control block must be read to be checked.
    std::vector<std::uint8_t>* data = decode ? &acc : nullptr;
    // The latest graphic control word waits here and belongs to the next image descriptor only. It
    // is zeroed once used, so one control block never applies to two frames.
    std::uint32_t control = 0;
    std::uint64_t totalPixels = 0;
    std::size_t frames = 0;
    while (!in.atEnd()) {
        const std::uint8_t kind = in.peek();
        if (kind == 0x21) {
            std::uint8_t introducer, label;
            // Cannot fail: peek just proved one byte is present.
            in.byte(&introducer);
            if (!in.byte(&label)) return Status::Truncated;
            if (!in.subBlocks(&acc)) return Status::Truncated;
            if (label == 0xF9) {
                if (acc.size() != 4) return Status::BadControlExtension;
                // Byte 0 of the block goes to bits 0-7: packed flags, then the two delay bytes,
                // then the transparent index in bits 24-31.
                control = acc[0] | (acc[1] << 8) | (acc[2] << 16) | (std::uint32_t(acc[3]) << 24);
            }
            continue;
        }
        // Reaching the trailer, or any unknown byte, ends the walk with Ok, and whatever follows
        // is ignored.
        if (kind != 0x2C) break;  // the trailer, or anything else: done

        // Ten bytes cover the separator, four 16-bit fields and the flags byte, so the unchecked
        // reads below cannot fail.
        if (in.remaining() < 10) return Status::Truncated;
        Frame frame;
        frame.descriptorOffset = static_cast<std::uint32_t>(in.position());
        std::uint8_t separator;
        in.byte(&separator);
        in.word(&frame.left);
        in.word(&frame.top);
        in.word(&frame.width);
        in.word(&frame.height);
        in.byte(&frame.flags);
        if (frame.flags & 0x80) {
            // The low three bits give the table size as 2^(n+1); for example 5 gives 64 colours
            // and 192 bytes, and at most 256 colours and 768 bytes.
            frame.colourCount = static_cast<std::uint16_t>(1u << ((frame.flags & 7) + 1));
            if (!in.copy(frame.colours, 3u * frame.colourCount)) return Status::Truncated;
        } else {
            // Without a local table the frame takes a copy of the global one, all zero when the
            // file has none, and its size as the screen flags announce it.
            frame.colourCount = static_cast<std::uint16_t>(1u << ((image.screenFlags & 7) + 1));
            std::memcpy(frame.colours, image.globalColours, sizeof frame.colours);
        }
        frame.control = control;
        control = 0;

        std::uint8_t codeSize;
        if (!in.byte(&codeSize)) return Status::Truncated;
        if (!in.subBlocks(data)) return Status::Truncated;
        // Checked after the data is consumed, so the counting pass has already proved that the
        // whole run is present.
        if (codeSize >= 9) return Status::BadCodeSize;

        // Every frame costs its table and bookkeeping even when it has no pixels.
        if (++frames > limits.maxFrames) return Status::TooManyFrames;
        // Both factors are at most 65535, so the product fits easily in 64 bits, and the running
        // total cannot overflow within any sensible limit.
        const std::uint64_t pixels = std::uint64_t(frame.width) * frame.height;
        totalPixels += pixels;
        if (pixels > limits.maxFramePixels || totalPixels > limits.maxTotalPixels) return Status::TooLarge;
        // The counting pass stops here for each frame, so it never allocates pixels.
        if (!decode) continue;

        // Zero-filled so that pixels the LZW data never reaches hold colour index 0.
        frame.pixels.assign(static_cast<std::size_t>(pixels), 0);
        if (!LzwDecode(codeSize, acc.data(), acc.size(), frame.pixels.data(), frame.pixels.size()))
            return Status::BadLzwCode;
        // Bit 6 of the descriptor flags marks interlaced rows, which are put into top-to-bottom
        // order after decoding.
        if (frame.flags & 0x40) Deinterlace(frame.pixels, frame.width, frame.height);
        image.frames.push_back(std::move(frame));
    }
    return Status::Ok;
}

}  // namespace

Status Parse(const std::uint8_t* data, std::size_t size, Image& out, const Limits& limits) {
    // Emptied before anything can fail, so every early return leaves out empty.
    out = Image();
    Image image;
    Reader in(data, size);

    std::uint8_t header[6];
    // Byte 4 may be '7' or '9', which accepts both 87a and 89a headers.
    if (size < 6 || !in.copy(header, 6)) return Status::BadHeader;
    if (header[0] != 'G' || header[1] != 'I' || header[2] != 'F' || header[3] != '8' ||
        (header[4] != '7' && header[4] != '9') || header[5] != 'a')
        return Status::BadHeader;

    // Seven bytes cover the width, height, flags, background and aspect fields read without checks
    // below.
    if (in.remaining() < 7) return Status::Truncated;
    in.word(&image.screenWidth);
    in.word(&image.screenHeight);
    in.byte(&image.screenFlags);
    in.byte(&image.background);
    in.byte(&image.aspect);
    if (image.screenFlags & 0x80) {
        // 3 << (n+1) is the byte length of a table of 2^(n+1) RGB entries, at most 768, which fits
        // globalColours.
        if (!in.copy(image.globalColours, 3u << ((image.screenFlags & 7) + 1))) return Status::Truncated;
    }

    try {
        // WalkBlocks takes the Reader by value, so the decoding pass starts at the same block as
        // the counting pass.
        Status status = WalkBlocks(in, image, limits, false);
        // Allocation failures in either pass, such as building the vectors, become OutOfMemory
        // instead of escaping to the caller.
        if (status == Status::Ok) status = WalkBlocks(in, image, limits, true);
        if (status != Status::Ok) return status;
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    }
    // Only a fully decoded image reaches out.
    out = std::move(image);
    return Status::Ok;
}

bool GetFrameInfo(const Image& image, std::size_t n, FrameInfo* info) {
    if (n >= image.frames.size() || !info) return false;
    const Frame& f = image.frames[n];
    const std::uint32_t v = f.control;
    info->left = f.left;
    info->top = f.top;
    info->width = f.width;
    info->height = f.height;
    info->delay = static_cast<std::uint16_t>((v >> 8) & 0xFFFF);
    // A zero delay in an animation is replaced by 10 hundredths, one tenth of a second; a
    // single-frame image keeps 0.
    if (info->delay == 0 && image.frames.size() > 1) info->delay = 10;
    // Bit 0 of the packed flags says the transparent index in the top byte is valid; otherwise
    // kNoTransparency, which is above any 8-bit index.
    info->transparent = (v & 1) ? static_cast<std::uint16_t>(v >> 24) : kNoTransparency;
    // Bits 2-4 of the packed flags, left shifted in place: disposal method 2 gives 8.
    info->disposal = static_cast<std::uint16_t>(v & 0x1C);
    return true;
}

namespace {

// Little-endian store, the byte order of the header fields.
void Put32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

}  // namespace

std::vector<std::uint8_t> PackedDib(const Frame& frame) {
    const std::size_t width = frame.width, height = frame.height, stride = DibStride(width);
    // Header, 256 palette entries and rows are zero-filled, so unset header fields are 0 and
    // unused palette entries are black.
    std::vector<std::uint8_t> dib(kDibBitsOffset + stride * height, 0);
    std::uint8_t* h = dib.data();
    // 40 is the header's own size; offset 20 holds the image byte count and offset 32 the number
    // of palette entries used.
    Put32(h + 0, 40);
    Put32(h + 4, static_cast<std::uint32_t>(width));
    Put32(h + 8, static_cast<std::uint32_t>(height));  // positive: bottom-up
    h[12] = 1;                                         // planes
    h[14] = 8;                                         // bits per pixel
    Put32(h + 20, static_cast<std::uint32_t>(stride * height));
    Put32(h + 32, kDibColours);
    std::uint8_t* quad = h + kDibHeaderSize;
    // Caps the copy at 256 palette entries, which a colour count read from the descriptor flags
    // never exceeds.
    const std::size_t colours = std::min<std::size_t>(frame.colourCount, kDibColours);
    for (std::size_t i = 0; i < colours; ++i, quad += 4) {
        // Palette entries are stored blue, green, red, then a zero byte, while GIF stores red,
        // green, blue.
        quad[0] = frame.colours[3 * i + 2];
        quad[1] = frame.colours[3 * i + 1];
        quad[2] = frame.colours[3 * i];
    }
    std::uint8_t* bits = h + kDibBitsOffset;
    // A zero-width frame has no bytes to copy into the rows.
    if (width == 0) return dib;
    // GIF row 0 is the top, so it goes to the last stored row. Example: width 5, stride 8, height
    // 3; row 0 lands at offset 16 from bits.
    for (std::size_t r = 0; r < height; ++r)
        std::memcpy(bits + (height - 1 - r) * stride, frame.pixels.data() + r * width, width);
    return dib;
}

std::vector<std::uint8_t> MaskBits(const Frame& frame, std::uint16_t transparent) {
    // Stride rounds up to whole bytes, then to an even count. Width 5 gives 2 bytes; width 17
    // gives 4.
    const std::size_t width = frame.width, height = frame.height, stride = MaskStride(width);
    std::vector<std::uint8_t> mask(stride * height, 0);
    // Any value above 255, kNoTransparency included, matches no index, so the mask stays all zero
    // and the whole frame is opaque.
    if (transparent > 0xFF) return mask;
    const std::uint8_t key = static_cast<std::uint8_t>(transparent);
    for (std::size_t r = 0; r < height; ++r) {
        const std::uint8_t* row = frame.pixels.data() + r * width;
        std::uint8_t* m = mask.data() + r * stride;
        // Pixel x sets bit 7-(x mod 8) of byte x/8; for example x 9 sets 0x40 in byte 1.
        for (std::size_t x = 0; x < width; ++x)
            if (row[x] == key) m[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    }
    return mask;
}

// Clips only against the right and bottom edges, because left and top are unsigned and cannot be
// negative. srcX and srcY therefore stay 0.
Placement ClipToScreen(const Image& image, std::size_t n) {
    Placement p{0, 0, 0, 0, 0, 0};
    if (n >= image.frames.size()) return p;
    const Frame& f = image.frames[n];
    // Computed in int, so a 16-bit left plus width cannot wrap. Example: left 90, width 20, screen
    // 100 gives right 100 and width 10.
    const int right = std::min<int>(f.left + f.width, image.screenWidth);
    const int bottom = std::min<int>(f.top + f.height, image.screenHeight);
    // A frame starting at or past the screen edge, or one with no width or height, gets the
    // all-zero placement.
    if (right <= f.left || bottom <= f.top) return p;
    p.dstX = f.left;
    p.dstY = f.top;
    p.width = right - f.left;
    p.height = bottom - f.top;
    return p;
}

}  // namespace gif
