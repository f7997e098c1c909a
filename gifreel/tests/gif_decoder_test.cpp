/*
 * Tests the GIF decoder in two ways. Whole files are built byte by byte with the giftest builders,
 * run through gif::Parse into a gif::Image, and checked for their frames, colour tables, FrameInfo
 * values and failure statuses. The lower-level helpers are also called directly on hand-made code
 * streams and frames: LzwDecode, PackedDib, MaskStride, MaskBits and ClipToScreen. The failure
 * tests pre-fill the image, so they also check that a refused file never leaves frames behind.
 */
#include "gifreel/core/gif_decoder.h"

#include <gtest/gtest.h>

#include "gif_builder.h"

using namespace giftest;
using gif::Status;

namespace {

// The GIF trailer byte that ends a file.
const Bytes kTrailer{0x3B};

// Several failure cases cut this file at fixed byte counts, so its layout fixes those offsets: a
// 6-byte signature, a 7-byte screen descriptor, a 12-byte global table, then the image block.
Bytes Still(const Bytes& pixels = {0, 1, 2, 3, 3, 2}) {
    Bytes f = Header(3, 2);
    Append(f, Image(3, 2, pixels));
    Append(f, kTrailer);
    return f;
}

// Parses into the caller's image when one is given, otherwise into a throwaway local when only the
// status matters.
Status ParseBytes(const Bytes& file, gif::Image* image = nullptr) {
    gif::Image local;
    return gif::Parse(file.data(), file.size(), image ? *image : local);
}

TEST(GifDecoder, DecodesAStillImageWithItsTableAndNoDelay) {
    Bytes f = Header(3, 2, 2, "GIF87a");
    Append(f, Image(3, 2, {0, 1, 2, 3, 3, 2}));
    Append(f, kTrailer);
    gif::Image image;
    ASSERT_EQ(Status::Ok, ParseBytes(f, &image));
    EXPECT_EQ(3, image.screenWidth);
    EXPECT_EQ(2, image.screenHeight);
    ASSERT_EQ(1u, image.frames.size());
    EXPECT_EQ((Bytes{0, 1, 2, 3, 3, 2}), image.frames[0].pixels);
    EXPECT_EQ(4, image.frames[0].colourCount);
    // Table entries are three bytes, so 3 * 3 + 1 is the green byte of entry 3.
    EXPECT_EQ(2 * 3, image.frames[0].colours[3 * 3 + 1]);  // entry 3 is (3, 6, 9)
    // The image block is the last thing before the one-byte trailer, so it starts at the file size
    // less 1 less its own length.
    EXPECT_EQ(f.size() - 1 - (Image(3, 2, {0, 1, 2, 3, 3, 2}).size()), image.frames[0].descriptorOffset);
    gif::FrameInfo info;
    ASSERT_TRUE(gif::GetFrameInfo(image, 0, &info));
    EXPECT_EQ(0, info.delay);
    EXPECT_EQ(gif::kNoTransparency, info.transparent);
    // There is only one frame, so index 1 is out of range and yields false.
    EXPECT_FALSE(gif::GetFrameInfo(image, 1, &info));
}

TEST(GifDecoder, FrameInfoFollowsTheControlExtensionOfEachFrame) {
    Bytes f = Header(2, 2);
    // The comment and application extensions come before the control extension and must be skipped
    // without being tied to any frame.
    Append(f, Extension(0xFE, "a comment"));
    Append(f, Extension(0xFF, "NETSCAPE2.0\x03\x01\x00\x00"));
    Append(f, ControlExtension(0, 3, 2));
    // A 1 x 1 frame at (1, 1), which the left and top checks below read back.
    Append(f, ImageBlock(1, 1, 1, 1, 0, {}, 2, PlainLzw(2, {3})));
    Append(f, Image(2, 2, {1, 1, 1, 1}));  // no control extension of its own
    Append(f, kTrailer);
    gif::Image image;
    ASSERT_EQ(Status::Ok, ParseBytes(f, &image));
    ASSERT_EQ(2u, image.frames.size());
    gif::FrameInfo info;
    ASSERT_TRUE(gif::GetFrameInfo(image, 0, &info));
    EXPECT_EQ(1, info.left);
    EXPECT_EQ(1, info.top);
    EXPECT_EQ(10, info.delay);  // delay 0 in an animation: a tenth of a second
    EXPECT_EQ(3, info.transparent);
    EXPECT_EQ(8, info.disposal);
    ASSERT_TRUE(gif::GetFrameInfo(image, 1, &info));
    EXPECT_EQ(gif::kNoTransparency, info.transparent);
    // A control value of 0 marks a frame with no control extension before it.
    EXPECT_EQ(0u, image.frames[1].control);

    // A single frame keeps its delay of 0; a declared delay stays as it is.
    Bytes one = Header(1, 1);
    Append(one, ControlExtension(0));
    Append(one, Image(1, 1, {2}));
    ASSERT_EQ(Status::Ok, ParseBytes(one, &image));
    ASSERT_TRUE(gif::GetFrameInfo(image, 0, &info));
    EXPECT_EQ(0, info.delay);
    Bytes slow = Header(1, 1);
    Append(slow, ControlExtension(250));
    Append(slow, Image(1, 1, {2}));
    ASSERT_EQ(Status::Ok, ParseBytes(slow, &image));
    ASSERT_TRUE(gif::GetFrameInfo(image, 0, &info));
    EXPECT_EQ(250, info.delay);
}

// The heights include cases where later passes have no rows (1, 2, 3, 4) and cases that end
// part-way through a pass (5, 9, 17).
TEST(GifDecoder, InterlacedRowsLandInImageOrder) {
    for (unsigned height : {1u, 2u, 3u, 4u, 5u, 8u, 9u, 17u}) {
        // Decoded row k holds the value k; image row r must get the k of its pass order.
        Bytes decoded;
        // Values are taken modulo 4 because code size 2 only encodes indices 0 to 3.
        for (unsigned k = 0; k < height; ++k) decoded.insert(decoded.end(), 2, static_cast<std::uint8_t>(k % 4));
        Bytes f = Header(2, height);
        // 0x40 is the interlace flag in the image descriptor's packed byte.
        Append(f, Image(2, height, decoded, 0x40));
        gif::Image image;
        ASSERT_EQ(Status::Ok, ParseBytes(f, &image)) << height;
        std::vector<unsigned> order;
        // The four passes start at rows 0, 4, 2 and 1 with steps 8, 8, 4 and 2; for height 5 this
        // gives rows 0, 4, 2, 1, 3, so decoded row 1 must land on image row 4.
        for (unsigned start : {0u, 4u, 2u, 1u})
            for (unsigned r = start; r < height; r += (start == 0 ? 8 : start == 4 ? 8 : start == 2 ? 4 : 2))
                order.push_back(r);
        // The passes must cover every row exactly once, or the index check below would read wrong
        // rows.
        ASSERT_EQ(height, order.size());
        for (unsigned k = 0; k < height; ++k)
            EXPECT_EQ(k % 4, image.frames[0].pixels[order[k] * 2]) << "height " << height << " row " << order[k];
    }
}

TEST(GifDecoder, EndsWithoutTrailerOrAtAnyOtherByte) {
    Bytes f = Header(3, 2);
    Append(f, Image(3, 2, {0, 1, 2, 3, 3, 2}));
    gif::Image image;
    EXPECT_EQ(Status::Ok, ParseBytes(f, &image));
    EXPECT_EQ(1u, image.frames.size());
    Append(f, Bytes{0x00, 0x2C, 0x01});  // junk after the image: the frames so far stand
    EXPECT_EQ(Status::Ok, ParseBytes(f, &image));
    EXPECT_EQ(1u, image.frames.size());
    // A header with nothing after it is a valid file with zero frames.
    EXPECT_EQ(Status::Ok, ParseBytes(Header(3, 2), &image));  // no image at all
    EXPECT_EQ(0u, image.frames.size());
}

TEST(GifDecoder, EveryFailureRuleFailsTheWholeFile) {
    const Bytes good = Still();
    // Keeps only the first n bytes of the good file.
    auto cut = [&](std::size_t n) { return Bytes(good.begin(), good.begin() + n); };
    Bytes gce5 = Header(1, 1);
    // A control extension must declare exactly 4 data bytes; this one declares 5.
    Append(gce5, Bytes{0x21, 0xF9, 5, 0, 0, 0, 0, 0, 0});
    Append(gce5, Image(1, 1, {0}));
    Bytes gce3 = Header(1, 1);
    Append(gce3, Bytes{0x21, 0xF9, 3, 0, 0, 0, 0});
    Bytes openExtension = Header(1, 1);
    Append(openExtension, Bytes{0x21, 0xFE, 5, 'a', 'b'});  // promises more than is there
    Bytes unterminated = Header(1, 1);
    Append(unterminated, Bytes{0x21, 0xFE, 2, 'a', 'b'});  // no zero length byte
    Bytes lonelyIntroducer = Header(1, 1);
    lonelyIntroducer.push_back(0x21);
    Bytes localTableCut = Header(1, 1);
    // Packed byte 0x82 asks for a local table of 2^(2+1) = 8 entries, that is 24 bytes, but only 3
    // follow.
    Append(localTableCut, Bytes{0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x82, 1, 2, 3});
    Bytes noCodeSize = Header(1, 1);
    // The descriptor is complete, but the minimum code size byte that must follow it is missing.
    Append(noCodeSize, Bytes{0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0});
    Bytes codeSize9 = Header(1, 1);
    Append(codeSize9, ImageBlock(0, 0, 1, 1, 0, {}, 9, {0}));
    Bytes aboveNext = Header(2, 1);  // after clear, code 7 is not in the table yet
    // With code size 2, clear is 4, end is 5 and the first free code is 6; after clear and code 1,
    // only code 6 may come next, so 7 is out of range.
    Append(aboveNext, ImageBlock(0, 0, 2, 1, 0, {}, 2, Codes(2, {4, 1, 7, 5})));
    Bytes nextAfterClear = Header(2, 1);  // the "next free" case needs a previous code
    // Code 6 is the next free code, but right after a clear there is no previous string to build
    // it from.
    Append(nextAfterClear, ImageBlock(0, 0, 2, 1, 0, {}, 2, Codes(2, {4, 6, 5})));
    Bytes huge = Header(1, 1);
    // The pixel count alone is enough to refuse this file.
    Append(huge, ImageBlock(0, 0, 65535, 65535, 0, {}, 2, Codes(2, {4, 5})));

    const struct {
        const char* name;
        Bytes file;
        Status expected;
    } cases[] = {
        {"empty", {}, Status::BadHeader},
        {"five bytes", Bytes{'G', 'I', 'F', '8', '9'}, Status::BadHeader},
        {"GIF88a", Bytes{'G', 'I', 'F', '8', '8', 'a', 1, 0, 1, 0, 0, 0, 0}, Status::BadHeader},
        {"gif89a", Bytes{'g', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}, Status::BadHeader},
        {"screen descriptor cut", cut(12), Status::Truncated},
        {"global table cut", cut(13 + 11), Status::Truncated},
        {"descriptor cut", cut(13 + 12 + 9), Status::Truncated},
        {"image data cut", cut(good.size() - 3), Status::Truncated},
        {"no zero block after image data", cut(good.size() - 2), Status::Truncated},
        {"control extension of 5 bytes", gce5, Status::BadControlExtension},
        {"control extension of 3 bytes", gce3, Status::BadControlExtension},
        {"extension block longer than the file", openExtension, Status::Truncated},
        {"extension without terminator", unterminated, Status::Truncated},
        {"extension introducer at the end", lonelyIntroducer, Status::Truncated},
        {"local table cut", localTableCut, Status::Truncated},
        {"no code size byte", noCodeSize, Status::Truncated},
        {"code size 9", codeSize9, Status::BadCodeSize},
        {"code above next free", aboveNext, Status::BadLzwCode},
        {"next free code right after clear", nextAfterClear, Status::BadLzwCode},
        {"65535 x 65535", huge, Status::TooLarge},
    };
    for (const auto& c : cases) {
        gif::Image image;
        // Pre-filled frames show that a failure clears the image rather than leaving the old
        // frames in place.
        image.frames.resize(3);
        EXPECT_EQ(c.expected, ParseBytes(c.file, &image)) << c.name;
        EXPECT_TRUE(image.frames.empty()) << c.name;
    }
    // The untouched file parses, so each case above fails only on its own defect.
    EXPECT_EQ(Status::Ok, ParseBytes(good));
}

// The limits hold over the whole file and are checked before anything is
// decoded: neither many empty frames (each costs its bookkeeping) nor a few
// huge ones may allocate before the file is refused.
TEST(GifDecoder, LimitsHoldForTheWholeFileBeforeAnythingIsDecoded) {
    // Default limits, which the expected counts below depend on.
    const gif::Limits limits;
    auto emptyFrames = [](std::size_t count) {
        Bytes f = Header(1, 1);
        const Bytes frame = ImageBlock(0, 0, 0, 0, 0, {}, 2, {});  // 12 bytes, no pixels
        // Reserving up front keeps the million-frame case, 12 MB of file, from growing the buffer
        // again and again.
        f.reserve(f.size() + count * frame.size() + 1);
        for (std::size_t i = 0; i < count; ++i) Append(f, frame);
        Append(f, kTrailer);
        return f;
    };
    // Five frames of 65535 x 256 in 120 bytes: four fit the total, five do not.
    // The first one's data is invalid, so a decoder that checked as it went
    // would fail on that after allocating it, instead of refusing the file.
    Bytes fiveHuge = Header(1, 1);
    // The first frame's data uses code 7 right after clear and code 1, which is out of range, so
    // only a check of the whole file before any decoding can report TooLarge here.
    Append(fiveHuge, ImageBlock(0, 0, 65535, 256, 0, {}, 2, Codes(2, {4, 1, 7, 5})));
    for (int i = 0; i < 4; ++i) Append(fiveHuge, ImageBlock(0, 0, 65535, 256, 0, {}, 2, Codes(2, {4, 5})));
    Append(fiveHuge, kTrailer);
    ASSERT_LT(fiveHuge.size(), 130u);
    // 4 x 65535 x 256 is 67,107,840 pixels, which must fit within the total, so only the fifth
    // frame goes over.
    ASSERT_LE(4 * 65535ull * 256, limits.maxTotalPixels);

    const struct {
        const char* name;
        Bytes file;
        Status expected;
        std::size_t frames;
    } cases[] = {
        {"as many empty frames as the limit", emptyFrames(limits.maxFrames), Status::Ok, limits.maxFrames},
        {"one frame more", emptyFrames(limits.maxFrames + 1), Status::TooManyFrames, 0},
        {"a million empty frames (12 MB)", emptyFrames(1000000), Status::TooManyFrames, 0},
        {"five 65535 x 256 frames, the first undecodable", fiveHuge, Status::TooLarge, 0},
    };
    for (const auto& c : cases) {
        gif::Image image;
        EXPECT_EQ(c.expected, ParseBytes(c.file, &image)) << c.name;
        EXPECT_EQ(c.frames, image.frames.size()) << c.name;
    }
}

TEST(GifDecoder, TableOverflowWithoutClearFailsAndAClearInTimeSucceeds) {
    // Code size 2 on an image of zeros: every code after the first adds one
    // entry; 4090 additions fill the table up to 4096 codes.
    auto stream = [](bool clearInTime) {
        BitWriter w;
        unsigned width = 3, next = 6;
        // A clear at width 3, then the first zero, which adds no entry.
        w.put(4, 3);
        w.put(0, 3);
        while (next < 4096) {
            w.put(0, width);
            // Width grows once the next free code reaches 2^width; for example, adding entry 7
            // makes it 8, and later codes use 4 bits. The loop stops at 4096 codes, after 4096 - 6
            // = 4090 additions.
            if (++next == (1u << width) && width < 12) ++width;
        }
        // A clear at width 12 empties the table, so the codes after it go back to width 3.
        if (clearInTime) {
            w.put(4, 12);
            w.put(0, 3);
            w.put(5, 3);
        } else {
            w.put(0, 12);  // would need entry 4096
        }
        return w.bytes();
    };
    for (bool clearInTime : {true, false}) {
        Bytes f = Header(100, 100);
        Append(f, ImageBlock(0, 0, 100, 100, 0, {}, 2, stream(clearInTime)));
        EXPECT_EQ(clearInTime ? Status::Ok : Status::BadLzwCode, ParseBytes(f)) << clearInTime;
    }
}

TEST(GifDecoder, LzwRepeatsAndGrowsItsCodes) {
    // 0, 0 (new code 6 = "00"), 6, then code 7 = "000" via the next-free rule.
    Bytes out(10, 9);
    // The 9s that remain in the last four bytes show that the decoder writes only as many bytes as
    // the codes produce.
    const Bytes data = Codes(2, {4, 0, 6, 7, 5});
    ASSERT_TRUE(gif::LzwDecode(2, data.data(), data.size(), out.data(), out.size()));
    EXPECT_EQ((Bytes{0, 0, 0, 0, 0, 0, 9, 9, 9, 9}), out);
    // No clear code at the start is fine too.
    const Bytes bare = Codes(2, {1, 2, 6, 5});
    Bytes out2(4, 9);
    ASSERT_TRUE(gif::LzwDecode(2, bare.data(), bare.size(), out2.data(), out2.size()));
    EXPECT_EQ((Bytes{1, 2, 1, 2}), out2);
}

TEST(GifDecoder, ShortDataLeavesZerosAndOverlongStringsAreNotWritten) {
    Bytes f = Header(4, 2);
    // Three pixels of data for an 8-pixel frame: the rest must stay 0.
    Append(f, ImageBlock(0, 0, 4, 2, 0, {}, 2, PlainLzw(2, {3, 2, 1}, false)));
    gif::Image image;
    ASSERT_EQ(Status::Ok, ParseBytes(f, &image));
    EXPECT_EQ((Bytes{3, 2, 1, 0, 0, 0, 0, 0}), image.frames[0].pixels);

    // 3 pixels: "1", "2", then "12" would run one past the end and is dropped.
    Bytes out(3, 9);
    const Bytes data = Codes(2, {4, 1, 2, 6, 5});
    ASSERT_TRUE(gif::LzwDecode(2, data.data(), data.size(), out.data(), out.size()));
    EXPECT_EQ((Bytes{1, 2, 9}), out);
}

TEST(GifDecoder, ImageWithoutAnyColourTableGetsBlack) {
    // A colour table size of 0 leaves the frame with no table at all.
    Bytes f = Header(2, 1, 0);
    Append(f, Image(2, 1, {1, 3}));
    gif::Image image;
    ASSERT_EQ(Status::Ok, ParseBytes(f, &image));
    const auto dib = gif::PackedDib(image.frames[0]);
    // Every palette byte between the header and the pixel bits must be zero.
    for (std::size_t i = gif::kDibHeaderSize; i < gif::kDibBitsOffset; ++i) ASSERT_EQ(0, dib[i]) << i;
}

TEST(GifDecoder, LocalTableReplacesTheGlobalOne) {
    Bytes f = Header(1, 1);
    // Flag 0x80 with size bits 0 adds a local table of two RGB entries; entry 1 is (40, 50, 60).
    Append(f, ImageBlock(0, 0, 1, 1, 0x80, Bytes{10, 20, 30, 40, 50, 60}, 2, PlainLzw(2, {1})));
    gif::Image image;
    ASSERT_EQ(Status::Ok, ParseBytes(f, &image));
    EXPECT_EQ(2, image.frames[0].colourCount);
    const auto dib = gif::PackedDib(image.frames[0]);
    // Each quad is 4 bytes, so +4 skips entry 0.
    const std::uint8_t* quad1 = &dib[gif::kDibHeaderSize + 4];
    EXPECT_EQ((Bytes{60, 50, 40, 0}), Bytes(quad1, quad1 + 4));  // blue, green, red, 0
}

TEST(GifDecoder, PackedDibIsBottomUpWithPaddedRows) {
    gif::Frame frame;
    frame.width = 5;
    frame.height = 3;
    frame.colourCount = 4;
    frame.pixels = {1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3};
    const auto dib = gif::PackedDib(frame);
    auto u32 = [&](std::size_t at) { return dib[at] | dib[at + 1] << 8 | dib[at + 2] << 16 | dib[at + 3] << 24; };
    EXPECT_EQ(40, u32(0));
    EXPECT_EQ(5, u32(4));
    EXPECT_EQ(3, u32(8));
    EXPECT_EQ(0x00080001, u32(12));  // planes 1, 8 bits
    EXPECT_EQ(0, u32(16));           // BI_RGB
    // A 5-pixel row of 8-bit pixels is padded to 8 bytes, and 3 rows make 24 bytes.
    EXPECT_EQ(8 * 3, u32(20));
    // The colour count field holds 256 even though the frame has only 4 colours.
    EXPECT_EQ(256, u32(32));
    ASSERT_EQ(gif::kDibBitsOffset + 24, dib.size());
    const std::uint8_t* bits = &dib[gif::kDibBitsOffset];
    EXPECT_EQ((Bytes{3, 3, 3, 3, 3, 0, 0, 0}), Bytes(bits, bits + 8));  // the bottom row first
    // The third stored row, at offset 16, is the image's top row.
    EXPECT_EQ(1, bits[16]);
}

TEST(GifDecoder, MaskMarksExactlyTheTransparentIndex) {
    gif::Frame frame;
    frame.width = 17;
    frame.height = 2;
    frame.pixels.assign(34, 0);
    frame.pixels[0] = 5;
    frame.pixels[16] = 5;
    frame.pixels[17 + 9] = 5;
    // Mask rows are rounded up to whole 16-bit words: 17 pixels need 3 bytes, rounded to 4; 1
    // pixel still takes 2.
    EXPECT_EQ(4u, gif::MaskStride(17));
    EXPECT_EQ(2u, gif::MaskStride(16));
    EXPECT_EQ(2u, gif::MaskStride(1));
    // One bit per pixel, most significant first: pixel 0 and pixel 16 set 0x80 in bytes 0 and 2,
    // and row 1 pixel 9 sets 0x40 in byte 4 + 1 = 5.
    EXPECT_EQ((Bytes{0x80, 0, 0x80, 0, 0, 0x40, 0, 0}), gif::MaskBits(frame, 5));
    EXPECT_EQ(Bytes(8, 0), gif::MaskBits(frame, gif::kNoTransparency));
}

TEST(GifDecoder, FramesAreClippedToTheLogicalScreen) {
    gif::Image image;
    image.screenWidth = 10;
    image.screenHeight = 8;
    auto frame = [&](unsigned left, unsigned top, unsigned w, unsigned h) {
        gif::Frame f;
        f.left = static_cast<std::uint16_t>(left);
        f.top = static_cast<std::uint16_t>(top);
        f.width = static_cast<std::uint16_t>(w);
        f.height = static_cast<std::uint16_t>(h);
        image.frames.push_back(f);
    };
    frame(2, 3, 4, 4);     // inside
    // On a 10 x 8 screen, a frame at (7, 6) keeps 10 - 7 = 3 columns and 8 - 6 = 2 rows.
    frame(7, 6, 5, 5);     // partly outside
    frame(10, 0, 3, 3);    // wholly outside
    // Offsets at the 16-bit maximum must not wrap around into a visible area.
    frame(65535, 65535, 65535, 65535);
    const struct {
        int dstX, dstY, width, height;
    } expected[] = {{2, 3, 4, 4}, {7, 6, 3, 2}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    for (std::size_t i = 0; i < 4; ++i) {
        const gif::Placement p = gif::ClipToScreen(image, i);
        EXPECT_EQ(expected[i].width, p.width) << i;
        EXPECT_EQ(expected[i].height, p.height) << i;
        // Only a visible frame has a position worth checking.
        if (p.width) {
            EXPECT_EQ(expected[i].dstX, p.dstX) << i;
            EXPECT_EQ(expected[i].dstY, p.dstY) << i;
        }
    }
}

}  // namespace
