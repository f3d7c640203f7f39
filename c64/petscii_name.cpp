#include "c64/petscii_name.h"

#include <algorithm>

namespace vexlo {
namespace {

constexpr std::uint8_t Replacement = '-';
constexpr std::uint32_t NotUtf8 = 0xFFFFFFFF;

// PETSCII characters that are not ASCII ones.
struct SpecialCharacter {
    std::uint32_t CodePoint;
    std::uint8_t Petscii;
    std::string_view Utf8;
};
constexpr SpecialCharacter SpecialCharacters[] = {
    {0x00A3, 0x5C, "\u00A3"}, // £
    {0x2191, 0x5E, "\u2191"}, // ↑
    {0x2190, 0x5F, "\u2190"}, // ←
    {0x03C0, 0x7E, "\u03C0"}, // π
};

// Latin letters with marks, by code point range, and what they lose them to.
struct Transliteration {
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
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view(" !#%&'()+-./;<>[]").find(static_cast<char>(c)) != std::string_view::npos;
}

// Reads one UTF-8 character from text at position, or NotUtf8 for a byte that starts none.
std::uint32_t NextCodePoint(std::string_view text, std::size_t& position) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(position);
    int length = 0;
    std::uint32_t c = 0;
    if (lead < 0x80)
        length = 1, c = lead;
    else if ((lead & 0xE0) == 0xC0)
        length = 2, c = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0)
        length = 3, c = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0)
        length = 4, c = lead & 0x07;
    else {
        ++position;
        return NotUtf8;
    }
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
    void Add(std::uint8_t petscii) {
        if (result_.Name.Length == PetsciiNameMaxLength) {
            result_.Shortened = true;
            return;
        }
        result_.Name.Bytes[static_cast<std::size_t>(result_.Name.Length++)] = petscii;
    }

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
        while (result_.Name.Length > 0 &&
               result_.Name.Bytes[static_cast<std::size_t>(result_.Name.Length - 1)] == ' ')
            result_.Name.Bytes[static_cast<std::size_t>(--result_.Name.Length)] = 0;
        return result_;
    }

  private:
    PetsciiNameResult result_;
};

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// base-number, with base cut so that the whole stays within 16 characters.
PetsciiName WithSuffix(const PetsciiName& base, int number) {
    std::array<std::uint8_t, 12> suffix{}; // "-" and the digits, built backwards
    int length = 0;
    for (int rest = number; rest > 0; rest /= 10)
        suffix[static_cast<std::size_t>(length++)] = static_cast<std::uint8_t>('0' + rest % 10);
    suffix[static_cast<std::size_t>(length++)] = '-';
    PetsciiName name = base;
    name.Length = std::min(base.Length, PetsciiNameMaxLength - length);
    std::fill(name.Bytes.begin() + name.Length, name.Bytes.end(), 0);
    while (length > 0)
        name.Bytes[static_cast<std::size_t>(name.Length++)] = suffix[static_cast<std::size_t>(--length)];
    return name;
}

} // namespace

PetsciiNameResult PetsciiNameFromText(std::string_view text) {
    text = TrimBlanks(text);
    NameBuilder builder;
    for (std::size_t position = 0; position < text.size();) {
        const std::uint32_t c = NextCodePoint(text, position);
        builder.AddCharacter(c);
    }
    return builder.Finish();
}

PetsciiNameResult PetsciiNameFromFileName(std::string_view fileName) {
    const std::size_t dot = fileName.rfind('.');
    if (dot != std::string_view::npos && dot > 0) fileName = fileName.substr(0, dot);
    PetsciiNameResult result = PetsciiNameFromText(fileName);
    if (result.Name.Length == 0) result.Name = PetsciiNameFromText("PICTURE").Name;
    return result;
}

std::string PetsciiNameText(const PetsciiName& name) {
    std::string text;
    for (std::uint8_t petscii : name.View()) {
        const auto special = std::find_if(std::begin(SpecialCharacters), std::end(SpecialCharacters),
                                          [&](const SpecialCharacter& s) { return s.Petscii == petscii; });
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
    const auto taken = [&](const PetsciiName& candidate, std::size_t index) {
        for (std::size_t j = 0; j < names.size(); ++j)
            if (j != index && names[j] == candidate) return true; // earlier: final names; later: their own
        return false;
    };
    for (std::size_t i = 0; i < names.size(); ++i) {
        const bool repeated = std::any_of(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(i),
                                          [&](const PetsciiName& earlier) { return earlier == names[i]; });
        if (!repeated) continue;
        const PetsciiName base = names[i];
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
