#pragma once
// File names as a 1541 disk holds them: up to 16 PETSCII characters, padded with $A0 on the disk.
//
// From a file name: A-Z, a-z (as A-Z), 0-9, the blank and ! # % & ' ( ) + - . / ; < > [ ] keep
// their places ($20-$5D). £ ↑ ← π become PETSCII's own. Letters with accents lose them
// ("é" -> "E", "ß" -> "SS"); every other character, and the ones DOS reads as syntax or
// patterns (" $ * , : = ? @), becomes "-".

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vexlo {

constexpr int PetsciiNameMaxLength = 16;

struct PetsciiName {
    std::array<std::uint8_t, PetsciiNameMaxLength> Bytes{}; // zeros after Length
    int Length = 0;

    std::span<const std::uint8_t> View() const { return {Bytes.data(), static_cast<std::size_t>(Length)}; }
    bool operator==(const PetsciiName&) const = default;
};

struct PetsciiNameResult {
    PetsciiName Name;
    bool Transliterated = false; // a character had no PETSCII form of its own and was replaced
    bool Shortened = false;      // more than 16 characters: the rest is dropped
};

// The name for text in UTF-8, without leading and trailing blanks; for the disk name too.
PetsciiNameResult PetsciiNameFromText(std::string_view text);

// The name for a file named fileName: its extension, from the last "." on, is dropped, and an
// empty name becomes "PICTURE".
PetsciiNameResult PetsciiNameFromFileName(std::string_view fileName);

// The names for the files of one disk, in order: each one's PetsciiNameFromFileName, except where
// names longer than 16 characters would be cut to the same 16. Those keep their first word and the
// end that tells them apart, dropping the middle they share, or as much of it as the room needs,
// by whole words: IMG_20240512_143011 and IMG_20240512_143059 become IMG-143011 and IMG-143059,
// not IMG-20240512-143 twice. Names still alike are left to MakeNamesUnique.
std::vector<PetsciiNameResult> PetsciiNamesFromFileNames(std::span<const std::string> fileNames);

// The name as UTF-8 text for messages: "PHOTO-1", "£5".
std::string PetsciiNameText(const PetsciiName& name);

// Renames, in order, each name that an earlier one already has: "PHOTO" becomes "PHOTO-1",
// "PHOTO-2" ..., cut so that it stays within 16 characters and never taking a name that a later
// file has.
void MakeNamesUnique(std::span<PetsciiName> names);

} // namespace vexlo
