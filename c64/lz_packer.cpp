#include "c64/lz_packer.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

namespace vexlo {
namespace {

// The parse finds, for every position, the cheapest coding of the input up to it that ends in a
// literal run and the cheapest that ends in a match. Keeping only these two means a repeat match
// is tried with the offset of the cheapest path only, which costs little on pictures.
//
// A literal run ending at i may start at any earlier match end s, at a cost of
// cost(s) + 8 (i - s) + gamma(i - s): too many starts to try them all. Tried are the last few,
// the start of the cheapest run ending at i - 1, and the start with the least cost(s) - 8 s,
// the best for long runs; the last keeps a parse from ever costing more than all literals.
constexpr std::uint32_t Unreached = 0xFFFFFFFF;
constexpr int LiteralLookBack = 32; // literal runs tried from each of the last 32 match ends
constexpr int ChainDepth = 256;     // earlier positions of the same byte pair tried per position
constexpr int AllLengthsUpTo = 64;  // longer matches are tried at their full length and at the
                                    // lengths just below a longer gamma code

enum TokenKind : std::uint8_t {
    StartOfInput,
    LiteralRun,
    NewOffsetAfterLiteral,
    NewOffsetAfterMatch,
    RepeatMatch
};

using Arrival = LzWorkspace::Arrival;

constexpr int GammaBits(int n) {
    return 2 * std::bit_width(static_cast<unsigned>(n)) - 1;
}
constexpr int OffsetBits(int offset) {
    return GammaBits(((offset - 1) >> 8) + 1) + 8;
}
static_assert(GammaBits(1) == 1 && GammaBits(3) == 3 && GammaBits(4) == 5 && OffsetBits(256) == 9 &&
              OffsetBits(257) == 11 && OffsetBits(1024) == 13);

void Relax(Arrival& arrival, std::uint32_t cost, int from, int offset, TokenKind kind) {
    if (cost < arrival.Cost) arrival = {cost, from, offset, kind};
}

// Calls tryLength for the lengths in (shorter, longest] that can be part of a cheapest coding.
template <typename TryLength> void ForEachUsefulLength(int shorter, int longest, TryLength&& tryLength) {
    const int dense = std::min(longest, AllLengthsUpTo);
    for (int length = shorter + 1; length <= dense; ++length)
        tryLength(length);
    const int sparseFrom = std::max(shorter, dense);
    for (int power = AllLengthsUpTo * 2; power < longest; power *= 2) {
        if (power - 1 > sparseFrom) tryLength(power - 1);
        if (power > sparseFrom) tryLength(power);
    }
    if (longest > sparseFrom) tryLength(longest);
}

class Parser {
  public:
    Parser(std::span<const std::uint8_t> input, LzWorkspace& work)
        : data_(input.data()), size_(static_cast<int>(input.size())), work_(work) {}

    void Run() {
        PrepareTables();
        for (int i = 0; i <= size_; ++i) {
            if (i > 0) ArriveByLiteral(i);
            if (i == size_) break;
            if (i > 0) LeaveByMatch(i);
            if (i + 1 < size_) {
                const int pair = data_[i] << 8 | data_[i + 1];
                work_.ChainNext[i] = work_.ChainHead[pair];
                work_.ChainHead[pair] = i;
            }
        }
    }

  private:
    void PrepareTables() {
        work_.ChainHead.fill(-1);
        for (int i = size_ - 1; i >= 0; --i)
            work_.RunLength[i] = i + 1 < size_ && data_[i + 1] == data_[i] ? work_.RunLength[i + 1] + 1 : 1;
        for (int i = 0; i <= size_; ++i) {
            work_.AfterLiteral[i] = {Unreached, 0, 0, LiteralRun};
            work_.AfterMatch[i] = {Unreached, 0, 0, NewOffsetAfterMatch};
        }
        work_.AfterMatch[0] = {0, 0, 1, StartOfInput}; // the first run has no bit before it
    }

    // Equal bytes from i and from i - offset. Inside one run of a byte the answer is the rest of the
    // run, which keeps long runs of zeros from costing a comparison per byte at every position.
    int MatchLength(int i, int offset) const {
        const int from = i - offset;
        if (work_.RunLength[from] > offset) return work_.RunLength[i];
        int length = 0;
        while (i + length < size_ && data_[from + length] == data_[i + length])
            ++length;
        return length;
    }

    void ArriveByLiteral(int i) {
        // The start i - 1 joins the candidates for the long-run start.
        const Arrival& newest = work_.AfterMatch[i - 1];
        if (newest.Cost != Unreached) {
            const std::int64_t value = static_cast<std::int64_t>(newest.Cost) + (i > 1 ? 1 : 0) - 8 * (i - 1);
            if (longRunStart_ < 0 || value < longRunValue_) {
                longRunStart_ = i - 1;
                longRunValue_ = value;
            }
        }
        Arrival& arrival = work_.AfterLiteral[i];
        const auto tryStart = [&](int start) {
            const Arrival& before = work_.AfterMatch[start];
            if (before.Cost == Unreached) return;
            const int count = i - start;
            const std::uint32_t cost =
                before.Cost + (start > 0 ? 1 : 0) + static_cast<std::uint32_t>(GammaBits(count) + 8 * count);
            Relax(arrival, cost, start, before.Offset, LiteralRun);
        };
        for (int start = std::max(0, i - LiteralLookBack); start < i; ++start)
            tryStart(start);
        if (work_.AfterLiteral[i - 1].Cost != Unreached) tryStart(work_.AfterLiteral[i - 1].From);
        tryStart(longRunStart_);
    }

    void LeaveByMatch(int i) {
        const Arrival& literal = work_.AfterLiteral[i];
        const Arrival& match = work_.AfterMatch[i];

        if (literal.Cost != Unreached && literal.Offset <= i) {
            const int offset = literal.Offset;
            const int longest = MatchLength(i, offset);
            ForEachUsefulLength(0, longest, [&](int length) {
                const std::uint32_t cost = literal.Cost + 1 + static_cast<std::uint32_t>(GammaBits(length));
                Relax(work_.AfterMatch[i + length], cost, i, offset, RepeatMatch);
            });
        }

        const bool fromLiteral = literal.Cost <= match.Cost;
        const std::uint32_t base = std::min(literal.Cost, match.Cost);
        if (base == Unreached || i + 1 >= size_) return;
        const TokenKind kind = fromLiteral ? NewOffsetAfterLiteral : NewOffsetAfterMatch;
        int longest = 1;
        int depth = 0;
        for (int candidate = work_.ChainHead[data_[i] << 8 | data_[i + 1]];
             candidate >= 0 && depth < ChainDepth; candidate = work_.ChainNext[candidate], ++depth) {
            const int offset = i - candidate;
            if (offset > LzMaxOffset) break;
            if (i + longest < size_ && data_[candidate + longest] != data_[i + longest]) continue;
            const int length = MatchLength(i, offset);
            if (length <= longest) continue;
            const std::uint32_t offsetCost = base + 1 + static_cast<std::uint32_t>(OffsetBits(offset));
            ForEachUsefulLength(longest, length, [&](int usedLength) {
                const std::uint32_t cost = offsetCost + static_cast<std::uint32_t>(GammaBits(usedLength - 1));
                Relax(work_.AfterMatch[i + usedLength], cost, i, offset, kind);
            });
            longest = length;
            if (i + longest == size_) break;
        }
    }

    const std::uint8_t* data_;
    int size_;
    LzWorkspace& work_;
    int longRunStart_ = -1;
    std::int64_t longRunValue_ = 0;
};

class StreamWriter {
  public:
    explicit StreamWriter(LzStream& stream) : stream_(stream) { stream_.Size = 0; }

    void Bit(bool bit) {
        if (mask_ == 0) {
            bitByte_ = stream_.Size;
            Byte(0);
            mask_ = 0x80;
        }
        if (bit) stream_.Bytes[bitByte_] |= mask_;
        mask_ >>= 1;
    }

    void Byte(std::uint8_t byte) { stream_.Bytes[stream_.Size++] = byte; }

    void Gamma(int n) {
        for (int bit = std::bit_width(static_cast<unsigned>(n)) - 2; bit >= 0; --bit) {
            Bit(true);
            Bit((n >> bit) & 1);
        }
        Bit(false);
    }

  private:
    LzStream& stream_;
    int bitByte_ = 0;
    std::uint8_t mask_ = 0;
};

// The stream read as the unpacker reads it; a read past its end sets Failed and gives zeros.
class StreamReader {
  public:
    explicit StreamReader(std::span<const std::uint8_t> stream) : stream_(stream) {}

    bool Failed = false;

    std::uint8_t Byte() {
        if (next_ >= stream_.size()) {
            Failed = true;
            return 0;
        }
        return stream_[next_++];
    }

    bool Bit() {
        if (mask_ == 0) {
            bitByte_ = Byte();
            mask_ = 0x80;
        }
        const bool bit = (bitByte_ & mask_) != 0;
        mask_ >>= 1;
        return bit;
    }

    // A gamma number, or 0 when it grows beyond `limit`.
    int Gamma(int limit) {
        int n = 1;
        while (Bit()) {
            n = n * 2 + (Bit() ? 1 : 0);
            if (n > limit || Failed) return 0;
        }
        return n;
    }

  private:
    std::span<const std::uint8_t> stream_;
    std::size_t next_ = 0;
    std::uint8_t bitByte_ = 0;
    std::uint8_t mask_ = 0;
};

} // namespace

bool UnpackLz(std::span<const std::uint8_t> stream, std::span<std::uint8_t> output) {
    StreamReader reader(stream);
    const int size = static_cast<int>(output.size());
    int written = 0;
    int lastOffset = 1;
    const auto literalRun = [&] {
        const int count = reader.Gamma(size - written);
        if (count == 0) return false;
        for (int i = 0; i < count; ++i)
            output[static_cast<std::size_t>(written++)] = reader.Byte();
        return !reader.Failed;
    };
    const auto match = [&](int offset, int length) {
        if (length < 1 || offset > written || length > size - written || reader.Failed) return false;
        for (int i = 0; i < length; ++i, ++written)
            output[static_cast<std::size_t>(written)] = output[static_cast<std::size_t>(written - offset)];
        lastOffset = offset;
        return true;
    };
    if (size == 0 || !literalRun()) return false;
    bool afterLiteral = true;
    while (written < size) {
        bool fine = false;
        if (reader.Bit()) {
            const int high = reader.Gamma(LzMaxOffset / 256);
            const int low = reader.Byte() ^ 0xFF;
            const int length = reader.Gamma(size) + 1;
            fine = high > 0 && length > 1 && match(((high - 1) << 8 | low) + 1, length);
            afterLiteral = false;
        } else if (afterLiteral) {
            fine = match(lastOffset, reader.Gamma(size));
            afterLiteral = false;
        } else {
            fine = literalRun();
            afterLiteral = true;
        }
        if (!fine) return false;
    }
    return true;
}

void PackLz(std::span<const std::uint8_t> input, LzWorkspace& work, LzStream& stream) {
    const int size = static_cast<int>(input.size());
    if (size < 1 || size > LzMaxInputSize)
        throw std::invalid_argument("LZ packer: " + std::to_string(size) + " bytes of input, 1.." +
                                    std::to_string(LzMaxInputSize) + " allowed");
    Parser(input, work).Run();

    // Walk back from the end, noting where each token ends and whether it is a match; the notes
    // go into ChainNext, which the parse no longer needs.
    auto& tokenEnds = work.ChainNext;
    int tokens = 0;
    bool inMatch = work.AfterMatch[size].Cost < work.AfterLiteral[size].Cost;
    for (int end = size; end > 0;) {
        const Arrival& arrival = inMatch ? work.AfterMatch[end] : work.AfterLiteral[end];
        tokenEnds[tokens++] = end * 2 + (inMatch ? 1 : 0);
        inMatch = arrival.Kind == LiteralRun || arrival.Kind == NewOffsetAfterMatch;
        end = arrival.From;
    }

    StreamWriter writer(stream);
    stream.InPlaceLead = 0;
    TokenKind previous = StartOfInput;
    for (int t = tokens - 1; t >= 0; --t) {
        const int end = tokenEnds[t] >> 1;
        const Arrival& arrival = (tokenEnds[t] & 1) != 0 ? work.AfterMatch[end] : work.AfterLiteral[end];
        const int start = arrival.From;
        const int length = end - start;
        const auto kind = static_cast<TokenKind>(arrival.Kind);
        const bool newOffset = kind == NewOffsetAfterLiteral || kind == NewOffsetAfterMatch;
        if (previous != StartOfInput) writer.Bit(newOffset);

        if (kind == LiteralRun) {
            writer.Gamma(length);
            stream.InPlaceLead = std::max(stream.InPlaceLead, start - stream.Size);
            for (int i = start; i < end; ++i)
                writer.Byte(input[static_cast<std::size_t>(i)]);
        } else {
            if (newOffset) {
                const int distance = arrival.Offset - 1;
                writer.Gamma((distance >> 8) + 1);
                writer.Byte(static_cast<std::uint8_t>(~distance & 0xFF));
                writer.Gamma(length - 1);
            } else {
                writer.Gamma(length);
            }
            stream.InPlaceLead = std::max(stream.InPlaceLead, end - stream.Size);
        }
        previous = kind;
    }
}

} // namespace vexlo
