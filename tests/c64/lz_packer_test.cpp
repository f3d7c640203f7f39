// The packer's stream read back by a plain decoder written from the format's description.

#include "c64/lz_packer.h"

#include "support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexlo {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct Decoded {
    Bytes Output;
    int InPlaceLead = 0; // max over the bytes written of (written - stream bytes read)
};

// Decodes until size bytes are out; throws if the stream ends first or a match reaches back
// before the start.
Decoded Decode(const LzStream& stream, std::size_t size) {
    Decoded result;
    Bytes& out = result.Output;
    int position = 0;
    int bitByte = 0, bitsLeft = 0;
    const auto byte = [&]() -> int {
        if (position >= stream.Size) throw std::runtime_error("stream ends early");
        return stream.Bytes[static_cast<std::size_t>(position++)];
    };
    const auto bit = [&]() {
        if (bitsLeft == 0) {
            bitByte = byte();
            bitsLeft = 8;
        }
        --bitsLeft;
        return (bitByte >> bitsLeft) & 1;
    };
    const auto gamma = [&]() {
        int n = 1;
        while (bit() == 1)
            n = n * 2 + bit();
        return n;
    };
    const auto written = [&]() {
        result.InPlaceLead = std::max(result.InPlaceLead, static_cast<int>(out.size()) - position);
    };
    const auto copyMatch = [&](int offset, int length) {
        if (offset > static_cast<int>(out.size())) throw std::runtime_error("match before the start");
        for (int i = 0; i < length; ++i)
            out.push_back(out[out.size() - static_cast<std::size_t>(offset)]);
        written();
    };

    int lastOffset = 1;
    bool afterLiteral = false;
    while (out.size() < size) {
        if (!out.empty() && bit() == 1) {
            lastOffset = (gamma() - 1) * 256 + (~byte() & 0xFF) + 1;
            copyMatch(lastOffset, gamma() + 1);
            afterLiteral = false;
        } else if (afterLiteral) {
            copyMatch(lastOffset, gamma());
            afterLiteral = false;
        } else {
            const int count = gamma();
            for (int i = 0; i < count; ++i) {
                out.push_back(static_cast<std::uint8_t>(byte()));
                written();
            }
            afterLiteral = true;
        }
    }
    if (out.size() != size) throw std::runtime_error("the last token runs past the end");
    if (position != stream.Size) throw std::runtime_error("bytes left in the stream");
    return result;
}

struct Packer {
    std::unique_ptr<LzWorkspace> Work = std::make_unique<LzWorkspace>();
    std::unique_ptr<LzStream> Stream = std::make_unique<LzStream>();

    const LzStream& Pack(const Bytes& input) {
        PackLz(input, *Work, *Stream);
        return *Stream;
    }
};

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes Noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

// Small inputs whose cheapest coding is clear, bit by bit.
TEST(LzPacker, StreamsOfSmallInputs) {
    struct Case {
        const char* What;
        Bytes Input;
        Bytes Stream;
    };
    const Case cases[] = {
        // gamma(1) = 0; the bit byte comes before the byte it precedes
        {"one literal", Text("B"), {0x00, 'B'}},
        // literal 'A', then bit 0 (repeat match, offset 1) and gamma(3) = 110
        {"a run", Text("AAAA"), {0x30, 'A'}},
        // gamma(2) = 100, 'A' 'B', bit 1 (new offset), gamma(1) = 0, offset byte ~1, gamma(1) = 0
        {"a pair repeated", Text("ABAB"), {0x90, 'A', 'B', 0xFE}},
        // gamma(4) = 10100 for the count: four bytes are cheaper as literals than as 'A' + 3 others
        {"four different bytes", Text("ABCD"), {0xA0, 'A', 'B', 'C', 'D'}},
    };
    Packer packer;
    for (const Case& c : cases) {
        const LzStream& stream = packer.Pack(c.Input);
        EXPECT_EQ(Bytes(stream.Bytes.begin(), stream.Bytes.begin() + stream.Size), c.Stream) << c.What;
    }
}

// Matches far back and long: the offset's high part and 16-bit lengths.
TEST(LzPacker, RoundTripsAndReportsTheInPlaceLead) {
    struct Case {
        const char* What;
        Bytes Input;
    };
    Bytes farRepeat = Noise(3000, 1);
    farRepeat.insert(farRepeat.end(), farRepeat.begin() + 5, farRepeat.begin() + 700); // offset 2995
    Bytes longRuns(LzMaxInputSize, 0);
    std::fill(longRuns.begin() + 20000, longRuns.end(), 0xFF);
    longRuns[100] = 7;
    Bytes offsetBoundaries = Noise(1200, 2);
    for (int offset : {256, 257, 512, 513, 1024}) {
        const Bytes copy(offsetBoundaries.end() - offset, offsetBoundaries.end() - offset + 6);
        offsetBoundaries.insert(offsetBoundaries.end(), copy.begin(), copy.end());
    }
    Bytes longestOffset = Noise(LzMaxInputSize, 3);
    std::copy_n(longestOffset.begin(), 40, longestOffset.end() - 40);
    const Case cases[] = {
        {"far repeat", farRepeat},
        {"long runs", longRuns},
        {"offsets around page boundaries", offsetBoundaries},
        {"a match from the first bytes to the last", longestOffset},
        {"noise, all of it literal", Noise(LzMaxInputSize, 4)},
        {"a long literal run between runs",
         [] {
             Bytes b(5000, 0);
             const Bytes noise = Noise(600, 5);
             std::copy(noise.begin(), noise.end(), b.begin() + 2000);
             return b;
         }()},
    };
    Packer packer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const LzStream& stream = packer.Pack(c.Input);
        Decoded decoded;
        ASSERT_NO_THROW(decoded = Decode(stream, c.Input.size()));
        EXPECT_TRUE(decoded.Output == c.Input);
        EXPECT_EQ(stream.InPlaceLead, decoded.InPlaceLead);
        EXPECT_LE(stream.Size, static_cast<int>(c.Input.size()) + 8);
        // The library's own unpacker (vexlo compare reads packed programs with it) agrees.
        Bytes unpacked(c.Input.size());
        EXPECT_TRUE(UnpackLz({stream.Bytes.data(), static_cast<std::size_t>(stream.Size)}, unpacked));
        EXPECT_TRUE(unpacked == c.Input);
    }
    EXPECT_LT(packer.Pack(longRuns).Size, 20);
    EXPECT_LE(packer.Pack(Noise(LzMaxInputSize, 4)).Size, LzMaxInputSize + 4); // one run: a 29-bit count
}

TEST(LzPacker, PlainProgramsRoundTrip) {
    Packer packer;
    int checked = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(VEXLO_FIXTURES) / "golden")) {
        const fs::path prg = entry.path() / "out.prg";
        if (!fs::exists(prg)) continue;
        SCOPED_TRACE(entry.path().filename().string());
        const Bytes file = testing::ReadBytes(prg);
        const Bytes memory(file.begin() + 2, file.end());
        const LzStream& stream = packer.Pack(memory);
        const Decoded decoded = Decode(stream, memory.size());
        EXPECT_TRUE(decoded.Output == memory);
        EXPECT_EQ(stream.InPlaceLead, decoded.InPlaceLead);
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// A stream that does not fill its output exactly is refused, never read or written beyond.
TEST(LzPacker, UnpackRefusesStreamsThatDoNotFitTheOutput) {
    Packer packer;
    Bytes input = Noise(900, 6);
    input.insert(input.end(), input.begin() + 10, input.begin() + 400);
    const LzStream& packed = packer.Pack(input);
    const Bytes stream(packed.Bytes.begin(), packed.Bytes.begin() + packed.Size);
    struct Case {
        const char* What;
        Bytes Stream;
        std::size_t OutputSize;
    };
    // Bits 0 (a run of 1), 1 (a new offset), 0 (high part 1), 0 (length 2); 'a'; low part 0: offset 256.
    const Bytes matchBeforeTheStart{0x40, 'a', 0x00};
    const Case cases[] = {
        {"cut short", Bytes(stream.begin(), stream.end() - 40), input.size()},
        {"output too short for it", stream, input.size() - 1},
        {"a match before the start", matchBeforeTheStart, 8},
        {"nothing", {}, 4},
        {"no output", stream, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Bytes output(c.OutputSize);
        EXPECT_FALSE(UnpackLz(c.Stream, output));
    }
    Bytes output(input.size() + 1);
    const bool longer = UnpackLz(stream, output); // the stream ends before the output is full
    EXPECT_FALSE(longer);
}

TEST(LzPacker, RejectsEmptyAndOversizedInput) {
    Packer packer;
    EXPECT_THROW(packer.Pack({}), std::invalid_argument);
    EXPECT_THROW(packer.Pack(Bytes(LzMaxInputSize + 1)), std::invalid_argument);
}

} // namespace
} // namespace vexlo
