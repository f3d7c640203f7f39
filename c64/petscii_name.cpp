/*
 * Turns UTF-8 text and file names into PETSCII disk names of at most 16 bytes, and those names
 * back into UTF-8 for messages. NextCodePoint decodes one character at a time and NameBuilder maps
 * it, keeping both the name cut to 16 bytes and the uncut whole. PetsciiNamesFromFileNames finds
 * names that cut to the same 16 bytes and rebuilds them from their wholes with KeepingTheEnds.
 * MakeNamesUnique then adds numeric suffixes to any that are still equal. Names built here keep
 * zeros after Length, because the defaulted == compares all 16 bytes.
 */
#include "c64/petscii_name.h"

#include <algorithm>
#include <optional>

namespace vexlo {
namespace {

constexpr std::uint8_t Replacement = '-';
// Above any code point in the tables or ranges, so AddCharacter turns it into Replacement.
constexpr std::uint32_t NotUtf8 = 0xFFFFFFFF;

// PETSCII characters that are not ASCII ones.
struct SpecialCharacter {
    std::uint32_t CodePoint;
    std::uint8_t Petscii;
    std::string_view Utf8;
};
// Searched by code point when names are built and by PETSCII byte in PetsciiNameText; a second
// entry for the same code point or byte would never be reached.
constexpr SpecialCharacter SpecialCharacters[] = {
    {0x00A3, 0x5C, "\u00A3"}, // £
    {0x2191, 0x5E, "\u2191"}, // ↑
    {0x2190, 0x5F, "\u2190"}, // ←
    {0x03C0, 0x7E, "\u03C0"}, // π
};

// Latin letters with marks, by code point range, and what they lose them to.
struct Transliteration {
    // Inclusive bounds, covering both letter cases; for example é (0x00E9) falls in 0x00E8-0x00EB
    // and becomes E.
    std::uint32_t First, Last;
    std::string_view Letters;
};
// clang-format off
constexpr Transliteration Transliterations[] = {
    {0x00C0, 0x00C5, "A"}, {0x00C6, 0x00C6, "AE"}, {0x00C7, 0x00C7, "C"}, {0x00C8, 0x00CB, "E"},
    {0x00CC, 0x00CF, "I"}, {0x00D0, 0x00D0, "D"}, {0x00D1, 0x00D1, "N"}, {0x00D2, 0x00D6, "O"},
    {0x00D8, 0x00D8, "O"}, {0x00D9, 0x00DC, "U"}, {0x00DD, 0x00DD, "Y"}, {0x00DE, 0x00DE, "TH"},
    {0x00DF, 0x00DF, "SS"}, {0x00E0, 0x00E5, "A"}, {0x00E6, 0x00E6, "AE"}, {0x00E7, 0x00E7, "C"},
    {0x00E8, 0x00EB, "E"}, {0x00EC, 0x00EF, "I"}, {0x00F0, 0x00F0, "D"}, {0x00F1, 0x00F1, "N"},
    {0x00F2, 0x00F6, "O"}, {0x00F8, 0x00F8, "O"}, {0x00F9, 0x00FC, "U"}, {0x00FD, 0x00FD, "Y"},
    {0x00FE, 0x00FE, "TH"}, {0x00FF, 0x00FF, "Y"},
    {0x0100, 0x0105, "A"}, {0x0106, 0x010D, "C"}, {0x010E, 0x0111, "D"}, {0x0112, 0x011B, "E"},
    {0x011C, 0x0123, "G"}, {0x0124, 0x0127, "H"}, {0x0128, 0x0131, "I"}, {0x0132, 0x0133, "IJ"},
    {0x0134, 0x0135, "J"}, {0x0136, 0x0138, "K"}, {0x0139, 0x0142, "L"}, {0x0143, 0x014B, "N"},
    {0x014C, 0x0151, "O"}, {0x0152, 0x0153, "OE"}, {0x0154, 0x0159, "R"}, {0x015A, 0x0161, "S"},
    {0x0162, 0x0167, "T"}, {0x0168, 0x0173, "U"}, {0x0174, 0x0175, "W"}, {0x0176, 0x0178, "Y"},
    {0x0179, 0x017E, "Z"}, {0x017F, 0x017F, "S"},
};
// clang-format on

// ASCII that names keep as it is; the rest of $20-$5D is DOS syntax or a pattern.
constexpr bool KeptAscii(std::uint32_t c) {
    // Only upper case is tested, because AddCharacter folds a-z before calling.
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view(" !#%&'()+-./;<>[]").find(static_cast<char>(c)) != std::string_view::npos;
}

// Reads one UTF-8 character from text at position, or NotUtf8 for a byte that starts none.
std::uint32_t NextCodePoint(std::string_view text, std::size_t& position) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(position);
    int length = 0;
    std::uint32_t c = 0;
    // The lead byte gives the length and its payload bits. For é, C3 A9: 0xC3 & 0x1F = 0x03, then
    // 0x03 << 6 | (0xA9 & 0x3F) = 0xE9.
    if (lead < 0x80)
        length = 1, c = lead;
    else if ((lead & 0xE0) == 0xC0)
        length = 2, c = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0)
        length = 3, c = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0)
        length = 4, c = lead & 0x07;
    else {
        // On every failure the position moves by one byte only, so the bytes after a bad lead are
        // tried as leads themselves, and each stray byte becomes one Replacement.
        ++position;
        return NotUtf8;
    }
    // A sequence running past the end of text counts as invalid, which keeps byte() inside text.
    if (position + static_cast<std::size_t>(length) > text.size()) {
        ++position;
        return NotUtf8;
    }
    for (int i = 1; i < length; ++i) {
        const std::uint8_t next = byte(position + static_cast<std::size_t>(i));
        if ((next & 0xC0) != 0x80) {
            ++position;
            return NotUtf8;
        }
        c = c << 6 | (next & 0x3F);
    }
    position += static_cast<std::size_t>(length);
    return c;
}

class NameBuilder {
  public:
    // Every byte also goes into the whole, so WholeName sees what lies beyond 16; the name stops
    // at PetsciiNameMaxLength and only records the cut.
    void Add(std::uint8_t petscii) {
        whole_ += static_cast<char>(petscii);
        if (result_.Name.Length == PetsciiNameMaxLength) {
            result_.Shortened = true;
            return;
        }
        result_.Name.Bytes[static_cast<std::size_t>(result_.Name.Length++)] = petscii;
    }

    // Special characters do not set Transliterated, but both a transliteration and a plain
    // Replacement do. One code point can add two letters: ß (0x00DF) adds S, S.
    void AddCharacter(std::uint32_t c) {
        if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
        if (KeptAscii(c)) return Add(static_cast<std::uint8_t>(c));
        for (const SpecialCharacter& special : SpecialCharacters)
            if (special.CodePoint == c) return Add(special.Petscii);
        result_.Transliterated = true;
        for (const Transliteration& t : Transliterations) {
            if (c >= t.First && c <= t.Last) {
                for (char letter : t.Letters)
                    Add(static_cast<std::uint8_t>(letter));
                return;
            }
        }
        Add(Replacement);
    }

    PetsciiNameResult Finish() {
        // Trailing blanks left by the cut are dropped and zeroed, keeping the zeros after Length.
        // For example, HOLIDAY IN ROME 2024 cuts to HOLIDAY IN ROME plus a blank and ends with
        // length 15, still marked Shortened.
        while (result_.Name.Length > 0 &&
               result_.Name.Bytes[static_cast<std::size_t>(result_.Name.Length - 1)] == ' ')
            result_.Name.Bytes[static_cast<std::size_t>(--result_.Name.Length)] = 0;
        while (!whole_.empty() && whole_.back() == ' ')
            whole_.pop_back();
        return result_;
    }

    // Every PETSCII byte of the name, also those beyond 16 (after Finish).
    const std::string& Whole() const { return whole_; }

  private:
    PetsciiNameResult result_;
    std::string whole_;
};

// Only ' ' is trimmed; a tab stays and later becomes Replacement.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// base-number, with base cut so that the whole stays within 16 characters.
PetsciiName WithSuffix(const PetsciiName& base, int number) {
    // The digits are stored least significant first with the '-' last, then copied out in reverse:
    // 12 stores 2, 1, '-' and appends -12. With the 16-byte base ABCDEFGHIJKLMNOP, the base is cut
    // to 13 bytes, giving ABCDEFGHIJKLM-12.
    std::array<std::uint8_t, 12> suffix{}; // "-" and the digits, built backwards
    int length = 0;
    for (int rest = number; rest > 0; rest /= 10)
        suffix[static_cast<std::size_t>(length++)] = static_cast<std::uint8_t>('0' + rest % 10);
    suffix[static_cast<std::size_t>(length++)] = '-';
    PetsciiName name = base;
    name.Length = std::min(base.Length, PetsciiNameMaxLength - length);
    // Zeroes what the cut left behind, so == on the new name compares correctly.
    std::fill(name.Bytes.begin() + name.Length, name.Bytes.end(), 0);
    while (length > 0)
        name.Bytes[static_cast<std::size_t>(name.Length++)] = suffix[static_cast<std::size_t>(--length)];
    return name;
}

} // namespace

PetsciiNameResult PetsciiNameFromText(std::string_view text) {
    text = TrimBlanks(text);
    NameBuilder builder;
    // NextCodePoint advances position by at least one byte, so the loop ends.
    for (std::size_t position = 0; position < text.size();) {
        const std::uint32_t c = NextCodePoint(text, position);
        builder.AddCharacter(c);
    }
    return builder.Finish();
}

namespace {

std::string_view WithoutExtension(std::string_view fileName) {
    const std::size_t dot = fileName.rfind('.');
    // A dot at position 0 is not taken as an extension, so .profile stays whole.
    return dot != std::string_view::npos && dot > 0 ? fileName.substr(0, dot) : fileName;
}

// The whole name of a file in PETSCII, however long.
std::string WholeName(std::string_view fileName) {
    NameBuilder builder;
    // Trimmed and converted as PetsciiNameFromFileName does, so it starts with the bytes of the
    // cut name; an empty result is not replaced by PICTURE.
    const std::string_view text = TrimBlanks(WithoutExtension(fileName));
    for (std::size_t position = 0; position < text.size();)
        builder.AddCharacter(NextCodePoint(text, position));
    builder.Finish();
    return builder.Whole();
}

// Where words of a name end: the characters that file names put between words, after PETSCII.
constexpr bool IsWordBreak(char c) {
    // Three characters are enough, since conversion has already turned an underscore, like any
    // unkept character, into '-'.
    return c == '-' || c == ' ' || c == '.';
}

// Expects at most PetsciiNameMaxLength bytes; KeepingTheEnds checks room before calling.
PetsciiName NameOfBytes(std::string_view bytes) {
    PetsciiName name;
    for (char byte : bytes)
        name.Bytes[static_cast<std::size_t>(name.Length++)] = static_cast<std::uint8_t>(byte);
    return name;
}

// Names for whole names that share their first `shared` characters: the first word, then as many of
// the shared words before the differing one as the room leaves (from the last), then the rest from
// the differing word on. Nothing when that does not fit or does not tell them apart.
std::optional<std::vector<PetsciiName>> KeepingTheEnds(const std::vector<std::string>& wholes,
                                                       std::size_t shared) {
    const std::string& first = wholes.front();
    // Backs up from shared to the start of the word it falls in, so the differing word stays
    // whole. For IMG-20240512-143011 and IMG-20240512-143059, shared is 17 and tailStart is 13,
    // giving head IMG-, middle 20240512- and tails 143011 and 143059.
    std::size_t tailStart = shared;
    while (tailStart > 0 && !IsWordBreak(first[tailStart - 1]))
        --tailStart;
    const std::size_t headEnd = first.find_first_of("- .");
    if (headEnd == std::string::npos || headEnd + 1 >= tailStart) return std::nullopt; // no middle to drop
    const std::string head = first.substr(0, headEnd + 1);                             // with its break
    const std::string middle = first.substr(headEnd + 1, tailStart - headEnd - 1);
    std::vector<PetsciiName> names;
    for (const std::string& whole : wholes) {
        const std::string tail = whole.substr(tailStart);
        // One tail too long beside the head gives up on the whole group.
        if (head.size() + tail.size() > static_cast<std::size_t>(PetsciiNameMaxLength)) return std::nullopt;
        // Whole words of the middle, from its end, while they fit.
        const std::size_t room = static_cast<std::size_t>(PetsciiNameMaxLength) - head.size() - tail.size();
        std::size_t keptFrom = middle.size();
        // Each step backs start to the beginning of the previous word; middle ends with a break,
        // so a kept part does too. In the example, room is 16 - 4 - 6 = 6, but the word needs 9,
        // so nothing is kept: IMG-143011.
        for (std::size_t start = middle.size(); start > 0;) {
            --start;
            while (start > 0 && !IsWordBreak(middle[start - 1]))
                --start;
            if (middle.size() - start > room) break;
            keptFrom = start;
        }
        names.push_back(NameOfBytes(head + middle.substr(keptFrom) + tail));
    }
    // Equal wholes, such as long names differing only in their extension, give equal names, and
    // then the group keeps its cut names.
    for (std::size_t i = 0; i < names.size(); ++i)
        for (std::size_t j = i + 1; j < names.size(); ++j)
            if (names[i] == names[j]) return std::nullopt;
    return names;
}

} // namespace

PetsciiNameResult PetsciiNameFromFileName(std::string_view fileName) {
    PetsciiNameResult result = PetsciiNameFromText(WithoutExtension(fileName));
    if (result.Name.Length == 0) result.Name = PetsciiNameFromText("PICTURE").Name;
    return result;
}

std::vector<PetsciiNameResult> PetsciiNamesFromFileNames(std::span<const std::string> fileNames) {
    std::vector<PetsciiNameResult> results;
    for (const std::string& fileName : fileNames)
        results.push_back(PetsciiNameFromFileName(fileName));
    // Marks names already grouped, so each group is handled once, from its first member; names
    // that were not cut never join a group.
    std::vector<bool> settled(results.size(), false);
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (settled[i] || !results[i].Shortened) continue;
        std::vector<std::size_t> alike; // shortened to the same name
        for (std::size_t j = i; j < results.size(); ++j)
            if (!settled[j] && results[j].Shortened && results[j].Name == results[i].Name) alike.push_back(j);
        for (std::size_t j : alike)
            settled[j] = true;
        // A name cut alone needs no change.
        if (alike.size() < 2) continue;
        std::vector<std::string> wholes;
        for (std::size_t j : alike)
            wholes.push_back(WholeName(fileNames[j]));
        // Narrows to the prefix common to every whole in the group, bounded by the first whole.
        std::size_t shared = wholes.front().size();
        for (const std::string& whole : wholes)
            shared = static_cast<std::size_t>(
                std::mismatch(wholes.front().begin(),
                              wholes.front().begin() + static_cast<std::ptrdiff_t>(shared), whole.begin(),
                              whole.end())
                    .first -
                wholes.front().begin());
        // Without a result the group keeps its cut names. With one, names[k] belongs to alike[k],
        // as both follow file order; only Name changes and Shortened stays set.
        if (const std::optional<std::vector<PetsciiName>> names = KeepingTheEnds(wholes, shared))
            for (std::size_t k = 0; k < alike.size(); ++k)
                results[alike[k]].Name = (*names)[k];
    }
    return results;
}

std::string PetsciiNameText(const PetsciiName& name) {
    std::string text;
    for (std::uint8_t petscii : name.View()) {
        const auto special = std::find_if(std::begin(SpecialCharacters), std::end(SpecialCharacters),
                                          [&](const SpecialCharacter& s) { return s.Petscii == petscii; });
        // Table bytes are tested first because $5C, $5E and $5F lie inside $20-$5F and would
        // otherwise print as ASCII; bytes outside that range print as ?.
        if (special != std::end(SpecialCharacters))
            text += special->Utf8;
        else if (petscii >= 0x20 && petscii < 0x60)
            text += static_cast<char>(petscii);
        else
            text += '?';
    }
    return text;
}

void MakeNamesUnique(std::span<PetsciiName> names) {
    // Checks every slot but index, so a suffix can take neither a final earlier name nor a name a
    // later file still holds.
    const auto taken = [&](const PetsciiName& candidate, std::size_t index) {
        for (std::size_t j = 0; j < names.size(); ++j)
            if (j != index && names[j] == candidate) return true; // earlier: final names; later: their own
        return false;
    };
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Only a name equal to an earlier one is renamed; the first of the equal names keeps its
        // name.
        const bool repeated = std::any_of(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(i),
                                          [&](const PetsciiName& earlier) { return earlier == names[i]; });
        if (!repeated) continue;
        // The suffix goes on the name as it stands, so a repeated PHOTO-1 becomes PHOTO-1-1.
        const PetsciiName base = names[i];
        // Different numbers give different suffixes, so with finitely many names one is free. For
        // PHOTO, PHOTO, PHOTO-1: the second skips PHOTO-1, held by the third, and becomes PHOTO-2;
        // the third has no earlier equal and stays.
        for (int number = 1;; ++number) {
            const PetsciiName candidate = WithSuffix(base, number);
            if (!taken(candidate, i)) {
                names[i] = candidate;
                break;
            }
        }
    }
}

} // namespace vexlo
